// The payout and extra-ball tables, checked cell by cell against the tables
// as the rules print them (typed in here as text, not taken from the code).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/game_rules.h"

namespace {

// Rows "spots | 2 hits .. 10 hits", "-" for no payout.
const char* const KENO = R"(
2 | 5 | - | - | - | - | - | - | - | -
3 | 3 | 35 | - | - | - | - | - | - | -
4 | 2 | 4 | 100 | - | - | - | - | - | -
5 | - | 3 | 12 | 790 | - | - | - | - | -
6 | - | 3 | 4 | 80 | 1200 | - | - | - | -
7 | - | 1 | 3 | 16 | 365 | 7000 | - | - | -
8 | - | - | 1 | 14 | 125 | 1500 | 8000 | - | -
9 | - | - | 1 | 3 | 56 | 352 | 5000 | 9000 | -
10 | - | - | - | 3 | 29 | 135 | 1300 | 5000 | 10000
)";

// There is no row for 2 spots, as Wild Ball starts at 3; parse leaves that row at 0, so the code's
// table must hold zeros there too.
const char* const WILD_BALL_TABLE = R"(
3 | 3 | 5 | - | - | - | - | - | - | -
4 | 1 | 3 | 28 | - | - | - | - | - | -
5 | 1 | 2 | 7 | 27 | - | - | - | - | -
6 | - | 2 | 4 | 25 | 140 | - | - | - | -
7 | - | 1 | 3 | 12 | 63 | 300 | - | - | -
8 | - | - | 2 | 6 | 50 | 270 | 800 | - | -
9 | - | - | 1 | 5 | 30 | 50 | 400 | 900 | -
10 | - | - | 1 | 4 | 10 | 40 | 100 | 500 | 1000
)";

const char* const EXTRA_BALL_TABLE = R"(
2 | 15 | - | - | - | - | - | - | - | -
3 | 2 | 45 | - | - | - | - | - | - | -
4 | 2 | 8 | 43 | - | - | - | - | - | -
5 | 1 | 4 | 21 | 62 | - | - | - | - | -
6 | - | 3 | 14 | 29 | 170 | - | - | - | -
7 | - | 1 | 10 | 20 | 34 | 300 | - | - | -
8 | - | - | 5 | 22 | 32 | 80 | 500 | - | -
9 | - | - | 4 | 10 | 18 | 27 | 100 | 2500 | -
10 | - | - | 1 | 10 | 17 | 25 | 30 | 700 | 10000
)";

// The expected multiplier grid [spots][hits] from a printed table.
std::vector<std::vector<int>> parse(const char* table) {
    // Eleven by eleven, so that spots and hits from 0 to 10 are the indexes themselves. What the
    // text does not print, such as 0 or 1 hits, stays 0 and is compared as no payout.
    std::vector<std::vector<int>> grid(11, std::vector<int>(11, 0));
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        // Each raw string starts with a line break, so the first line read is empty, and stoi
        // would throw on it.
        if (line.empty()) continue;
        std::istringstream cells(line);
        std::string cell;
        std::vector<std::string> fields;
        while (std::getline(cells, cell, '|')) fields.push_back(cell);
        const int spots = std::stoi(fields[0]);
        for (int hits = 2; hits <= 10; ++hits) {
            // Field 0 holds the spots, so 2 hits stand in field 1. In Keno's row for 4 spots, 4
            // hits lead to fields[3], which is 100. The blanks around a figure do no harm: stoi
            // skips those before it and stops at those after it.
            const std::string value = fields[static_cast<size_t>(hits - 1)];
            grid[static_cast<size_t>(spots)][static_cast<size_t>(hits)] =
                value.find('-') != std::string::npos ? 0 : std::stoi(value);
        }
    }
    return grid;
}

// Goes through all 121 cells, not just the printed ones, so a stray payout for 1 spot or for more
// hits than spots fails as well. EXPECT lets the loop run on, and one run lists every wrong cell.
void expect_table(uint16_t type, const char* printed) {
    const auto grid = parse(printed);
    for (size_t spots = 0; spots <= 10; ++spots)
        for (size_t hits = 0; hits <= 10; ++hits)
            EXPECT_EQ(odds_table[type][spots][hits], grid[spots][hits])
                << game_names[type] << " " << spots << " spots " << hits << " hits";
}

TEST(PayoutTables, KenoEveryCell) { expect_table(GAME_KENO, KENO); }
TEST(PayoutTables, WildBallEveryCell) { expect_table(GAME_WILD_BALL, WILD_BALL_TABLE); }
TEST(PayoutTables, ExtraBallEveryCell) { expect_table(GAME_EXTRA_BALL, EXTRA_BALL_TABLE); }

TEST(PayoutTables, ExtraBallOffersExactlyTheFlaggedCells) {
    // The place in the outer list is the number of spots, the inner list the hits that are
    // flagged: 7 spots have 4, 5 and 6, while 0 to 3 spots have none.
    const std::vector<std::vector<int>> flagged = {{}, {}, {}, {}, {3}, {3, 4}, {4, 5}, {4, 5, 6},
                                                   {5, 6, 7}, {5, 6, 7, 8}, {5, 6, 7, 8, 9}};
    for (size_t spots = 0; spots <= 10; ++spots)
        for (int hits = 0; hits <= 10; ++hits) {
            bool expected = false;
            for (int h : flagged[spots]) expected = expected || h == hits;
            EXPECT_EQ(extra_ball_table[spots][static_cast<size_t>(hits)] != 0, expected) << spots << "/" << hits;
            // Every flagged cell already pays.
            if (expected) {
                EXPECT_GT(odds_table[GAME_EXTRA_BALL][spots][static_cast<size_t>(hits)], 0);
            }
        }
}

TEST(PayoutTables, WorkedExamples) {
    EXPECT_EQ(odds_table[GAME_KENO][7][2] * 5, 0);
    EXPECT_EQ(odds_table[GAME_KENO][7][4] * 5, 15);
    EXPECT_EQ(odds_table[GAME_WILD_BALL][3][2], 3);
    EXPECT_EQ(odds_table[GAME_KENO][2][2], 5);
    EXPECT_EQ(odds_table[GAME_KENO][2][1], 0);
    // The highest multiplier times 100 is far more than 16 bits hold, so the product is taken as
    // int32_t.
    EXPECT_EQ(static_cast<int32_t>(odds_table[GAME_KENO][10][10]) * 100, 1'000'000);
}

TEST(GameNames, AreFixedFields) {
    EXPECT_STREQ(game_names[GAME_KENO], "Keno");
    EXPECT_STREQ(game_names[GAME_WILD_BALL], "Wild Ball");
    EXPECT_STREQ(game_names[GAME_EXTRA_BALL], "Extra Ball");
    // sizeof also tells an array inside the table from a pointer. Extra Ball, the longest of the
    // three, needs 11 of the 20 bytes with its NUL.
    EXPECT_EQ(sizeof game_names[0], 20u);
}

TEST(GameRules, SpotsBarrelAndBalls) {
    EXPECT_EQ(fewest_spots(GAME_KENO), 2);
    EXPECT_EQ(fewest_spots(GAME_WILD_BALL), 3);
    EXPECT_EQ(fewest_spots(GAME_EXTRA_BALL), 2);
    EXPECT_EQ(barrel_size(GAME_WILD_BALL), 81);
    EXPECT_EQ(barrel_size(GAME_EXTRA_BALL), 80);
    EXPECT_EQ(balls_drawn(GAME_EXTRA_BALL), 22);
    EXPECT_EQ(balls_drawn(GAME_WILD_BALL), 20);
}

}  // namespace
