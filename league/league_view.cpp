#include "league/league_view.h"

bool league_view_is_own_board(const LeagueView& view, const LeagueBoardLine& line) {
    return ftn_address_same(line.address, view.own);
}

// By the address the hub gives each entry, never by the board's name: a
// member may call itself by any name.
bool league_view_is_own_entry(const LeagueView& view, const LeagueEntry& entry) {
    return ftn_address_same(entry.address, view.own);
}
