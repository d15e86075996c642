// The sysop's text screen, held in memory: 80 x 25 cells of a code page 437
// byte and a colour attribute, an output window that confines writing,
// clearing and scrolling, a cursor and the current colours.
//
// This model knows nothing of any real terminal. The renderer paints it onto
// the sysop's terminal when there is one; tests read its cells directly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int CONSOLE_WIDTH = 80;
constexpr int CONSOLE_HEIGHT = 25;

struct ConsoleCell {
    uint8_t ch;    // code page 437 byte
    uint8_t attr;  // foreground 0..15 in the low nibble, background 0..7 above it
};

// A rectangle of the screen in 1-based screen coordinates, edges included.
struct ConsoleWindow {
    int left, top, right, bottom;
};

// What console_save keeps and console_restore puts back.
struct ConsoleSaved {
    ConsoleWindow window;
    uint8_t fg, bg;
    int x, y;
};

struct Console {
    std::array<ConsoleCell, CONSOLE_WIDTH * CONSOLE_HEIGHT> cells;  // row by row
    ConsoleWindow window;   // where output, clearing and scrolling happen
    int x, y;               // cursor, 1-based screen coordinates
    uint8_t fg, bg;         // colours of the next character written
    bool line_advance;      // after the window's last column, go on at the next row
    unsigned long changes;  // bumped whenever a cell or the cursor changes
    int bells;              // bells written since the renderer last took them
};

// The local screen of the running door.
extern Console local_console;

// Blank the whole screen light grey on black, window = whole screen, cursor
// at the top left, line advance on.
void console_reset(Console& c);

// Confine output to a rectangle (screen coordinates); the cursor goes to its
// top left corner. A rectangle that does not fit the screen is ignored.
void console_set_window(Console& c, int left, int top, int right, int bottom);

// Cursor positions relative to the window's top left corner (1, 1). A
// position outside the window is ignored.
void console_goto(Console& c, int col, int row);
int console_column(const Console& c);
int console_row(const Console& c);

void console_set_fg(Console& c, int fg);  // 0..15
void console_set_bg(Console& c, int bg);  // 0..7

// Write one byte at the cursor. Carriage return, line feed, backspace and
// bell act as on a terminal; every other byte is shown as its glyph.
void console_put(Console& c, uint8_t ch);
void console_write(Console& c, std::string_view text);

// Clear from the cursor to the window's right edge in the current colours.
void console_clear_eol(Console& c);
// Clear the window in the current colours and home the cursor.
void console_clear_window(Console& c);

void console_set_line_advance(Console& c, bool on);

ConsoleSaved console_save(const Console& c);
void console_restore(Console& c, const ConsoleSaved& saved);

// Cells and rows by screen coordinates, for the renderer and for tests.
const ConsoleCell& console_cell(const Console& c, int col, int row);
std::string console_row_text(const Console& c, int row);
