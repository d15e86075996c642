// The rules of the three Keno variations as data: the payout tables and the
// sizes of the barrel and the draw. The state they work on is in
// door/game_state.h.
#pragma once

#include <array>
#include <cstdint>

#include "door/game_state.h"

constexpr int WILD_BALL = 81;       // the extra ball in the Wild Ball barrel
constexpr int MAX_SPOTS = 10;

using OddsRow = std::array<int16_t, 11>;      // by hits 0..10
using OddsGrid = std::array<OddsRow, 11>;     // by spots marked 0..10

// Multipliers by [game type][spots marked][hits]; 0 pays nothing.
constexpr std::array<OddsGrid, GAME_TYPES> odds_table = {{
    // Keno
    {{
        {},
        {},
        {{0, 0, 5}},
        {{0, 0, 3, 35}},
        {{0, 0, 2, 4, 100}},
        {{0, 0, 0, 3, 12, 790}},
        {{0, 0, 0, 3, 4, 80, 1200}},
        {{0, 0, 0, 1, 3, 16, 365, 7000}},
        {{0, 0, 0, 0, 1, 14, 125, 1500, 8000}},
        {{0, 0, 0, 0, 1, 3, 56, 352, 5000, 9000}},
        {{0, 0, 0, 0, 0, 3, 29, 135, 1300, 5000, 10000}},
    }},
    // Wild Ball: two spots cannot be played
    {{
        {},
        {},
        {},
        {{0, 0, 3, 5}},
        {{0, 0, 1, 3, 28}},
        {{0, 0, 1, 2, 7, 27}},
        {{0, 0, 0, 2, 4, 25, 140}},
        {{0, 0, 0, 1, 3, 12, 63, 300}},
        {{0, 0, 0, 0, 2, 6, 50, 270, 800}},
        {{0, 0, 0, 0, 1, 5, 30, 50, 400, 900}},
        {{0, 0, 0, 0, 1, 4, 10, 40, 100, 500, 1000}},
    }},
    // Extra Ball
    {{
        {},
        {},
        {{0, 0, 15}},
        {{0, 0, 2, 45}},
        {{0, 0, 2, 8, 43}},
        {{0, 0, 1, 4, 21, 62}},
        {{0, 0, 0, 3, 14, 29, 170}},
        {{0, 0, 0, 1, 10, 20, 34, 300}},
        {{0, 0, 0, 0, 5, 22, 32, 80, 500}},
        {{0, 0, 0, 0, 4, 10, 18, 27, 100, 2500}},
        {{0, 0, 0, 0, 1, 10, 17, 25, 30, 700, 10000}},
    }},
}};

// Extra Ball cells, by [spots marked][hits], that offer the two extra balls.
constexpr OddsGrid extra_ball_table = {{
    {},
    {},
    {},
    {},
    {{0, 0, 0, 1}},
    {{0, 0, 0, 1, 1}},
    {{0, 0, 0, 0, 1, 1}},
    {{0, 0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 1, 1, 1, 1}},
    {{0, 0, 0, 0, 0, 1, 1, 1, 1, 1}},
}};

// Fewest spots a hand may be played with, and the barrel and draw sizes.
int fewest_spots(uint16_t type);
int barrel_size(uint16_t type);
int balls_drawn(uint16_t type);
