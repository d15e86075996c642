/*
 * Turns a league view into one JSON text, built as a value tree and written out at the end. The
 * same helper fills the current month into the top object and the previous month into a nested
 * one, so both have the same members. Ranking and the marks for this board come from the functions
 * the screen pages use, which keeps the two outputs in agreement.
 */
#include "league/league_json.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <ctime>

#include "door/game_state.h"
#include "league/league_screen.h"
#include "platform/json_text.h"

namespace {

// A text of this board's configuration or from another board, made
// printable, as a JSON string's value.
std::string shown(const std::string& text) { return json_utf8_of_cp437(league_printable(text)); }

// Keeps the list's own order and numbers it from 1, stopping at LEAGUE_TABLE_MAX. Starting from
// array() makes an empty list come out as [] and not null.
JsonValue entries(const LeagueView& view, const std::vector<LeagueEntry>& list) {
    JsonValue json = JsonValue::array();
    for (size_t i = 0; i < list.size() && i < LEAGUE_TABLE_MAX; ++i) {
        const LeagueEntry& entry = list[i];
        JsonValue place;
        place["place"] = static_cast<int64_t>(i + 1);
        place["name"] = shown(entry.name);
        place["board"] = shown(entry.board);
        place["result"] = entry.result;
        place["game"] = json_utf8_of_cp437(game_name(entry.game));
        place["date"] = shown(entry.date);
        place["own"] = league_view_is_own_entry(view, entry);
        json.push_back(std::move(place));
    }
    return json;
}

// "month", "boards", "top", "worst" of one month's standing, as members of
// the object json.
void standing_members(JsonValue& json, const LeagueView& view, const LeagueStanding& standing) {
    char month[32];
    std::snprintf(month, sizeof month, "%04u-%02u", static_cast<unsigned>(standing.year),
                  static_cast<unsigned>(standing.month));
    json["month"] = month;
    JsonValue boards = JsonValue::array();
    // The order holds indexes into standing.boards, not lines; the standing itself stays unsorted.
    // Unlike a screen page, this lists every board.
    const std::vector<size_t> order = league_board_order(standing);
    for (size_t rank = 0; rank < order.size(); ++rank) {
        const LeagueBoardLine& line = standing.boards[order[rank]];
        JsonValue board;
        board["rank"] = static_cast<int64_t>(rank + 1);
        board["address"] = json_utf8_of_cp437(ftn_address_text(line.address));
        board["board"] = shown(line.board);
        board["sessions"] = line.sessions;
        board["result"] = line.result;
        board["own"] = league_view_is_own_board(view, line);
        boards.push_back(std::move(board));
    }
    json["boards"] = std::move(boards);
    json["top"] = entries(view, standing.top);
    json["worst"] = entries(view, standing.worst);
}

// 0 gives "1970-01-01T00:00:00Z". A time gmtime_r cannot convert gives an empty text.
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
    JsonValue json;
    json["league"] = shown(view.league);
    json["address"] = json_utf8_of_cp437(ftn_address_text(view.own));
    json["board"] = shown(view.own_board);
    // A time of 0 or less counts as unknown: both time members are then null, even if a standing
    // is there.
    const bool received = view.has_standing && view.received_at > 0;
    if (received) {
        json["received_at"] = json_utf8_of_cp437(utc_text(view.received_at));
        json["received_at_unix"] = view.received_at;
    } else {
        json["received_at"] = nullptr;
        json["received_at_unix"] = nullptr;
    }
    if (view.has_standing) {
        standing_members(json, view, view.now);
    } else {
        json["month"] = nullptr;
        // Without a standing the keys remain, with empty arrays, so a reader can loop over them
        // without testing for null.
        for (const char* key : {"boards", "top", "worst"}) json[key] = JsonValue::array();
    }
    if (view.has_standing && view.has_previous) {
        JsonValue previous;
        standing_members(previous, view, view.previous);
        json["previous"] = std::move(previous);
    } else {
        json["previous"] = nullptr;
    }
    return json_text(json) + "\n";
}
