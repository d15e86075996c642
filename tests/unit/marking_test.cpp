// Marking spots and changing the bet on the prompt line.
#include <gtest/gtest.h>

#include "bbs/bbs_state.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/marking.h"
#include "support/door_fixture.h"

namespace {

// Types keys ahead, calls mark_spots or change_bet directly, and checks the game state, the text
// sent and the caller's screen. A script has to hold a key for each question or message that
// waits, in the order they appear; whether the last key was taken then shows if a message came up.
// Marks put straight on the board need the counters set to match, since both describe the same
// hand.
class Marking : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        console_set_window(local_console, 1, 2, 80, 24);
        // change_bet writes both fields, so both start from the same known value.
        game.current_bet = game.default_bet = 1;
    }
};

TEST_F(Marking, TypingANumberTwiceMarksAndUnmarksIt) {
    // 5 goes on and off again, 17 goes on, and the empty Enter at the end leaves. The board starts
    // without marks, so no clear question comes first.
    driver.line.type("5\r5\r17\r\r");
    mark_spots();
    EXPECT_EQ(game.board[5], CELL_EMPTY);
    EXPECT_EQ(game.board[17], CELL_MARKED);
    EXPECT_EQ(game.spots_marked, 1);
    const AnsiScreen s = caller_screen();
    EXPECT_EQ(s.at(cell_column(17), cell_row(17)).fg, 32);
    EXPECT_EQ(s.at(cell_column(5), cell_row(5)).fg, 37);
    EXPECT_EQ(s.text(16, 47, 2), " 1");
    EXPECT_EQ(s.trimmed(22), "");  // the prompt line is cleared on the way out
    EXPECT_TRUE(driver.line.typed.empty());
}

TEST_F(Marking, TheQuestionAndTheEchoedDigits) {
    driver.line.type("42");
    // Stop reading before Enter: look at the prompt line while the line is typed.
    static ScriptedLine* line;
    line = &driver.line;
    // Runs when the typed keys have run out: the first Enter takes 42, the second leaves. The
    // lambda has no captures, which is why the line is reached through a static pointer.
    platform_idle_hook = [] { line->type("\r\r"); };
    mark_spots();
    const std::string question = "Enter number to toggle, [return] to exit : ";
    EXPECT_NE(sent().find(question + "\x1b[37m42"), std::string::npos);
}

TEST_F(Marking, TheEleventhSpotIsRefused) {
    // Set by hand, so spots_marked below has to agree with the number of marked cells.
    for (int n = 1; n <= 10; ++n) game.board[static_cast<size_t>(n)] = CELL_MARKED;
    game.spots_marked = 10;
    // n keeps the ten marks at the clear question, 11 is refused and k answers the message, then 3
    // is taken off. With 3 before 11 there would be room and nothing to refuse.
    driver.line.type("n" "11\rk" "3\r" "\r");
    mark_spots();
    EXPECT_NE(sent().find("10 Spots marked already.  Press A Key."), std::string::npos);
    EXPECT_EQ(game.board[11], CELL_EMPTY);
    EXPECT_EQ(game.board[3], CELL_EMPTY);  // a marked number is still unmarked
    EXPECT_EQ(game.spots_marked, 9);
}

TEST_F(Marking, NumbersOutsideTheBoardAreRefusedAndAThirdDigitCannotBeTyped) {
    // 81 and 99 each need a k for their message; the last Enter leaves.
    driver.line.type("81\rk" "99\rk" "123\r" "\r");
    mark_spots();
    EXPECT_NE(sent().find("Invalid Number, please use 1 to 80.  Press A Key."), std::string::npos);
    EXPECT_EQ(game.board[12], CELL_MARKED);  // 123 reads as 12
    EXPECT_EQ(game.spots_marked, 1);
}

struct ClearCase {
    std::string answer;
    bool cleared;
};

class ClearQuestion : public Marking, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearQuestion, YesAndEnterClearNoKeeps) {
    // A hit is a marked spot that was drawn, a miss a drawn number without a mark, so only cell 7
    // counts in spots_marked.
    game.board[7] = CELL_HIT;
    game.board[8] = CELL_MISS;
    game.spots_marked = 1;
    game.spots_hit = 1;
    game.draw_shown = 1;
    // The added Enter leaves the marking prompt. When the answer is itself Enter, the first one
    // takes the default, Yes, and the second leaves.
    driver.line.type(GetParam().answer + "\r");
    mark_spots();
    EXPECT_NE(sent().find("Would you like to clear all spots marked [Y/n] "), std::string::npos);
    EXPECT_EQ(game.board[7], GetParam().cleared ? CELL_EMPTY : CELL_MARKED);
    EXPECT_EQ(game.board[8], CELL_EMPTY);  // the last hand's results are gone either way
    EXPECT_EQ(game.spots_marked, GetParam().cleared ? 0 : 1);
    EXPECT_EQ(game.spots_hit, 0);
    EXPECT_EQ(game.draw_shown, 0);
    // Ten blanks here mean the drawn balls were wiped from the screen as well.
    EXPECT_EQ(caller_screen().text(13, 65, 10), "          ");
}

// The last case shows that other keys are passed over until a valid answer comes.
INSTANTIATE_TEST_SUITE_P(Answers, ClearQuestion,
                         ::testing::Values(ClearCase{"y", true}, ClearCase{"\r", true}, ClearCase{"N", false},
                                           ClearCase{"xzn", false}));

TEST_F(Marking, NoQuestionWithoutMarks) {
    driver.line.type("\r");
    mark_spots();
    EXPECT_EQ(sent().find("Would you like"), std::string::npos);
}

struct BetCase {
    int minimum, maximum, current;
    std::string typed;
    int result;
};

class ChangeBet : public Marking, public ::testing::WithParamInterface<BetCase> {};

TEST_P(ChangeBet, StaysWithinTheLimits) {
    game.minimum_bet = static_cast<int16_t>(GetParam().minimum);
    game.maximum_bet = static_cast<int16_t>(GetParam().maximum);
    game.current_bet = game.default_bet = static_cast<int16_t>(GetParam().current);
    driver.line.type(GetParam().typed + "\r");
    change_bet();
    EXPECT_EQ(game.current_bet, GetParam().result);
    // The default moves with the bet, so the next prompt offers the new amount.
    EXPECT_EQ(game.default_bet, GetParam().result);
    char panel[4];
    std::snprintf(panel, sizeof panel, "%2d", GetParam().result);
    EXPECT_EQ(caller_screen().text(15, 47, 2), panel);
}

// An empty answer or 0 keeps the bet, 50 comes down to the maximum 10 and 2 goes up to the minimum
// 5. Only two digits are taken, so 999 reads as 99 although the maximum is 100; the x in x3 is
// passed over.
INSTANTIATE_TEST_SUITE_P(Bets, ChangeBet,
                         ::testing::Values(BetCase{1, 10, 4, "", 4}, BetCase{1, 10, 4, "0", 4},
                                           BetCase{1, 10, 4, "50", 10}, BetCase{1, 10, 4, "7", 7},
                                           BetCase{5, 10, 5, "2", 5}, BetCase{1, 100, 1, "999", 99},
                                           BetCase{1, 10, 4, "x3", 3}));

// With TIME_RETURN DOOR_SYS a bet beyond what the host takes (line 42 plus
// the minutes won so far) is refused: the bet stays as it was.
struct BankBetCase {
    const char* label;
    uint8_t time_return;
    int64_t credits;
    std::string typed;
    int result;
    // Empty when the bet is accepted.
    const char* refusal;
};

class ChangeBetWithABank : public Marking, public ::testing::WithParamInterface<BankBetCase> {};

TEST_P(ChangeBetWithABank, ABetTheHostWouldNotTakeIsRefused) {
    const BankBetCase& c = GetParam();
    bbs.time_return = c.time_return;
    bbs.door_sys_credits = c.credits;
    // The start and present limits are equal, so nothing counts as won and door_sys_credits alone
    // decides.
    bbs.time_limit_at_start = door_kit.time_limit;
    game.minimum_bet = 1;
    game.maximum_bet = 10;
    game.current_bet = game.default_bet = 1;
    // The k is for the refusal message; if the bet is accepted it stays unread, which the checks
    // below rely on.
    driver.line.type(c.typed + "\rk");
    change_bet();
    EXPECT_EQ(game.current_bet, c.result);
    EXPECT_EQ(game.default_bet, c.result);
    if (*c.refusal) {
        EXPECT_NE(sent().find(c.refusal), std::string::npos);
        EXPECT_TRUE(driver.line.typed.empty());  // the key was taken
    } else {
        EXPECT_FALSE(driver.line.typed.empty());  // no message waited for it
    }
}

// In NothingBanked a bare Enter keeps the bet of 1, and that is refused too. 50 is first cut to
// 10, which 10 credits cover. The Moduser case has 0 credits and still takes 9.
INSTANTIATE_TEST_SUITE_P(
    Banks, ChangeBetWithABank,
    ::testing::Values(
        BankBetCase{"FiveBankedBetFive", TIME_RETURN_DOOR_SYS, 5, "5", 5, ""},
        BankBetCase{"FiveBankedBetSix", TIME_RETURN_DOOR_SYS, 5, "6", 1,
                    "Bet refused: only 5 minutes left in your minute bank.  Press Any Key."},
        BankBetCase{"NothingBanked", TIME_RETURN_DOOR_SYS, 0, "", 1,
                    "Bet refused: only 0 minutes left in your minute bank.  Press Any Key."},
        BankBetCase{"ClampedToTheMaximumFirst", TIME_RETURN_DOOR_SYS, 10, "50", 10, ""},
        BankBetCase{"Moduser", TIME_RETURN_MODUSER, 0, "9", 9, ""}),
    [](const ::testing::TestParamInfo<BankBetCase>& info) { return std::string(info.param.label); });

// A plain test on a fixture made for parameters: GetParam() has no value here, so the limits are
// set by hand.
TEST_F(ChangeBet, ThePromptShowsTheLimitsAndTheDefault) {
    game.minimum_bet = 2;
    game.maximum_bet = 20;
    game.current_bet = game.default_bet = 6;
    driver.line.type("8\r");
    change_bet();
    // The escape sequence pins the prompt to row 22, column 9.
    EXPECT_NE(sent().find("\x1b[22;9HAmount to Wager : minimum 2, maximum 20, [6] "), std::string::npos);
    // Without this the search below would also cover the first prompt.
    forget_sent();
    driver.line.type("\r");
    change_bet();
    EXPECT_NE(sent().find("Amount to Wager : minimum 2, maximum 20, [8] "), std::string::npos);
}

}  // namespace
