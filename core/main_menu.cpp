/*
 * Prints the menu from top to bottom as coloured rows, with no cursor positioning. Two helpers
 * print the rows of a repeated shape; draw_main_menu sets the order and takes the fake-mode switch
 * from the shared game state, where game_type_line finds the chosen type. A colour stays in force
 * until the next ansi_colour call, so moving a row can recolour its neighbour.
 */
#include "core/main_menu.h"

#include <cstdio>

#include "bbs/bbs_state.h"
#include "door/door_output.h"
#include "door/game_state.h"
#include "door/product_info.h"

namespace {

void option_line(int letter_colour, char letter, int text_colour, const char* text) {
    ansi_colour(letter_colour);
    door_printf("              %c", letter);
    ansi_colour(36);
    door_printf(" : ");
    ansi_colour(text_colour);
    door_printf("%s\n\r", text);
}

// Types count from 0 but the screen counts from 1: type 2 prints 3 on the left and C on the right.
// The chosen type is yellow, the others green.
void game_type_line(int type) {
    const int colour = type == game.game_type ? 33 : 32;
    ansi_colour(colour);
    door_printf("              %d", type + 1);
    ansi_colour(36);
    door_printf(" : ");
    ansi_colour(colour);
    door_printf("%-15s    ", game_names[type]);
    ansi_colour(colour);
    door_printf("                %c", 'A' + type);
    ansi_colour(36);
    door_printf(" : ");
    ansi_colour(colour);
    door_printf("%-15s\n\r", game_names[type]);
}

}  // namespace

void draw_main_menu() {
    char text[64];
    ansi_colour(32);
    // The centred text lives in a buffer that centre_text reuses, so it is printed before the next
    // call.
    door_printf("\n\r%s\n\r", centre_text(80, "%s -=- %s V%s", product_info.credit_holder,
                                          product_info.product_name, product_info.product_version));
    door_printf("\n\r");
    option_line(33, 'P', 33, "Play A Session");
    std::snprintf(text, sizeof text, "About %s", product_info.product_name);
    option_line(34, 'O', 34, text);
    option_line(34, 'I', 34, "Instructions");
    option_line(34, 'S', 34, "Top Scores");
    option_line(34, 'T', 34, "Game Statistics");
    // The league's standings take the empty row below the score screens'
    // letters, so every other row stays where it is.
    if (league_configured())
        option_line(34, 'L', 34, "League Standings");
    else
        door_printf("\n\r");
    if (game.fake_play_allowed) {
        ansi_colour(34);
        door_printf("              F");
        ansi_colour(36);
        door_printf(" : ");
        ansi_colour(34);
        door_printf("Fake Mode = ");
        ansi_colour(36);
        door_printf("%s\n\r", game.fake_mode ? "ON" : "OFF");
    } else {
        // Stands in for the fake-mode row, so the rows below keep their place.
        door_printf("\n\r");
    }
    // The letter Q keeps the colour the row above left: cyan after the
    // fake-mode switch, blue without it.
    door_printf("              Q");
    ansi_colour(36);
    door_printf(" : ");
    ansi_colour(34);
    door_printf("Quit %s\n\r", product_info.product_name);
    door_printf("\n\r");
    ansi_colour(37);
    door_printf("          Choose Game Type To Play                View Odds For Game Type\n\r");
    door_printf("\n\r");
    for (int type = 0; type < GAME_TYPES; ++type) game_type_line(type);
    door_printf("\n\r");
    // Sets only the background, to black; the text colour stays that of the last game type row.
    ansi_colour(40);
}
