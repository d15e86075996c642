/*
 * Derives the spot minimum, barrel size and number of balls from the game type alone.
 */
#include "game/game_rules.h"

int fewest_spots(uint16_t type) { return type == GAME_WILD_BALL ? 3 : 2; }

int barrel_size(uint16_t type) { return type == GAME_WILD_BALL ? WILD_BALL : BOARD_NUMBERS; }

int balls_drawn(uint16_t type) {
    return type == GAME_EXTRA_BALL ? BALLS_PER_HAND + EXTRA_BALLS : BALLS_PER_HAND;
}
