/*
 * Prints the league's standings as JSON without starting the door: no drop file is read and no
 * call is set up. Four configuration values are read and copied into the shared bbs state, the
 * current view is built, and its JSON goes to standard output. Each failure on the way ends with a
 * message on standard error and exit code 1.
 */
#include "core/league_json_command.h"

#include <cstdio>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "league/league_json.h"
#include "league/league_view.h"

namespace {

// Without the blanks an editor may leave after a value.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

}  // namespace

int run_league_json(const std::string& config_file) {
    const std::string name = config_file.empty() ? "VTR-KENO.CFG" : config_file;
    // The values are fetched below by position, 0 to 3, so the order here must match.
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0},
                                         {"LEAGUE_NAME", CONFIG_TEXT, "", 0},
                                         {"LEAGUE_BOARD", CONFIG_TEXT, "", 0},
                                         {"LEAGUE_ADDRESS", CONFIG_TEXT, "", 0}};
    if (read_config_file(keywords, name)) {
        std::fprintf(stderr, "vtr-keno: can't read the configuration file %s\n", name.c_str());
        return 1;
    }
    std::string door_path = keywords[0].text;
    if (door_path.empty()) {
        std::fprintf(stderr, "vtr-keno: %s: Configuration Error, DOOR_PATH not set\n", name.c_str());
        return 1;
    }
    // The check above makes back() valid here. C:\KENO becomes C:\KENO\, while a path already
    // ending in a backslash stays as it is.
    if (door_path.back() != '\\') door_path.push_back('\\');
    bbs.door_path = door_path;
    bbs.league_name = trimmed(keywords[1].text);
    bbs.league_board = trimmed(keywords[2].text);
    bbs.league_address = trimmed(keywords[3].text);
    // The calls from here on are handed no configuration, so the bbs fields have to be filled
    // first.
    if (!league_configured()) {
        std::fprintf(stderr, "vtr-keno: %s names no league (LEAGUE_NAME not set)\n", name.c_str());
        return 1;
    }
    LeagueView view;
    if (!league_view_current(view)) {
        std::fprintf(stderr, "vtr-keno: %s: Configuration Error, LEAGUE_ADDRESS must be an FTN address\n",
                     name.c_str());
        return 1;
    }
    // All at once and checked: a web page must get the whole object or an error.
    const std::string text = league_json(view);
    // The flush is part of the check: a small text may sit in the buffer after fwrite, and a full
    // disk would show only when it is written out.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "vtr-keno: can't write the league's standings to standard output\n");
        return 1;
    }
    return 0;
}
