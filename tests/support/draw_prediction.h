// What the next hand will draw for a seed: a hand draws 1 to 10 times and
// keeps the last draw, for game.game_type.
#pragma once

#include <array>
#include <cstdint>

std::array<uint8_t, 22> predict_draw(uint32_t seed);
