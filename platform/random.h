// The program's one pseudo-random generator: integers 0 to 32767, seeded once.
// The same seed gives the same sequence on every machine.
#pragma once

#include <cstdint>

void random_seed(uint32_t seed);
int random_next();  // 0 .. 32767
