/*
 * Runs a hand's draws ahead of time; it leaves the generator and game.drawn_balls changed, so seed
 * again before the real hand.
 */
#include "draw_prediction.h"

#include "game/ball_draw.h"
#include "game/game_rules.h"
#include "platform/random.h"

std::array<uint8_t, 22> predict_draw(uint32_t seed) {
    random_seed(seed);
    for (int count = 0;;) {
        // The lowest roll is 1, so count 0 never stops; the highest is 10, so count 10 always
        // does.
        if (random_next() % 10 + 1 <= count) break;
        draw_balls();
        ++count;
    }
    return game.drawn_balls;
}
