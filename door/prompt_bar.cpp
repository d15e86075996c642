/*
 * Draws prompts and messages on row 22, leaving the cursor after the text for the answer; the
 * waiting form takes its key through door_getkey, so the call can end there too.
 */
#include "door/prompt_bar.h"

#include "door/door_output.h"
#include "door/key_input.h"

void show_prompt_bar(int variant) {
    // Set before the variant is looked at, so even an unknown one changes the colours.
    ansi_colour(31);
    ansi_colour(40);
    switch (variant) {
        case PROMPT_GAME:
            ansi_goto(1, 22);
            door_printf("%s", centre_text(80, "(P)lay, (M)ark Spots, (C)hange Bet, (S)cores, (T)Stats, (O)dds, (Q)uit : "));
            break;
        case PROMPT_CLEAR:
            ansi_goto(1, 22);
            ansi_clear_eol();
            break;
        case PROMPT_MENU:
            ansi_goto(20, 22);
            door_printf("%s", centre_text(40, "Please choose an option : "));
            break;
        default:
            break;
    }
}

void show_prompt_message(const char* text) {
    ansi_colour(31);
    ansi_goto(1, 22);
    // Passed through "%s" so that a percent sign in the text is not read as a format.
    door_printf("%s", centre_text(80, "%s", text));
}

void show_prompt_message_and_wait(const char* text) {
    show_prompt_message(text);
    uint8_t key = 0;
    door_getkey(key);
}
