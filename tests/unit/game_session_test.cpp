// The game screen's loop, the odds screen and fake mode.
#include <gtest/gtest.h>

#include <string>

#include "core/fake_mode.h"
#include "door/door_kit.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/game_session.h"
#include "game/odds_screen.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

class GameSession : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call(1, true, 60);
        console_set_window(local_console, 1, 2, 80, 24);
        game.current_bet = game.default_bet = 1;
    }
};

TEST_F(GameSession, QuittingAtOnceShowsAndRecordsNothing) {
    driver.line.type("Q");
    run_game_session();
    EXPECT_EQ(sent().find("During this session"), std::string::npos);
    EXPECT_TRUE(driver.line.typed.empty());
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.DAT")));
}

TEST_F(GameSession, RefusedHandsAreNoSession) {
    driver.line.type("pkq");  // no spots marked: refused, a key for the message
    run_game_session();
    EXPECT_NE(sent().find("Not enough spots marked"), std::string::npos);
    EXPECT_EQ(sent().find("During this session"), std::string::npos);
}

TEST_F(GameSession, TheBoardAndThePromptArePainted) {
    driver.line.type("Q");
    run_game_session();
    const std::string painted = sent();
    AnsiScreen s;
    s.feed(painted.substr(0, painted.rfind("\x1b[22;1H\x1b[K")));
    EXPECT_EQ(s.at(19, 4).ch, 0xDA);
    EXPECT_NE(s.find(22, "(P)lay, (M)ark Spots, (C)hange Bet, (S)cores, (T)Stats, (O)dds, (Q)uit : "), 0);
}

// The sign of profit picks between profit, even and loss, and fake picks the wording. A loss is
// printed without its minus, so -7 becomes a loss of 7 minutes. The colour is the ANSI foreground
// code: 32 green, 33 yellow, 31 red.
struct ResultCase {
    int32_t profit;
    bool fake;
    int colour;
    std::string text;
};

// GameSession is already a gtest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SessionResult : public GameSession, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(SessionResult, IsShownInItsColourAndWordingThenAKey) {
    // Q after one (played) hand: the books are set as if the hands were played.
    game.session_hands = 2;
    game.session_profit = GetParam().profit;
    game.fake_mode = GetParam().fake ? 1 : 0;
    // Q leaves the loop and k answers the message. If the message did not wait for a key, k would
    // still be in typed at the end.
    driver.line.type("Qk");
    run_game_session();
    const AnsiScreen s = caller_screen();
    const int column = s.find(22, GetParam().text);
    // find gives 0 for a text that is not there, and columns count from 1, so the checks below
    // make sense only after this one.
    ASSERT_NE(column, 0) << s.text(22);
    // Centred on 80 columns, an odd remainder going to the right: the 50 characters of the unfaked
    // even result start in column 16.
    EXPECT_EQ(column, 1 + (80 - static_cast<int>(GetParam().text.size())) / 2);
    EXPECT_EQ(s.at(column, 22).fg, GetParam().colour);
    EXPECT_TRUE(driver.line.typed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Results, SessionResult,
    ::testing::Values(
        ResultCase{25, false, 32, "During this session you made a profit of 25 minutes. Press A Key."},
        ResultCase{0, false, 33, "During this session you broke even. Press Any Key."},
        ResultCase{-7, false, 31, "During this session you made a loss of 7 minutes. Press A Key."},
        ResultCase{25, true, 32, "You have made a FAKE (shame) profit of 25 minutes. Press A Key."},
        ResultCase{0, true, 33, "During this FAKED session you broke even. Press Any Key."},
        ResultCase{-7, true, 31, "You have made a FAKE (lucky) loss of 7 minutes. Press A Key."}));

TEST_F(GameSession, OtherKeysAreIgnoredAndLowerCaseWorks) {
    driver.line.type("zx1!\x1bq");
    run_game_session();
    EXPECT_TRUE(driver.line.typed.empty());
    // This pair homes the cursor and clears the screen. Once means that the board was painted at
    // the start and not again for an ignored key.
    EXPECT_EQ(count_of(sent(), "\x1b[H\x1b[J"), 1);
}

TEST_F(GameSession, AfterTheOddsTheBoardShowsTheLastHandAgain) {
    // A miss is a drawn ball that was not marked, so it does not count as a spot: cells 1 and 3
    // make up the 2 marked, and cell 1 is the single hit.
    game.board[1] = CELL_HIT;
    game.board[2] = CELL_MISS;
    game.board[3] = CELL_MARKED;
    game.spots_marked = 2;
    game.spots_hit = 1;
    game.draw_shown = 1;
    for (int i = 0; i < 20; ++i) game.drawn_balls[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    driver.line.type("OkQ");
    run_game_session();
    const std::string painted = sent();
    AnsiScreen s;
    s.feed(painted.substr(0, painted.rfind("\x1b[22;1H\x1b[K")));
    EXPECT_EQ(s.at(cell_column(1), cell_row(1)).fg, 33);
    EXPECT_EQ(s.at(cell_column(2), cell_row(2)).fg, 31);
    EXPECT_EQ(s.text(13, 65, 4), " 01 ");
    // Leaving the screen turns the results back into marks.
    EXPECT_EQ(game.board[1], CELL_MARKED);
    EXPECT_EQ(game.board[2], CELL_EMPTY);
}

TEST_F(GameSession, PlayMarkAndBetRepaintOnlyThePromptLine) {
    // C takes 5 and Enter as the new bet, M is left at once with Enter, and Q ends the loop. The
    // one clearing counted below is the first painting.
    driver.line.type("C5\rM\rQ");
    run_game_session();
    EXPECT_EQ(count_of(sent(), "\x1b[H\x1b[J"), 1);
    EXPECT_EQ(game.current_bet, 5);
}

TEST_F(GameSession, AChatRequestIsTakenUpAtTheNextKey) {
    door_kit.control[DC_CHAT_REQUEST] = DC_ON;
    // The caller's keys and the sysop's are taken in turn: h x i y ESC, then Q.
    driver.keyboard.type("hi\x1b");
    driver.line.type("xyQ");
    run_game_session();
    EXPECT_NE(sent().find("/\\ Sysop "), std::string::npos);
    EXPECT_EQ(door_kit.control[DC_CHAT_REQUEST], 0);
    EXPECT_EQ(door_kit.control[DC_CHAT_HELD], DC_ON);
    EXPECT_EQ(count_of(sent(), "(P)lay, (M)ark Spots"), 2);  // painted again after the chat
}

class OddsScreen : public GameSession, public ::testing::WithParamInterface<uint16_t> {};

TEST_P(OddsScreen, LaysOutTheTableOfTheGame) {
    const uint16_t type = GetParam();
    driver.line.type("k");
    show_odds_screen(type);
    const AnsiScreen s = caller_screen();
    const std::string header = "Vantrel Games -=- VTR-Keno V1.0";
    EXPECT_EQ(s.find(2, header), 1 + (80 - static_cast<int>(header.size())) / 2);
    const std::string title = std::string("Betting Returns for ") + game_names[type];
    EXPECT_EQ(s.find(4, title), 1 + (80 - static_cast<int>(title.size())) / 2);
    EXPECT_EQ(s.at(s.find(4, title), 4).fg, 33);
    // Wild Ball has no column for 2 spots, so its column for 3 stands where the other games have
    // 2, and the rest follow 7 further left.
    const int fewest = type == GAME_WILD_BALL ? 3 : 2;
    EXPECT_EQ(s.text(6, 1, 12), "Spots Marked");
    for (int spots = fewest; spots <= 9; ++spots) {
        // A heading stands over the last digit of its payouts: the first cell starts in column 13
        // and its five digits end in 17. Keno's heading for 5 spots is thus in 17 + 21 = 38.
        const int last_digit = 17 + 7 * (spots - fewest);
        EXPECT_EQ(s.at(last_digit, 6).ch, '0' + spots) << spots;
    }
    EXPECT_EQ(s.text(6, 17 + 7 * (10 - fewest), 2), "10");  // one column further right
    EXPECT_EQ(s.trimmed(7), "        Hits");
    for (int hits = 2; hits <= 10; ++hits) {
        const int row = 8 + hits - 2;
        char label[4];
        std::snprintf(label, sizeof label, "%2d", hits);
        EXPECT_EQ(s.text(row, 11, 2), label);
        for (int spots = fewest; spots <= 10; ++spots) {
            const int start = 13 + 7 * (spots - fewest);
            const int multiplier = odds_table[type][static_cast<size_t>(spots)][static_cast<size_t>(hits)];
            char cell[16];
            // A payout is set right in five columns with two blanks after it; a 0 in the table
            // must leave all seven blank instead of showing a figure.
            if (multiplier)
                std::snprintf(cell, sizeof cell, "%5d  ", multiplier);
            else
                std::snprintf(cell, sizeof cell, "       ");
            EXPECT_EQ(s.text(row, start, 7), cell) << spots << "/" << hits;
            // extra_ball_table is not kept by game, so the type has to be asked as well; otherwise
            // 3 hits on 4 spots would be expected in blue for Keno too. The colour is looked up at
            // the last digit, which a number of any length has.
            const bool blue = type == GAME_EXTRA_BALL && extra_ball_table[static_cast<size_t>(spots)][static_cast<size_t>(hits)];
            if (multiplier) {
                EXPECT_EQ(s.at(start + 4, row).fg, blue ? 34 : 33) << spots << "/" << hits;
            }
        }
    }
    const bool note = s.find(18, "Blue returns represent Extra Ball opertunities") != 0;
    EXPECT_EQ(note, type == GAME_EXTRA_BALL);
    EXPECT_NE(s.find(20, "Press Any Key To Continue."), 0);
    EXPECT_TRUE(driver.line.typed.empty());
}

INSTANTIATE_TEST_SUITE_P(Games, OddsScreen, ::testing::Values(GAME_KENO, GAME_WILD_BALL, GAME_EXTRA_BALL));

TEST_F(GameSession, TheKenoTwoHitRowShowsOnlyItsPayouts) {
    driver.line.type("k");
    show_odds_screen(GAME_KENO);
    // Two hits pay 5, 3 and 2 on 2, 3 and 4 spots and nothing from 5 up, so the trimmed line ends
    // with the third payout.
    EXPECT_EQ(caller_screen().trimmed(8), "           2    5      3      2");
}

class FakeMode : public GameSession {};

TEST_F(FakeMode, TheFirstSwitchAsksAndEnterMeansNo) {
    driver.line.type("\r");
    fake_mode_key();
    EXPECT_EQ(game.fake_mode, 0);
    // The explanation counts as given even when the answer was no, which is why the next call
    // switches without a key being queued.
    EXPECT_EQ(fake_mode_state.fake_mode_explained, 1);
    EXPECT_NE(sent().find("Are you still sure you want to use Fake Mode [yes/No] "), std::string::npos);
    // Without this the check for an empty sent() below would still see the first call's question.
    forget_sent();
    fake_mode_key();  // no question the second time
    EXPECT_EQ(game.fake_mode, 1);
    EXPECT_EQ(sent(), "");
    fake_mode_key();  // and off again at once
    EXPECT_EQ(game.fake_mode, 0);
}

TEST_F(FakeMode, LowerCaseYSwitchesItOn) {
    // z is no answer and is passed over; the question waits on until y.
    driver.line.type("zy");
    fake_mode_key();
    EXPECT_EQ(game.fake_mode, 1);
}

TEST_F(FakeMode, NotAllowedDoesNothing) {
    game.fake_play_allowed = 0;
    // Called twice because a first switch would ask and a later one would turn the mode on at
    // once: neither may happen here.
    fake_mode_key();
    fake_mode_key();
    EXPECT_EQ(game.fake_mode, 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(FakeMode, TheExplanationScreen) {
    // The screen ends in the yes/No question, so an answer has to be queued before it is shown.
    driver.line.type("n");
    show_fake_mode_info();
    const AnsiScreen s = caller_screen();
    EXPECT_EQ(s.trimmed(3), "You have chosen to turn on Fake Mode, here is some information about what");
    EXPECT_EQ(s.at(1, 3).fg, 36);
    EXPECT_EQ(s.trimmed(6), "Fake Mode is a way of playing VTR-Keno when you do not want to bet valuable");
    EXPECT_EQ(s.at(1, 6).fg, 37);
    EXPECT_EQ(s.trimmed(13), "will have an 'F-' printed next to them.");
    EXPECT_EQ(s.trimmed(14), "");
    EXPECT_EQ(s.trimmed(15), "Are you still sure you want to use Fake Mode [yes/No]");
    EXPECT_EQ(s.at(1, 15).fg, 31);
}

}  // namespace
