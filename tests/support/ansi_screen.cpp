/*
 * Turns a byte stream into a 25 by 80 grid of coloured characters, keeping its place between calls
 * so input may be cut anywhere. feed sorts each byte: escape sequences gather in sequence until
 * run_sequence acts on them, UTF-8 bytes gather in pending_utf8 until a character is whole, and
 * the rest go to put. Writing, scrolling and clearing share the cursor and the current colours.
 * The text functions only read the grid.
 */
#include "ansi_screen.h"

#include <cstdlib>
#include <vector>

#include "platform/cp437.h"

// Both ends are included: the first row starts at from_col, the last stops at to_col, and rows
// between are cleared whole. Blanks take the colours in force now, so a colour change sent before
// a clear shows in the cells.
void AnsiScreen::clear(int from_row, int from_col, int to_row, int to_col) {
    for (int r = from_row; r <= to_row; ++r)
        for (int c = (r == from_row ? from_col : 1); c <= (r == to_row ? to_col : COLS); ++c)
            cells[r - 1][c - 1] = AnsiCell{' ', fg, bg, bold};
}

// The column stays as it is; on the last row the grid moves up instead of the cursor.
void AnsiScreen::line_feed() {
    if (row < ROWS) {
        ++row;
        return;
    }
    for (int r = 1; r < ROWS; ++r)
        for (int c = 1; c <= COLS; ++c) cells[r - 1][c - 1] = cells[r][c - 1];
    clear(ROWS, 1, ROWS, COLS);
}

void AnsiScreen::put(unsigned char ch) {
    switch (ch) {
        case '\r': col = 1; pending_wrap = false; return;
        case '\n': line_feed(); pending_wrap = false; return;
        case '\b': if (col > 1) --col; pending_wrap = false; return;
        case '\a': return;
        case '\x0c':
            clear(1, 1, ROWS, COLS);
            row = col = 1;
            ++form_feeds;
            return;
        default: break;
    }
    // A character in column 80 leaves the cursor there, and only the next printable one moves to a
    // new row. A full row followed by CR LF therefore advances one row, not two.
    if (pending_wrap) {
        col = 1;
        line_feed();
        pending_wrap = false;
    }
    cells[row - 1][col - 1] = AnsiCell{ch, fg, bg, bold};
    if (col < COLS)
        ++col;
    else
        pending_wrap = true;
}

void AnsiScreen::run_sequence() {
    // sequence holds the parameters and the final byte, after ESC [
    const char final = sequence.back();
    std::vector<int> params;
    std::string number;
    // The final byte is left out of the parameters. For "1;33m" the semicolon stores 1 and the
    // line after the loop stores 33; an empty place counts as 0.
    for (size_t i = 0; i + 1 < sequence.size(); ++i) {
        if (sequence[i] == ';') {
            params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
            number.clear();
        } else {
            number += sequence[i];
        }
    }
    if (!number.empty() || !params.empty()) params.push_back(number.empty() ? 0 : std::atoi(number.c_str()));
    pending_wrap = false;
    switch (final) {
        case 'H':
        case 'f':
            // A missing or zero coordinate means 1, and large ones stop at the edge, so put always
            // gets a cell inside the grid.
            row = params.size() > 0 && params[0] > 0 ? params[0] : 1;
            col = params.size() > 1 && params[1] > 0 ? params[1] : 1;
            if (row > ROWS) row = ROWS;
            if (col > COLS) col = COLS;
            break;
        case 'J':
            if (!params.empty() && params[0] == 2)
                clear(1, 1, ROWS, COLS);
            else
                clear(row, col, ROWS, COLS);
            ++clears;
            break;
        case 'K':
            clear(row, col, row, COLS);
            break;
        case 'm':
            // A bare ESC [ m is a reset, the same as parameter 0.
            if (params.empty()) params.push_back(0);
            for (int p : params) {
                if (p == 0) {
                    fg = 37;
                    bg = 40;
                    bold = false;
                } else if (p == 1) {
                    bold = true;
                } else if (p >= 30 && p <= 37) {
                    fg = p;
                } else if (p >= 40 && p <= 47) {
                    bg = p;
                } else if (p >= 90 && p <= 97) {  // bright foregrounds
                    // 93 becomes foreground 33 with bold, so tests compare bright colours in one
                    // form.
                    fg = p - 60;
                    bold = true;
                } else {
                    unknown += "m" + std::to_string(p) + " ";
                }
            }
            break;
        default:
            unknown += sequence + " ";
            break;
    }
}

void AnsiScreen::feed(std::string_view bytes) {
    for (char c : bytes) {
        const unsigned char ch = static_cast<unsigned char>(c);
        if (!sequence.empty()) {
            if (sequence == "\x1b") {
                if (ch == '[') {
                    // The bracket is stored without the final-byte test below, since '[' (0x5B)
                    // itself lies in that range and would end the sequence at once.
                    sequence = "[";
                    continue;
                }
                sequence.clear();
                unknown += "ESC ";
                put(ch);
                continue;
            }
            sequence += static_cast<char>(ch);
            if (ch >= 0x40 && ch <= 0x7E) {
                sequence.erase(0, 1);  // the "["
                run_sequence();
                sequence.clear();
            }
            continue;
        }
        if (ch == 0x1b) {
            sequence = "\x1b";
            continue;
        }
        if (utf8 && (ch >= 0x80 || !pending_utf8.empty())) {
            pending_utf8 += static_cast<char>(ch);
            const unsigned char lead = static_cast<unsigned char>(pending_utf8[0]);
            const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            if (pending_utf8.size() < length) continue;
            // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2
            // 96 88 gives 2, then 0x96, then 0x2588.
            char32_t code = lead & (0xFF >> (length + 1));
            for (size_t i = 1; i < length; ++i) code = (code << 6) | (pending_utf8[i] & 0x3F);
            pending_utf8.clear();
            const int byte = cp437_from_unicode(code);
            put(byte < 0 ? '?' : static_cast<unsigned char>(byte));
            continue;
        }
        put(ch);
    }
}

std::string AnsiScreen::text(int line) const { return text(line, 1, COLS); }

std::string AnsiScreen::text(int line, int column, int length) const {
    std::string out;
    for (int c = column; c < column + length && c <= COLS; ++c) out += static_cast<char>(at(c, line).ch);
    return out;
}

std::string AnsiScreen::trimmed(int line) const {
    std::string out = text(line);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

int AnsiScreen::find(int line, std::string_view needle) const {
    const std::string row_text = text(line);
    const size_t at_col = row_text.find(needle);
    // The index counts from 0 and columns from 1, which leaves 0 free to mean not found.
    return at_col == std::string::npos ? 0 : static_cast<int>(at_col) + 1;
}
