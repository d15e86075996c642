/*
 * Enters a finished session in the score image and carries it through to disk.
 * store_session_result wraps the whole path: the locked reload, record and save, then publishing.
 * record_session works on the global score_file, so its result rests on what load_scores last put
 * there. Both monthly tables share one insertion routine and differ only in the comparison passed
 * to it.
 */
#include "scores/record_session.h"

#include <cstdint>

#include <cstdio>
#include <cstring>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "platform/clock.h"
#include "scores/score_publish.h"
#include "scores/score_file.h"

namespace {

constexpr size_t NAME_CHARS = 39;
constexpr size_t DATE_CHARS = 29;

// field must hold chars + 1 bytes: clearing them all ends the text with a zero and leaves nothing
// of a longer earlier one. Text beyond chars is cut.
void copy_text(char* field, size_t chars, const std::string& text) {
    std::memset(field, 0, chars + 1);
    std::memcpy(field, text.data(), text.size() < chars ? text.size() : chars);
}

struct Entry {
    std::string name;
    int32_t result;
    std::string date;
    uint8_t game;
};

void put(ScoreTable& table, int slot, const Entry& entry) {
    copy_text(table.name[slot], NAME_CHARS, entry.name);
    table.result[slot] = entry.result;
    copy_text(table.date[slot], DATE_CHARS, entry.date);
    table.game[slot] = entry.game;
}

void move_down(ScoreTable& table, int slot) {
    std::memcpy(table.name[slot + 1], table.name[slot], sizeof table.name[slot]);
    table.result[slot + 1] = table.result[slot];
    std::memcpy(table.date[slot + 1], table.date[slot], sizeof table.date[slot]);
    table.game[slot + 1] = table.game[slot];
}

// From place 10 upwards, every entry that the new one beats moves down a
// slot; the new entry goes below the first one it does not beat. Equal
// results stay above the new one: the older entry ranks higher.
template <typename Stays>
void enter(ScoreTable& table, const Entry& entry, Stays stays_above) {
    // With results 50, 30, 20 and a new 30, the 20 moves from slot 2 to 3, the old 30 stays in
    // slot 1 and the new one takes slot 2. An entry that beats nothing in a full table lands in
    // slot SCORE_PLACES, so the tables need one slot beyond the ranked ones.
    for (int slot = SCORE_PLACES - 1; slot >= 0; --slot) {
        // The name tells whether a slot is in use; reset_month leaves old results in emptied
        // slots.
        if (table.name[slot][0] != 0 && stays_above(table.result[slot], entry.result)) {
            put(table, slot + 1, entry);
            return;
        }
        move_down(table, slot);
    }
    put(table, 0, entry);
}

void set_record(RecordHolder& record, const Entry& entry, const LocalTime& now) {
    copy_text(record.name, NAME_CHARS, entry.name);
    record.result = entry.result;
    copy_text(record.date, DATE_CHARS, entry.date);
    record.month = static_cast<int16_t>(now.month);
    record.year = static_cast<int16_t>(now.year);
    record.game = entry.game;
}

}  // namespace

const char* day_suffix(int day) {
    switch (day) {
        case 1: case 21: case 31: return "st";
        case 2: case 22: return "nd";
        case 3: case 23: return "rd";
        default: return "th";
    }
}

std::string result_date_text(int hour, int minute, int day) {
    char text[40];
    std::snprintf(text, sizeof text, "%2d:%2.2d, %2d%s", hour, minute, day, day_suffix(day));
    return text;
}

int32_t saturated_sum(int32_t held, int32_t result) {
    // Added in 64 bits, 2147483000 + 1000 gives 2147484000, which is then held at 2147483647.
    const int64_t sum = static_cast<int64_t>(held) + result;
    return static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

void record_session() {
    const LocalTime now = platform_local_time(platform_time());
    const Entry entry{(game.fake_mode ? "F-" : "") + bbs.user_name, game.session_profit,
                      result_date_text(now.hour, now.minute, now.day), static_cast<uint8_t>(game.game_type)};

    enter(score_file.top_table, entry, [](int32_t held, int32_t result) { return held >= result; });
    enter(score_file.worst_table, entry, [](int32_t held, int32_t result) { return held <= result; });
    if (!game.fake_mode) {
        // Strict comparisons leave a record with its earlier holder on a tie.
        if (entry.result > score_file.best_ever.result) set_record(score_file.best_ever, entry, now);
        if (entry.result < score_file.worst_ever.result) set_record(score_file.worst_ever, entry, now);
    }
    // The sums stay within 32 bits: a file near the limit must neither wrap
    // around nor stop the call before its time is handed back.
    score_file.total_profit = saturated_sum(score_file.total_profit, entry.result);
    score_file.month_profit = saturated_sum(score_file.month_profit, entry.result);
}

int sessions_stored = 0;

void save_session_result() {
    scores_lock();
    load_scores();
    // Taken after the reload and before the entry goes in: count_month_session finds the slots and
    // the profit change by comparing the two images.
    const ScoreFile before = score_file;
    record_session();
    if (league_configured()) count_month_session(before, score_file, platform_time());
    save_scores();
    scores_unlock();
}

void store_session_result() {
    publish_announce();
    save_session_result();
    publish_scores();
    ++sessions_stored;
}
