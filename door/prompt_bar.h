// The one-line prompt on row 22, used by the menus, the game, the time
// warnings and the shutdown messages.
#pragma once

constexpr int PROMPT_GAME = 1;   // the game screen's commands
constexpr int PROMPT_CLEAR = 3;  // red on black, row 22 cleared
constexpr int PROMPT_MENU = 4;   // "Please choose an option : "

void show_prompt_bar(int variant);

// A one-line message on row 22: red, from column 1, centred in 80 columns.
void show_prompt_message(const char* text);
// The same, then one key wait whose key is ignored ("Press Any Key").
void show_prompt_message_and_wait(const char* text);
