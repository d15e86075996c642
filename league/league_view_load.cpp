/*
 * Fills a view from the global bbs settings and the standing found through the door's path; true
 * still allows has_standing to be false.
 */
#include <string>

#include "bbs/bbs_state.h"
#include "league/league_state.h"
#include "league/league_view.h"

bool league_view_current(LeagueView& view) {
    view = LeagueView{};
    if (!league_configured()) return false;
    view.league = bbs.league_name;
    view.own_board = bbs.league_board;
    // An address that does not parse leaves league and own_board already set.
    if (!ftn_address_parse(bbs.league_address, view.own)) return false;
    view.has_standing = league_current_standing(league_paths(bbs.door_path), view.now, view.has_previous, view.previous,
                                                view.received_at);
    if (!view.has_standing) {
        view.has_previous = false;
        view.received_at = 0;
    }
    return true;
}
