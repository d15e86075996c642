// The League Standings screen (key L of the main menu) and the text it
// shares with the league bulletins: the league's month, each board's line
// ranked, then the league's top ten and worst ten, this board's own marked
// with a '*' and shown in cyan. Every text from another board goes through
// league_printable, and no line is longer than 79 columns, so nothing a
// league file holds can move the cursor or wrap a row.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "league/league_view.h"

// One line of a page: its colour (0: none, an empty line) and its text,
// without the line end.
struct LeagueLine {
    int colour = 0;
    std::string text;
};
using LeaguePage = std::vector<LeagueLine>;

// Board lines a screen page holds (rows 6 to 19); over that, the screen
// shows the first ones, this board's own line and "... and N more boards".
constexpr size_t LEAGUE_SCREEN_BOARD_ROWS = 14;

// The pages: the boards, the top ten, the worst ten; a single page when no
// standings were received. board_rows 0 lists every board (the bulletins).
std::vector<LeaguePage> league_pages(const LeagueView& view, size_t board_rows);

// The board lines in rank order: best result first, then more sessions,
// then by address (so the order never depends on the file's).
std::vector<size_t> league_board_order(const LeagueStanding& standing);

// Clears the screen and shows the pages one after the other, each ending in
// "Press Any Key To Continue" and a key.
void show_league_standings(const LeagueView& view);
