#include "scores/score_json.h"

#include <cstdio>

#include "door/game_state.h"
#include "platform/clock.h"

namespace {

// The year (since 1900) of the month the tables stand for: the year of the
// monthly reset that started them, or -1 when the reset time is of another
// month (a file that never had one).
int year_of_tables(const ScoreFile& image) {
    const LocalTime reset = platform_local_time(image.reset_time);
    return reset.month == image.month ? reset.year : -1;
}

// The parts of a date text as record_session writes it ("12:05,  3rd").
struct DateText {
    bool valid = false;
    int hour = 0, minute = 0, day = 0;
};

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
void date_members(JsonWriter& json, const std::string& text, int year, int month) {
    const DateText date = parse_date_text(text);
    char buffer[32];
    json_key(json, "date");
    if (date.valid && year >= 0 && month >= 0 && month < 12) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", 1900 + year, month + 1, date.day);
        json_string(json, buffer);
    } else {
        json_null(json);
    }
    json_key(json, "time");
    if (date.valid) {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", date.hour, date.minute);
        json_string(json, buffer);
    } else {
        json_null(json);
    }
    json_key(json, "date_text");
    json_string(json, text);
}

void table(JsonWriter& json, const char* key, const ScoreTable& scores, int year, int month) {
    json_key(json, key);
    json_begin_array(json);
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        if (scores.name[slot][0] == 0) continue;
        json_begin_object(json);
        json_key(json, "place");
        json_number(json, slot + 1);
        json_key(json, "name");
        json_string(json, field_text(scores.name[slot]));
        json_key(json, "result");
        json_number(json, scores.result[slot]);
        json_key(json, "game");
        json_string(json, game_name(scores.game[slot]));
        date_members(json, field_text(scores.date[slot]), year, month);
        json_end_object(json);
    }
    json_end_array(json);
}

void record(JsonWriter& json, const char* key, const RecordHolder& holder) {
    json_key(json, key);
    if (holder.name[0] == 0) {
        json_null(json);
        return;
    }
    json_begin_object(json);
    json_key(json, "name");
    json_string(json, field_text(holder.name));
    json_key(json, "result");
    json_number(json, holder.result);
    json_key(json, "game");
    json_string(json, game_name(holder.game));
    date_members(json, field_text(holder.date), holder.year, holder.month);
    json_end_object(json);
}

}  // namespace

void write_scores_json(JsonWriter& json, const ScoreFile& image) {
    const int year = year_of_tables(image);
    json_begin_object(json);
    json_key(json, "month");
    if (year >= 0) {
        char month[32];
        std::snprintf(month, sizeof month, "%04d-%02d", 1900 + year, image.month + 1);
        json_string(json, month);
    } else {
        json_null(json);
    }
    json_key(json, "month_name");
    json_string(json, month_name(image.month));
    table(json, "top", image.top_table, year, image.month);
    table(json, "worst", image.worst_table, year, image.month);
    json_key(json, "records");
    json_begin_object(json);
    record(json, "best", image.best_ever);
    record(json, "worst", image.worst_ever);
    json_end_object(json);
    json_key(json, "statistics");
    json_begin_object(json);
    json_key(json, "month_result");
    json_number(json, image.month_profit);
    json_key(json, "all_time_result");
    json_number(json, image.total_profit);
    json_end_object(json);
    json_end_object(json);
}

std::string scores_json(const ScoreFile& image) {
    JsonWriter json;
    write_scores_json(json, image);
    return json.text + "\n";
}
