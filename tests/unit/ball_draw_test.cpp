// The ball draw: distinct balls in range, and the wild ball as often as a
// fair barrel of 81 gives it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include "game/ball_draw.h"
#include "game/game_rules.h"
#include "platform/random.h"

namespace {

class BallDraw : public ::testing::TestWithParam<uint16_t> {
  protected:
    void SetUp() override {
        // game is shared by all the tests in the program, so each one starts from a fresh state
        // before choosing its game type.
        game = GameState{};
        game.game_type = GetParam();
    }
};

TEST_P(BallDraw, EveryDrawIsDistinctAndInRange) {
    random_seed(12345);
    const int count = balls_drawn(GetParam());
    const int highest = barrel_size(GetParam());
    for (int hand = 0; hand < 2000; ++hand) {
        draw_balls();
        std::set<int> seen;
        for (int i = 0; i < count; ++i) {
            const int ball = game.drawn_balls[static_cast<size_t>(i)];
            ASSERT_GE(ball, 1);
            ASSERT_LE(ball, highest);
            // insert reports false in second when the ball is already in the set, which is how a
            // repeat shows.
            ASSERT_TRUE(seen.insert(ball).second) << "ball " << ball << " drawn twice";
        }
        // The array has 22 places whatever the game; those beyond the game's own count must read
        // 0.
        for (int i = count; i < 22; ++i) ASSERT_EQ(game.drawn_balls[static_cast<size_t>(i)], 0);
    }
}

// Five draws are kept and then compared after seeding again, so the order of the draws counts as
// well as their content.
TEST_P(BallDraw, TheSameSeedGivesTheSameDraws) {
    std::array<std::array<uint8_t, 22>, 5> first{};
    random_seed(777);
    for (auto& draw : first) {
        draw_balls();
        draw = game.drawn_balls;
    }
    random_seed(777);
    for (const auto& draw : first) {
        draw_balls();
        EXPECT_EQ(game.drawn_balls, draw);
    }
}

INSTANTIATE_TEST_SUITE_P(Games, BallDraw, ::testing::Values(GAME_KENO, GAME_WILD_BALL, GAME_EXTRA_BALL));

TEST(BallDrawStatistics, TheWildBallComesInAboutOneHandInFour) {
    game = GameState{};
    game.game_type = GAME_WILD_BALL;
    random_seed(20261222);
    constexpr int HANDS = 40000;
    int with_wild = 0;
    // 82 places let a ball's number, up to 81, serve as its index.
    std::array<int, 82> seen{};
    for (int hand = 0; hand < HANDS; ++hand) {
        draw_balls();
        for (int i = 0; i < 20; ++i) ++seen[game.drawn_balls[static_cast<size_t>(i)]];
        for (int i = 0; i < 20; ++i)
            if (game.drawn_balls[static_cast<size_t>(i)] == WILD_BALL) ++with_wild;
    }
    // p = 20/81; a fair draw lies within six standard deviations of it.
    const double p = 20.0 / 81.0;
    // The standard deviation of a binomial count. 40000 hands give an expected 9877 and a sigma of
    // about 86, so counts from roughly 9360 to 10394 pass. The fixed seed makes the outcome
    // repeatable.
    const double sigma = std::sqrt(HANDS * p * (1 - p));
    EXPECT_NEAR(with_wild, HANDS * p, 6 * sigma);
    // Every number of the barrel turns up about as often.
    for (int ball = 1; ball <= 81; ++ball) EXPECT_NEAR(seen[static_cast<size_t>(ball)], HANDS * p, 6 * sigma) << ball;
}

TEST(BallDrawStatistics, ExtraBallNeverDrawsTheWildBall) {
    game = GameState{};
    game.game_type = GAME_EXTRA_BALL;
    random_seed(5);
    for (int hand = 0; hand < 5000; ++hand) {
        draw_balls();
        // All 22 places are checked, the two beyond the first twenty included.
        for (uint8_t ball : game.drawn_balls) ASSERT_NE(ball, WILD_BALL);
    }
}

TEST(Random, StaysWithin0To32767) {
    random_seed(1);
    int highest = 0, lowest = 32767;
    // 200000 calls over 32768 values give each value about six times on average, enough to expect
    // both ends to turn up.
    for (int i = 0; i < 200000; ++i) {
        const int r = random_next();
        highest = std::max(highest, r);
        lowest = std::min(lowest, r);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, 32767);
}

}  // namespace
