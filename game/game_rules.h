// The rules of the three Keno variations as data, and the game state that
// the start-up code, the menus, the game screens and the scores share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum GameType : uint16_t {
    GAME_KENO = 0,
    GAME_WILD_BALL = 1,
    GAME_EXTRA_BALL = 2,
};
constexpr int GAME_TYPES = 3;

enum CellState : uint8_t {
    CELL_EMPTY = 0,   // not marked, not drawn in the last hand
    CELL_MARKED = 1,  // marked by the player, not drawn
    CELL_HIT = 2,     // marked and drawn
    CELL_MISS = 3,    // drawn but not marked
};

constexpr int BOARD_NUMBERS = 80;
constexpr int WILD_BALL = 81;       // the extra ball in the Wild Ball barrel
constexpr int BALLS_PER_HAND = 20;
constexpr int EXTRA_BALLS = 2;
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

// Names by game type, in fixed 20-byte fields.
extern const char game_names[GAME_TYPES][20];

// The name of a game type; empty for anything else (a damaged score file).
const char* game_name(unsigned type);

// Fewest spots a hand may be played with, and the barrel and draw sizes.
int fewest_spots(uint16_t type);
int barrel_size(uint16_t type);
int balls_drawn(uint16_t type);

struct GameState {
    uint8_t fake_play_allowed = 1;   // the sysop allows fake play
    uint8_t fake_mode = 0;           // fake mode is in force
    int16_t minimum_bet = 1;         // wager limits per hand, minutes
    int16_t maximum_bet = 10;
    uint16_t game_type = GAME_KENO;  // what the next session plays
    int16_t current_bet = 0;         // minutes wagered per hand
    int16_t default_bet = 0;         // the bracketed default of the wager prompt
    int32_t session_profit = 0;      // net minutes of this session: stakes off, wins on
    int16_t session_hands = 0;       // hands started in this session
    uint16_t spots_marked = 0;       // 0..10
    int16_t spots_hit = 0;           // 0..spots_marked
    uint8_t draw_shown = 0;          // a hand's balls have been revealed
    uint8_t extra_balls_bought = 0;  // the player paid for the extra balls of this hand
    uint8_t wild_ball_drawn = 0;     // the last reveal showed the wild ball
    std::array<uint8_t, BOARD_NUMBERS + 1> board{};  // CellState by number; 0 unused
    std::array<uint8_t, BALLS_PER_HAND + EXTRA_BALLS> drawn_balls{};  // the last draw, in order
};

extern GameState game;
