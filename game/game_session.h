// The game screen: from the main menu's P key to the game screen's Q key.
#pragma once

void run_game_session();
