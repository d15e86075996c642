// The local screen model: what lands in which cell, in which colours.
#include <gtest/gtest.h>

#include "sysop/console.h"

namespace {

// Drives the console through its functions and reads the result back from the model in memory, so
// no real terminal is involved. The fixture resets the console before each test, which then sets
// colours, window or cursor, writes text, and checks cells, rows and cursor. Cursor positions
// count from 1 relative to the current window, while cell and row lookups use screen coordinates.
// The two agree only while the window starts at the top left corner.
class ConsoleModel : public ::testing::Test {
  protected:
    Console c{};
    void SetUp() override { console_reset(c); }
    std::string row(int r) const { return console_row_text(c, r); }
};

TEST_F(ConsoleModel, TextLandsAtTheCursorInTheCurrentColours) {
    console_set_fg(c, 14);
    console_set_bg(c, 1);
    console_goto(c, 5, 3);
    console_write(c, "Hi");
    EXPECT_EQ(console_cell(c, 5, 3).ch, 'H');
    EXPECT_EQ(console_cell(c, 6, 3).ch, 'i');
    // The foreground sits in the low four bits and the background above them: 14 | 16 gives 30.
    EXPECT_EQ(console_cell(c, 5, 3).attr, 14 | (1 << 4));
    EXPECT_EQ(console_column(c), 7);
    EXPECT_EQ(console_row(c), 3);
}

TEST_F(ConsoleModel, ControlCharactersActAsOnATerminal) {
    // After "abc" the cursor is in column 4. Two backspaces move it to 2 without erasing, X
    // replaces b, the carriage return lets Y replace a, and the line feed goes down from column 2.
    console_write(c, "abc\b\bX\rY\n");
    EXPECT_EQ(row(1).substr(0, 3), "YXc");
    EXPECT_EQ(console_column(c), 2);  // line feed keeps the column
    EXPECT_EQ(console_row(c), 2);
    console_write(c, "\a\a");
    EXPECT_EQ(c.bells, 2);
    EXPECT_EQ(console_column(c), 2);
    console_goto(c, 1, 5);
    console_write(c, "\b");
    EXPECT_EQ(console_column(c), 1);  // backspace stops at the left edge
}

TEST_F(ConsoleModel, OtherControlBytesShowAsGlyphs) {
    console_write(c, "\x01\x0c\x1b");
    EXPECT_EQ(console_cell(c, 1, 1).ch, 0x01);
    EXPECT_EQ(console_cell(c, 2, 1).ch, 0x0c);
    EXPECT_EQ(console_cell(c, 3, 1).ch, 0x1b);
}

TEST_F(ConsoleModel, WindowConfinesPositionsWritingAndScrolling) {
    console_write(c, "TITLE");
    console_goto(c, 1, 25);
    console_write(c, "STATUS");
    console_set_window(c, 1, 2, 80, 24);
    console_goto(c, 1, 1);
    console_write(c, "first");
    EXPECT_EQ(row(2).substr(0, 5), "first");
    console_goto(c, 1, 23);  // the window's last row is screen row 24
    // The line feed on the window's bottom row scrolls rows 2 to 24 only, so "last" moves from
    // screen row 24 to 23.
    console_write(c, "last\n\r");
    EXPECT_EQ(row(1).substr(0, 5), "TITLE");
    EXPECT_EQ(row(25).substr(0, 6), "STATUS");
    EXPECT_EQ(row(23).substr(0, 4), "last");  // scrolled up one row
    EXPECT_EQ(row(2).substr(0, 5), "     ");  // "first" scrolled out of the window
    EXPECT_EQ(console_row(c), 23);
}

TEST_F(ConsoleModel, PositionsOutsideTheWindowAreIgnored) {
    console_set_window(c, 1, 2, 80, 24);
    console_goto(c, 10, 5);
    // This window is 80 columns by 23 rows, so each of these three moves is just one step out of
    // range and must leave the cursor at 10, 5.
    console_goto(c, 81, 1);
    console_goto(c, 1, 24);
    console_goto(c, 0, 3);
    EXPECT_EQ(console_column(c), 10);
    EXPECT_EQ(console_row(c), 5);
}

TEST_F(ConsoleModel, LineAdvanceAtTheRightEdgeCanBeSwitchedOff) {
    console_goto(c, 80, 25);
    console_write(c, "A");
    EXPECT_EQ(console_row(c), 25);  // scrolled: the cursor stays on the last row
    EXPECT_EQ(row(24)[79], 'A');

    console_reset(c);
    console_set_line_advance(c, false);
    console_goto(c, 79, 25);
    // X fills column 79 and Y column 80; the cursor then stays there, so Z replaces Y.
    console_write(c, "XYZ");
    EXPECT_EQ(row(25).substr(78), "XZ");  // the last column is overwritten, no scroll
    EXPECT_EQ(row(24)[79], ' ');
    EXPECT_EQ(console_column(c), 80);
    EXPECT_EQ(console_row(c), 25);
}

TEST_F(ConsoleModel, ClearToEndOfLineAndClearWindowUseTheBackground) {
    console_write(c, "0123456789");
    console_goto(c, 4, 1);
    console_set_bg(c, 4);
    console_clear_eol(c);
    EXPECT_EQ(row(1).substr(0, 10), "012       ");
    EXPECT_EQ(console_cell(c, 4, 1).attr >> 4, 4);
    EXPECT_EQ(console_cell(c, 3, 1).attr >> 4, 0);
    EXPECT_EQ(console_column(c), 4);

    console_set_window(c, 1, 2, 80, 24);
    console_goto(c, 5, 5);
    console_clear_window(c);
    EXPECT_EQ(row(1).substr(0, 3), "012");  // outside the window
    EXPECT_EQ(console_column(c), 1);
    EXPECT_EQ(console_row(c), 1);
    EXPECT_EQ(console_cell(c, 80, 24).attr >> 4, 4);
}

TEST_F(ConsoleModel, SaveAndRestoreBringBackWindowColoursAndCursor) {
    console_set_window(c, 1, 2, 80, 24);
    console_set_fg(c, 12);
    console_goto(c, 7, 9);
    const ConsoleSaved saved = console_save(c);
    console_set_window(c, 1, 1, 80, 25);
    console_set_fg(c, 0);
    console_set_bg(c, 2);
    // Row 25 can be reached only because the window was widened first; the saved one has 23 rows.
    console_goto(c, 1, 25);
    console_restore(c, saved);
    EXPECT_EQ(c.window.top, 2);
    EXPECT_EQ(c.window.bottom, 24);
    EXPECT_EQ(c.fg, 12);
    EXPECT_EQ(c.bg, 0);
    EXPECT_EQ(console_column(c), 7);
    EXPECT_EQ(console_row(c), 9);
}

}  // namespace
