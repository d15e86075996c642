#include "core/scores_json_command.h"

#include <cstdio>
#include <vector>

#include "bbs/configuration.h"
#include "platform/clock.h"
#include "scores/score_json.h"
#include "scores/score_snapshot.h"

int run_scores_json(const std::string& config_file) {
    const std::string name = config_file.empty() ? "VTR-KENO.CFG" : config_file;
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0}};
    if (read_config_file(keywords, name)) {
        std::fprintf(stderr, "vtr-keno: can't read the configuration file %s\n", name.c_str());
        return 1;
    }
    std::string door_path = keywords[0].text;
    if (door_path.empty()) {
        std::fprintf(stderr, "vtr-keno: %s: Configuration Error, DOOR_PATH not set\n", name.c_str());
        return 1;
    }
    // As the door keeps it: a folder name ending in a backslash.
    if (door_path.back() != '\\') door_path.push_back('\\');

    ScoreFile image{};
    std::string error;
    if (!read_score_snapshot(door_path, platform_time(), image, error)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    // All at once and checked: a web page must get the whole object or an error.
    const std::string text = scores_json(image);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vtr-keno: can't write the scores to standard output\n");
        return 1;
    }
    return 0;
}
