// The two preparation commands of the game screen: marking the spots to
// play, and setting the minutes wagered per hand. Both work on the prompt
// line and leave the board on screen.
#pragma once

void mark_spots();
void change_bet();

// A one-line message on the prompt line: cleared, red, centred in 80 columns.
void show_game_message(const char* text);
// The same, followed by one key wait whose key is ignored.
void show_game_message_and_wait(const char* text);
