// The game screen: the box of the numbers 1 to 80, the colour key, the
// column of drawn balls, the minutes left, the wager panel, the winnings line
// and the title. The operations that change board cells redraw them too.
#pragma once

#include <cstdint>

// Modes of show_drawn_balls.
constexpr int BALLS_BLANK = 0;   // wipe the ball column
constexpr int BALLS_REVEAL = 1;  // show the balls one by one and score them on the board
constexpr int BALLS_REDRAW = 2;  // paint the column again, the board untouched

constexpr int REVEAL_PAUSE_MS = 400;  // between two balls of the reveal

void draw_board_screen();
void redraw_game_screen();
void draw_cell(int number, uint8_t state);
void show_drawn_balls(int mode);
// A ball turned up on the board: a marked spot becomes a hit (and counts),
// any other number a miss; the cell is redrawn.
void score_ball(int number);
void clear_draw_results();
void clear_all_marks();
void show_wager();
void show_spots_and_hits();
void show_time_left();
void show_winnings(int32_t minutes);

// Screen position of a board number and of entry i of the drawn balls.
int cell_column(int number);
int cell_row(int number);
int ball_column(int index);
int ball_row(int index);
