// The game screen as the caller's terminal shows it.
#include <gtest/gtest.h>

#include <string>

#include "door/door_kit.h"
#include "door/prompt_bar.h"
#include "game/board_screen.h"
#include "game/game_rules.h"
#include "support/door_fixture.h"

namespace {

class BoardScreen : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // The 75 comes back as the minutes left that PanelValuesAndTime reads from the screen.
        begin_call(1, true, 75);
        console_set_window(local_console, 1, 2, 80, 24);
    }
    // Repaints from the current game state, so a test sets up game before it calls this.
    AnsiScreen painted() {
        redraw_game_screen();
        return caller_screen();
    }
    static std::string number_text(int n) {
        char text[4];
        // The precision pads with a zero, not a space: 7 becomes "07".
        std::snprintf(text, sizeof text, "%2.2d", n);
        return text;
    }
};

TEST_F(BoardScreen, TheStaticScreen) {
    const AnsiScreen s = painted();
    // The argument order differs between the screen's methods: find and text take the row first,
    // at takes the column first.
    EXPECT_EQ(s.find(2, "Time"), 39);
    // Colours are compared as their ANSI codes: 31 red, 32 green, 33 yellow and 37 white for the
    // text, 41 red and 44 blue for the background.
    EXPECT_EQ(s.at(39, 2).fg, 32);
    // The box: frame at columns 19 and 62, rows 4 to 13.
    EXPECT_EQ(s.at(19, 4).ch, 0xDA);
    // The line characters are those of code page 437. 42 horizontal strokes fill columns 20 to 61,
    // between the two corners.
    EXPECT_EQ(s.text(4, 20, 42), std::string(42, '\xc4'));
    EXPECT_EQ(s.at(62, 4).ch, 0xBF);
    EXPECT_EQ(s.at(19, 13).ch, 0xC0);
    EXPECT_EQ(s.at(62, 13).ch, 0xD9);
    for (int row = 5; row <= 12; ++row) {
        EXPECT_EQ(s.at(19, row).ch, 0xB3) << row;
        EXPECT_EQ(s.at(62, row).ch, 0xB3) << row;
    }
    for (int n = 1; n <= 80; ++n) {
        EXPECT_EQ(s.text(cell_row(n), cell_column(n), 2), number_text(n)) << n;
        EXPECT_EQ(s.at(cell_column(n), cell_row(n)).fg, 37) << n;
    }
    // The colour key in columns 1 to 18.
    EXPECT_EQ(s.text(7, 1, 18), "      Key-        ");
    EXPECT_EQ(s.text(8, 1, 18), "  Marked Spots    ");
    EXPECT_EQ(s.at(3, 8).fg, 32);
    EXPECT_EQ(s.text(9, 1, 18), "      Hits        ");
    EXPECT_EQ(s.at(7, 9).fg, 33);
    EXPECT_EQ(s.text(10, 1, 18), "     Misses       ");
    EXPECT_EQ(s.at(6, 10).fg, 31);
    // Row 14 has to stay blank between the box and the panel.
    EXPECT_EQ(s.trimmed(14), "");
    // The panel.
    EXPECT_EQ(s.text(15, 31, 16), "Players Wager : ");
    EXPECT_EQ(s.text(16, 31, 16), "Spots Marked  : ");
    EXPECT_EQ(s.text(17, 31, 16), "Spots Hit     : ");
    EXPECT_EQ(s.at(31, 15).fg, 32);
    EXPECT_EQ(s.find(21, "Vantrel Casino - Keno V1.0"), 27);
    EXPECT_EQ(s.at(27, 21).fg, 32);  // the title keeps the green of the panel
}

TEST_F(BoardScreen, BoxLinesEndInCarriageReturnLineFeed) {
    draw_board_screen();
    // Checks the raw bytes, because the painted screen would look the same however the cursor
    // reached the next row.
    EXPECT_NE(sent().find("  80  \xb3\r\n"), std::string::npos);
}

TEST_F(BoardScreen, CellsStandAtTheirPositions) {
    struct {
        int number, column, row;
    } cases[] = {{1, 22, 5}, {10, 58, 5}, {11, 22, 6}, {45, 38, 9}, {80, 58, 12}, {71, 22, 12}};
    // The cases fit ten numbers to a row, four columns apart from column 22, with rows from 5. For
    // 45, 44 is 4 rows of ten and 4 over, which gives row 9 and column 38.
    for (const auto& c : cases) {
        EXPECT_EQ(cell_column(c.number), c.column) << c.number;
        EXPECT_EQ(cell_row(c.number), c.row) << c.number;
    }
}

TEST_F(BoardScreen, CellsShowTheirStateColours) {
    // board is indexed by the number itself, so board[3] is the cell that shows 03.
    game.board[3] = CELL_MARKED;
    game.board[17] = CELL_HIT;
    game.board[66] = CELL_MISS;
    const AnsiScreen s = painted();
    EXPECT_EQ(s.at(cell_column(3), cell_row(3)).fg, 32);
    EXPECT_EQ(s.at(cell_column(17), cell_row(17)).fg, 33);
    EXPECT_EQ(s.at(cell_column(66), cell_row(66)).fg, 31);
    EXPECT_EQ(s.at(cell_column(4), cell_row(4)).fg, 37);
}

TEST_F(BoardScreen, PanelValuesAndTime) {
    game.current_bet = 7;
    game.spots_marked = 10;
    game.spots_hit = 3;
    const AnsiScreen s = painted();
    EXPECT_EQ(s.text(15, 47, 2), " 7");
    EXPECT_EQ(s.text(16, 47, 2), "10");
    EXPECT_EQ(s.text(17, 47, 2), " 3");
    EXPECT_EQ(s.at(47, 15).fg, 33);
    // The nine columns from 38 put the two digits at 40 and 41, with blanks on both sides.
    EXPECT_EQ(s.text(3, 38, 9), "  75     ");
}

TEST_F(BoardScreen, TimeMovesLeftForThreeDigitsAndWipesALongerValue) {
    // time_limit is a point on the monotonic clock in seconds, so 150 minutes are added as 150 *
    // 60.
    door_kit.time_limit = platform_monotonic() + 150 * 60;
    show_time_left();
    EXPECT_EQ(caller_screen().text(3, 38, 9), " 150     ");
    door_kit.time_limit = platform_monotonic() + 9 * 60;
    // The 9 goes to column 40, between the old 1 and 0; without the blanks around it the line
    // would read 190.
    show_time_left();
    EXPECT_EQ(caller_screen().text(3, 38, 9), "  9      ");
    EXPECT_EQ(caller_screen().at(40, 3).fg, 33);
}

TEST_F(BoardScreen, RevealScoresEveryBallAndTakesFourHundredMillisecondsEach) {
    // Ball n lies in place n - 1, so the numbers 1 to 20 are drawn in order.
    for (int i = 0; i < 20; ++i) game.drawn_balls[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    game.board[1] = CELL_MARKED;
    game.board[2] = CELL_MARKED;
    game.board[50] = CELL_MARKED;
    game.spots_marked = 3;
    const int64_t before = clock.ms;
    show_drawn_balls(BALLS_REVEAL);
    EXPECT_EQ(clock.ms - before, 20 * 400);
    // Of the marks 1, 2 and 50 only the first two are drawn. 3 is drawn without a mark and becomes
    // a miss, while 50 keeps its mark.
    EXPECT_EQ(game.spots_hit, 2);
    EXPECT_EQ(game.board[1], CELL_HIT);
    EXPECT_EQ(game.board[3], CELL_MISS);
    EXPECT_EQ(game.board[50], CELL_MARKED);
    const AnsiScreen s = caller_screen();
    // Balls go up the screen in pairs: place i stands in row 13 - i / 2, at column 65 when i is
    // even and 71 when it is odd. Place 18, ball 19, so lands in row 4 at column 65.
    EXPECT_EQ(s.text(13, 65, 4), " 01 ");
    EXPECT_EQ(s.text(13, 71, 4), " 02 ");
    EXPECT_EQ(s.text(4, 65, 4), " 19 ");
    EXPECT_EQ(s.text(4, 71, 4), " 20 ");
    EXPECT_EQ(s.at(66, 13).fg, 37);
    EXPECT_EQ(s.at(66, 13).bg, 41);
    EXPECT_EQ(s.at(cell_column(1), cell_row(1)).fg, 33);
    EXPECT_EQ(s.at(cell_column(3), cell_row(3)).fg, 31);
    EXPECT_EQ(s.text(17, 47, 2), " 2");
}

TEST_F(BoardScreen, TheWildBallShowsAsWildAndScoresNothing) {
    game.game_type = GAME_WILD_BALL;
    for (int i = 0; i < 20; ++i) game.drawn_balls[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 1);
    // Replaces ball 6 in place 5, which is row 11, column 71. Number 6 is then no longer drawn,
    // and its cell must stay empty.
    game.drawn_balls[5] = WILD_BALL;
    show_drawn_balls(BALLS_REVEAL);
    EXPECT_EQ(game.wild_ball_drawn, 1);
    EXPECT_EQ(caller_screen().text(11, 71, 4), "WILD");
    EXPECT_EQ(game.board[6], CELL_EMPTY);
    // The wild ball takes the same 400 ms as the others, 8000 ms for the twenty.
    EXPECT_EQ(clock.ms - TEST_START_TIME * 1000, 20 * 400);
}

TEST_F(BoardScreen, ARepaintShowsTheExtraBallsOnlyOnceBought) {
    game.game_type = GAME_EXTRA_BALL;
    // The places hold 30 to 51, so the two extra balls, in places 20 and 21, are 50 and 51.
    for (int i = 0; i < 22; ++i) game.drawn_balls[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 30);
    // Tells the repaint that there is a finished draw to show.
    game.draw_shown = 1;
    AnsiScreen s = painted();
    EXPECT_EQ(s.text(3, 65, 10), "          ");
    EXPECT_EQ(s.text(4, 71, 4), " 49 ");
    game.extra_balls_bought = 1;
    s = painted();
    EXPECT_EQ(s.text(3, 65, 4), " 50 ");
    EXPECT_EQ(s.text(3, 71, 4), " 51 ");
    EXPECT_EQ(s.at(66, 3).bg, 44);
    EXPECT_EQ(s.at(66, 4).bg, 41);
    EXPECT_EQ(s.find(21, "Vantrel Casino"), 27);
    EXPECT_EQ(s.at(27, 21).fg, 37);  // after the balls the title is white
    EXPECT_EQ(game.board[30], CELL_EMPTY);  // a repaint scores nothing
}

TEST_F(BoardScreen, BlankingWipesTheWholeColumn) {
    game.game_type = GAME_EXTRA_BALL;
    for (int i = 0; i < 22; ++i) game.drawn_balls[static_cast<size_t>(i)] = static_cast<uint8_t>(i + 30);
    game.extra_balls_bought = 1;
    game.draw_shown = 1;
    painted();
    show_drawn_balls(BALLS_BLANK);
    const AnsiScreen s = caller_screen();
    // 22 balls in pairs take eleven rows, the extra ones in row 3, so the whole range from 3 to 13
    // is checked.
    for (int row = 3; row <= 13; ++row) EXPECT_EQ(s.text(row, 65, 10), "          ") << row;
}

TEST_F(BoardScreen, ClearingResultsKeepsTheMarks) {
    game.board[1] = CELL_HIT;
    game.board[2] = CELL_MISS;
    game.board[3] = CELL_MARKED;
    // A hit is a marked spot too, so numbers 1 and 3 make two; the miss on 2 was never marked.
    game.spots_marked = 2;
    game.spots_hit = 1;
    game.draw_shown = 1;
    game.extra_balls_bought = 1;
    clear_draw_results();
    EXPECT_EQ(game.board[1], CELL_MARKED);
    EXPECT_EQ(game.board[2], CELL_EMPTY);
    EXPECT_EQ(game.board[3], CELL_MARKED);
    EXPECT_EQ(game.spots_hit, 0);
    EXPECT_EQ(game.draw_shown, 0);
    EXPECT_EQ(game.extra_balls_bought, 0);
    const AnsiScreen s = caller_screen();
    EXPECT_EQ(s.at(cell_column(1), cell_row(1)).fg, 32);
    EXPECT_EQ(s.at(cell_column(2), cell_row(2)).fg, 37);
}

TEST_F(BoardScreen, ClearingResultsOfACleanBoardOnlyPrintsThePanel) {
    clear_draw_results();
    // Cursor positions in the sequence are row, then column. Only the marked and hit counts are
    // sent: no cell had changed, so none is repainted.
    EXPECT_EQ(sent(), "\x1b[33m\x1b[16;47H 0\x1b[17;47H 0");
}

TEST_F(BoardScreen, ClearingAllMarksEmptiesTheBoard) {
    game.board[9] = CELL_MARKED;
    game.board[10] = CELL_HIT;
    game.spots_marked = 2;
    game.spots_hit = 1;
    clear_all_marks();
    // Hits are emptied here as well, where clear_draw_results would turn them back into marks.
    for (int n = 1; n <= 80; ++n) EXPECT_EQ(game.board[static_cast<size_t>(n)], CELL_EMPTY);
    EXPECT_EQ(game.spots_marked, 0);
    EXPECT_EQ(caller_screen().text(16, 47, 2), " 0");
}

TEST_F(BoardScreen, WinningsLine) {
    show_winnings(1'000'000);
    AnsiScreen s = caller_screen();
    const std::string text = "Player's Winnings, 1000000";
    // The line is centred in the 40 columns from 20 on. The text is 26 long, so (40 - 26) / 2 = 7
    // blanks go first and it starts in column 27.
    EXPECT_EQ(s.find(19, text), 20 + (40 - static_cast<int>(text.size())) / 2);
    EXPECT_EQ(s.at(20 + 7, 19).fg, 33);
    show_winnings(0);
    s = caller_screen();
    // The shorter line starts in column 30, inside the span of the earlier one. Comparing the
    // whole row shows that nothing of the longer text is left on either side.
    EXPECT_EQ(s.trimmed(19), std::string(20 + (40 - 20) / 2 - 1, ' ') + "Player's Winnings, 0");
}

TEST_F(BoardScreen, PromptBarVariants) {
    show_prompt_bar(PROMPT_GAME);
    AnsiScreen s = caller_screen();
    const std::string game_prompt = "(P)lay, (M)ark Spots, (C)hange Bet, (S)cores, (T)Stats, (O)dds, (Q)uit : ";
    // The prompt is 73 characters long; half of the 7 left over, rounded down, is 3, so it starts
    // in column 4.
    EXPECT_EQ(s.find(22, game_prompt), 1 + (80 - static_cast<int>(game_prompt.size())) / 2);
    EXPECT_EQ(s.at(5, 22).fg, 31);
    show_prompt_bar(PROMPT_CLEAR);
    EXPECT_EQ(caller_screen().trimmed(22), "");
    show_prompt_bar(PROMPT_MENU);
    EXPECT_EQ(caller_screen().find(22, "Please choose an option : "), 27);
    // Drops the bytes sent so far, so that the comparison below sees those of the next call alone.
    forget_sent();
    // For 7 only the colours go out, red on black, with no text and no cursor movement.
    show_prompt_bar(7);
    EXPECT_EQ(sent(), "\x1b[31m\x1b[40m");
}

}  // namespace
