// Output to the caller and the local screen: the bytes sent, the cells shown.
#include <gtest/gtest.h>

#include "door/door_kit.h"
#include "door/door_output.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Compares what door_printf() and the ansi_ routines send to the caller with what they show on the
// local console. Text goes to both sides, each with its own switch in door_kit.control, while an
// escape sequence is sent to the caller and its effect is carried out locally by console calls.
// The local window covers screen rows 2 to 24, so window row 1 is screen row 2, and cursor
// positions count within the window. Tests of a lost carrier run in a child process, because the
// call ends by exiting.
class DoorOutput : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        console_set_window(local_console, 1, 2, 80, 24);  // as the status line leaves it
    }
};

TEST_F(DoorOutput, PrintfSendsEveryCharacterToBothScreens) {
    door_printf("Keno %d\n\r", 42);
    EXPECT_EQ(sent(), "Keno 42\n\r");
    EXPECT_EQ(local_row(2).substr(0, 7), "Keno 42");
    // The text stood in window row 1, screen row 2; the line feed moves to window row 2 and the
    // carriage return to column 1.
    EXPECT_EQ(console_row(local_console), 2);
    EXPECT_EQ(console_column(local_console), 1);
}

TEST_F(DoorOutput, PrintfHonoursTheOutputSwitches) {
    door_kit.control[DC_REMOTE_OUT] = 0;
    door_printf("local");
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(local_row(2).substr(0, 5), "local");
    door_kit.control[DC_REMOTE_OUT] = DC_ON;
    door_kit.control[DC_LOCAL_OUT] = 0;
    door_printf("remote");
    EXPECT_EQ(sent(), "remote");
    // The blank in column 6 is the proof: the cursor stood there after "local", so a leaked
    // "remote" would have put its "r" in that cell.
    EXPECT_EQ(local_row(2).substr(0, 6), "local ");
}

TEST_F(DoorOutput, PrintfCutsATextAt199Characters) {
    door_printf("%s", std::string(250, 'x').c_str());
    EXPECT_EQ(sent().size(), 199u);
}

TEST_F(DoorOutput, EscapeSequencesGoToTheModemOnly) {
    ansi_colour(33);
    // Called with column then row, but the sequence carries row then column, hence "22;8" in the
    // bytes.
    ansi_goto(8, 22);
    ansi_clear_eol();
    ansi_clear_screen();
    EXPECT_EQ(sent(), "\x1b[33m\x1b[22;8H\x1b[K\x1b[H\x1b[J");
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(local_row(row).find('\x1b'), std::string::npos) << row;
    EXPECT_EQ(door_kit.control[DC_LOCAL_OUT], DC_ON);  // put back after every routine
}

TEST_F(DoorOutput, GotoMovesBothCursorsColumnFirst) {
    ansi_goto(8, 22);
    EXPECT_EQ(sent(), "\x1b[22;8H");
    EXPECT_EQ(console_column(local_console), 8);
    EXPECT_EQ(console_row(local_console), 22);
    door_printf("X");
    // The caller's screen has no window, so the row is the same as the one asked for.
    EXPECT_EQ(caller_screen().at(8, 22).ch, 'X');
    EXPECT_EQ(local_cell(8, 23).ch, 'X');  // window row 22 is screen row 23
}

TEST_F(DoorOutput, ClearScreenClearsTheWindowButNotTheTitleAndStatusRows) {
    // The window is opened to the full screen just long enough to write the first and last rows,
    // then narrowed again before the clear.
    console_set_window(local_console, 1, 1, 80, 25);
    console_write(local_console, "TITLE");
    console_goto(local_console, 1, 25);
    console_write(local_console, "STATUS");
    console_set_window(local_console, 1, 2, 80, 24);
    door_printf("junk");
    ansi_clear_screen();
    EXPECT_EQ(local_row(1).substr(0, 5), "TITLE");
    EXPECT_EQ(local_row(25).substr(0, 6), "STATUS");
    EXPECT_EQ(local_row(2).substr(0, 4), "    ");
    EXPECT_EQ(console_column(local_console), 1);
    EXPECT_EQ(console_row(local_console), 1);
}

TEST_F(DoorOutput, WithoutAnsiOnlyClearScreenDoesAnything) {
    door_kit.control[DC_ANSI] = 0;
    door_printf("junk");
    // Drops the bytes of "junk", so that the check below sees only what the three routines send.
    forget_sent();
    const uint8_t fg = local_console.fg;
    ansi_goto(8, 22);
    ansi_clear_eol();
    ansi_colour(31);
    EXPECT_EQ(sent(), "");
    // Still just after the four letters of "junk", so the goto did not move the local cursor
    // either.
    EXPECT_EQ(console_column(local_console), 5);
    EXPECT_EQ(local_console.fg, fg);
    EXPECT_EQ(local_row(2).substr(0, 4), "junk");
    ansi_clear_screen();
    // Without ANSI the clear is a single form feed in place of escape sequences, and the local
    // window is still emptied.
    EXPECT_EQ(sent(), "\x0c");
    EXPECT_EQ(local_row(2).substr(0, 4), "    ");
}

TEST_F(DoorOutput, UnacceptedColourCodesDoNothing) {
    const uint8_t fg = local_console.fg, bg = local_console.bg;
    // The accepted codes are 0, 1, 30 to 37 and 40 to 47; these lie between and around those
    // ranges.
    for (int code : {2, 5, 29, 38, 39, 48, 100, -1}) {
        ansi_colour(code);
        EXPECT_EQ(sent(), "") << code;
        EXPECT_EQ(local_console.fg, fg) << code;
        EXPECT_EQ(local_console.bg, bg) << code;
        EXPECT_EQ(door_kit.ansi_bold, 1) << code;
    }
}

struct ColourCase {
    int bold_code;  // 0 or 1, sent first
    int code;
    int fg;         // expected local foreground, -1 unchanged
    int bg;         // expected local background, -1 unchanged
};

class LocalColours : public DoorOutput, public ::testing::WithParamInterface<ColourCase> {};

// The caller gets the codes unchanged, while the local side translates them, since ANSI and the PC
// number colours differently: red is 1 in ANSI and 4 on the PC. Bold adds 8 to the foreground, so
// 31 gives 4, or 12 with bold.
TEST_P(LocalColours, CodesMapToThePcColours) {
    const ColourCase& c = GetParam();
    // A known start, light grey on black, gives the rows marked -1 something to stay equal to.
    console_set_fg(local_console, 7);
    console_set_bg(local_console, 0);
    ansi_colour(c.bold_code);
    ansi_colour(c.code);
    EXPECT_EQ(sent(), "\x1b[" + std::to_string(c.bold_code) + "m\x1b[" + std::to_string(c.code) + "m");
    EXPECT_EQ(local_console.fg, c.fg < 0 ? 7 : c.fg);
    EXPECT_EQ(local_console.bg, c.bg < 0 ? 0 : c.bg);
}

// Foregrounds are tried with bold on and off, backgrounds with one or the other, as bold does not
// brighten them. The last two rows show that a bold code by itself leaves the present colour
// alone; it counts from the next colour code on.
INSTANTIATE_TEST_SUITE_P(
    AllCodes, LocalColours,
    ::testing::Values(ColourCase{1, 30, 8, -1}, ColourCase{1, 31, 12, -1}, ColourCase{1, 32, 10, -1},
                      ColourCase{1, 33, 14, -1}, ColourCase{1, 34, 9, -1}, ColourCase{1, 35, 13, -1},
                      ColourCase{1, 36, 11, -1}, ColourCase{1, 37, 15, -1}, ColourCase{0, 30, 0, -1},
                      ColourCase{0, 31, 4, -1}, ColourCase{0, 32, 2, -1}, ColourCase{0, 33, 6, -1},
                      ColourCase{0, 34, 1, -1}, ColourCase{0, 35, 5, -1}, ColourCase{0, 36, 3, -1},
                      ColourCase{0, 37, 7, -1}, ColourCase{1, 40, -1, 0}, ColourCase{0, 41, -1, 4},
                      ColourCase{1, 42, -1, 2}, ColourCase{0, 43, -1, 6}, ColourCase{1, 44, -1, 1},
                      ColourCase{0, 45, -1, 5}, ColourCase{1, 46, -1, 3}, ColourCase{0, 47, -1, 7},
                      ColourCase{0, 1, -1, -1}, ColourCase{1, 0, -1, -1}));

// No bold code is sent first, yet red comes out as 4 + 8 = 12.
TEST_F(DoorOutput, BoldStartsOnSoTheFirstColoursAreBright) {
    ansi_colour(31);
    EXPECT_EQ(local_console.fg, 12);
}

TEST_F(DoorOutput, ClearToEndOfLineUsesTheBackground) {
    ansi_colour(44);
    ansi_goto(10, 3);
    ansi_clear_eol();
    // The high half of the attribute is the background. Window row 3 is screen row 4, and column
    // 9, left of the cursor, keeps the old one.
    EXPECT_EQ(local_cell(9, 4).attr >> 4, 0);
    EXPECT_EQ(local_cell(10, 4).attr >> 4, 1);
    EXPECT_EQ(local_cell(80, 4).attr >> 4, 1);
    EXPECT_EQ(local_cell(80, 5).attr >> 4, 0);
}

// The pad is half the free space, rounded down, and never negative: 80 wide with 25 letters leaves
// 55, so 27 blanks, and 41 letters in 40 get none.
struct CentreCase {
    int width;
    int length;
    int pad;
};

class CentreText : public DoorOutput, public ::testing::WithParamInterface<CentreCase> {};

TEST_P(CentreText, PadsOnTheLeftOnly) {
    const CentreCase& c = GetParam();
    const std::string text(static_cast<size_t>(c.length), 'k');
    EXPECT_EQ(std::string(centre_text(c.width, "%s", text.c_str())),
              std::string(static_cast<size_t>(c.pad), ' ') + text);
}

INSTANTIATE_TEST_SUITE_P(Widths, CentreText,
                         ::testing::Values(CentreCase{80, 25, 27}, CentreCase{40, 41, 0},
                                           CentreCase{80, 79, 0}, CentreCase{80, 78, 1},
                                           CentreCase{40, 26, 7}, CentreCase{80, 0, 40}));

// The pointers themselves are compared. A second call overwrites the text of the first, so a
// result must be used or copied before the next call.
TEST_F(DoorOutput, CentreTextReusesOneBuffer) {
    const char* first = centre_text(10, "a");
    const char* second = centre_text(10, "b");
    EXPECT_EQ(first, second);
}

// Carrier lost in the middle of a text ends the call at that character.
TEST_F(DoorOutput, CarrierLossWhilePrintingEndsTheCall) {
    ScratchDir dir;
    InDirectory here(dir.path);
    // The block runs in a child process, so the changes to the driver and the switches do not
    // reach this one.
    EXPECT_EXIT(
        {
            driver.line.carrier_up = false;
            door_kit.control[DC_LOCAL_OUT] = 0;  // carrier is checked all the same
            door_printf("AB");
        },
        ::testing::ExitedWithCode(1), "");
}

// The carrier goes after the byte given of a text: that byte is the last
// the caller gets, whatever the text holds more.
TEST_F(DoorOutput, CarrierLossEndsTheTextAtTheByteThatFoundItGone) {
    const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // From the first byte to the last but one; 25 is the highest that leaves a following letter to
    // look for.
    for (const int last : {1, 2, 13, 25}) {
        SCOPED_TRACE(last);
        ScratchDir dir;
        InDirectory here(dir.path);
        // What the child sent is lost with its memory, so it is saved to this file at exit and
        // read back here.
        const std::string record = dir.file("exit.record");
        EXPECT_EXIT(
            {
                record_at_exit(&driver, record);
                driver.line.carrier_after = last;
                door_printf("%s", text.c_str());
            },
            ::testing::ExitedWithCode(1), "");
        const ExitRecord r = read_exit_record(record);
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.sent.substr(0, static_cast<size_t>(last)), text.substr(0, static_cast<size_t>(last)));
        // No letter occurs twice in the text, so finding the next one anywhere would mean a byte
        // went out after the loss. With last = 2, "AB" must be there and "C" must not.
        EXPECT_EQ(r.sent.find(text[static_cast<size_t>(last)]), std::string::npos) << r.sent;
    }
}

}  // namespace
