/*
 * Turns the league's standings pages into bulletin text, plain or with ANSI colours, and writes
 * that text to the configured paths. A standings change fetches the current view and passes it to
 * both writes, and an empty path turns its bulletin off.
 */
#include "league/league_bulletins.h"

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/error_log.h"
#include "league/league_screen.h"

std::string league_bulletin_text(const LeagueView& view, bool ansi) {
    std::string out = ansi ? "\033[0;40m\033[H\033[J" : "\f";
    const std::vector<LeaguePage> pages = league_pages(view, 0);
    for (size_t p = 0; p < pages.size(); ++p) {
        // The title stands once, at the top; the later pages follow from
        // their own heading on.
        const size_t from = p == 0 ? 0 : 2;
        // A later page with two lines or fewer adds nothing, as i starts past its end.
        for (size_t i = from; i < pages[p].size(); ++i) {
            const LeagueLine& line = pages[p][i];
            if (ansi && line.colour != 0) out += "\033[" + std::to_string(line.colour) + "m";
            out += line.text + "\n\r";
        }
    }
    if (ansi) out += "\033[0;37m";
    return out;
}

namespace {

void write_league_bulletin(const std::string& path, const LeagueView& view, bool ansi) {
    DosFile* file = open_data_file(OPEN_WRITE_TEXT, path, path, false);
    if (file) {
        dos_write(file, league_bulletin_text(view, ansi));
        // Only a zero close counts as success; a failed open and a nonzero close both reach the
        // log line below.
        if (dos_close(file) == 0) return;
    }
    report_error(ERROR_WARNING, log_file_name, "Can't write the league bulletin %s", path.c_str());
}

}  // namespace

void write_league_bulletins(const LeagueView& view) {
    if (!bbs.league_ascii_path.empty()) write_league_bulletin(bbs.league_ascii_path, view, false);
    if (!bbs.league_ansi_path.empty()) write_league_bulletin(bbs.league_ansi_path, view, true);
}

void league_standings_changed() {
    LeagueView view;
    if (league_view_current(view)) write_league_bulletins(view);
}
