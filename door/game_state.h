// The game state that the start-up code, the menus, the game screens and
// the scores share: the game types and their names, the board, and the
// session's running figures. The rules that play a hand are in
// game/game_rules.h.
#pragma once

#include <array>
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
constexpr int BALLS_PER_HAND = 20;
constexpr int EXTRA_BALLS = 2;

// Names by game type, in fixed 20-byte fields.
extern const char game_names[GAME_TYPES][20];

// The name of a game type; empty for anything else (a damaged score file).
const char* game_name(unsigned type);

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
