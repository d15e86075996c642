/*
 * Fills game.drawn_balls with distinct numbers from 1 to the barrel size, drawing again on a
 * repeat; entries beyond the draw's count stay 0, and the order drawn is kept.
 */
#include "game/ball_draw.h"

#include <array>
#include <cstddef>

#include "game/game_rules.h"
#include "platform/random.h"

void draw_balls() {
    const int barrel = barrel_size(game.game_type);
    const int count = balls_drawn(game.game_type);
    std::array<bool, WILD_BALL + 1> drawn{};
    game.drawn_balls.fill(0);
    for (int i = 0; i < count;) {
        const int ball = random_next() % barrel + 1;
        if (drawn[static_cast<size_t>(ball)]) continue;  // a repeat: draw again
        drawn[static_cast<size_t>(ball)] = true;
        game.drawn_balls[static_cast<size_t>(i++)] = static_cast<uint8_t>(ball);
    }
}
