// Entering a session's result into the monthly tables and the records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "game/game_rules.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "support/door_fixture.h"

namespace {

// One clock time and day of the month with the exact text expected for it; blanks used as padding
// count, since whole strings are compared.
struct DateCase {
    int hour, minute, day;
    std::string text;
};

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, HourMinuteDayAndSuffix) {
    EXPECT_EQ(result_date_text(GetParam().hour, GetParam().minute, GetParam().day), GetParam().text);
}

// The hour and the day are padded with a blank and the minute with a zero, so 9, 5, 3 gives "
// 9:05,  3rd". The suffix can't follow the last digit alone: 21, 22, 23 and 31 take st, nd, rd and
// st, but 11, 12 and 13 take th.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateText,
    ::testing::Values(DateCase{14, 30, 21, "14:30, 21st"}, DateCase{9, 5, 3, " 9:05,  3rd"},
                      DateCase{23, 59, 12, "23:59, 12th"}, DateCase{0, 0, 1, " 0:00,  1st"},
                      DateCase{12, 1, 2, "12:01,  2nd"}, DateCase{1, 10, 11, " 1:10, 11th"},
                      DateCase{1, 10, 13, " 1:10, 13th"}, DateCase{1, 10, 22, " 1:10, 22nd"},
                      DateCase{1, 10, 23, " 1:10, 23rd"}, DateCase{1, 10, 31, " 1:10, 31st"},
                      DateCase{1, 10, 4, " 1:10,  4th"}, DateCase{1, 10, 30, " 1:10, 30th"}));

// Sessions are entered through the shared state: record() fills the globals bbs and game, and the
// outcome is read back from score_file. Entries add up within a test, so the order of the calls is
// part of each case.
class RecordSession : public DoorTest {
  protected:
    // The base set-up runs first, so that the version and the name set here stand whatever it puts
    // into the shared state.
    void SetUp() override {
        DoorTest::SetUp();
        score_file.version = 1;
        bbs.user_name = "JOHN SMITH";
    }
    // Sets every session value these tests vary on each call, so a fake mode or game type from an
    // earlier call can't leak into the next one.
    void record(const std::string& name, int32_t result, uint16_t type = GAME_KENO, bool fake = false) {
        bbs.user_name = name;
        game.session_profit = result;
        game.game_type = type;
        game.fake_mode = fake ? 1 : 0;
        record_session();
    }
    // Empty slots come back as empty strings. The default of 11 takes in slot 10, the one below
    // the ten places; a larger count would read past the slots used here.
    static std::vector<std::string> names(const ScoreTable& table, int slots = 11) {
        std::vector<std::string> out;
        for (int i = 0; i < slots; ++i) out.push_back(table.name[i]);
        return out;
    }
};

TEST_F(RecordSession, EveryResultEntersBothTablesInOrder) {
    record("A", 10);
    record("B", -5);
    record("C", 30);
    record("D", 0);
    EXPECT_EQ(names(score_file.top_table, 5), (std::vector<std::string>{"C", "A", "D", "B", ""}));
    // The worst table ranks upwards from the lowest result: -5, 0, 10, 30, the reverse of the top
    // table.
    EXPECT_EQ(names(score_file.worst_table, 5), (std::vector<std::string>{"B", "D", "A", "C", ""}));
    // The unary plus turns a packed field into a plain value, as the macro takes its arguments by
    // reference.
    EXPECT_EQ(+score_file.top_table.result[0], 30);
    EXPECT_EQ(+score_file.worst_table.result[0], -5);
    // 10 - 5 + 30 + 0 = 35: losses are subtracted from both sums.
    EXPECT_EQ(+score_file.month_profit, 35);
    EXPECT_EQ(+score_file.total_profit, 35);
}

TEST_F(RecordSession, AnEntryCarriesItsDateAndGame) {
    clock.set(1773588600);  // 2026-03-15 15:30:00 UTC
    record("JOHN SMITH", 12, GAME_EXTRA_BALL);
    EXPECT_STREQ(score_file.top_table.date[0], "15:30, 15th");
    EXPECT_EQ(+score_file.top_table.game[0], GAME_EXTRA_BALL);
    EXPECT_STREQ(score_file.best_ever.date, "15:30, 15th");
    // Months count from 0 and years from 1900, as in struct tm: March is 2 and 2026 is 126.
    EXPECT_EQ(+score_file.best_ever.month, 2);
    EXPECT_EQ(+score_file.best_ever.year, 126);
    EXPECT_EQ(+score_file.best_ever.game, GAME_EXTRA_BALL);
}

// A tie places the newcomer below the entry already there, in the worst table as well as in the
// top one.
TEST_F(RecordSession, EqualResultsKeepTheOlderEntryAbove) {
    record("FIRST", 20);
    record("SECOND", 20);
    EXPECT_EQ(names(score_file.top_table, 2), (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_EQ(names(score_file.worst_table, 2), (std::vector<std::string>{"FIRST", "SECOND"}));
}

TEST_F(RecordSession, AResultBelowTenFullPlacesGoesToSlotTen) {
    // Fills the ten places with 100 down to 91, so the next result of 1 ranks below them all.
    for (int i = 0; i < 10; ++i) record("P" + std::to_string(i), 100 - i);
    record("LAST", 1);
    EXPECT_EQ(names(score_file.top_table, 10),
              (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}));
    EXPECT_STREQ(score_file.top_table.name[10], "LAST");
    // And one that ranks above place 10 pushes place 10 into slot 10.
    record("HIGH", 99);
    // HIGH ties with P1 at 99 and so goes beneath it, into slot 2. P2 to P8 move down one, and P9
    // takes slot 10 from LAST.
    EXPECT_STREQ(score_file.top_table.name[1], "P1");
    EXPECT_STREQ(score_file.top_table.name[2], "HIGH");
    EXPECT_STREQ(score_file.top_table.name[10], "P9");
}

TEST_F(RecordSession, EmptySlotsNeverStopTheScan) {
    // Slots 0 and 1 filled, the rest empty but with stale results.
    std::strcpy(score_file.top_table.name[0], "ONE");
    score_file.top_table.result[0] = 50;
    std::strcpy(score_file.top_table.name[1], "TWO");
    score_file.top_table.result[1] = 40;
    // A slot without a name must not count, whatever its result: 1000 would outrank 45, yet NEW
    // has to land between 50 and 40.
    for (int slot = 2; slot < 11; ++slot) score_file.top_table.result[slot] = 1000;
    record("NEW", 45);
    EXPECT_EQ(names(score_file.top_table, 4), (std::vector<std::string>{"ONE", "NEW", "TWO", ""}));
}

TEST_F(RecordSession, AFakeSessionIsMarkedAndSetsNoRecord) {
    record("JOHN SMITH", 20, GAME_KENO, true);
    EXPECT_STREQ(score_file.top_table.name[0], "F-JOHN SMITH");
    EXPECT_STREQ(score_file.worst_table.name[0], "F-JOHN SMITH");
    EXPECT_EQ(+score_file.best_ever.name[0], 0);
    EXPECT_EQ(+score_file.best_ever.result, 0);
    // The sums do take in a fake session; just the records ever leave it out.
    EXPECT_EQ(+score_file.month_profit, 20);
    EXPECT_EQ(+score_file.total_profit, 20);
    // A loss is tried too, since the win above could not have become the worst record in any case.
    record("JOHN SMITH", -20, GAME_KENO, true);
    EXPECT_EQ(+score_file.worst_ever.name[0], 0);
}

TEST_F(RecordSession, OnlyStrictlyBetterResultsBecomeRecords) {
    record("ZERO", 0);
    EXPECT_EQ(+score_file.best_ever.name[0], 0);  // 0 beats neither empty record
    EXPECT_EQ(+score_file.worst_ever.name[0], 0);
    EXPECT_STREQ(score_file.top_table.name[0], "ZERO");
    EXPECT_STREQ(score_file.worst_table.name[0], "ZERO");
    record("WIN", 50);
    // An equal result leaves the record with its first holder.
    record("TIE", 50);
    record("LOSS", -10);
    EXPECT_STREQ(score_file.best_ever.name, "WIN");
    EXPECT_EQ(+score_file.best_ever.result, 50);
    EXPECT_STREQ(score_file.worst_ever.name, "LOSS");
    EXPECT_EQ(+score_file.worst_ever.result, -10);
}

TEST_F(RecordSession, LongNamesAreCutTo39Characters) {
    const std::string long_name(60, 'L');
    record(long_name, 5, GAME_KENO, true);
    // The mark counts towards the limit: 2 characters of "F-" and 37 of the name make 39.
    EXPECT_EQ(std::string(score_file.top_table.name[0]), "F-" + std::string(37, 'L'));
    record(long_name, 6);
    EXPECT_EQ(std::string(score_file.best_ever.name), std::string(39, 'L'));
}

}  // namespace

namespace {

// Sums near the 32-bit limit stay there instead of wrapping around.
struct SumCase {
    int32_t held;
    int32_t result;
    int32_t sum;
};

// The parameter comes through WithParamInterface because DoorTest already is a gtest fixture;
// TestWithParam would bring in a second Test base.
class RecordedSums : public DoorTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(RecordedSums, StayWithin32Bits) {
    score_file.version = 1;
    score_file.month_profit = GetParam().held;
    score_file.total_profit = GetParam().held;
    bbs.user_name = "JOHN SMITH";
    game.session_profit = GetParam().result;
    record_session();
    const int32_t month = score_file.month_profit;  // packed fields are compared by value
    const int32_t total = score_file.total_profit;
    EXPECT_EQ(month, GetParam().sum);
    EXPECT_EQ(total, GetParam().sum);
}

// INT32_MAX - 3 plus 7 would pass the limit by 4 and is held at it, likewise on the negative side.
// The last case shows that a sum at the limit can still move away from it.
INSTANTIATE_TEST_SUITE_P(Limits, RecordedSums,
                         ::testing::Values(SumCase{INT32_MAX, 7, INT32_MAX}, SumCase{INT32_MAX - 3, 7, INT32_MAX},
                                           SumCase{INT32_MIN, -7, INT32_MIN}, SumCase{INT32_MIN + 2, -7, INT32_MIN},
                                           SumCase{100, -30, 70}, SumCase{INT32_MAX, -1, INT32_MAX - 1}));

}  // namespace
