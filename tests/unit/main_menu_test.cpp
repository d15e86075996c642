// The main menu as the caller's terminal shows it, and the main loop's keys.
#include <gtest/gtest.h>

#include <string>

#include "bbs/bbs_state.h"
#include "core/door_main.h"
#include "core/main_menu.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/prompt_bar.h"
#include "game/game_rules.h"
#include "support/door_fixture.h"
#include "support/exit_record.h"
#include "support/scratch_dir.h"

namespace {

// Draws the main menu and drives the main loop with scripted keys, then checks what the caller was
// sent. Layout tests draw the menu in the test's own process and read it back as an 80-column
// screen. Key tests run the loop in a child process, because a confirmed quit ends the program;
// the child's bytes come back through a record file. Several of these count screen clears, one for
// each full redraw, so a key that should do nothing must leave the count alone. Game settings must
// be made before the loop starts, since the child works on its own copy.
class MainMenu : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        bbs.exitinfo_path = dir.file("EXITINFO.BBS");
    }
    AnsiScreen menu() {
        draw_main_menu();
        show_prompt_bar(PROMPT_MENU);
        return caller_screen();
    }
    // Runs the main loop on the typed keys (ending with a confirmed quit)
    // and returns what the caller was sent.
    std::string run_loop(const std::string& keys) {
        // Typed before the child process starts, so the child finds the keys waiting.
        driver.line.type(keys);
        EXPECT_EXIT(
            {
                record_at_exit(&driver, record);
                main_loop();
            },
            ::testing::ExitedWithCode(1), "");
        // The child's memory is gone once it exits; the bytes survive only in the file it
        // recorded.
        return read_exit_record(record).sent;
    }
};

void expect_option(const AnsiScreen& s, int row, char letter, int letter_colour, const std::string& text,
                   int text_colour) {
    // Mind the argument order: text() takes the row first, at() takes the column first. The layout
    // is 14 blanks, the letter in column 15, the colon in column 17 and the text from column 19.
    EXPECT_EQ(s.text(row, 1, 14), std::string(14, ' ')) << row;
    EXPECT_EQ(s.at(15, row).ch, letter) << row;
    EXPECT_EQ(s.at(15, row).fg, letter_colour) << row;
    EXPECT_EQ(s.text(row, 16, 3), " : ") << row;
    EXPECT_EQ(s.at(17, row).fg, 36) << row;
    EXPECT_EQ(s.text(row, 19, static_cast<int>(text.size())), text) << row;
    EXPECT_EQ(s.at(19, row).fg, text_colour) << row;
}

TEST_F(MainMenu, RowsColumnsAndColours) {
    const AnsiScreen s = menu();
    EXPECT_EQ(s.trimmed(1), "");
    const std::string header = "Vantrel Games -=- VTR-Keno V1.0";
    // The header has 31 characters, so (80 - 31) / 2 gives 24 blanks and it begins in column 25.
    EXPECT_EQ(s.trimmed(2), std::string((80 - header.size()) / 2, ' ') + header);
    EXPECT_EQ(s.at(s.find(2, "Vantrel"), 2).fg, 32);
    EXPECT_EQ(s.trimmed(3), "");
    expect_option(s, 4, 'P', 33, "Play A Session", 33);
    expect_option(s, 5, 'O', 34, "About VTR-Keno", 34);
    expect_option(s, 6, 'I', 34, "Instructions", 34);
    expect_option(s, 7, 'S', 34, "Top Scores", 34);
    expect_option(s, 8, 'T', 34, "Game Statistics", 34);
    EXPECT_EQ(s.trimmed(9), "");
    expect_option(s, 10, 'F', 34, "Fake Mode = OFF", 34);
    // The option text starts in column 19 and its first 12 characters end with the equals sign and
    // a blank, so the word begins in column 31.
    EXPECT_EQ(s.at(31, 10).fg, 36);  // ON / OFF in cyan
    expect_option(s, 11, 'Q', 36, "Quit VTR-Keno", 34);
    EXPECT_EQ(s.trimmed(12), "");
    EXPECT_EQ(s.find(13, "Choose Game Type To Play"), 11);
    EXPECT_EQ(s.find(13, "View Odds For Game Type"), 51);
    EXPECT_EQ(s.at(11, 13).fg, 37);
    EXPECT_EQ(s.trimmed(14), "");
    EXPECT_EQ(s.trimmed(18), "");
    EXPECT_EQ(s.find(22, "Please choose an option : "), 27);
    EXPECT_EQ(s.at(27, 22).fg, 31);
    EXPECT_EQ(s.at(27, 22).bg, 40);
}

TEST_F(MainMenu, GameTypeLinesLineUpAndOneIsYellow) {
    // Picks the middle type, so that a highlight fixed on the first line would fail.
    game.game_type = GAME_WILD_BALL;
    const AnsiScreen s = menu();
    const char* names[] = {"Keno", "Wild Ball", "Extra Ball"};
    for (int type = 0; type < 3; ++type) {
        const int row = 15 + type;
        const int colour = type == 1 ? 33 : 32;
        EXPECT_EQ(s.at(15, row).ch, '1' + type);
        EXPECT_EQ(s.at(15, row).fg, colour);
        EXPECT_EQ(s.text(row, 16, 3), " : ");
        EXPECT_EQ(s.at(16, row).fg, 36);
        // Padding the name to 15 characters checks the blanks behind it too: columns 19 to 33
        // here, then 34 to 53 below, up to the letter in column 54.
        EXPECT_EQ(s.text(row, 19, 15), (std::string(names[type]) + "               ").substr(0, 15));
        EXPECT_EQ(s.at(19, row).fg, colour);
        EXPECT_EQ(s.text(row, 34, 20), std::string(20, ' '));
        EXPECT_EQ(s.at(54, row).ch, 'A' + type);
        EXPECT_EQ(s.at(54, row).fg, colour);
        EXPECT_EQ(s.text(row, 55, 3), " : ");
        EXPECT_EQ(s.text(row, 58, static_cast<int>(std::string(names[type]).size())), names[type]);
        EXPECT_EQ(s.at(58, row).fg, colour);
    }
}

TEST_F(MainMenu, WithoutFakePlayRowTenIsEmptyAndQIsBlue) {
    game.fake_play_allowed = 0;
    const AnsiScreen s = menu();
    // The row stays blank instead of closing up: Quit is still on row 11, and the colour of its
    // letter changes from 36 to 34.
    EXPECT_EQ(s.trimmed(10), "");
    expect_option(s, 11, 'Q', 34, "Quit VTR-Keno", 34);
}

TEST_F(MainMenu, FakeModeOnReadsOn) {
    game.fake_mode = 1;
    const AnsiScreen s = menu();
    expect_option(s, 10, 'F', 34, "Fake Mode = ON", 34);
}

TEST_F(MainMenu, ChoosingAGameTypeRedrawsWithItHighlighted) {
    const std::string sent_bytes = run_loop("2QY");
    AnsiScreen s;
    s.feed(sent_bytes.substr(0, sent_bytes.rfind("\x1b[H\x1b[J")));  // up to the last redraw
    // The two pieces together are the whole stream, so the screen ends as the second menu left it,
    // with the quit's output after it.
    s.feed(sent_bytes.substr(sent_bytes.rfind("\x1b[H\x1b[J")));
    EXPECT_EQ(s.at(15, 16).fg, 33);  // Wild Ball
    EXPECT_EQ(s.at(15, 15).fg, 32);
    // Going home and clearing the screen opens each full redraw: one for the first menu, one after
    // the 2.
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 2);
}

TEST_F(MainMenu, OtherKeysDoNothingAndRedrawNothing) {
    // Digits, letters, a punctuation mark, Escape and a space, none of them a choice; the one
    // clear counted below is the first menu's.
    const std::string sent_bytes = run_loop("45789DEGHRZ!\x1b QY");
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 1);
}

TEST_F(MainMenu, LowerCaseKeysWork) {
    const std::string sent_bytes = run_loop("3qy");
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 2);
}

TEST_F(MainMenu, EnterAtTheQuitQuestionMeansNo) {
    // Q and Enter, Q and n, then Q and Y: three questions, two of them refused. Each refusal draws
    // the menu again, which makes three clears with the first.
    const std::string sent_bytes = run_loop("Q\rQn" "QY");
    EXPECT_EQ(count_of(sent_bytes, "Really Quit VTR-Keno [y/N] : "), 3);
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 3);
    AnsiScreen s;
    const std::string question = "Really Quit VTR-Keno [y/N] : ";
    // Cut just after the last question, so the screen shows the moment it waits for an answer,
    // before the quit sends more.
    s.feed(sent_bytes.substr(0, sent_bytes.rfind(question) + question.size()));
    // The question has 29 characters: 51 / 2 gives 25, plus 1 is column 26.
    EXPECT_EQ(s.find(22, question), 1 + (80 - 29) / 2);
    EXPECT_EQ(s.at(27, 22).fg, 31);
}

TEST_F(MainMenu, TheQuitEndsWithAttributesOffAndWhite) {
    const std::string sent_bytes = run_loop("QY");
    // The order counts: a reset sent after the white would take the colour away again.
    EXPECT_NE(sent_bytes.find("\x1b[0m\x1b[37m"), std::string::npos);
}

TEST_F(MainMenu, FWithoutFakePlayDoesNotRedraw) {
    game.fake_play_allowed = 0;
    // F is pressed twice, so a switch that went on and back off would still show up as extra
    // clears.
    const std::string sent_bytes = run_loop("FFQY");
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 1);
}

TEST_F(MainMenu, LettersAToCShowTheOddsOfEachGameWithoutChoosingIt) {
    // Each k closes the odds screen that the letter before it opened.
    const std::string sent_bytes = run_loop("AkBkCkQY");
    EXPECT_NE(sent_bytes.find("Betting Returns for Keno"), std::string::npos);
    EXPECT_NE(sent_bytes.find("Betting Returns for Wild Ball"), std::string::npos);
    EXPECT_NE(sent_bytes.find("Betting Returns for Extra Ball"), std::string::npos);
    EXPECT_EQ(count_of(sent_bytes, "\x1b[H\x1b[J"), 1 + 3 * 2);  // each odds screen, then the menu again
}

TEST_F(MainMenu, FakeModeIsSwitchedFromTheMenu) {
    const std::string sent_bytes = run_loop("FyFFQY");
    EXPECT_EQ(count_of(sent_bytes, "Are you still sure you want to use Fake Mode [yes/No] "), 1);
    // OFF, then ON after the question, OFF, and ON again without a question.
    EXPECT_EQ(count_of(sent_bytes, "Fake Mode = \x1b[36mON"), 2);
    EXPECT_EQ(count_of(sent_bytes, "Fake Mode = \x1b[36mOFF"), 2);
}

TEST_F(MainMenu, ASessionStartsAtPAndItsCountersAreClearedAfterwards) {
    game.session_hands = 3;  // left over: the loop clears them after the session
    game.session_profit = 9;
    // The first P and Q enter and leave a session with the leftover 3 hands, so the result is
    // shown and k answers it. By the second visit the counters are zero and Q leaves without a
    // message; the last Q and Y quit.
    const std::string sent_bytes = run_loop("PQkPQQY");
    EXPECT_NE(sent_bytes.find("(P)lay, (M)ark Spots"), std::string::npos);
    EXPECT_EQ(count_of(sent_bytes, "During this session you made a profit of 9 minutes. Press A Key."), 1);
    EXPECT_EQ(count_of(sent_bytes, "During this session"), 1);  // the second session played no hand
}

// An idle call at the main menu sleeps until something falls due: a remote
// call nobody watches about once a minute, a local one at each change of
// the clock's minute for its status row. Nine idle minutes, then the quit.
struct IdleMenuCase {
    const char* label;
    int com_port;
    bool watched;
    int most_wakes;  // in the nine minutes
};

class IdleMainMenu : public MainMenu, public ::testing::WithParamInterface<IdleMenuCase> {};

TEST_P(IdleMainMenu, WakesOnlyWhenSomethingFallsDue) {
    // The hooks are lambdas without captures, so what they need is static. Statics outlive a case,
    // hence each is set again below before the hooks are installed.
    static ScriptedDriver* scripted;
    static int wakes;
    static std::string count_file;
    static bool watched;
    scripted = &driver;
    wakes = 0;
    count_file = dir.file("wakes");
    watched = GetParam().watched;
    door_kit.control[DC_COM_PORT] = static_cast<int16_t>(GetParam().com_port);
    platform_screen_watched_hook = [] { return watched; };
    platform_idle_hook = [] {
        ++wakes;
        // Every wake is counted, but nothing more happens until 540 seconds have passed on the
        // test's clock.
        if (platform_monotonic() - TEST_START_MONOTONIC < 9 * 60) return;
        // Goes to a file because the hook runs in the child process: the parent's own counter
        // stays 0.
        write_file(count_file, std::to_string(wakes));
        // Typing only when both queues are empty keeps a later wake from piling up more keys while
        // the first are still unread.
        if (scripted->line.typed.empty() && scripted->keyboard.keys.empty()) {
            scripted->line.type("QY");
            scripted->keyboard.type("QY");  // a local call reads no line
        }
    };
    // There are no keys to begin with, so the loop idles until the hook types the quit.
    run_loop("");
    const int counted = std::stoi(read_file(count_file));
    EXPECT_LE(counted, GetParam().most_wakes);
    EXPECT_GE(counted, 9);  // and still at least once a minute
}

INSTANTIATE_TEST_SUITE_P(Calls, IdleMainMenu,
                         ::testing::Values(IdleMenuCase{"RemoteNobodyWatches", 1, false, 10},
                                           IdleMenuCase{"LocalWithItsStatusRow", 0, true, 11}),
                         [](const ::testing::TestParamInfo<IdleMenuCase>& info) {
                             // The label becomes part of the test's name, so it must be unique and
                             // made of letters and digits.
                             return std::string(info.param.label);
                         });

}  // namespace
