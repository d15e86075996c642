// Paints the console model onto the sysop's terminal: only the cells that
// changed since the last paint, code page 437 shown as the matching Unicode
// characters in UTF-8, PC colours as ANSI colours. The terminal's alternate
// screen is used, so closing gives the sysop back the screen as it was.
#pragma once

#include "sysop/console.h"

bool renderer_open(int fd);
bool renderer_active();
void renderer_paint(Console& c);
void renderer_close();
// Put the terminal back from a signal handler: only async-signal-safe calls.
void renderer_emergency_restore();
