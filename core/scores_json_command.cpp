/*
 * Finds the door's path in the configuration, takes a snapshot of the score file there and prints
 * it as JSON; a step that fails ends the run before the next.
 */
#include "core/scores_json_command.h"

#include <cstdio>

#include "bbs/configuration.h"
#include "platform/clock.h"
#include "scores/score_json.h"
#include "scores/score_snapshot.h"

int run_scores_json(const std::string& config_file) {
    std::string door_path, error;
    if (!config_door_path(config_file, door_path, error)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }

    ScoreFile image{};
    if (!read_score_snapshot(door_path, platform_time(), image, error)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    // All at once and checked: a web page must get the whole object or an error.
    const std::string text = scores_json(image);
    // fwrite may only fill the buffer, so a full disk or closed pipe can first show at fflush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vtr-keno: can't write the scores to standard output\n");
        return 1;
    }
    return 0;
}
