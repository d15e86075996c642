/*
 * Turns fake play on and off for the caller. The first press that would turn it on leads to an
 * explanation ending in a yes/no question; once that has been shown in this run, a press flips
 * game.fake_mode at once. Turning it off is not asked about.
 */
#include "core/fake_mode.h"

#include "door/door_output.h"
#include "door/game_state.h"
#include "door/key_input.h"
#include "door/product_info.h"

FakeModeState fake_mode_state;

void fake_mode_key() {
    if (!game.fake_play_allowed) return;
    if (game.fake_mode)
        game.fake_mode = 0;
    else if (fake_mode_state.fake_mode_explained)
        game.fake_mode = 1;
    else
        show_fake_mode_info();
}

void show_fake_mode_info() {
    ansi_clear_screen();
    door_printf("\n\r\n\r");
    ansi_colour(36);
    door_printf("You have chosen to turn on Fake Mode, here is some information about what\n\r");
    door_printf("Fake Mode is and how it will affect your game.\n\r\n\r");
    ansi_colour(37);
    door_printf("Fake Mode is a way of playing %s when you do not want to bet valuable\n\r",
                product_info.product_name);
    door_printf("BBS time.  When playing in Fake Mode, no time will be deducted from you when\n\r");
    door_printf("you play a hand, and no time will be given to you if you win.  We will still\n\r");
    door_printf("keep a track of your profits.\n\r\n\r");
    door_printf("Also in Fake Mode, you will not be able to achieve the Highest or Lowest\n\r");
    door_printf("'Top Score of All Time' ranking, and any High Score Table entries you achieve\n\r");
    door_printf("will have an 'F-' printed next to them.\n\r\n\r");
    ansi_colour(31);
    door_printf("Are you still sure you want to use Fake Mode [yes/No] ");
    // N and Enter leave the mode at 0, as the caller arrives here with it off.
    if (door_getkey_of("YN\r") == 'Y') game.fake_mode = 1;
    // Set whatever the answer: after an N here, the next F press turns the mode on with no
    // question.
    fake_mode_state.fake_mode_explained = 1;
}
