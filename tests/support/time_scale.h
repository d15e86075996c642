// How long the end-to-end tests wait for a door: the time given, times the
// environment's VTR_TEST_TIME_SCALE when it is set (make test-valgrind sets
// it, as a door under memcheck runs many times slower).
#pragma once

#include <cstdlib>

inline int scaled_ms(int ms) {
    static const int scale = [] {
        const char* text = std::getenv("VTR_TEST_TIME_SCALE");
        const int value = text ? std::atoi(text) : 1;
        return value >= 1 ? value : 1;
    }();
    return ms * scale;
}
