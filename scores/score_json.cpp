/*
 * Turns a score image into the text of one JSON object. scores_json works out the year of the
 * tables once and hands it down through table to date_members, because the tables' date texts hold
 * just a time and a day; a record holder brings its own year and month instead. A date or time
 * that can't be worked out becomes null, so its member is still there.
 */
#include "scores/score_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>

#include "door/game_state.h"
#include "platform/clock.h"
#include "platform/json_text.h"

namespace {

// The parts of a date text as record_session writes it ("12:05,  3rd").
struct DateText {
    bool valid = false;
    int hour = 0, minute = 0, day = 0;
};

// The blank in the format matches any run of spaces and %n is not counted, so "12:05,  3rd" yields
// 3 with hour 12, minute 5 and day 3, and the "rd" is left unread. %2d also accepts a sign, hence
// the tests against 0.
DateText parse_date_text(const std::string& text) {
    DateText date;
    int used = 0;
    if (std::sscanf(text.c_str(), "%2d:%2d, %2d%n", &date.hour, &date.minute, &date.day, &used) == 3 && used > 0)
        date.valid = date.hour >= 0 && date.hour < 24 && date.minute >= 0 && date.minute < 60 && date.day >= 1 &&
                     date.day <= 31;
    return date;
}

// "date": YYYY-MM-DD, or null when the year or the day is not known;
// "time": HH:MM, or null; "date_text": as the score screens show it.
void date_members(JsonValue& json, const std::string& text, int year, int month) {
    const DateText date = parse_date_text(text);
    char buffer[32];
    // Year 95 with month 2 and day 3 gives "1995-03-03". A year of -1 makes the date null, but the
    // time below needs the text alone and is still given.
    if (date.valid && year >= 0 && month >= 0 && month < 12) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", 1900 + year, month + 1, date.day);
        json["date"] = buffer;
    } else {
        json["date"] = nullptr;
    }
    if (date.valid) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", date.hour, date.minute);
        json["time"] = buffer;
    } else {
        json["time"] = nullptr;
    }
    json["date_text"] = json_utf8_of_cp437(text);
}

JsonValue table(const ScoreTable& scores, int year, int month) {
    JsonValue places = JsonValue::array();
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        // An empty slot is passed over, so the place comes from the slot and not from the position
        // in the array. A table without entries stays [] rather than null.
        if (scores.name[slot][0] == 0) continue;
        JsonValue place;
        place["place"] = slot + 1;
        place["name"] = json_utf8_of_cp437(field_text(scores.name[slot]));
        place["result"] = static_cast<int64_t>(scores.result[slot]);
        place["game"] = json_utf8_of_cp437(game_name(scores.game[slot]));
        date_members(place, field_text(scores.date[slot]), year, month);
        places.push_back(std::move(place));
    }
    return places;
}

JsonValue record(const RecordHolder& holder) {
    if (holder.name[0] == 0) return nullptr;
    JsonValue json;
    json["name"] = json_utf8_of_cp437(field_text(holder.name));
    json["result"] = static_cast<int64_t>(holder.result);
    json["game"] = json_utf8_of_cp437(game_name(holder.game));
    date_members(json, field_text(holder.date), holder.year, holder.month);
    return json;
}

}  // namespace

int year_of_tables(const ScoreFile& image) {
    const LocalTime reset = platform_local_time(image.reset_time);
    return reset.month == image.month ? reset.year : -1;
}

std::string scores_json(const ScoreFile& image) {
    const int year = year_of_tables(image);
    JsonValue json;
    // A known year also vouches for the month, which year_of_tables found equal to that of a local
    // time.
    if (year >= 0) {
        char month[32];
        std::snprintf(month, sizeof month, "%04d-%02d", 1900 + year, image.month + 1);
        json["month"] = month;
    } else {
        json["month"] = nullptr;
    }
    json["month_name"] = json_utf8_of_cp437(month_name(image.month));
    json["top"] = table(image.top_table, year, image.month);
    json["worst"] = table(image.worst_table, year, image.month);
    json["records"]["best"] = record(image.best_ever);
    json["records"]["worst"] = record(image.worst_ever);
    json["statistics"]["month_result"] = static_cast<int64_t>(image.month_profit);
    json["statistics"]["all_time_result"] = static_cast<int64_t>(image.total_profit);
    return json_text(json) + "\n";
}
