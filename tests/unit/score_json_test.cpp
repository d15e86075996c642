// The score file as JSON: a file written by the door's own session update,
// read back as a report reads it, and every kind of file that is not whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "scores/score_json.h"
#include "scores/score_snapshot.h"
#include "support/door_fixture.h"
#include "support/json_check.h"

namespace {

// Sessions are stored through the door's own update, then the file is read back with
// read_score_snapshot and turned into JSON, which json_leaves parses into a map keyed by paths
// such as top[0].name. The tests therefore check the text as a consumer would receive it, after
// unescaping. The fixture points the score file and both bulletins into the scratch folder.
// Damaged files go through the same reader, which must return an error text and leave the file
// alone, where the door's own loader ends the program.
class ScoresJson : public NodeTest {
  protected:
    void SetUp() override {
        NodeTest::SetUp();
        bbs.door_path = dir.path + "\\";
        bbs.ascii_bulletin_path = dir.file("VTR-KENO.ASC");
        bbs.ansi_bulletin_path = dir.file("VTR-KENO.ANS");
    }
    // Sets the globals that store_session_result reads, so each call acts as one caller leaving
    // the door. All four are set every time, so nothing carries over from the session before.
    void session(const std::string& name, int32_t result, uint16_t type, bool fake = false) {
        bbs.user_name = name;
        game.session_profit = result;
        game.game_type = type;
        game.fake_mode = fake ? 1 : 0;
        store_session_result();
    }
    // The report of the folder's score file, parsed back.
    JsonLeaves report() {
        ScoreFile image{};
        std::string error;
        // The reader's error text is added to the failure message, since the report that follows
        // would be built from an unfilled image.
        EXPECT_TRUE(read_score_snapshot(bbs.door_path, static_cast<int32_t>(TEST_START_TIME), image, error)) << error;
        return json_leaves(scores_json(image));
    }
    std::string read_error() {
        ScoreFile image{};
        std::string error;
        EXPECT_FALSE(read_score_snapshot(bbs.door_path, static_cast<int32_t>(TEST_START_TIME), image, error));
        return error;
    }
};

TEST_F(ScoresJson, SessionsRecordedByTheDoorStandInTheirTables) {
    session("JOHN SMITH", 12, GAME_WILD_BALL);
    // Byte 0x82 is é in code page 437, which must come out as UTF-8, and the ESC must be escaped
    // for the JSON to be valid.
    session("Jos\x82 \x1b[5mBLINK", -7, GAME_EXTRA_BALL);
    session("PAT", 3, GAME_KENO, true);
    const JsonLeaves json = report();
    ASSERT_EQ(json.error, "");
    const auto& v = json.values;
    EXPECT_EQ(v.at("month"), "2026-03");
    EXPECT_EQ(v.at("month_name"), "March");
    EXPECT_EQ(v.at("top[0].place"), "1");
    EXPECT_EQ(v.at("top[0].name"), "JOHN SMITH");
    EXPECT_EQ(v.at("top[0].result"), "12");
    EXPECT_EQ(v.at("top[0].game"), "Wild Ball");
    EXPECT_EQ(v.at("top[0].date"), "2026-03-02");
    EXPECT_EQ(v.at("top[0].time"), "13:15");
    EXPECT_EQ(v.at("top[0].date_text"), "13:15,  2nd");
    // Fake play gets the F- prefix and is ranked with the rest: 3 stands between 12 and -7.
    EXPECT_EQ(v.at("top[1].name"), "F-PAT");
    EXPECT_EQ(v.at("top[2].name"), "Jos\u00e9 \x1b[5mBLINK");  // the ESC escaped in the text, itself once read
    EXPECT_EQ(v.count("top[3].name"), 0u);
    EXPECT_EQ(v.at("worst[0].name"), "Jos\u00e9 \x1b[5mBLINK");
    EXPECT_EQ(v.at("worst[0].result"), "-7");
    EXPECT_EQ(v.at("worst[0].game"), "Extra Ball");
    // Fake play sets no record of all time.
    EXPECT_EQ(v.at("records.best.name"), "JOHN SMITH");
    EXPECT_EQ(v.at("records.best.result"), "12");
    EXPECT_EQ(v.at("records.best.date"), "2026-03-02");
    EXPECT_EQ(v.at("records.worst.name"), "Jos\u00e9 \x1b[5mBLINK");
    // 12 - 7 + 3 = 8, so fake play does count in the sums although it sets no record.
    EXPECT_EQ(v.at("statistics.month_result"), "8");
    EXPECT_EQ(v.at("statistics.all_time_result"), "8");
}

TEST_F(ScoresJson, TenPlacesOfEachTableAreReported) {
    // The results run from -50 for CALLER 0 to 60 for CALLER 11, two more sessions than a table
    // has places.
    for (int i = 0; i < 12; ++i) session("CALLER " + std::to_string(i), i * 10 - 50, GAME_KENO);
    const JsonLeaves json = report();
    ASSERT_EQ(json.error, "");
    EXPECT_EQ(json.values.at("top[9].place"), "10");
    EXPECT_EQ(json.values.at("top[0].name"), "CALLER 11");
    EXPECT_EQ(json.values.count("top[10].name"), 0u);  // the slot that fell out is not a place
    EXPECT_EQ(json.values.at("worst[0].name"), "CALLER 0");
    // The worst table goes from the lowest result upwards, so its tenth place is CALLER 9 with 40.
    EXPECT_EQ(json.values.at("worst[9].name"), "CALLER 9");
}

TEST_F(ScoresJson, AMissingOrEmptyFileIsANewBoard) {
    for (bool empty : {false, true}) {
        // The first pass has no file at all and the second a file of zero bytes; both must give
        // the same report.
        if (empty) write_file(dir.file("VTR-KENO.DAT"), "");
        const JsonLeaves json = report();
        ASSERT_EQ(json.error, "");
        EXPECT_EQ(json.values.at("month"), "2026-03");
        EXPECT_EQ(json.values.at("top"), "[]");
        EXPECT_EQ(json.values.at("worst"), "[]");
        EXPECT_EQ(json.values.at("records.best"), "null");
        EXPECT_EQ(json.values.at("records.worst"), "null");
        EXPECT_EQ(json.values.at("statistics.month_result"), "0");
    }
}

// Whatever bytes the name and date fields hold, unterminated among them,
// the report is valid JSON and valid UTF-8.
TEST_F(ScoresJson, AnyBytesInTheFieldsGiveValidJson) {
    // Built in memory, because the door's own update would not produce fields like these.
    ScoreFile image{};
    image.version = 1;
    image.month = 11;
    for (int slot = 0; slot < SCORE_SLOTS; ++slot) {
        // The formula gives 1 to 255 and never 0, so the name has no terminator and the writer
        // must stop at the field's size. Control characters, quotes and bytes above 0x7F all come
        // up among the slots.
        for (size_t i = 0; i < sizeof image.top_table.name[slot]; ++i)
            image.top_table.name[slot][i] = static_cast<char>(1 + (slot * 40 + i * 7) % 255);
        std::memset(image.top_table.date[slot], '\x9b', sizeof image.top_table.date[slot]);
        // Game numbers from 200 up have no name and are reported as an empty string.
        image.top_table.game[slot] = static_cast<uint8_t>(200 + slot);
    }
    std::memset(image.best_ever.name, '"', sizeof image.best_ever.name);
    std::memset(image.best_ever.date, '\\', sizeof image.best_ever.date);
    image.best_ever.month = 99;
    const JsonLeaves json = json_leaves(scores_json(image));
    ASSERT_EQ(json.error, "");
    EXPECT_EQ(json.values.at("month"), "null");  // no reset in December to date the tables by
    EXPECT_EQ(json.values.at("top[0].date"), "null");
    EXPECT_EQ(json.values.at("top[0].game"), "");
    // Exactly 40 quotes, the whole field and nothing of the date that follows it. The 30
    // backslashes below show the same for the date.
    EXPECT_EQ(json.values.at("records.best.name"), std::string(40, '"'));
    EXPECT_EQ(json.values.at("records.best.date"), "null");
    EXPECT_EQ(json.values.at("records.best.date_text"), std::string(30, '\\'));
}

TEST_F(ScoresJson, ADamagedFileIsAnErrorAndLeftAsItIs) {
    session("JOHN SMITH", 12, GAME_KENO);
    const std::string whole = read_file(dir.file("VTR-KENO.DAT"));
    ASSERT_EQ(whole.size(), SCORE_FILE_SIZE);
    struct Damage {
        std::string bytes;
        std::string said;
    };
    std::string other_version = whole;
    other_version[0] = 2;
    std::string bad_month = whole;
    // Offset 13 is the low byte of the month. Months run from 0 to 11, so 12 is the first value
    // out of range.
    bad_month[13] = 12;
    for (const Damage& damage : {Damage{whole.substr(0, 1), "1 bytes, not 2425"},
                                 Damage{whole.substr(0, SCORE_FILE_SIZE - 1), "2424 bytes"},
                                 Damage{other_version, "Mangled/Incompatible"}, Damage{bad_month, "month is 12"}}) {
        write_file(dir.file("VTR-KENO.DAT"), damage.bytes);
        EXPECT_NE(read_error().find(damage.said), std::string::npos) << damage.said;
        // The reader must neither repair nor replace a file it refuses.
        EXPECT_EQ(read_file(dir.file("VTR-KENO.DAT")), damage.bytes);
    }
}

TEST_F(ScoresJson, AFolderInPlaceOfTheFileIsAnError) {
    mkdir(dir.file("VTR-KENO.DAT").c_str(), 0755);
    EXPECT_NE(read_error().find("not a regular file"), std::string::npos);
}

}  // namespace
