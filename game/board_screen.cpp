/*
 * Paints the game screen and keeps the board cells, the hit count and the picture in step. The
 * state lives in game: a cell's value picks its colour, and small position functions turn board
 * numbers and draw indexes into screen coordinates. For a new hand, clear_draw_results first turns
 * old hits back into marks; show_drawn_balls in reveal mode then passes each numbered ball to
 * score_ball, which updates the cell and the count.
 */
#include "game/board_screen.h"

#include <string>

#include "door/door_output.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "door/product_info.h"
#include "game/game_rules.h"

namespace {

// Green, yellow and red are also the colours of the key's labels in draw_board_screen, so change
// both together.
constexpr int cell_colour[4] = {37, 32, 33, 31};  // by CellState

// A row of the box: the frame, then ten numbers from first on.
std::string box_line(int first) {
    std::string line = "\xb3";
    char number[8];
    for (int n = first; n < first + 10; ++n) {
        std::snprintf(number, sizeof number, "  %2.2d", n);
        line += number;
    }
    return line + "  \xb3\r\n";
}

// The 42 dashes match the inside of box_line: ten numbers of four characters and two closing
// blanks.
std::string box_edge(char left, char right) {
    return std::string(18, ' ') + left + std::string(42, '\xc4') + right + "\r\n";
}

void print(const std::string& text) { door_printf("%s", text.c_str()); }

}  // namespace

// Number 37 lands at column 22 + 4 * 6 = 46 and row 5 + 3 = 8. The offsets follow the box as
// printed by draw_board_screen and must move with it.
int cell_column(int number) { return 22 + 4 * ((number - 1) % 10); }
int cell_row(int number) { return 5 + (number - 1) / 10; }
// Balls fill the column in pairs from the bottom up: entries 0 and 1 on row 13, 18 and 19 on row
// 4, and the extra balls 20 and 21 on row 3.
int ball_column(int index) { return index % 2 == 0 ? 65 : 71; }
int ball_row(int index) { return 13 - index / 2; }

void draw_board_screen() {
    ansi_colour(32);
    ansi_colour(40);
    ansi_goto(39, 2);
    door_printf("Time");

    ansi_colour(37);
    ansi_goto(1, 4);
    print(box_edge('\xda', '\xbf'));
    print(std::string(18, ' ') + box_line(1));
    print(std::string(18, ' ') + box_line(11));
    print("      Key-        " + box_line(21));
    ansi_colour(32);
    door_printf("  Marked Spots");
    ansi_colour(37);
    print("    " + box_line(31));
    ansi_colour(33);
    door_printf("      Hits");
    ansi_colour(37);
    print("        " + box_line(41));
    ansi_colour(31);
    door_printf("     Misses");
    ansi_colour(37);
    print("       " + box_line(51));
    print(std::string(18, ' ') + box_line(61));
    print(std::string(18, ' ') + box_line(71));
    print(box_edge('\xc0', '\xd9'));
    door_printf("\r\n");

    ansi_colour(32);
    door_printf("%30sPlayers Wager : \r\n", "");
    door_printf("%30sSpots Marked  : \r\n", "");
    door_printf("%30sSpots Hit     : \r\n", "");

    if (game.draw_shown) show_drawn_balls(BALLS_REDRAW);
    ansi_goto(20, 21);
    door_printf("%s", centre_text(40, "Vantrel Casino - Keno V%s", product_info.product_version));

    // The box has just been printed with every number in the empty colour, so only the other cells
    // need painting.
    for (int n = 1; n <= BOARD_NUMBERS; ++n)
        if (game.board[static_cast<size_t>(n)] != CELL_EMPTY) draw_cell(n, game.board[static_cast<size_t>(n)]);
}

void redraw_game_screen() {
    ansi_clear_screen();
    draw_board_screen();
    show_wager();
    show_spots_and_hits();
    show_time_left();
}

void draw_cell(int number, uint8_t state) {
    ansi_colour(cell_colour[state & 3]);
    ansi_goto(cell_column(number), cell_row(number));
    door_printf("%2.2d", number);
}

void show_drawn_balls(int mode) {
    // Worked out afresh from the balls on each call, so blanking the column leaves it 0.
    game.wild_ball_drawn = 0;
    const int count =
        game.game_type == GAME_EXTRA_BALL && game.extra_balls_bought ? BALLS_PER_HAND + EXTRA_BALLS : BALLS_PER_HAND;
    if (mode != BALLS_BLANK) {
        ansi_colour(37);
        ansi_colour(41);
    }
    for (int i = 0; i < count; ++i) {
        const int ball = game.drawn_balls[static_cast<size_t>(i)];
        // Scoring the previous ball changed the colours, so white on red is set again for each
        // one.
        if (mode == BALLS_REVEAL && i < BALLS_PER_HAND) {
            ansi_colour(37);
            ansi_colour(41);
        }
        if (mode == BALLS_REDRAW && i >= BALLS_PER_HAND) {
            ansi_colour(37);
            ansi_colour(44);
        }
        ansi_goto(ball_column(i), ball_row(i));
        if (mode == BALLS_BLANK) {
            door_printf("    ");
        } else if (ball == WILD_BALL) {
            door_printf("WILD");
            game.wild_ball_drawn = 1;
        } else {
            door_printf(" %2.2d ", ball);
        }
        if (mode == BALLS_REVEAL) {
            // The wild ball, 81, has no cell on the board; play_hand gives it to a marked spot
            // after the reveal.
            if (ball != WILD_BALL) {
                ansi_colour(40);
                score_ball(ball);
            }
            platform_delay(REVEAL_PAUSE_MS);
        }
    }
    ansi_colour(40);
    // Row 3 holds the two extra balls. It is wiped whatever count says, because callers clear
    // extra_balls_bought before they blank the column.
    if (mode == BALLS_BLANK) {
        ansi_goto(65, 3);
        door_printf("          ");
    }
}

void score_ball(int number) {
    uint8_t& cell = game.board[static_cast<size_t>(number)];
    if (cell == CELL_MARKED) {
        cell = CELL_HIT;
        draw_cell(number, cell);
        ++game.spots_hit;
        show_spots_and_hits();
    } else {
        // Every state but marked ends here, so scoring a cell that is already a hit would make it
        // a miss without lowering spots_hit. The balls of one draw are distinct, which prevents
        // that.
        cell = CELL_MISS;
        draw_cell(number, cell);
    }
}

// Undoes a draw but keeps the caller's choice of spots: a hit becomes a mark again, so
// spots_marked still holds and is not touched.
void clear_draw_results() {
    for (int n = 1; n <= BOARD_NUMBERS; ++n) {
        uint8_t& cell = game.board[static_cast<size_t>(n)];
        if (cell == CELL_MISS) {
            cell = CELL_EMPTY;
            draw_cell(n, cell);
        } else if (cell == CELL_HIT) {
            cell = CELL_MARKED;
            draw_cell(n, cell);
        }
    }
    game.spots_hit = 0;
    game.draw_shown = 0;
    game.extra_balls_bought = 0;
    show_spots_and_hits();
}

void clear_all_marks() {
    for (int n = 1; n <= BOARD_NUMBERS; ++n) {
        uint8_t& cell = game.board[static_cast<size_t>(n)];
        if (cell != CELL_EMPTY) {
            cell = CELL_EMPTY;
            draw_cell(n, cell);
        }
    }
    game.spots_marked = 0;
    game.spots_hit = 0;
    game.draw_shown = 0;
    game.extra_balls_bought = 0;
    show_spots_and_hits();
}

void show_wager() {
    ansi_colour(33);
    ansi_goto(47, 15);
    door_printf("%2d", game.current_bet);
}

void show_spots_and_hits() {
    ansi_colour(33);
    ansi_goto(47, 16);
    door_printf("%2d", game.spots_marked);
    ansi_goto(47, 17);
    door_printf("%2d", game.spots_hit);
}

void show_time_left() {
    const int32_t minutes = minutes_left();
    ansi_colour(33);
    ansi_goto(38, 3);
    // Blanks the old figure first, so that going from 100 to 99 leaves no stray digit behind.
    door_printf("         ");
    ansi_goto(minutes >= 100 ? 39 : 40, 3);
    door_printf("%ld", static_cast<long>(minutes));
}

void show_winnings(int32_t minutes) {
    ansi_colour(33);
    ansi_goto(1, 19);
    ansi_clear_eol();
    ansi_goto(20, 19);
    door_printf("%s", centre_text(40, "Player's Winnings, %ld", static_cast<long>(minutes)));
}
