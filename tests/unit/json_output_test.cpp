// --scores-json and --league-json byte for byte: the text each prints for a
// set of score images and league views, held against json_output.golden
// beside this file. That file holds what the door printed for the same
// inputs when it was made; a web page that parses the text depends on
// every byte of it, so a change of the writer must leave it as it is. The
// inputs reach every escape (every byte value in a name), every null and
// empty case, and the numbers' extremes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/game_state.h"
#include "league/league_json.h"
#include "league/league_view.h"
#include "scores/score_file.h"
#include "scores/score_json.h"
#include "support/door_fixture.h"
#include "support/json_check.h"
#include "support/test_images.h"

namespace {

void put_record(RecordHolder& record, const std::string& name, int32_t result, const std::string& date,
                int16_t month, int16_t year, uint8_t game) {
    put_text(record.name, sizeof record.name, name);
    record.result = result;
    put_text(record.date, sizeof record.date, date);
    record.month = month;
    record.year = year;
    record.game = game;
}

// The image a new board starts with, in March 2026.
ScoreFile new_board() { return new_board_image(static_cast<int32_t>(TEST_START_TIME), 2); }

// Every byte value from 1 to 255 spread over the names, 39 to a name.
std::string bytes_from(int first) {
    std::string text;
    for (int b = first; b < first + 39 && b < 256; ++b) text += static_cast<char>(b);
    return text;
}

ScoreFile full_month() {
    ScoreFile image = new_board();
    const char* dates[] = {"13:15,  2nd", " 9:05,  1st", "23:59, 31st", "00:00, 21st", "12:30, 22nd",
                           " 1:01,  3rd", "10:10, 11th", "25:61, 40th", "", "hello"};
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        const std::string name = slot < 7 ? bytes_from(1 + slot * 39) : "F-CALLER " + std::to_string(slot);
        put_place(image.top_table, slot, name, 1000 - slot * 100, dates[slot], static_cast<uint8_t>(slot % 4));
        put_place(image.worst_table, slot, "Jos\x82 \"<b>\" & 'M\x81ller'\\", -1000 + slot * 99, dates[9 - slot],
                  static_cast<uint8_t>((slot + 1) % 3));
    }
    image.top_table.result[0] = INT32_MAX;
    image.worst_table.result[0] = INT32_MIN;
    put_place(image.top_table, 10, "FELL OUT", -5, "13:15,  2nd", GAME_KENO);
    put_record(image.best_ever, "JOHN SMITH", INT32_MAX, "13:15,  2nd", 2, 126, GAME_WILD_BALL);
    put_record(image.worst_ever, "\x1b[2J\x1b[5;5HPWN\r\n\x07\x7f", INT32_MIN, " 9:05, 14th", 0, 70, GAME_EXTRA_BALL);
    image.month_profit = -123456;
    image.total_profit = INT32_MIN;
    return image;
}

// Fields without their terminating zero, a month the file cannot date, a
// record of a month that is none.
ScoreFile damaged_fields() {
    ScoreFile image{};
    image.version = 1;
    image.month = 11;
    image.reset_time = static_cast<int32_t>(TEST_START_TIME);
    for (int slot = 0; slot < SCORE_SLOTS; ++slot) {
        std::memset(image.top_table.name[slot], 'A' + slot, sizeof image.top_table.name[slot]);
        std::memset(image.top_table.date[slot], '\x9b', sizeof image.top_table.date[slot]);
        image.top_table.game[slot] = static_cast<uint8_t>(200 + slot);
    }
    std::memset(image.best_ever.name, '"', sizeof image.best_ever.name);
    std::memset(image.best_ever.date, '\\', sizeof image.best_ever.date);
    image.best_ever.month = 99;
    image.best_ever.year = -1;
    image.worst_ever.name[0] = '\xff';
    image.worst_ever.month = 11;
    image.worst_ever.year = 32767;
    std::memcpy(image.worst_ever.date, "12:00, 31st", 11);
    image.month_profit = INT32_MAX;
    image.total_profit = 0;
    return image;
}

FtnAddress address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    return ftn(zone, net, node, point);
}

LeagueBoardLine board(FtnAddress at, const std::string& name, uint32_t sessions, int32_t result) {
    return board_line(at, name, sessions, result);
}

LeagueEntry entry(const std::string& name, const std::string& board_name, int32_t result, uint8_t game,
                  const std::string& date, const FtnAddress& at = {}) {
    return league_entry(name, board_name, result, game, date, at);
}

LeagueView no_standing() {
    LeagueView view;
    view.league = "KENO21";
    view.own = address(21, 1, 101, 7);
    view.own_board = "The Keno Pit \xb0";
    return view;
}

LeagueView three_boards() {
    LeagueView view;
    view.league = "KENO21";
    view.own = address(21, 1, 101);
    view.own_board = "The Keno Pit";
    view.has_standing = true;
    view.received_at = TEST_START_TIME;
    view.now.year = 2026;
    view.now.month = 3;
    view.now.boards = {board(address(21, 1, 102), "EVIL\x1b[2J\r\n\x07\x7f<i>&", 4, -30),
                       board(address(21, 1, 100), "Hub Central", 9, 120),
                       board(address(21, 1, 101), "The Keno Pit", 7, 15)};
    view.now.top = {entry("JOHN SMITH", "Hub Central", 90, GAME_KENO, "14:30, 21st"),
                    entry("MARY \"Q\" JONES", "The Keno Pit", 40, GAME_WILD_BALL, "\x1b[31m9:00", address(21, 1, 101)),
                    entry(std::string("A\0B", 3), "Lucky \xff Lounge", 0, 9, "")};
    view.now.worst = {entry("BOB\\", "Lucky Lounge", -50, GAME_EXTRA_BALL, " 9:05,  1st")};
    view.has_previous = true;
    view.previous.year = 2026;
    view.previous.month = 2;
    view.previous.boards = {board(address(21, 1, 100), "Hub Central", 20, 300),
                            board(address(21, 1, 101), "The Keno Pit", 20, 300)};
    view.previous.top = {entry("OLD TIMER", "The Keno Pit", 12, GAME_KENO, "10:00, 28th", address(21, 1, 101))};
    return view;
}

// Every byte in the texts other boards send; the numbers at their limits.
LeagueView extremes() {
    LeagueView view;
    view.league = "Z9";
    view.own = address(32767, 65535, 65535, 65535);
    view.own_board = bytes_from(200);
    view.has_standing = true;
    view.received_at = 4102444800;  // 2100-01-01
    view.now.year = 9999;
    view.now.month = 12;
    for (int i = 0; i < 7; ++i)
        view.now.boards.push_back(board(address(1, 2, static_cast<uint16_t>(i)), bytes_from(1 + i * 39).substr(0, 30),
                                        i == 0 ? UINT32_MAX : static_cast<uint32_t>(i), i == 1 ? INT32_MIN : i * 7));
    for (int i = 0; i < 12; ++i)
        view.now.top.push_back(entry(bytes_from(1 + (i % 7) * 39), bytes_from(128 + i).substr(0, 30), INT32_MAX - i,
                                     static_cast<uint8_t>(i % 3), bytes_from(100 + i).substr(0, 29)));
    view.has_previous = false;
    view.previous.year = 2000;  // not shown: has_previous is false
    return view;
}

// A standing that came without its time of receipt.
LeagueView received_at_zero() {
    LeagueView view = three_boards();
    view.received_at = 0;
    view.has_previous = false;
    view.now.boards.clear();
    view.now.top.clear();
    view.now.worst.clear();
    return view;
}

struct OutputCase {
    const char* name;
    std::function<std::string()> text;
};

const std::vector<OutputCase>& cases() {
    static const std::vector<OutputCase> all = {
        {"scores_new_board", [] { return scores_json(new_board()); }},
        {"scores_full_month", [] { return scores_json(full_month()); }},
        {"scores_damaged_fields", [] { return scores_json(damaged_fields()); }},
        {"league_no_standing", [] { return league_json(no_standing()); }},
        {"league_three_boards", [] { return league_json(three_boards()); }},
        {"league_extremes", [] { return league_json(extremes()); }},
        {"league_received_at_zero", [] { return league_json(received_at_zero()); }},
    };
    return all;
}

// The golden file: a case's name, a tab, then the text it printed, its
// line end included.
std::vector<std::pair<std::string, std::string>> golden() {
    std::ifstream in(std::string(VTR_SOURCE_DIR) + "/tests/unit/json_output.golden", std::ios::binary);
    std::vector<std::pair<std::string, std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        lines.emplace_back(line.substr(0, tab), line.substr(tab + 1) + "\n");
    }
    return lines;
}

class JsonOutput : public DoorTest {};

TEST_F(JsonOutput, EveryCasePrintsExactlyWhatItPrintedBefore) {
    std::vector<std::string> texts;
    for (const OutputCase& c : cases()) texts.push_back(c.text());
    const auto expected = golden();
    ASSERT_EQ(expected.size(), cases().size()) << "json_output.golden is missing or incomplete";
    for (size_t i = 0; i < cases().size(); ++i) {
        EXPECT_EQ(expected[i].first, cases()[i].name);
        EXPECT_EQ(texts[i], expected[i].second) << cases()[i].name;
        EXPECT_EQ(json_leaves(texts[i]).error, "") << cases()[i].name;
    }
}

}  // namespace
