// The sysop's chat with the caller, on the split screen and line by line;
// and the time warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>

#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "door/prompt_bar.h"
#include "door/status_line.h"
#include "door/sysop_chat.h"
#include "door/time_warnings.h"
#include "support/door_fixture.h"

namespace {

// Keys given one at a time, each when the door waits: 'S' the sysop's, 'C' the caller's.
std::deque<std::pair<char, char>> script;
ScriptedDriver* scripted = nullptr;

void feed_next_key() {
    if (script.empty()) return;
    const auto [side, key] = script.front();
    script.pop_front();
    if (side == 'S')
        scripted->keyboard.keys.push_back(static_cast<uint8_t>(key));
    else
        scripted->line.typed.push_back(static_cast<uint8_t>(key));
}

class SysopChat : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        // Each key comes at a pass of the wait, and an idle pass may sleep
        // a minute: time enough for a long conversation.
        begin_call(1, true, 300);
        console_set_window(local_console, 1, 2, 80, 24);
        status_line_init("JOHN SMITH", "title", 0, 2);
        door_kit.control[DC_CHAT_REQUEST] = DC_ON;
        script.clear();
        scripted = &driver;
        platform_idle_hook = feed_next_key;
    }
    void keys(char side, const std::string& text) {
        for (char key : text) script.emplace_back(side, key);
    }
    // Runs the chat on the scripted keys and the sysop's ESC; returns the
    // caller's screen just before the chat cleared it.
    AnsiScreen chat() {
        keys('S', "\x1b");
        sysop_chat();
        const std::string all = sent();
        AnsiScreen s;
        s.feed(all.substr(0, all.rfind("\x1b[H\x1b[J")));
        return s;
    }
};

TEST_F(SysopChat, TheDividerSplitsTheScreen) {
    const AnsiScreen s = chat();
    EXPECT_EQ(s.text(11, 1, 79), std::string(3, '\xc4') + "/\\ Sysop " + std::string(54, '\xc4') + " Player \\/" +
                                     std::string(3, '\xc4'));
    EXPECT_EQ(s.at(1, 11).fg, 37);
    EXPECT_EQ(s.at(4, 11).fg, 33);
    EXPECT_EQ(s.at(13, 11).fg, 37);
    EXPECT_EQ(s.at(68, 11).fg, 32);
    EXPECT_EQ(s.at(77, 11).fg, 37);
    EXPECT_EQ(s.at(80, 11).ch, ' ');
}

TEST_F(SysopChat, EachSideTypesInItsOwnHalfAndColour) {
    keys('S', "ab");
    keys('C', "cd");
    keys('S', "e");
    const AnsiScreen s = chat();
    EXPECT_EQ(s.text(1, 1, 3), "abe");
    EXPECT_EQ(s.at(1, 1).fg, 33);
    EXPECT_EQ(s.text(12, 1, 2), "cd");
    EXPECT_EQ(s.at(1, 12).fg, 32);
    // Consecutive keys of one side send no positioning between them.
    EXPECT_NE(sent().find("ab"), std::string::npos);
    EXPECT_NE(sent().find("\x1b[32m\x1b[12;1Hcd"), std::string::npos);
    EXPECT_NE(sent().find("\x1b[33m\x1b[1;3He"), std::string::npos);
}

TEST_F(SysopChat, TheTenthEnterWrapsToTheFirstRowAndClearsTheNext) {
    keys('S', "second");
    keys('C', "old");
    keys('S', "\r");
    keys('S', "row two");
    for (int i = 0; i < 9; ++i) keys('S', "\r");
    keys('S', "top");
    for (int i = 0; i < 10; ++i) keys('C', "\r");
    keys('C', "again");
    const AnsiScreen s = chat();
    EXPECT_EQ(s.trimmed(1), "top");
    EXPECT_EQ(s.trimmed(2), "");  // cleared ahead of the cursor
    EXPECT_EQ(s.trimmed(12), "again");
    EXPECT_EQ(s.trimmed(13), "");
}

TEST_F(SysopChat, TheEightiethCharacterStartsANewLine) {
    keys('S', std::string(79, 'x') + "y");
    const AnsiScreen s = chat();
    EXPECT_EQ(s.text(1), std::string(79, 'x') + " ");
    EXPECT_EQ(s.at(1, 2).ch, 'y');
}

TEST_F(SysopChat, BackspaceStopsAtTheFirstColumnAndMovesOnlyItsSide) {
    keys('S', "\b");
    keys('C', "ab\b");
    keys('S', "s");
    const AnsiScreen s = chat();
    EXPECT_EQ(s.trimmed(12), "a");
    EXPECT_EQ(s.at(1, 1).ch, 's');
    EXPECT_EQ(sent().find("\x1b[33m\x1b[1;1H\b \b"), std::string::npos);
}

TEST_F(SysopChat, OnlyTheSysopsBellAndEscCount) {
    keys('C', "\a\x1bq");
    keys('S', "\a");
    const AnsiScreen s = chat();
    EXPECT_EQ(s.trimmed(12), "q");
    const std::string all = sent();
    EXPECT_EQ(std::count(all.begin(), all.end(), '\a'), 1);
    EXPECT_EQ(door_kit.control[DC_IN_CHAT], 0);
    EXPECT_EQ(door_kit.control[DC_CHAT_REQUEST], 0);
    EXPECT_EQ(door_kit.control[DC_CHAT_HELD], DC_ON);
    EXPECT_EQ(local_row(25).substr(0, 11), " JOHN SMITH");
}

TEST_F(SysopChat, TheStatusRowShowsTheChatWhileItLasts) {
    static std::string status_during;
    status_during.clear();
    platform_idle_hook = [] {
        if (status_during.empty()) status_during = console_row_text(local_console, 25);
        feed_next_key();
    };
    keys('S', "\x1b");
    sysop_chat();
    EXPECT_EQ(status_during.substr(0, 31), " SYSOP CHAT - ESC to exit chat ");
}

TEST_F(SysopChat, WithoutAnsiTheChatRunsLineByLine) {
    door_kit.control[DC_ANSI] = 0;
    keys('S', "hi\r");
    keys('C', "yo\x1b\b!");
    keys('S', "\x1b");
    sysop_chat();
    EXPECT_EQ(sent(), "\n\r\n\rSysop breaking in for chat\n\r\n\rhi\n\ryo\b \b!\n\r\n\rSysop has ended the chat.\n\r\n\r");
}

class TimeWarnings : public DoorTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        console_set_window(local_console, 1, 2, 80, 24);
    }
    void left(int minutes, int to_event = 600) {
        door_kit.time_limit = platform_monotonic() + minutes * 60 + 30;
        door_kit.event_time = platform_time() + to_event * 60 + 30;
    }
    int warnings_shown() {
        forget_sent();
        driver.line.type("kk");
        time_warnings(PROMPT_MENU);
        const size_t keys_left = driver.line.typed.size();
        driver.line.typed.clear();
        return 2 - static_cast<int>(keys_left);
    }
};

TEST_F(TimeWarnings, FromSevenMinutesTheTenMinuteWarningThenNothingThenTheFive) {
    left(7);
    EXPECT_EQ(warnings_shown(), 1);
    const AnsiScreen s = caller_screen();
    EXPECT_EQ(s.find(22, "Please choose an option : "), 27);  // the prompt is back
    EXPECT_NE(sent().find("\x1b[22;16HLess Than 10 Minutes Remaining.  Press Any Key."), std::string::npos);
    EXPECT_EQ(warnings_shown(), 0);
    left(5);
    EXPECT_EQ(warnings_shown(), 0);
    left(4);
    EXPECT_EQ(warnings_shown(), 1);
    EXPECT_NE(sent().find("\x1b[22;16HLess Than 5 Minutes Remaining.  Press Any Key."), std::string::npos);
    left(2);
    EXPECT_EQ(warnings_shown(), 0);
}

TEST_F(TimeWarnings, ThreeMinutesShowOnlyTheFiveMinuteWarning) {
    left(3);
    EXPECT_EQ(warnings_shown(), 1);
    EXPECT_NE(sent().find("Less Than 5 Minutes Remaining."), std::string::npos);
    left(8);  // the sysop adds time: the ten-minute warning had not been shown
    EXPECT_EQ(warnings_shown(), 1);
    EXPECT_NE(sent().find("Less Than 10 Minutes Remaining."), std::string::npos);
}

TEST_F(TimeWarnings, TheEventWarningAndATimeWarningInOneCall) {
    left(6, 6);
    EXPECT_EQ(warnings_shown(), 2);
    const std::string all = sent();
    const size_t event = all.find("\x1b[22;8HLess Than 7 Minutes Remaining Until a BBS event.  Press Any Key.");
    const size_t ten = all.find("Less Than 10 Minutes Remaining.");
    ASSERT_NE(event, std::string::npos);
    ASSERT_NE(ten, std::string::npos);
    EXPECT_LT(event, ten);
    EXPECT_EQ(warnings_shown(), 0);
}

TEST_F(TimeWarnings, PlentyOfTimeShowsNothing) {
    left(60);
    EXPECT_EQ(warnings_shown(), 0);
    EXPECT_EQ(sent(), "");
}

TEST_F(TimeWarnings, AHotKeyAtAMenuEndsTheWarningsWait) {
    left(8);
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    driver.keyboard.press_scan(KEY_UP);
    time_warnings(PROMPT_GAME);
    EXPECT_EQ(door_kit.warned_10, 1);
    EXPECT_NE(caller_screen().find(22, "(P)lay"), 0);
}

}  // namespace
