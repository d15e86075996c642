/*
 * Drives the game screen: it reads a command key, runs the matching command, restores the picture
 * and repeats until Q. While it waits for a key it also serves the sysop's chat requests and the
 * time warnings. Profit and the count of hands are kept in game by the play code, and on leaving
 * they decide whether a result is shown and stored.
 */
#include "game/game_session.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_control.h"
#include "door/door_output.h"
#include "door/key_input.h"
#include "door/prompt_bar.h"
#include "door/sysop_chat.h"
#include "door/time_warnings.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/marking.h"
#include "game/odds_screen.h"
#include "game/play_hand.h"
#include "scores/record_session.h"
#include "scores/score_screens.h"

namespace {

constexpr char GAME_KEYS[] = "QPTMCOS";

void paint_game_screen() {
    redraw_game_screen();
    show_prompt_bar(PROMPT_GAME);
}

char read_game_key() {
    char key = 0;
    // The zero test is needed because strchr also finds the string's terminating zero, which would
    // make "no key" look like a valid command.
    while (key == 0 || std::strchr(GAME_KEYS, key) == nullptr) {
        if (door_control(DC_QUERY, DC_CHAT_REQUEST)) {
            // The flag is on around the wait for a command and off during the chat. It goes back
            // on before the wait resumes, and the screen is painted again because the chat has
            // overwritten it.
            door_control(0, DC_HOTKEY_RETURN);
            sysop_chat();
            door_control(DC_ON, DC_HOTKEY_RETURN);
            paint_game_screen();
        }
        time_warnings(PROMPT_GAME);
        uint8_t typed = 0;
        // A read that yields 0 or an unlisted key sends the loop round again, which checks for
        // chat and warnings once more.
        door_getkey(typed);
        key = static_cast<char>(std::toupper(typed));
    }
    return key;
}

void show_session_result() {
    char text[120];
    const long profit = game.session_profit;
    int colour = 33;
    if (profit > 0) {
        colour = 32;
        std::snprintf(text, sizeof text,
                      game.fake_mode ? "You have made a FAKE (shame) profit of %ld minutes. Press A Key."
                                     : "During this session you made a profit of %ld minutes. Press A Key.",
                      profit);
    } else if (profit < 0) {
        colour = 31;
        // The wording already says loss, so the sign is dropped: -45 is shown as 45.
        std::snprintf(text, sizeof text,
                      game.fake_mode ? "You have made a FAKE (lucky) loss of %ld minutes. Press A Key."
                                     : "During this session you made a loss of %ld minutes. Press A Key.",
                      std::labs(profit));
    } else {
        std::snprintf(text, sizeof text, "%s",
                      game.fake_mode ? "During this FAKED session you broke even. Press Any Key."
                                     : "During this session you broke even. Press Any Key.");
    }
    ansi_colour(colour);
    ansi_goto(1, 22);
    door_printf("%s", centre_text(80, "%s", text));
    uint8_t key = 0;
    door_getkey(key);
}

}  // namespace

void run_game_session() {
    paint_game_screen();
    char key = 0;
    while (key != 'Q') {
        door_control(DC_ON, DC_HOTKEY_RETURN);
        key = read_game_key();
        door_control(0, DC_HOTKEY_RETURN);
        switch (key) {
            case 'P': play_hand(); break;
            case 'M': mark_spots(); break;
            case 'C': change_bet(); break;
            case 'O': show_odds_screen(game.game_type); break;
            case 'S': show_top_scores(); break;
            case 'T': show_statistics(); break;
            default: break;
        }
        if (key == 'Q') break;
        // These three commands work on the prompt line and leave the board up to date. The others
        // take over the whole screen, so the board, wager and counts are drawn again.
        if (key == 'P' || key == 'M' || key == 'C') {
            show_prompt_bar(PROMPT_CLEAR);
        } else {
            ansi_clear_screen();
            draw_board_screen();
            show_wager();
            show_spots_and_hits();
        }
        show_time_left();
        show_prompt_bar(PROMPT_GAME);
    }
    show_prompt_bar(PROMPT_CLEAR);
    // play_hand counts a hand only once its checks have passed, so a visit with nothing but
    // refused bets stores no result.
    if (game.session_hands != 0) {
        show_session_result();
        store_session_result();
    }
    // The last draw is removed, but the marked spots stay for the next visit.
    clear_draw_results();
}
