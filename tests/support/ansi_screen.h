// A small model of the caller's terminal: the byte stream the door sends is
// fed in, and tests look at what stands where, in which colour.
#pragma once

#include <string>
#include <string_view>

struct AnsiCell {
    unsigned char ch = ' ';
    int fg = 37;         // ANSI foreground 30..37
    int bg = 40;         // ANSI background 40..47
    bool bold = false;
};

struct AnsiScreen {
    static constexpr int ROWS = 25;
    static constexpr int COLS = 80;

    AnsiCell cells[ROWS][COLS];
    int row = 1, col = 1;        // cursor, 1-based
    int fg = 37, bg = 40;
    bool bold = false;
    bool pending_wrap = false;   // the last column was written
    int form_feeds = 0;          // screens cleared by a form feed
    int clears = 0;              // screens cleared by ESC [ J
    std::string unknown;         // sequences the model did not understand
    bool utf8 = false;           // the stream is UTF-8 (the sysop's terminal), shown as code page 437

    void feed(std::string_view bytes);
    const AnsiCell& at(int column, int line) const { return cells[line - 1][column - 1]; }
    std::string text(int line) const;                          // the whole row
    std::string text(int line, int column, int length) const;  // part of it
    std::string trimmed(int line) const;                       // the row without trailing blanks
    // Column of the first occurrence of needle on the line, or 0.
    int find(int line, std::string_view needle) const;

  private:
    std::string sequence;  // an escape sequence being read
    std::string pending_utf8;  // bytes of an unfinished UTF-8 character
    void put(unsigned char ch);
    void line_feed();
    void clear(int from_row, int from_col, int to_row, int to_col);
    void run_sequence();
};
