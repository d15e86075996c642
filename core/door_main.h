// The spine of the door: the start-up order and the main menu loop. Every
// way out goes through door_exit, which never returns.
#pragma once

#include "core/command_line.h"

// Start-up, from clearing the board to the ANSI question.
void start_up(const CommandLine& command_line);

// The main menu until the caller quits; ends in door_exit.
[[noreturn]] void main_loop();

// The caller is asked "Really Quit ..."; returns 'Q' for yes, 0 for no.
char quit_confirmation();
