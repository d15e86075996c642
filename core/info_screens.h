// Two information screens of the main menu: five pages of help on the game
// and its variations, and the About screen.
#pragma once

#include <cstdint>

void show_instructions();
// "More [Yes/no] :" between help pages; returns Y, N or Enter.
uint8_t ask_more();
void show_about();
