/*
 * Holds the shared game state and gives bounds-checked names for game types.
 */
#include "door/game_state.h"

GameState game;

const char game_names[GAME_TYPES][20] = {"Keno", "Wild Ball", "Extra Ball"};

const char* game_name(unsigned type) { return type < GAME_TYPES ? game_names[type] : ""; }
