/*
 * Draws the two score screens from score_file, which must be filled before they are called. Each
 * one clears the screen, prints the title, then its tables or sums, and returns after a key is
 * read. The helpers set a colour before they print and none puts the old one back, so a line added
 * between them takes the colour last set.
 */
#include "scores/score_screens.h"

#include <cstdint>
#include <cstdio>

#include "door/door_output.h"
#include "door/game_state.h"
#include "door/key_input.h"
#include "door/product_info.h"
#include "scores/score_file.h"

namespace {

const char* month_of_tables() { return month_name(score_file.month); }

// The credit line has no line end of its own: after_credit must bring it, with a second one where
// a blank line is to follow.
void title_lines(const char* after_credit) {
    ansi_colour(33);
    door_printf("\n\r%s\n\r", centre_text(80, "%s V%s", product_info.product_name, product_info.product_version));
    ansi_colour(34);
    door_printf("%s%s", centre_text(80, "%s %s, %s", product_info.credit_label, product_info.credit_date,
                                    product_info.credit_holder),
                after_credit);
}

void table_lines(const ScoreTable& table) {
    for (int slot = 0; slot < SCORE_PLACES_SHOWN; ++slot) {
        if (table.name[slot][0] == 0) continue;
        // The colour follows the result and not the table: a result of -15 in the top table is
        // still red.
        ansi_colour(sign_colour(table.result[slot]));
        // The strings made by field_text last until the end of this statement, so their c_str()
        // pointers may be passed here but not kept.
        door_printf("         %2d      %-20s  %5ld     %s  %s\n\r", slot + 1, field_text(table.name[slot]).c_str(),
                    static_cast<long>(table.result[slot]), field_text(table.date[slot]).c_str(),
                    game_name(table.game[slot]));
    }
}

void record_lines(const char* heading, const RecordHolder& record) {
    // Without a holder the heading is left out too.
    if (record.name[0] == 0) return;
    ansi_colour(33);
    door_printf("%s\n\r", centre_text(80, "%s", heading));
    ansi_colour(sign_colour(record.result));
    door_printf("%s\n\r\n\r", centre_text(80, "%20s, %5ld minutes, %s %s %d, %s", field_text(record.name).c_str(),
                                          static_cast<long>(record.result), field_text(record.date).c_str(),
                                          month_name(record.month), record.year, game_name(record.game)));
}

void minutes_lines(const char* heading, int32_t minutes) {
    ansi_colour(33);
    door_printf("%s\n\r", centre_text(80, "%s", heading));
    ansi_colour(sign_colour(minutes));
    door_printf("%s\n\r\n\r", centre_text(80, "%5ld minutes", static_cast<long>(minutes)));
}

}  // namespace

void score_screen_press_any_key() {
    ansi_colour(31);
    door_printf("%s", centre_text(80, "Press Any Key To Continue"));
    uint8_t key = 0;
    door_getkey(key);
}

int sign_colour(int32_t minutes) {
    if (minutes > 0) return 32;
    if (minutes == 0) return 33;
    return 31;
}

void show_top_scores() {
    ansi_clear_screen();
    title_lines("\n\r");
    ansi_colour(37);
    door_printf("      Position   Name                  Winnings    Date          Game\n\r\n\r");
    ansi_colour(33);
    door_printf("%s\n\r", centre_text(80, "Top 5 Scores for the month of %s", month_of_tables()));
    table_lines(score_file.top_table);
    ansi_colour(33);
    door_printf("\n\r%s\n\r", centre_text(80, "Worst 5 Scores for the month of %s", month_of_tables()));
    table_lines(score_file.worst_table);
    door_printf("\n\r");
    score_screen_press_any_key();
}

void show_statistics() {
    ansi_clear_screen();
    title_lines("\n\r\n\r");
    record_lines("Top Player of All Time", score_file.best_ever);
    record_lines("Worst Player of All Time", score_file.worst_ever);
    // Hands are tested rather than profit, so a session that came out even still shows its 0.
    if (game.session_hands != 0) minutes_lines("Your Profit for this session.", game.session_profit);
    char heading[64];
    // minutes_lines takes a finished heading, so the month is put in first.
    std::snprintf(heading, sizeof heading, "BBS Profit for %s.", month_of_tables());
    minutes_lines(heading, score_file.month_profit);
    score_screen_press_any_key();
}
