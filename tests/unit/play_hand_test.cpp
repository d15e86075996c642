// Playing a hand: the checks, the stake, the draw, the variations, the
// payout in online time and the session's books.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <type_traits>
#include <vector>

#include "bbs/bbs_state.h"
#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "game/ball_draw.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/play_hand.h"
#include "platform/random.h"
#include "support/door_fixture.h"
#include "support/draw_prediction.h"

namespace {

// Plays whole hands with a known seed and checks the minutes, the books, the board and the screen.
// predict_draw gives the balls a seed will bring; a test marks spots picked from them, play() sets
// the same seed and runs play_hand, and the result can be worked out beforehand. Time is compared
// through door_kit.time_limit, so a stake or a win shows as seconds moved. A refused hand is not
// counted and its message waits for a key. The state is global, so a test that plays several hands
// must reset it or allow for earlier marks and totals.
bool among_first_20(const std::array<uint8_t, 22>& draw, int number) {
    // Entries 20 and 21 are the extra balls, so the search stops short of them; reaching begin() +
    // 20 means not found.
    return std::find(draw.begin(), draw.begin() + 20, number) != draw.begin() + 20;
}

// A number that is not among the balls of the draw at all.
int undrawn(const std::array<uint8_t, 22>& draw, int skip = 0) {
    // Passes over all 22 balls, so the number cannot turn up as an extra ball either. With skip
    // set to an earlier result, the next such number is returned; at least 58 of the 80 are free.
    for (int n = 1; n <= 80; ++n)
        if (std::find(draw.begin(), draw.end(), n) == draw.end() && n > skip) return n;
    // Reached only if no free number lies above skip; 0 is no number on the board.
    return 0;
}

class PlayHand : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call(1, true, 60);
        console_set_window(local_console, 1, 2, 80, 24);
        game.current_bet = 1;
    }
    int32_t now() const { return platform_monotonic(); }
    // The limit is a point in time, not a length. The 30 seconds over keep the whole minutes
    // steady while the draw uses up a few seconds: 6 minutes become 390 seconds.
    void set_minutes_left(int minutes) { door_kit.time_limit = now() + minutes * 60 + 30; }
    // Adds marks without clearing earlier ones, and takes the count from the list alone: the
    // numbers must be distinct and the board free of other marks.
    void mark(const std::vector<int>& numbers) {
        for (int n : numbers) game.board[static_cast<size_t>(n)] = CELL_MARKED;
        game.spots_marked = static_cast<uint16_t>(numbers.size());
    }
    // Play with the given seed; returns the seconds the time limit moved.
    int32_t play(uint32_t seed) {
        // Since the limit is a point in time, the seconds that pass during the hand do not enter
        // the difference; stakes and wins do.
        const int32_t before = door_kit.time_limit;
        // Seeded last: a random number taken between this and the draw would make the prediction
        // wrong.
        random_seed(seed);
        play_hand();
        return door_kit.time_limit - before;
    }
    std::string row22() const { return caller_screen().trimmed(22); }
};

struct TimeRuleCase {
    int minutes_left;
    int bet;
    bool plays;
};

class FiveMinuteRule : public PlayHand, public ::testing::WithParamInterface<TimeRuleCase> {};

TEST_P(FiveMinuteRule, FiveMinutesMustRemainAfterTheBet) {
    set_minutes_left(GetParam().minutes_left);
    game.current_bet = static_cast<int16_t>(GetParam().bet);
    // Three spots are enough for each of the games, so the spot rule cannot be what refuses the
    // hand.
    mark({1, 2, 3});
    driver.line.type("k");  // for the message
    const int32_t moved = play(99);
    EXPECT_EQ(game.session_hands, GetParam().plays ? 1 : 0);
    if (!GetParam().plays) {
        EXPECT_EQ(moved, 0);
        EXPECT_EQ(game.session_profit, 0);
        EXPECT_NE(row22().find("You must have five minutes remaining after your bet.  Press Any Key."),
                  std::string::npos);
        EXPECT_TRUE(driver.line.typed.empty());  // the key was taken
        // A refused hand leaves the marks as they were.
        EXPECT_EQ(game.board[1], CELL_MARKED);
    }
}

// Exactly five minutes left over is enough: 6 - 1 and 15 - 10 play, 5 - 1 and 14 - 10 do not.
INSTANTIATE_TEST_SUITE_P(Minutes, FiveMinuteRule,
                         ::testing::Values(TimeRuleCase{6, 1, true}, TimeRuleCase{5, 1, false},
                                           TimeRuleCase{15, 10, true}, TimeRuleCase{14, 10, false},
                                           TimeRuleCase{0, 1, false}));

// With TIME_RETURN DOOR_SYS a stake must fit what the host takes: line 42
// as read at start-up plus the minutes won so far in the call.
struct BankRuleCase {
    const char* label;
    uint8_t time_return;
    int64_t credits;
    int won_before;  // minutes won (or lost) earlier in the call
    int bet;
    bool plays;
    const char* refusal;
};

class BankRule : public PlayHand, public ::testing::WithParamInterface<BankRuleCase> {};

TEST_P(BankRule, AStakeTheHostWouldNotTakeIsRefused) {
    const BankRuleCase& c = GetParam();
    bbs.time_return = c.time_return;
    bbs.door_sys_credits = c.credits;
    // Minutes won are the present limit less the one at the start, so the start is moved to
    // produce them. With won_before at -2 the start lies 120 seconds after the limit, and 5
    // credits leave 3.
    bbs.time_limit_at_start = door_kit.time_limit - c.won_before * 60;
    game.current_bet = static_cast<int16_t>(c.bet);
    mark({71, 72, 73});
    driver.line.type("k");
    const int32_t moved = play(99);
    EXPECT_EQ(game.session_hands, c.plays ? 1 : 0);
    // For a hand that plays, being accepted is all these cases ask; how it ends depends on the
    // draw.
    if (c.plays) return;
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(game.session_profit, 0);
    EXPECT_NE(row22().find(c.refusal), std::string::npos) << row22();
    EXPECT_TRUE(driver.line.typed.empty());  // the key was taken
}

// A stake equal to what is left plays: 5 of 5, or 10 of 0 + 10. The MODUSER and NONE cases play a
// stake of 10 with 0 credits, so the limit does not apply to them.
INSTANTIATE_TEST_SUITE_P(
    Banks, BankRule,
    ::testing::Values(
        BankRuleCase{"NothingBanked", TIME_RETURN_DOOR_SYS, 0, 0, 1, false,
                     "Bet refused: only 0 minutes left in your minute bank.  Press Any Key."},
        BankRuleCase{"FiveBankedBetFive", TIME_RETURN_DOOR_SYS, 5, 0, 5, true, ""},
        BankRuleCase{"FiveBankedBetSix", TIME_RETURN_DOOR_SYS, 5, 0, 6, false,
                     "Bet refused: only 5 minutes left in your minute bank.  Press Any Key."},
        BankRuleCase{"FiveBankedTwoLost", TIME_RETURN_DOOR_SYS, 5, -2, 4, false,
                     "Bet refused: only 3 minutes left in your minute bank.  Press Any Key."},
        BankRuleCase{"NothingBankedTenWon", TIME_RETURN_DOOR_SYS, 0, 10, 10, true, ""},
        BankRuleCase{"ModuserTakesWhatTheDoorSays", TIME_RETURN_MODUSER, 0, 0, 10, true, ""},
        BankRuleCase{"NoneTakesNothing", TIME_RETURN_NONE, 0, 0, 10, true, ""}),
    [](const ::testing::TestParamInfo<BankRuleCase>& info) { return std::string(info.param.label); });

TEST_F(PlayHand, TheFiveMinuteRuleIsCheckedBeforeTheBank) {
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    bbs.time_limit_at_start = door_kit.time_limit;
    set_minutes_left(3);
    driver.line.type("k");
    // No spot is marked either, so more than one check could refuse; the message shows which came
    // first.
    play(3);
    EXPECT_NE(row22().find("You must have five minutes remaining"), std::string::npos);
}

TEST_F(PlayHand, FakeModeIsPlayedWithNothingBanked) {
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    bbs.time_limit_at_start = door_kit.time_limit;
    game.fake_mode = 1;
    mark({71, 72, 73});
    play(3);
    EXPECT_EQ(game.session_hands, 1);
}

TEST_F(PlayHand, FakeModePlaysWithAnyTimeAndTakesAndGivesNone) {
    // One minute would fail the five-minute rule in a real hand.
    set_minutes_left(1);
    game.fake_mode = 1;
    const auto draw = predict_draw(5);
    mark({draw[0], draw[1], draw[2], draw[3], draw[4]});  // Keno 5 of 5: 790
    EXPECT_EQ(play(5), 0);
    EXPECT_EQ(game.session_hands, 1);
    EXPECT_EQ(game.spots_hit, 5);
    // The books count the win and the stake although the time limit did not move.
    EXPECT_EQ(game.session_profit, 790 - 1);
}

struct SpotCase {
    uint16_t type;
    int spots;
    bool plays;
};

class SpotRule : public PlayHand, public ::testing::WithParamInterface<SpotCase> {};

TEST_P(SpotRule, TooFewSpotsAreRefused) {
    game.game_type = GetParam().type;
    std::vector<int> numbers;
    for (int i = 0; i < GetParam().spots; ++i) numbers.push_back(70 + i);
    mark(numbers);
    // One k answers the refusal; keys are also at hand should a played Wild Ball hand stop for its
    // message.
    driver.line.type("kk");
    play(3);
    EXPECT_EQ(game.session_hands, GetParam().plays ? 1 : 0);
    if (!GetParam().plays) {
        EXPECT_NE(row22().find("Not enough spots marked, please mark more Spots. Press Any Key."), std::string::npos);
    }
}

// Two spots are enough for Keno and Extra Ball, while Wild Ball needs three; each limit is tried
// from both sides.
INSTANTIATE_TEST_SUITE_P(Spots, SpotRule,
                         ::testing::Values(SpotCase{GAME_KENO, 1, false}, SpotCase{GAME_KENO, 2, true},
                                           SpotCase{GAME_EXTRA_BALL, 1, false}, SpotCase{GAME_EXTRA_BALL, 2, true},
                                           SpotCase{GAME_WILD_BALL, 2, false}, SpotCase{GAME_WILD_BALL, 3, true},
                                           SpotCase{GAME_KENO, 0, false}));

TEST_F(PlayHand, TheTimeRuleIsCheckedBeforeTheSpots) {
    set_minutes_left(3);
    driver.line.type("k");
    // Both rules are broken here, with three minutes left and no marks, so the message tells their
    // order.
    play(3);
    EXPECT_NE(row22().find("You must have five minutes remaining"), std::string::npos);
}

TEST_F(PlayHand, AWinningHandCreditsItsMinutes) {
    const auto draw = predict_draw(11);
    // These are the first five balls of the prediction, so all five spots hit.
    mark({draw[0], draw[1], draw[2], draw[3], draw[4]});
    const int32_t moved = play(11);
    EXPECT_EQ(game.spots_hit, 5);
    EXPECT_EQ(moved, (790 - 1) * 60);  // 47,400 seconds won, 60 staked
    EXPECT_EQ(game.session_profit, 789);
    EXPECT_EQ(game.session_hands, 1);
    EXPECT_EQ(game.draw_shown, 1);
    EXPECT_EQ(game.drawn_balls, draw);
    const AnsiScreen s = caller_screen();
    // find() gives the column of the text, and 0 stands for not found.
    EXPECT_NE(s.find(19, "Player's Winnings, 790"), 0);
    EXPECT_EQ(s.at(cell_column(draw[0]), cell_row(draw[0])).fg, 33);
}

TEST_F(PlayHand, TheLargestWinNeeds32Bits) {
    // Both limits move with the stake, so the bet of 100 lies within them.
    game.minimum_bet = game.maximum_bet = 100;
    game.current_bet = 100;
    // Leaves room for the stake of 100 and the five minutes after it.
    set_minutes_left(200);
    const auto draw = predict_draw(42);
    mark({draw[0], draw[1], draw[2], draw[3], draw[4], draw[5], draw[6], draw[7], draw[8], draw[9]});
    const int32_t moved = play(42);
    EXPECT_EQ(game.spots_hit, 10);
    // Ten of ten pays 10,000 a minute staked: 100 x 10,000 x 60 = 60,000,000 seconds, less 100 x
    // 60 for the stake. A 16-bit field could hold neither this nor the profit of 999,900 minutes.
    EXPECT_EQ(moved, 60'000'000 - 6000);
    EXPECT_EQ(game.session_profit, 1'000'000 - 100);
    EXPECT_NE(caller_screen().find(19, "Player's Winnings, 1000000"), 0);
}

TEST_F(PlayHand, ALosingHandShowsZeroAndCostsTheBet) {
    game.current_bet = 3;
    const auto draw = predict_draw(8);
    // The inner call finds the first undrawn number and the outer one the next above it, so the
    // two differ.
    mark({undrawn(draw), undrawn(draw, undrawn(draw))});
    const int32_t moved = play(8);
    EXPECT_EQ(game.spots_hit, 0);
    EXPECT_EQ(moved, -180);
    EXPECT_EQ(game.session_profit, -3);
    EXPECT_NE(caller_screen().find(19, "Player's Winnings, 0"), 0);
}

TEST_F(PlayHand, TwoMinutesOnATwoOfTwoWinChangeTheProfitByEight) {
    game.current_bet = 2;
    const auto draw = predict_draw(19);
    mark({draw[3], draw[15]});
    play(19);
    // Two of two pays 5 a minute staked: 2 x 5 - 2 = 8.
    EXPECT_EQ(game.session_profit, 8);
}

TEST_F(PlayHand, ANewHandWipesTheLastOnesResults) {
    const auto first = predict_draw(21);
    // One spot that hits and one that does not, so the board holds both kinds when the second hand
    // begins.
    mark({first[0], undrawn(first)});
    play(21);
    const auto second = predict_draw(22);
    // The marks are not set again: they must survive the first hand. The expected board below is
    // built from the second draw alone, so results left over from the first would show.
    play(22);
    for (int n = 1; n <= 80; ++n) {
        const bool drawn = among_first_20(second, n);
        const bool marked = n == first[0] || n == undrawn(first);
        const uint8_t expected = drawn ? (marked ? CELL_HIT : CELL_MISS) : (marked ? CELL_MARKED : CELL_EMPTY);
        EXPECT_EQ(game.board[static_cast<size_t>(n)], expected) << n;
    }
}

// Seeds whose draw holds the wild ball.
std::vector<uint32_t> wild_seeds(int how_many) {
    // Changes the shared game type and leaves it so; a caller that resets the state has to set it
    // again.
    game.game_type = GAME_WILD_BALL;
    std::vector<uint32_t> seeds;
    // There is no upper end: the loop runs until enough seeds are found. A wild ball among the two
    // extra balls does not qualify a seed.
    for (uint32_t seed = 1; static_cast<int>(seeds.size()) < how_many; ++seed) {
        const auto draw = predict_draw(seed);
        if (std::find(draw.begin(), draw.begin() + 20, WILD_BALL) != draw.begin() + 20) seeds.push_back(seed);
    }
    return seeds;
}

TEST_F(PlayHand, TheWildBallMakesExactlyOneUndrawnMarkedSpotAHit) {
    for (uint32_t seed : wild_seeds(40)) {
        // Board, marks and totals carry over between hands, so each seed starts from a fresh state
        // and the hand's settings are made again.
        reset_all_state();
        begin_call(1, true, 60);
        game.game_type = GAME_WILD_BALL;
        game.current_bet = 1;
        const auto draw = predict_draw(seed);
        std::vector<int> numbers;
        // Two spots that hit by themselves. The wild ball's own number is left out, so these hits
        // come from plain balls.
        for (int i = 0; i < 20 && numbers.size() < 2; ++i)
            if (draw[static_cast<size_t>(i)] != WILD_BALL) numbers.push_back(draw[static_cast<size_t>(i)]);
        std::set<int> not_drawn;
        // Three spots that the 20 balls miss: the candidates for the wild ball's assignment.
        for (int n = 1; n <= 80 && not_drawn.size() < 3; ++n)
            if (!among_first_20(draw, n)) not_drawn.insert(n);
        numbers.insert(numbers.end(), not_drawn.begin(), not_drawn.end());
        mark(numbers);
        driver.line.type("k");
        // Otherwise the message of an earlier seed could satisfy the search below.
        forget_sent();
        play(seed);
        // Two drawn spots and one assigned. Stopping here on a failure keeps the checks below from
        // working on a wrong hand.
        ASSERT_EQ(game.spots_hit, 3) << seed;
        int assigned = 0;
        // The test does not know which of the three will be chosen, so it reads the number off the
        // board and then looks for it in the message.
        for (int n : not_drawn)
            if (game.board[static_cast<size_t>(n)] == CELL_HIT) assigned = n;
        ASSERT_NE(assigned, 0) << seed;
        EXPECT_NE(sent().find("WILD BALL -=- Assigning to " + std::to_string(assigned) + ".  Press Any Key"),
                  std::string::npos);
        EXPECT_TRUE(driver.line.typed.empty());
        // Five spots marked and three hit, at a stake of 1.
        EXPECT_EQ(game.session_profit, odds_table[GAME_WILD_BALL][5][3] - 1);
    }
}

TEST_F(PlayHand, AWildBallWithEveryMarkedSpotDrawnChangesNothing) {
    const uint32_t seed = wild_seeds(1)[0];
    game.game_type = GAME_WILD_BALL;
    const auto draw = predict_draw(seed);
    std::vector<int> numbers;
    // Three plain drawn spots, so none is left to assign to. No key is typed, as no message should
    // wait for one.
    for (int i = 0; i < 20 && numbers.size() < 3; ++i)
        if (draw[static_cast<size_t>(i)] != WILD_BALL) numbers.push_back(draw[static_cast<size_t>(i)]);
    mark(numbers);
    forget_sent();
    play(seed);
    EXPECT_EQ(game.spots_hit, 3);
    EXPECT_EQ(sent().find("WILD BALL"), std::string::npos);
    EXPECT_EQ(game.session_profit, odds_table[GAME_WILD_BALL][3][3] - 1);
}

class ExtraBall : public PlayHand {
  protected:
    // Holds the draw of seed 31, so the hands of this class must be played with that seed.
    std::array<uint8_t, 22> draw{};
    void SetUp() override {
        PlayHand::SetUp();
        game.game_type = GAME_EXTRA_BALL;
        // Predicted after the game type is set, under the type the hand will be played with.
        draw = predict_draw(31);
    }
    // Four spots with three hits among the first 20 balls: a flagged cell.
    void mark_three_of_four(int fourth) { mark({draw[0], draw[1], draw[2], fourth}); }
    // Searches the bytes sent, not the present screen, so it stays true after the offer has gone
    // from row 22.
    bool offered() const { return sent().find("(X)Extra Balls, (C)ontinue, (O)dds : ") != std::string::npos; }
};

TEST_F(ExtraBall, BuyingTheBallsCostsASecondStake) {
    // With the fourth spot free of all 22 balls, the hits stay at three even when the extra balls
    // are bought.
    mark_three_of_four(undrawn(draw));
    driver.line.type("X");
    const int32_t moved = play(31);
    EXPECT_TRUE(offered());
    EXPECT_EQ(game.spots_hit, 3);  // neither extra ball hit
    // Three of four pays 8 and the hand costs two stakes of 1, so the gain is 6 minutes.
    EXPECT_EQ(moved, (8 - 2) * 60);
    EXPECT_EQ(game.session_profit, 8 - 2);
    // Two stakes were taken, but the books still count one hand.
    EXPECT_EQ(game.session_hands, 1);
    EXPECT_EQ(game.extra_balls_bought, 1);
    const AnsiScreen s = caller_screen();
    // A ball shows as two digits between blanks, so 7 would read as blank, 07, blank.
    EXPECT_EQ(s.text(3, 65, 4), " " + std::string(draw[20] < 10 ? "0" : "") + std::to_string(draw[20]) + " ");
    EXPECT_EQ(s.at(66, 3).bg, 44);
    EXPECT_EQ(game.board[draw[20]], CELL_MISS);
    // The test's clock started at TEST_START_TIME: 20 x 400 + 500 = 8,500 ms have passed since.
    EXPECT_EQ(clock.ms - TEST_START_TIME * 1000, 20 * 400 + 500);
}

TEST_F(ExtraBall, AnExtraBallCanAddAHit) {
    mark_three_of_four(draw[20]);
    driver.line.type("x");
    const int32_t moved = play(31);
    EXPECT_EQ(game.spots_hit, 4);
    // The new win of 43 takes the place of the 8 and is not added to it: 43 - 2 = 41 minutes.
    EXPECT_EQ(moved, (43 - 2) * 60);
    EXPECT_EQ(game.board[draw[20]], CELL_HIT);
}

TEST_F(ExtraBall, ContinueTakesTheWinAsItIs) {
    // The first extra ball would hit this spot, so a win of 8 proves that declining keeps it out
    // of the hand.
    mark_three_of_four(draw[20]);
    driver.line.type("c");
    EXPECT_EQ(play(31), (8 - 1) * 60);
    EXPECT_EQ(game.extra_balls_bought, 0);
}

// A call that ends while the offer waits for its key counts as the offer
// declined: the hand's win is paid, and the hand booked in the session's
// result, before the time goes back to the BBS.
struct OfferEnd {
    const char* label;
    bool hang_up;  // the caller's carrier drops, or else the sysop sends the caller back
};

class ExtraBallOfferEnds : public ExtraBall, public ::testing::WithParamInterface<OfferEnd> {};

void report_time_handed_back() {
    // The exit test compares the child's standard error, so both figures are printed there.
    std::fprintf(stderr, "time limit %d profit %d\n", static_cast<int>(door_kit.time_limit), static_cast<int>(game.session_profit));
}

// The call ends at the first pass of a key wait that finds no key: the offer's.
ScriptedDriver* offer_driver = nullptr;
bool offer_hang_up = false;
void end_call_while_waiting() {
    // Either the line drops, or Alt+K comes from the local keyboard; the check for an empty queue
    // keeps later passes from stacking more of them.
    if (offer_hang_up)
        offer_driver->line.carrier_up = false;
    else if (offer_driver->keyboard.keys.empty())
        offer_driver->keyboard.press_scan(KEY_ALT_K);
}

TEST_P(ExtraBallOfferEnds, ThePaidWinGoesBackWithTheTime) {
    mark_three_of_four(undrawn(draw));
    const int32_t win = odds_table[GAME_EXTRA_BALL][4][3];
    // A win equal to the stake would move nothing, and a hand missing from the books would look
    // the same.
    ASSERT_GT(win, 1);
    // Worked out in the parent before the hand is played. With a win of 8 and a stake of 1, the
    // limit moves by 420 seconds and the profit is 7.
    const std::string handed_back = "time limit " + std::to_string(door_kit.time_limit + (win - 1) * 60) +
                                    " profit " + std::to_string(win - 1) + "\n";
    // The exit step and the hook are set inside the child process, so the parent keeps its own.
    EXPECT_EXIT(
        {
            door_exit_steps.hand_time_back = report_time_handed_back;
            offer_driver = &driver;
            offer_hang_up = GetParam().hang_up;
            platform_idle_hook = end_call_while_waiting;
            play(31);
        },
        ::testing::ExitedWithCode(1), handed_back);
}

INSTANTIATE_TEST_SUITE_P(Ends, ExtraBallOfferEnds,
                         ::testing::Values(OfferEnd{"HangUp", true}, OfferEnd{"SysopSendsBack", false}),
                         [](const ::testing::TestParamInfo<OfferEnd>& info) { return std::string(info.param.label); });

// While the offer waits for its key, the board's Time and the status row
// show what the caller has: the stake taken and the win paid. Buying the
// balls shows at once what they cost (the win given back, a second stake),
// before they are drawn, and the hand's new win after.
std::string board_time_at_offer, status_row_at_offer;

// The digits start at the second position from 100 up and at the third below that: 67 gives two
// blanks, the number and five blanks.
std::string time_field(int minutes) {
    std::string field(9, ' ');
    const std::string digits = std::to_string(minutes);
    field.replace(minutes >= 100 ? 1 : 2, digits.size(), digits);
    return field;
}

std::string status_time(int minutes) {
    char text[32];
    std::snprintf(text, sizeof text, "Time Left = %4d", minutes);
    return text;
}

TEST_F(ExtraBall, TheTimeAtTheOfferHoldsTheWin) {
    mark_three_of_four(undrawn(draw));
    const int32_t win = odds_table[GAME_EXTRA_BALL][4][3];
    set_minutes_left(60);  // half a minute over: the draw's seconds change no minute
    const int start = minutes_left();
    // The first key wait of the hand is the offer's: look, then continue.
    using Self = std::remove_pointer_t<decltype(this)>;
    // A lambda without captures cannot reach the fixture, so a static pointer lends it. Self is
    // the test's own class, which has access to the protected members.
    static Self* self;
    self = this;
    // Empty means not looked yet. The text is global, so it must be cleared before the hook relies
    // on that.
    board_time_at_offer.clear();
    platform_idle_hook = [] {
        if (!board_time_at_offer.empty()) return;
        board_time_at_offer = self->caller_screen().text(3, 38, 9);
        status_row_at_offer = self->local_row(25);
        // Typed only after both rows are read, so the offer is still open while they are.
        self->driver.line.type("C");
    };
    play(31);
    // The hook works through a pointer to this fixture, which does not outlive the test.
    platform_idle_hook = nullptr;
    ASSERT_TRUE(offered());
    // At a win of 8 this is 60 - 1 + 8 = 67, and the status row must agree.
    EXPECT_EQ(board_time_at_offer, time_field(start - 1 + win));
    EXPECT_NE(status_row_at_offer.find(status_time(start - 1 + win)), std::string::npos) << status_row_at_offer;
}

TEST_F(ExtraBall, BuyingShowsWhatTheBallsCostBeforeTheyAreDrawn) {
    mark_three_of_four(undrawn(draw));
    const int32_t win = odds_table[GAME_EXTRA_BALL][4][3];
    set_minutes_left(60);
    const int start = minutes_left();
    driver.line.type("X");
    play(31);
    ASSERT_EQ(game.extra_balls_bought, 1);
    ASSERT_EQ(game.spots_hit, 3);  // neither extra ball hit
    // The board as it stood when the offer was put, and when the first extra
    // ball was shown.
    const std::string bytes = sent();
    // Cutting the stream at a position and replaying the front part gives the screen as it stood
    // at that moment.
    const size_t offer = bytes.find("(X)Extra Balls");
    ASSERT_NE(offer, std::string::npos);
    // The first extra ball is written at row 3, column 65. Searching from the offer onwards passes
    // by an earlier move to that place.
    const size_t first_ball = bytes.find("\x1b[3;65H", offer);
    ASSERT_NE(first_ball, std::string::npos);
    AnsiScreen at_offer, before_balls;
    at_offer.feed(bytes.substr(0, offer));
    before_balls.feed(bytes.substr(0, first_ball));
    EXPECT_EQ(at_offer.text(3, 38, 9), time_field(start - 1 + win));
    // The field reads 67 at the offer, then 58 once the win of 8 is handed back and 1 more is
    // staked, then 66 when the hand pays 8 again.
    EXPECT_EQ(before_balls.text(3, 38, 9), time_field(start - 2));
    EXPECT_EQ(caller_screen().text(3, 38, 9), time_field(start - 2 + win));
    EXPECT_NE(local_row(25).find(status_time(start - 2 + win)), std::string::npos) << local_row(25);
}

TEST_F(ExtraBall, OddsAtTheOfferShowTheTableThenTheBoardAndTheOfferAgain) {
    mark_three_of_four(undrawn(draw));
    // z is no choice and is passed over, O opens the table, and C goes on once the offer is back.
    driver.line.type("zO kC");
    play(31);
    EXPECT_NE(sent().find("Betting Returns for Extra Ball"), std::string::npos);
    const AnsiScreen s = caller_screen();
    EXPECT_NE(s.find(22, "(X)Extra Balls, (C)ontinue, (O)dds : "), 0);
    EXPECT_EQ(s.text(13, 65, 4).size(), 4u);
    EXPECT_NE(s.text(13, 65, 4), "    ");  // the balls of the hand are back
    EXPECT_TRUE(driver.line.typed.empty());
}

TEST_F(ExtraBall, TheOfferNeedsMoreThanFiveMinutesAfterTheSecondStake) {
    set_minutes_left(7);  // 6 left after the first stake: 5 after the second is too few
    mark_three_of_four(undrawn(draw));
    // No key is typed, as no offer should wait for one. The hand's win of 8 does not help: the
    // limit weighs the time left after the stakes alone.
    play(31);
    EXPECT_FALSE(offered());
    // The second hand needs a fresh state. The predicted draw belongs to the fixture and remains
    // usable.
    reset_all_state();
    begin_call(1, true, 60);
    game.game_type = GAME_EXTRA_BALL;
    game.current_bet = 1;
    set_minutes_left(8);  // 7 after the first stake: offered
    mark_three_of_four(undrawn(draw));
    driver.line.type("C");
    play(31);
    EXPECT_TRUE(offered());
}

// The balls cost a second stake, which the bank must hold after the hand.
// Every cell that offers them pays at least the stake, so a hand the bank
// could take always leaves room for the balls: a caller with exactly the bet
// banked is offered them, and buys them.
TEST_F(ExtraBall, TheBallsFitTheBankOfTheHand) {
    // Only flagged cells are checked: one that paid nothing could leave a caller who had banked
    // just the stake unable to afford the balls.
    for (size_t spots = 0; spots < extra_ball_table.size(); ++spots)
        for (size_t hits = 0; hits < extra_ball_table[spots].size(); ++hits)
            if (extra_ball_table[spots][hits]) {
                EXPECT_GE(odds_table[GAME_EXTRA_BALL][spots][hits], 1) << spots << " spots, " << hits << " hits";
            }
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    bbs.door_sys_credits = 10;
    // Nothing counts as won yet, so the bank is exactly the 10 credits: the stake leaves 0, the
    // win makes it 80, and the second stake of 10 fits.
    bbs.time_limit_at_start = door_kit.time_limit;
    game.current_bet = 10;
    mark_three_of_four(undrawn(draw));  // the hand pays 8 x 10
    driver.line.type("X");
    EXPECT_EQ(play(31), (80 - 20) * 60);
    EXPECT_TRUE(offered());
    EXPECT_EQ(game.extra_balls_bought, 1);
}

TEST_F(ExtraBall, FakeModeAlwaysOffersAndTheBallsCostNoTime) {
    // One minute would rule out both the hand and the offer if the time were real.
    set_minutes_left(1);
    game.fake_mode = 1;
    mark_three_of_four(undrawn(draw));
    driver.line.type("X");
    EXPECT_EQ(play(31), 0);
    EXPECT_TRUE(offered());
    EXPECT_EQ(game.session_profit, 8 - 2);
}

TEST_F(ExtraBall, NoOfferOnACellThatIsNotFlagged) {
    mark({draw[0], draw[1], undrawn(draw)});  // 3 spots, 2 hits
    // Two of three pays 2, less the stake of 1.
    EXPECT_EQ(play(31), (2 - 1) * 60);
    EXPECT_FALSE(offered());
}

TEST_F(ExtraBall, TheTenthSpotFromAnExtraBallTurns700Into10000) {
    // Nine spots come from the first 20 balls and the tenth is the last entry of the draw, so both
    // extra balls must be played to reach it.
    std::vector<int> numbers(draw.begin(), draw.begin() + 9);
    numbers.push_back(draw[21]);
    mark(numbers);
    driver.line.type("X");
    const int32_t moved = play(31);
    EXPECT_EQ(game.spots_hit, 10);
    // The 700 for nine hits is given up for the 10,000, less two stakes of 1.
    EXPECT_EQ(moved, (10000 - 2) * 60);
}

TEST_F(ExtraBall, OtherGamesNeverOffer) {
    game.game_type = GAME_KENO;
    // Predicted again because the game type has changed since SetUp.
    draw = predict_draw(31);
    mark_three_of_four(undrawn(draw));
    play(31);
    EXPECT_FALSE(offered());
}

}  // namespace
