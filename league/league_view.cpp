#include "league/league_view.h"

bool league_view_is_own_board(const LeagueView& view, const LeagueBoardLine& line) {
    return ftn_address_same(line.address, view.own);
}

// Entries carry their board's name only: the board names of a league are
// its members' own, told apart by the hub.
bool league_view_is_own_entry(const LeagueView& view, const LeagueEntry& entry) {
    return !view.own_board.empty() && entry.board == view.own_board;
}
