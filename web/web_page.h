// The board's Keno as one web page (keno.html): what the score screens
// show (the month's top and worst ten, the players of all time, the BBS's
// profit) and, with a league, its standings as the League Standings
// screen shows them with every board, last month's final standing too.
//
// One self-contained HTML5 file: no script, no font, image or style sheet
// from elsewhere, so any web server can serve it as it is and a browser
// can open it from the disk. It looks like the board: the screens' colours
// on black, the tables framed with the box-drawing characters of code page
// 437 in a monospace font of the reader's machine; on a phone's narrow
// screen a wide table scrolls inside its frame and the page never does.
// Every text from the score file, another board or the configuration goes
// through html_text.
#pragma once

#include <cstdint>
#include <string>

#include "league/league_view.h"
#include "scores/score_file.h"

struct WebPageContent {
    std::string board_name;              // BOARD_NAME, else LEAGUE_BOARD; empty: the title names the door alone
    const ScoreFile* scores = nullptr;   // the score file as it was read
    const LeagueView* league = nullptr;  // the league's view, or nullptr without a league
    int32_t written_at = 0;              // wall clock, when the page is made
};

// The page's bytes, UTF-8.
std::string web_page_html(const WebPageContent& content);
