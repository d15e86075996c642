// The main menu screen: the product header, the option letters of the main
// loop (L for the league's standings when a league is configured), the
// fake-mode switch and the two columns that choose a game type or
// show its odds. It only draws.
#pragma once

void draw_main_menu();
