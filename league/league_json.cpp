#include "league/league_json.h"

#include <cstdio>
#include <ctime>

#include "door/game_state.h"
#include "league/league_screen.h"
#include "platform/json_text.h"

namespace {

void entries(JsonWriter& json, const char* key, const LeagueView& view, const std::vector<LeagueEntry>& list) {
    json_key(json, key);
    json_begin_array(json);
    for (size_t i = 0; i < list.size() && i < LEAGUE_TABLE_MAX; ++i) {
        const LeagueEntry& entry = list[i];
        json_begin_object(json);
        json_key(json, "place");
        json_number(json, static_cast<int64_t>(i + 1));
        json_key(json, "name");
        json_string(json, league_printable(entry.name));
        json_key(json, "board");
        json_string(json, league_printable(entry.board));
        json_key(json, "result");
        json_number(json, entry.result);
        json_key(json, "game");
        json_string(json, game_name(entry.game));
        json_key(json, "date");
        json_string(json, league_printable(entry.date));
        json_key(json, "own");
        json_bool(json, league_view_is_own_entry(view, entry));
        json_end_object(json);
    }
    json_end_array(json);
}

// "month", "boards", "top", "worst" of one month's standing, as members of
// the object open in json.
void standing_members(JsonWriter& json, const LeagueView& view, const LeagueStanding& standing) {
    char month[32];
    std::snprintf(month, sizeof month, "%04u-%02u", static_cast<unsigned>(standing.year),
                  static_cast<unsigned>(standing.month));
    json_key(json, "month");
    json_string(json, month);
    json_key(json, "boards");
    json_begin_array(json);
    const std::vector<size_t> order = league_board_order(standing);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const LeagueBoardLine& line = standing.boards[order[rank]];
        json_begin_object(json);
        json_key(json, "rank");
        json_number(json, static_cast<int64_t>(rank + 1));
        json_key(json, "address");
        json_string(json, ftn_address_text(line.address));
        json_key(json, "board");
        json_string(json, league_printable(line.board));
        json_key(json, "sessions");
        json_number(json, line.sessions);
        json_key(json, "result");
        json_number(json, line.result);
        json_key(json, "own");
        json_bool(json, league_view_is_own_board(view, line));
        json_end_object(json);
    }
    json_end_array(json);
    entries(json, "top", view, standing.top);
    entries(json, "worst", view, standing.worst);
}

std::string utc_text(int64_t unix_seconds) {
    const time_t t = static_cast<time_t>(unix_seconds);
    struct tm utc {};
    if (!gmtime_r(&t, &utc)) return "";
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string league_json(const LeagueView& view) {
    JsonWriter json;
    json_begin_object(json);
    json_key(json, "league");
    json_string(json, league_printable(view.league));
    json_key(json, "address");
    json_string(json, ftn_address_text(view.own));
    json_key(json, "board");
    json_string(json, league_printable(view.own_board));
    const bool received = view.has_standing && view.received_at > 0;
    json_key(json, "received_at");
    if (received)
        json_string(json, utc_text(view.received_at));
    else
        json_null(json);
    json_key(json, "received_at_unix");
    if (received)
        json_number(json, view.received_at);
    else
        json_null(json);
    if (view.has_standing) {
        standing_members(json, view, view.now);
    } else {
        json_key(json, "month");
        json_null(json);
        for (const char* key : {"boards", "top", "worst"}) {
            json_key(json, key);
            json_begin_array(json);
            json_end_array(json);
        }
    }
    json_key(json, "previous");
    if (view.has_standing && view.has_previous) {
        json_begin_object(json);
        standing_members(json, view, view.previous);
        json_end_object(json);
    } else {
        json_null(json);
    }
    json_end_object(json);
    return json.text + "\n";
}
