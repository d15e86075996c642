/*
 * Runs a typed conversation between sysop and caller until the sysop presses ESC: two separate
 * halves of the screen with ANSI, one shared stream of text without it. Both loops read keys from
 * the same input and then ask the door kit's control flags which keyboard the last one came from.
 * The chat flags are set and the status row rewritten before the first key is read, and the
 * request is cleared once the loop has ended.
 */
#include "door/sysop_chat.h"

#include <string>

#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/key_input.h"
#include "door/status_line.h"

namespace {

constexpr uint8_t KEY_ESC = 27;
constexpr int CHAT_COLUMNS = 79;

// One side's half of the split screen.
struct ChatSide {
    int column;     // where its next character goes
    int row;
    int first_row;  // its area
    int last_row;
    int colour;
};

enum class Typist { NEITHER, SYSOP, CALLER };

// Describes the key read last, so ask after door_getkey and before the next read.
bool typed_locally() { return door_kit.control[DC_LAST_KEY_LOCAL] == DC_ON; }

// Column 1 of the next row, wrapping to the top of the side's area; the row
// after it is cleared, so one empty row always lies ahead of the cursor.
void new_line(ChatSide& side) {
    side.column = 1;
    // In the sysop's rows 1 to 10, leaving row 9 moves to row 10 and clears row 1; leaving row 10
    // moves to row 1 and clears row 2.
    side.row = side.row == side.last_row ? side.first_row : side.row + 1;
    const int below = side.row == side.last_row ? side.first_row : side.row + 1;
    ansi_goto(1, below);
    ansi_clear_eol();
    ansi_goto(1, side.row);
    ansi_clear_eol();
    ansi_goto(1, side.row);
}

void draw_divider() {
    const std::string three(3, '\xc4');
    ansi_colour(37);
    door_printf("%s", three.c_str());
    ansi_colour(33);
    door_printf("/\\ Sysop ");
    ansi_colour(37);
    door_printf("%s ", std::string(54, '\xc4').c_str());
    ansi_colour(32);
    door_printf("Player \\/");
    ansi_colour(37);
    door_printf("%s", three.c_str());
}

void split_screen() {
    ChatSide sysop{1, 1, 1, 10, 33};
    ChatSide caller{1, 12, 12, 21, 32};
    Typist previous = Typist::NEITHER;

    ansi_clear_screen();
    ansi_goto(1, 11);
    draw_divider();
    ansi_colour(33);
    ansi_goto(1, 1);

    uint8_t key = 0;
    for (;;) {
        door_getkey(key);
        if (key == 0) continue;
        const Typist typist = typed_locally() ? Typist::SYSOP : Typist::CALLER;
        ChatSide& side = typist == Typist::SYSOP ? sysop : caller;
        // Both sides share one terminal cursor and colour, so these are switched when the typist
        // changes. Starting from NEITHER makes the first key set them too.
        if (typist != previous) {
            ansi_colour(side.colour);
            ansi_goto(side.column, side.row);
            previous = typist;
        }
        if (key == '\r') {
            new_line(side);
        } else if (key == '\b') {
            // Erasing stops at column 1 and does not climb back to the row above.
            if (side.column > 1) {
                door_printf("\b \b");
                --side.column;
            }
        } else if (key == KEY_ESC) {
            if (typist == Typist::SYSOP) break;
        } else if (key == '\a') {
            if (typist == Typist::SYSOP) door_printf("%c", key);
        } else {
            // Column 80 means 79 characters stand on the row; the wrap waits for the next
            // character and splits words where they fall.
            if (side.column == CHAT_COLUMNS + 1) new_line(side);
            ++side.column;
            door_printf("%c", key);
        }
    }
    ansi_clear_screen();
}

void line_mode() {
    door_printf("\n\r\n\rSysop breaking in for chat\n\r\n\r");
    uint8_t key = 0;
    for (;;) {
        door_getkey(key);
        if (key == 0) continue;
        const bool sysop = typed_locally();
        if (key == KEY_ESC) {
            if (sysop) break;
        } else if (key == '\r') {
            door_printf("\n\r");
        } else if (key == '\b') {
            door_printf("\b \b");
        } else if (key == '\a') {
            if (sysop) door_printf("%c", key);
        } else {
            door_printf("%c", key);
        }
    }
    door_printf("\n\r\n\rSysop has ended the chat.\n\r\n\r");
}

}  // namespace

void sysop_chat() {
    door_kit.control[DC_CHAT_HELD] = DC_ON;
    door_kit.control[DC_IN_CHAT] = DC_ON;
    status_line_redraw();
    if (door_kit.control[DC_ANSI])
        split_screen();
    else
        line_mode();
    door_kit.control[DC_IN_CHAT] = 0;
    // read_game_key tests this request, so leaving it set would start the chat again at once.
    door_kit.control[DC_CHAT_REQUEST] = 0;
    status_line_redraw();
}
