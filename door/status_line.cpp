/*
 * Draws the title and status rows on the local console and confines other output to the rows
 * between them. status_line_init stores the text and colours in door_kit, and status_line_redraw
 * uses them again, so init has to come first. The row's contents are chosen from the chat flags at
 * each drawing.
 */
#include "door/status_line.h"

#include <cstdio>
#include <cstring>

#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/key_input.h"
#include "platform/clock.h"
#include "sysop/console.h"

namespace {

// An active chat takes precedence over a pending request. The formats fill 80 columns when the
// status text has at most 40 characters. A precision of 0 prints nothing for the value 0, so zero
// minutes left show as four blanks.
void write_status_row() {
    const LocalTime clock = platform_local_time(platform_time());
    char row[200];
    if (door_kit.control[DC_IN_CHAT])
        std::snprintf(row, sizeof row,
                      " SYSOP CHAT - ESC to exit chat                Time Left = %4.0d         [%2.2d:%2.2d] ",
                      minutes_left(), clock.hour, clock.minute);
    else if (door_kit.control[DC_CHAT_REQUEST])
        std::snprintf(row, sizeof row,
                      " Waiting to start SYSOP CHAT                  Time Left = %4.0d         [%2.2d:%2.2d] ",
                      minutes_left(), clock.hour, clock.minute);
    else
        std::snprintf(row, sizeof row, " %-40s      Time Left = %4.0d         [%2.2d:%2.2d] ",
                      door_kit.status_text, minutes_left(), clock.hour, clock.minute);
    console_write(local_console, row);
}

}  // namespace

void status_line_init(const char* text, const char* title, int fg, int bg) {
    std::snprintf(door_kit.status_text, sizeof door_kit.status_text, "%s", text);
    door_kit.status_fg = fg;
    door_kit.status_bg = bg;

    Console& c = local_console;
    console_set_line_advance(c, false);
    console_set_window(c, 1, 1, CONSOLE_WIDTH, CONSOLE_HEIGHT);
    console_goto(c, 1, 1);
    console_set_bg(c, bg);
    console_set_fg(c, fg);
    for (int i = 0; i < CONSOLE_WIDTH; ++i) console_put(c, ' ');
    console_goto(c, 1, 1);
    console_write(c, centre_text(CONSOLE_WIDTH, "%s", title));
    console_goto(c, 1, CONSOLE_HEIGHT);
    write_status_row();
    // From here on, ordinary output stays between the two rows and cannot overwrite them.
    console_set_window(c, 1, 2, CONSOLE_WIDTH, CONSOLE_HEIGHT - 1);
    console_set_fg(c, 7);
    console_set_bg(c, 0);
    console_set_line_advance(c, true);
}

void status_line_redraw() {
    Console& c = local_console;
    console_set_line_advance(c, false);
    // Saved before the window and colours change, so output interrupted by a redraw carries on
    // where it was.
    const ConsoleSaved saved = console_save(c);
    console_set_window(c, 1, 1, CONSOLE_WIDTH, CONSOLE_HEIGHT);
    console_set_fg(c, door_kit.status_fg);
    console_set_bg(c, door_kit.status_bg);
    console_goto(c, 1, CONSOLE_HEIGHT);
    write_status_row();
    console_restore(c, saved);
    console_set_line_advance(c, true);
}

void local_screen_reset() {
    Console& c = local_console;
    // The window is widened first; otherwise the clearing would leave the title and status rows
    // standing.
    console_set_window(c, 1, 1, CONSOLE_WIDTH, CONSOLE_HEIGHT);
    console_set_fg(c, 7);
    console_set_bg(c, 0);
    console_clear_window(c);
}
