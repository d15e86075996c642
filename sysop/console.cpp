/*
 * Keeps a text screen in memory as an array of cells and applies terminal-style output to it.
 * Bytes pass through console_put, which either moves the cursor or stores a glyph with the current
 * colours, scrolling the window when a line feed falls on its bottom row. The window and cursor
 * are held in screen coordinates, while console_goto and the column and row queries count from the
 * window's corner. Changes to cells or cursor raise a counter that readers can compare.
 */
#include "sysop/console.h"

Console local_console = [] {
    Console c{};
    console_reset(c);
    return c;
}();

namespace {

// Foreground 14 on background 1 gives 0x1E.
uint8_t attribute(const Console& c) {
    return static_cast<uint8_t>((c.fg & 0x0F) | ((c.bg & 0x07) << 4));
}

// Nothing is checked here: callers must keep col in 1..80 and row in 1..25, so that the index runs
// from 0 to 1999.
ConsoleCell& cell_at(Console& c, int col, int row) {
    return c.cells[static_cast<size_t>((row - 1) * CONSOLE_WIDTH + (col - 1))];
}

void fill(Console& c, int left, int right, int row) {
    ConsoleCell blank{' ', attribute(c)};
    for (int col = left; col <= right; ++col) cell_at(c, col, row) = blank;
}

void scroll_window(Console& c) {
    const ConsoleWindow& w = c.window;
    // Top to bottom, so each row is read before it is overwritten; a window of one row skips the
    // loop and is only blanked.
    for (int row = w.top; row < w.bottom; ++row)
        for (int col = w.left; col <= w.right; ++col)
            cell_at(c, col, row) = cell_at(c, col, row + 1);
    fill(c, w.left, w.right, w.bottom);
}

void line_feed(Console& c) {
    if (c.y < c.window.bottom)
        ++c.y;
    else
        scroll_window(c);
}

}  // namespace

void console_reset(Console& c) {
    // Colours come first because fill blanks with the current ones.
    c.fg = 7;
    c.bg = 0;
    c.window = {1, 1, CONSOLE_WIDTH, CONSOLE_HEIGHT};
    for (int row = 1; row <= CONSOLE_HEIGHT; ++row) fill(c, 1, CONSOLE_WIDTH, row);
    c.x = 1;
    c.y = 1;
    c.line_advance = true;
    c.bells = 0;
    ++c.changes;
}

void console_set_window(Console& c, int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > CONSOLE_WIDTH || bottom > CONSOLE_HEIGHT || left > right ||
        top > bottom)
        return;
    c.window = {left, top, right, bottom};
    c.x = left;
    c.y = top;
    ++c.changes;
}

void console_goto(Console& c, int col, int row) {
    int x = c.window.left + col - 1;
    int y = c.window.top + row - 1;
    // In a window whose left edge is 10, column 1 is screen column 10; a refused position leaves
    // cursor and counter alone.
    if (col < 1 || row < 1 || x > c.window.right || y > c.window.bottom) return;
    c.x = x;
    c.y = y;
    ++c.changes;
}

int console_column(const Console& c) { return c.x - c.window.left + 1; }
int console_row(const Console& c) { return c.y - c.window.top + 1; }

void console_set_fg(Console& c, int fg) { c.fg = static_cast<uint8_t>(fg & 0x0F); }
void console_set_bg(Console& c, int bg) { c.bg = static_cast<uint8_t>(bg & 0x07); }

void console_put(Console& c, uint8_t ch) {
    ++c.changes;
    switch (ch) {
        case '\r':
            c.x = c.window.left;
            return;
        case '\n':
            line_feed(c);
            return;
        case '\b':
            if (c.x > c.window.left) --c.x;
            return;
        case '\a':
            ++c.bells;
            return;
        default:
            break;
    }
    cell_at(c, c.x, c.y) = ConsoleCell{ch, attribute(c)};
    if (c.x < c.window.right) {
        // With line advance off, the cursor stays on the last column and the next glyph overwrites
        // it.
        ++c.x;
    } else if (c.line_advance) {
        c.x = c.window.left;
        line_feed(c);
    }
}

void console_write(Console& c, std::string_view text) {
    for (char ch : text) console_put(c, static_cast<uint8_t>(ch));
}

void console_clear_eol(Console& c) {
    fill(c, c.x, c.window.right, c.y);
    ++c.changes;
}

void console_clear_window(Console& c) {
    for (int row = c.window.top; row <= c.window.bottom; ++row)
        fill(c, c.window.left, c.window.right, row);
    c.x = c.window.left;
    c.y = c.window.top;
    ++c.changes;
}

void console_set_line_advance(Console& c, bool on) { c.line_advance = on; }

// Neither the cells nor line_advance are kept, so a restore leaves both as they are then.
ConsoleSaved console_save(const Console& c) { return {c.window, c.fg, c.bg, c.x, c.y}; }

void console_restore(Console& c, const ConsoleSaved& saved) {
    c.window = saved.window;
    c.fg = saved.fg;
    c.bg = saved.bg;
    c.x = saved.x;
    c.y = saved.y;
    ++c.changes;
}

const ConsoleCell& console_cell(const Console& c, int col, int row) {
    return c.cells[static_cast<size_t>((row - 1) * CONSOLE_WIDTH + (col - 1))];
}

std::string console_row_text(const Console& c, int row) {
    std::string text;
    for (int col = 1; col <= CONSOLE_WIDTH; ++col)
        text.push_back(static_cast<char>(console_cell(c, col, row).ch));
    return text;
}
