/*
 * Lets the caller toggle spots on the board and set the wager, both through numbers typed on the
 * prompt line. An empty entry reads as 0, which mark_spots takes as the end and change_bet as a
 * wish for the default. spots_marked must equal the number of marked cells, so the last draw's
 * hits and misses are undone before any toggling.
 */
#include "game/marking.h"

#include <cstdlib>

#include "door/door_output.h"
#include "door/key_input.h"
#include "door/prompt_bar.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/play_hand.h"

namespace {

// Messages while marking: the prompt line is cleared first.
void show_game_message(const char* text) {
    show_prompt_bar(PROMPT_CLEAR);
    show_prompt_message(text);
}

void show_game_message_and_wait(const char* text) {
    show_prompt_bar(PROMPT_CLEAR);
    show_prompt_message_and_wait(text);
}

int read_number() {
    // Room for two digits and the terminating zero, enough for the 80 board numbers.
    char digits[3];
    ansi_colour(37);
    door_getline(40, 2, digits, GETLINE_DIGITS);
    return std::atoi(digits);
}

}  // namespace

void mark_spots() {
    show_prompt_bar(PROMPT_CLEAR);
    ansi_colour(31);
    ansi_goto(1, 22);
    if (game.spots_marked != 0) {
        door_printf("%s", centre_text(80, "Would you like to clear all spots marked [Y/n] "));
        // Return counts as yes; only N keeps the marks.
        if (door_getkey_of("YN\r") != 'N') clear_all_marks();
    }
    show_drawn_balls(BALLS_BLANK);
    // From here on a cell is either empty or marked, which lets the toggle below treat any cell
    // that is not empty as a mark and count it down.
    clear_draw_results();

    for (;;) {
        show_game_message("Enter number to toggle, [return] to exit : ");
        const int number = read_number();
        if (number == 0) {
            show_prompt_bar(PROMPT_CLEAR);
            return;
        }
        if (number < 1 || number > BOARD_NUMBERS) {
            show_game_message_and_wait("Invalid Number, please use 1 to 80.  Press A Key.");
            continue;
        }
        uint8_t& cell = game.board[static_cast<size_t>(number)];
        if (cell == CELL_EMPTY) {
            // The payout tables end at ten spots, so an eleventh would index past them. Removing a
            // mark still works at the limit.
            if (game.spots_marked >= MAX_SPOTS) {
                show_game_message_and_wait("10 Spots marked already.  Press A Key.");
                continue;
            }
            cell = CELL_MARKED;
            ++game.spots_marked;
        } else {
            cell = CELL_EMPTY;
            --game.spots_marked;
        }
        draw_cell(number, cell);
        show_spots_and_hits();
    }
}

void change_bet() {
    show_prompt_bar(PROMPT_CLEAR);
    ansi_colour(31);
    ansi_goto(9, 22);
    door_printf("Amount to Wager : minimum %d, maximum %d, [%d] ", game.minimum_bet, game.maximum_bet,
                game.default_bet);
    const int typed = read_number();
    int bet = typed != 0 ? typed : game.default_bet;
    // An amount outside the limits is moved to the nearer one, not refused: with limits of 5 and
    // 50, typing 80 bets 50.
    if (bet < game.minimum_bet)
        bet = game.minimum_bet;
    else if (bet > game.maximum_bet)
        bet = game.maximum_bet;
    // A bet the host would not take if it were lost is refused; the bet
    // stays as it was (play_hand refuses that one too if it no longer fits).
    if (refuse_stake_beyond_the_host(bet, "Bet refused")) {
        show_prompt_bar(PROMPT_CLEAR);
        return;
    }
    game.current_bet = static_cast<int16_t>(bet);
    // An accepted bet becomes the default offered next time.
    game.default_bet = game.current_bet;
    show_wager();
    show_prompt_bar(PROMPT_CLEAR);
}
