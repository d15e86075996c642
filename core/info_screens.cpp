/*
 * Writes the help pages and the About screen straight to the caller's screen. The help runs
 * through four pages with a More question after each, then a fifth that waits for a key itself.
 * The long texts are tables printed line by line; lines that hold a product text are printed apart
 * from them. Nothing here restores the screen it covers, as main_loop draws the menu again after
 * the action returns.
 */
#include "core/info_screens.h"

#include "door/door_output.h"
#include "door/key_input.h"
#include "door/product_info.h"

namespace {

// Stops at the null pointer, so a table without one would be read past its end. The text goes
// through %s, so a percent sign in a table prints as it stands.
void lines(const char* const* text) {
    for (; *text; ++text) door_printf("%s\n\r", *text);
}

// The key is read and dropped. Without this wait main_loop would draw the menu over the last page
// before the caller could read it.
void wait_key() {
    uint8_t key = 0;
    door_getkey(key);
}

// Like the three pages after it, this one draws and returns without waiting; show_instructions
// asks the question that holds it on the screen.
void page_one() {
    ansi_clear_screen();
    ansi_colour(33);
    door_printf("\n\r\n\r%s\n\r", centre_text(80, "%s V%s", product_info.product_name, product_info.product_version));
    ansi_colour(34);
    door_printf("%s\n\r\n\r", centre_text(80, "%s %s, %s", product_info.credit_label, product_info.credit_date,
                                          product_info.credit_holder));
    ansi_colour(36);
    door_printf("In %s you wager your BBS online time on a game of Keno.\n\r\n\r", product_info.product_name);
    ansi_colour(32);
    door_printf("What is Keno ?\n\r\n\r");
    ansi_colour(36);
    static const char* const what_is_keno[] = {
        "Keno is a lotto style game.  You choose between 2 and 10 numbers from a grid",
        "of 80 numbers, and then 20 numbers are drawn at random.  The more of your",
        "numbers that are drawn, the better you do: each count of numbers guessed",
        "gives a return, marked on the Odds table, which is used as a multiplier of",
        "the time you wagered.",
        "",
        nullptr};
    lines(what_is_keno);
}

void page_two() {
    ansi_clear_screen();
    door_printf("\n\r");
    ansi_colour(32);
    door_printf("Playing Keno\n\r\n\r");
    ansi_colour(36);
    // The heading stands on row 2 and these 13 lines fill rows 4 to 16, which puts the More
    // question on row 18. Lines added here move the question down by as many rows.
    static const char* const playing[] = {
        "From the main menu, select the type of Keno you would like to play, then",
        "choose (P) for play.  You will be presented with the grid of 80 numbers",
        "from which you make your choices.",
        "",
        "Before you play you may change the amount you bet on each draw with the",
        "Change Bet option, but you must choose some numbers with the Mark Spots",
        "option.  Mark Spots toggles a spot on and off: type its number to mark it,",
        "and type it again to take the mark away.  A green spot is a marked one.",
        "When your spots are marked, choose (P) for play: 20 numbers are drawn and",
        "you are shown how many of your numbers were guessed.  You do not need to",
        "choose your numbers again between games; they stay marked until you change",
        "them.",
        "",
        nullptr};
    lines(playing);
}

void page_three() {
    ansi_clear_screen();
    door_printf("\n\r");
    ansi_colour(32);
    door_printf("Winning !\n\r\n\r");
    ansi_colour(36);
    // The sentence begun here runs on into the first line of the table below, so the two must stay
    // together.
    door_printf("After you have played a draw, %s will work out your winnings\n\r", product_info.product_name);
    // The example quotes the Odds table as fixed text: 7 spots with 4 hits give 3, and 3 times a
    // bet of 5 is 15 minutes. A change to those odds has to be made here by hand too.
    static const char* const winning[] = {
        "by looking up the number of spots you marked and the number of hits on the",
        "Odds table.  If there is a value there, it multiplies the bet you placed,",
        "and that many minutes are won.  The Odds table shows which combinations win.",
        "",
        "For example, playing normal Keno with 7 spots marked and only 2 hits wins",
        "nothing, as the Odds table has no value for 2 hits of 7 spots.  With a bet",
        "of 5 minutes per draw and 4 hits of your 7 spots, you meet the value 3 on",
        "the Odds table, so your winnings are 3 times 5, that is 15 minutes.",
        "",
        nullptr};
    lines(winning);
}

// Two variations share this page. A table prints in one colour, so each variation has its own,
// with the heading's colour set between them.
void page_four() {
    ansi_clear_screen();
    door_printf("\n\r");
    ansi_colour(32);
    door_printf("Variations - Standard Keno\n\r");
    ansi_colour(36);
    static const char* const standard[] = {
        "Choose from 2 to 10 spots; 20 numbers are drawn.  There is nothing special",
        "about this game: it is Keno as it is played everywhere.",
        "",
        nullptr};
    lines(standard);
    ansi_colour(32);
    door_printf("Variations - Wild Ball Keno\n\r");
    ansi_colour(36);
    // The lower limit differs from the standard game's: 3 spots here, 2 there. Both are plain
    // text, not taken from the game's rules.
    static const char* const wild[] = {
        "A Wild Ball is thrown into the barrel with the other 80 balls.  When the",
        "Wild Ball is drawn it matches one of the spots you have marked that was not",
        "drawn, giving you a bonus hit.  In this variation you may only choose from",
        "3 to 10 spots.",
        "",
        nullptr};
    lines(wild);
}

void page_five() {
    ansi_clear_screen();
    door_printf("\n\r");
    ansi_colour(32);
    door_printf("Variations - Extra Ball Keno\n\r");
    ansi_colour(36);
    static const char* const extra[] = {
        "The game starts exactly like Standard Keno: choose from 2 to 10 spots, and",
        "20 numbers are drawn.  When you win one of the values drawn in blue on the",
        "Odds table, you are asked whether you would like to pay extra to receive",
        "2 more balls.",
        "If you say no, you get your winnings as usual.  If you say yes, the minutes",
        "of your first bet are taken from your time once again, and 2 extra balls",
        "are drawn from the barrel.  If one or both of them match your choices, you",
        "win more time.",
        "",
        nullptr};
    lines(extra);
    // The last page has its own prompt, since nothing follows that a More question could lead to.
    ansi_colour(31);
    door_printf("Press Any Key To Continue.");
    wait_key();
}

}  // namespace

uint8_t ask_more() {
    ansi_colour(31);
    door_printf("\n\rMore [Yes/no] :");
    return door_getkey_of("YN\r");
}

void show_instructions() {
    // page_five is left out because it waits for a key itself; in this list it would be followed
    // by a More question with no page behind it.
    void (*const pages[])() = {page_one, page_two, page_three, page_four};
    for (auto page : pages) {
        page();
        // N goes straight back to the menu, skipping page_five as well. Y and Enter both go on.
        if (ask_more() == 'N') return;
    }
    page_five();
}

void show_about() {
    // The black background is set before the clear, as many terminals fill a cleared screen with
    // the current background colour.
    ansi_colour(40);
    ansi_clear_screen();
    ansi_goto(5, 3);
    ansi_colour(33);
    door_printf("%s V%s", product_info.product_name, product_info.product_version);
    ansi_goto(5, 5);
    door_printf("%s %s, %s", product_info.credit_label, product_info.credit_date, product_info.credit_holder);
    // From here on the lines start in column 1, where the line ends return the cursor, and four
    // blanks in each text bring them to column 5, in line with the two placed above.
    ansi_goto(1, 7);
    ansi_colour(33);
    door_printf("    %s : \n\r\n\r", product_info.credit_holder);
    ansi_colour(32);
    door_printf("    %s, %s, %s, %s\n\r\n\r", product_info.about_item_1, product_info.about_item_2,
                product_info.about_item_3, product_info.about_item_4);
    ansi_colour(33);
    door_printf("    Author Contacts :-\n\r\n\r");
    ansi_colour(32);
    // The labels are padded to nine characters so that the colons line up in column 14: Mail gets
    // five blanks, Internet one.
    door_printf("    %-9s: %s\n\r", "Mail", product_info.contact_mail);
    door_printf("    %-9s: %s\n\r", "BBS", product_info.contact_bbs);
    door_printf("    %-9s: %s\n\r", "Fidonet", product_info.contact_fidonet);
    door_printf("    %-9s: %s\n\r\n\r", "Internet", product_info.contact_internet);
    ansi_colour(37);
    door_printf("    Press Any Key.");
    wait_key();
}
