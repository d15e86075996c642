// The monthly top and worst fives, and the statistics screen. Both show the
// score image in memory as it is; neither reads the file again.
#pragma once

#include <cstdint>

void show_top_scores();
void show_statistics();

// The sign colour of a number of minutes: green above 0, yellow at 0, red below.
int sign_colour(int32_t minutes);

// The line that ends a score screen, centred in red, and the key that
// answers it.
void score_screen_press_any_key();
