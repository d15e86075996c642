// The sysop's title and status rows, and the output window between them.
#include <gtest/gtest.h>

#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/key_input.h"
#include "door/status_line.h"
#include "support/door_fixture.h"

namespace {

class StatusLine : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call(1, true, 75);
    }
    void init(const char* name = "JOHN SMITH") {
        status_line_init(name, "VTR-Keno V1.0, Copyright 2026, by Vantrel Games", 0, 2);
    }
};

TEST_F(StatusLine, InitDrawsTitleAndStatusRowsInTheirColours) {
    init();
    const std::string title = "VTR-Keno V1.0, Copyright 2026, by Vantrel Games";
    EXPECT_EQ(local_row(1), std::string(16, ' ') + title + std::string(80 - 16 - title.size(), ' '));
    EXPECT_EQ(local_row(25), " JOHN SMITH" + std::string(30 + 6, ' ') + "Time Left =   75         [13:15] ");
    for (int col = 1; col <= 80; ++col) {
        EXPECT_EQ(local_cell(col, 1).attr, 0 | (2 << 4)) << col;
        EXPECT_EQ(local_cell(col, 25).attr, 0 | (2 << 4)) << col;
    }
    EXPECT_EQ(local_row(25).find("Time Left"), 47u);  // column 48
    EXPECT_EQ(local_row(25).substr(72, 7), "[13:15]");
    // The output window starts light grey on black at its top left corner.
    EXPECT_EQ(local_console.window.top, 2);
    EXPECT_EQ(local_console.window.bottom, 24);
    EXPECT_EQ(console_column(local_console), 1);
    EXPECT_EQ(console_row(local_console), 1);
    EXPECT_EQ(local_console.fg, 7);
    EXPECT_EQ(local_console.bg, 0);
    EXPECT_TRUE(local_console.line_advance);
}

TEST_F(StatusLine, ANameOf39CharactersShowsWholeAndALongerOneIsCut) {
    const std::string name39(39, 'N');
    init(name39.c_str());
    EXPECT_EQ(local_row(25).substr(1, 40), name39 + " ");
    const std::string name45(45, 'M');
    init(name45.c_str());
    EXPECT_EQ(local_row(25).substr(1, 41), std::string(39, 'M') + "  ");
}

TEST_F(StatusLine, RedrawInTheMiddleOfOutputLeavesCursorColoursAndWindow) {
    init();
    ansi_colour(33);
    ansi_goto(10, 5);
    door_printf("ab");
    const ConsoleSaved before = console_save(local_console);
    clock.pass(120 * 1000);
    status_line_redraw();
    const ConsoleSaved after = console_save(local_console);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.fg, before.fg);
    EXPECT_EQ(after.bg, before.bg);
    EXPECT_EQ(after.window.top, 2);
    EXPECT_EQ(local_row(25).substr(47, 17), "Time Left =   73 ");
    EXPECT_EQ(local_row(25).substr(72, 7), "[13:17]");
    door_printf("c");
    EXPECT_EQ(local_row(6).substr(9, 3), "abc");
}

TEST_F(StatusLine, OutputInTheLastRowScrollsOnlyTheWindow) {
    init();
    ansi_goto(1, 23);
    door_printf("bottom\n\r");
    EXPECT_EQ(local_row(23).substr(0, 6), "bottom");
    EXPECT_EQ(local_row(25).substr(0, 11), " JOHN SMITH");
    EXPECT_NE(local_row(1).find("VTR-Keno"), std::string::npos);
}

TEST_F(StatusLine, ChatStatesChangeTheRowText) {
    init();
    door_kit.control[DC_CHAT_REQUEST] = DC_ON;
    status_line_redraw();
    EXPECT_EQ(local_row(25).substr(0, 79),
              " Waiting to start SYSOP CHAT                  Time Left =   75         [13:15] ");
    door_kit.control[DC_IN_CHAT] = DC_ON;
    status_line_redraw();
    EXPECT_EQ(local_row(25).substr(0, 79),
              " SYSOP CHAT - ESC to exit chat                Time Left =   75         [13:15] ");
    EXPECT_EQ(local_row(25).find("Time Left"), 46u);  // column 47
    door_kit.control[DC_IN_CHAT] = 0;
    door_kit.control[DC_CHAT_REQUEST] = 0;
    status_line_redraw();
    EXPECT_EQ(local_row(25).substr(0, 11), " JOHN SMITH");
}

TEST_F(StatusLine, TheTimeCheckRedrawsWhenTheClockMinuteChanges) {
    init();
    door_kit.clock_hour_shown = 13;
    door_kit.clock_minute_shown = 15;
    door_kit.time_limit += 60;  // the row is not redrawn for this...
    time_check();
    EXPECT_EQ(local_row(25).substr(47, 17), "Time Left =   75 ");
    clock.pass(18 * 1000);  // ...but at 13:16:00 it is
    time_check();
    EXPECT_EQ(local_row(25).substr(47, 17), "Time Left =   75 ");
    EXPECT_EQ(local_row(25).substr(72, 7), "[13:16]");
    EXPECT_EQ(door_kit.clock_minute_shown, 16);
}

TEST_F(StatusLine, ResetGivesBackTheWholeScreen) {
    init();
    ansi_colour(44);
    local_screen_reset();
    EXPECT_EQ(local_console.window.top, 1);
    EXPECT_EQ(local_console.window.bottom, 25);
    EXPECT_EQ(local_console.fg, 7);
    EXPECT_EQ(local_console.bg, 0);
    EXPECT_EQ(local_row(1), std::string(80, ' '));
    EXPECT_EQ(local_row(25), std::string(80, ' '));
}

}  // namespace
