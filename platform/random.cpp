#include "platform/random.h"

namespace {
uint32_t state = 1;
}

void random_seed(uint32_t seed) { state = seed; }

// A linear congruential generator; the upper bits are the better ones, so the
// result is taken from bits 16 to 30.
int random_next() {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
