// Fake mode: hands played and won or lost as usual, but no minutes taken
// from or given to the caller. Switched with the main menu's F key.
#pragma once

#include <cstdint>

struct FakeModeState {
    uint8_t fake_mode_explained = 0;  // the explanation screen was shown in this run
};

extern FakeModeState fake_mode_state;

// The main menu's F key; it does nothing when fake play is not allowed.
void fake_mode_key();
void show_fake_mode_info();
