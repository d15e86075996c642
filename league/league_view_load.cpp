#include <string>

#include "bbs/bbs_state.h"
#include "league/league_view.h"

// STAND-IN until the league's state is merged: the view carries the
// configured league and board, and no standings. The merge replaces the
// lines marked below with league_current_standing(bbs.door_path, ...) from
// league/league_state.h.
bool league_view_current(LeagueView& view) {
    view = LeagueView{};
    if (!league_configured()) return false;
    view.league = bbs.league_name;
    view.own_board = bbs.league_board;
    if (!ftn_address_parse(bbs.league_address, view.own)) return false;
    // ---- stand-in: no standings received yet.
    view.has_standing = false;
    view.received_at = 0;
    // ---- end of the stand-in.
    return true;
}
