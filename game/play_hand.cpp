#include "game/play_hand.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "bbs/time_return.h"
#include "door/door_output.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "door/prompt_bar.h"
#include "game/ball_draw.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "game/odds_screen.h"
#include "platform/random.h"

bool refuse_stake_beyond_the_host(int32_t stake, const char* refused) {
    if (game.fake_mode) return false;
    const int32_t can_take = minutes_the_host_can_take();
    if (stake <= can_take) return false;
    char text[96];
    std::snprintf(text, sizeof text, "%s: only %ld minutes left in your minute bank.  Press Any Key.",
                  refused, static_cast<long>(can_take));
    show_prompt_bar(PROMPT_CLEAR);
    show_prompt_message_and_wait(text);
    return true;
}

namespace {

int32_t stake_seconds() { return -static_cast<int32_t>(game.current_bet) * 60; }

// Draw 1 to 10 times; only the last draw counts.
void draw() {
    for (int count = 0;;) {
        const int r = random_next() % 10 + 1;
        if (r <= count) break;
        draw_balls();
        ++count;
    }
}

// The wild ball turns one marked spot that was not drawn into a hit. When
// every marked spot was drawn already there is none to take it, and the hand
// stays as it is: the hits never exceed the spots.
void assign_wild_ball() {
    const int undrawn = game.spots_marked - game.spots_hit;
    if (undrawn <= 0) return;
    const int k = random_next() % undrawn + 1;
    for (int n = 1, seen = 0; n <= BOARD_NUMBERS; ++n) {
        if (game.board[static_cast<size_t>(n)] != CELL_MARKED || ++seen != k) continue;
        char text[80];
        std::snprintf(text, sizeof text, "WILD BALL -=- Assigning to %d.  Press Any Key", n);
        show_prompt_bar(PROMPT_CLEAR);
        show_prompt_message_and_wait(text);
        game.board[static_cast<size_t>(n)] = CELL_HIT;
        draw_cell(n, CELL_HIT);
        ++game.spots_hit;
        show_spots_and_hits();
        return;
    }
}

void reveal_extra_ball(int index, int column) {
    const int ball = game.drawn_balls[static_cast<size_t>(index)];
    ansi_colour(37);
    ansi_colour(44);
    ansi_goto(column, 3);
    door_printf(" %2.2d ", ball);
    ansi_colour(40);
    score_ball(ball);
}

bool extra_balls_on_offer() {
    if (game.game_type != GAME_EXTRA_BALL) return false;
    if (!extra_ball_table[game.spots_marked][static_cast<size_t>(game.spots_hit)]) return false;
    return game.fake_mode || minutes_left() - game.current_bet > 5;
}

// True when the caller buys the two extra balls.
bool extra_balls_bought_at_offer() {
    for (;;) {
        show_prompt_bar(PROMPT_CLEAR);
        show_prompt_message("(X)Extra Balls, (C)ontinue, (O)dds : ");
        const uint8_t key = door_getkey_of("XCO");
        if (key == 'C') return false;
        if (key == 'X') return true;
        show_odds_screen(game.game_type);
        redraw_game_screen();
    }
}

void buy_extra_balls() {
    if (!game.fake_mode) adjust_time_limit(stake_seconds());
    game.session_profit -= game.current_bet;
    show_time_left();
    reveal_extra_ball(BALLS_PER_HAND, 65);
    platform_delay(EXTRA_BALL_PAUSE_MS);
    reveal_extra_ball(BALLS_PER_HAND + 1, 71);
    game.extra_balls_bought = 1;
}

int32_t hand_winnings() {
    const int32_t multiplier =
        odds_table[game.game_type][game.spots_marked][static_cast<size_t>(game.spots_hit)];
    return multiplier * game.current_bet;
}

// The win credited as online time, and the hand in the session's books.
void pay_hand(int32_t winnings) {
    if (!game.fake_mode) adjust_time_limit(winnings * 60);
    game.session_profit -= game.current_bet;
    // A run of huge wins must not wrap the session's result around.
    game.session_profit = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(game.session_profit) + winnings, INT32_MAX));
}

}  // namespace

void play_hand() {
    game.extra_balls_bought = 0;
    show_prompt_bar(PROMPT_CLEAR);
    if (!game.fake_mode && minutes_left() - game.current_bet < 5) {
        show_prompt_message_and_wait("You must have five minutes remaining after your bet.  Press Any Key.");
        return;
    }
    if (refuse_stake_beyond_the_host(game.current_bet, "Bet refused")) return;
    if (game.spots_marked < fewest_spots(game.game_type)) {
        show_prompt_message_and_wait("Not enough spots marked, please mark more Spots. Press Any Key.");
        return;
    }

    ++game.session_hands;
    if (!game.fake_mode) adjust_time_limit(stake_seconds());
    show_time_left();

    ansi_goto(1, 19);
    ansi_clear_eol();
    clear_draw_results();
    show_drawn_balls(BALLS_BLANK);

    draw();
    show_drawn_balls(BALLS_REVEAL);
    game.draw_shown = 1;

    if (game.game_type == GAME_WILD_BALL && game.wild_ball_drawn) assign_wild_ball();
    // The hand is paid before the Extra Ball offer waits for its key: a call
    // that ends in that wait (a hang-up, the time, the sysop) counts as the
    // offer declined, and the win goes back to the BBS with the time. Buying
    // the balls takes that payment back, and the hand is paid on its new hits.
    const bool offered = extra_balls_on_offer();
    const int32_t profit_before = game.session_profit;
    int32_t winnings = hand_winnings();
    pay_hand(winnings);
    if (offered) show_time_left();  // while the offer waits: what the caller has, the win in it
    // The payout table never pays less for more hits, so the balls can cost
    // no more than their stake: the win paid here stays, whatever they draw.
    // Every cell that offers them pays at least the stake, so a hand the host
    // could take leaves room for the balls; the check keeps that true should
    // the tables change.
    if (offered && !refuse_stake_beyond_the_host(game.current_bet, "No Extra Balls") && extra_balls_bought_at_offer()) {
        if (!game.fake_mode) adjust_time_limit(-winnings * 60);
        game.session_profit = profit_before;
        buy_extra_balls();
        winnings = hand_winnings();
        pay_hand(winnings);
    }
    show_time_left();
    show_winnings(winnings);
}
