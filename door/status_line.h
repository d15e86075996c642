// The sysop's two rows of the local screen that the caller never sees: the
// title row at the top and the status row at the bottom with the caller's
// name, the minutes left and the clock. Door output is confined to the rows
// between them.
#pragma once

void status_line_init(const char* text, const char* title, int fg, int bg);
// Rewrites the status row and leaves the door output exactly as it was.
void status_line_redraw();
// The whole screen one window again, light grey on black, cleared.
void local_screen_reset();
