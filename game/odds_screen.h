// The payout table of one game type on a screen of its own.
#pragma once

#include <cstdint>

void show_odds_screen(uint16_t type);
