/*
 * Prints the payouts of one game type as a grid, hits down and spots marked across, read directly
 * from odds_table, and waits for a key. It clears the screen and does not restore it, so callers
 * draw their own again.
 */
#include "game/odds_screen.h"

#include "door/door_output.h"
#include "door/key_input.h"
#include "door/product_info.h"
#include "game/game_rules.h"

void show_odds_screen(uint16_t type) {
    ansi_clear_screen();
    ansi_colour(32);
    door_printf("\r\n");
    door_printf("%s\n\r\n\r", centre_text(80, "%s -=- %s V%s", product_info.credit_holder, product_info.product_name,
                                          product_info.product_version));
    ansi_colour(33);
    door_printf("%s\n\r\n\r", centre_text(80, "Betting Returns for %s", game_names[type]));
    ansi_colour(32);
    // Must agree with fewest_spots, and the heading below with both, or the columns shift against
    // their titles.
    const int fewest = type == GAME_WILD_BALL ? 3 : 2;
    if (fewest == 3)
        door_printf("Spots Marked    3      4      5      6      7      8      9      10\n\r");
    else
        door_printf("Spots Marked    2      3      4      5      6      7      8      9      10\n\r");
    door_printf("        Hits\n\r");

    // No hand in the tables pays for fewer than two hits, so the rows start there.
    for (int hits = 2; hits <= MAX_SPOTS; ++hits) {
        ansi_colour(32);
        door_printf("          %2d", hits);
        ansi_colour(33);
        for (int spots = fewest; spots <= MAX_SPOTS; ++spots) {
            if (type == GAME_EXTRA_BALL) ansi_colour(extra_ball_table[spots][hits] ? 34 : 33);
            const int16_t multiplier = odds_table[type][spots][hits];
            // A zero is left as seven blanks, the width of a printed payout, to keep the columns
            // aligned. In the Keno row for 3 hits, two spots stay blank and three spots show 35.
            if (multiplier)
                door_printf("%5d  ", multiplier);
            else
                door_printf("       ");
        }
        door_printf("\n\r");
    }
    door_printf("\n\r");
    if (type == GAME_EXTRA_BALL) {
        ansi_colour(34);
        door_printf("%s", centre_text(80, "Blue returns represent Extra Ball opertunities"));
    }
    door_printf("\n\r\n\r");
    ansi_colour(31);
    door_printf("%s", centre_text(80, "Press Any Key To Continue."));
    uint8_t key = 0;
    door_getkey(key);
}
