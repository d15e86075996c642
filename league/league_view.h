// What the league's screens, bulletins and JSON show: the league's name,
// this board's address and name, and the standings last received, if any.
// Each of them takes a view and reads nothing else, so a test builds one.
#pragma once

#include <cstdint>
#include <string>

#include "league/ftn_address.h"
#include "league/league_file.h"

struct LeagueView {
    std::string league;          // LEAGUE_NAME
    FtnAddress own;              // this board's address (LEAGUE_ADDRESS)
    std::string own_board;       // this board's name as the league shows it (LEAGUE_BOARD)
    bool has_standing = false;   // false: nothing received yet
    LeagueStanding now;          // this month's standings
    bool has_previous = false;   // last month's final standing came with them
    LeagueStanding previous;
    int64_t received_at = 0;     // wall clock, Unix seconds; 0 when none
};

// Fills the view for this board from the configuration (bbs.league_*) and
// the league's state in DOOR_PATH. False when the league is not configured.
bool league_view_current(LeagueView& view);

// A board line or an entry of one of the view's tables is this board's.
bool league_view_is_own_board(const LeagueView& view, const LeagueBoardLine& line);
bool league_view_is_own_entry(const LeagueView& view, const LeagueEntry& entry);
