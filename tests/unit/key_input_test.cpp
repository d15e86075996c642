// Key input, the caller's time, the sysop's hot keys, and line input.
#include <gtest/gtest.h>

#include "bbs/bbs_state.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "support/door_fixture.h"
#include "support/exit_record.h"
#include "support/scratch_dir.h"

namespace {

// Drives the door's key wait and line input from a scripted modem line and a scripted keyboard,
// under a clock that moves only when the code sleeps or a test advances it, so that waits of many
// minutes have exact lengths. Tests set the control values and time limits first, queue keys or
// install an idle hook that types one later, and then ask for a key. Where the call is expected to
// end the program, that runs in a child process, and the parent reads the outcome from a record
// file in the scratch directory.
class KeyInput : public DoorTest {
  protected:
    ScratchDir dir;
    std::string record = dir.file("exit.record");
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        // Ending the call writes this file, so it is pointed into the scratch directory.
        bbs.exitinfo_path = dir.file("EXITINFO.BBS");
    }
    uint8_t key() {
        // A preset that no test expects, so a key of zero is known to have been stored and not
        // merely left over.
        uint8_t k = 0xEE;
        door_getkey(k);
        return k;
    }
    // The limit is kept in seconds of the monotonic clock, not of the wall clock.
    int32_t seconds_left() const { return door_kit.time_limit - platform_monotonic(); }
};

TEST_F(KeyInput, ModemKeysAreReturnedAndStoredInTheVariable) {
    driver.line.type("q");
    uint8_t k = 0;
    EXPECT_EQ(door_getkey(k), 'q');
    EXPECT_EQ(k, 'q');
    EXPECT_EQ(door_kit.control[DC_LAST_KEY_LOCAL], 0);
}

TEST_F(KeyInput, KeysWaitingAtBothSourcesAreTakenInTurn) {
    driver.line.type("ab");
    driver.keyboard.type("xy");
    // At the start the keyboard is asked first.
    std::string order;
    // The source asked first changes after each key, so neither side can starve the other: x, a,
    // y, b. The last key came from the line, which is why the local flag ends at 0.
    for (int i = 0; i < 4; ++i) order += static_cast<char>(key());
    EXPECT_EQ(order, "xayb");
    EXPECT_EQ(door_kit.control[DC_LAST_KEY_LOCAL], 0);
}

TEST_F(KeyInput, ASourceSwitchedOffIsNotRead) {
    driver.line.type("m");
    driver.keyboard.type("k");
    // With both sources holding a key, the result shows which of them was asked.
    door_kit.control[DC_LOCAL_IN] = 0;
    EXPECT_EQ(key(), 'm');
    door_kit.control[DC_LOCAL_IN] = DC_ON;
    door_kit.control[DC_REMOTE_IN] = 0;
    driver.line.type("n");
    EXPECT_EQ(key(), 'k');
}

TEST_F(KeyInput, ALocalCallNeverReadsTheModem) {
    door_kit.control[DC_COM_PORT] = 0;
    driver.line.type("m");
    driver.keyboard.type("k");
    EXPECT_EQ(key(), 'k');
    // A second key is needed here: taking turns would otherwise bring the modem's m next.
    driver.keyboard.type("j");
    EXPECT_EQ(key(), 'j');
    EXPECT_EQ(driver.line.typed.size(), 1u);
}

TEST_F(KeyInput, ANulFromTheModemIsKeyZero) {
    // Built by length, because a literal holding just a zero byte would make an empty string.
    driver.line.type(std::string(1, '\0'));
    EXPECT_EQ(key(), 0);
}

TEST_F(KeyInput, AWaitSleepsBetweenPassesAndMovesOnWithTheClock) {
    // The hook captures nothing, so what it uses is held in statics, which are set again on each
    // run.
    static int passes;
    static ScriptedLine* line;
    passes = 0;
    line = &driver.line;
    platform_idle_hook = [] {
        if (++passes == 5) line->type("z");
    };
    // The z is typed during the fifth pass, before that pass sleeps, so the wait still sleeps a
    // fifth time before it finds the key.
    EXPECT_EQ(key(), 'z');
    EXPECT_EQ(passes, 5);
    // Nothing falls due within the first minutes: each pass sleeps the
    // longest a wait sleeps, the wall clock and the monotonic one alike.
    EXPECT_EQ(clock.ms - TEST_START_TIME * 1000, 5 * KEY_WAIT_LONGEST_MS);
    EXPECT_EQ(clock.mono - SET_CLOCK_MONOTONIC_START_MS, 5 * KEY_WAIT_LONGEST_MS);
}

// How long a key wait that found nothing sleeps: until the first thing it
// must act on or show, a minute at most.
struct SleepCase {
    const char* label;
    int32_t time_left_s;     // the caller's time limit, from now
    int32_t event_in_s;      // the event, from now (0: none)
    int64_t idle_limit_in_ms;  // the inactivity limit, from now (-1: not counted)
    bool watched;            // a sysop's screen shows the status row
    bool latched;            // the time exit has begun
    int64_t sleep_ms;
};

class KeyWaitSleep : public KeyInput, public ::testing::WithParamInterface<SleepCase> {};

// The shortest applicable delay wins, capped at a minute. The time limit and the event each allow
// their own last second, so 29 s left gives 30,000 ms and an event in 20 s gives 21,000 ms, while
// the inactivity limit is met exactly at 5,000 ms. A limit 5 s in the past gives 0, not a negative
// sleep. Once the time exit has begun, neither the limit nor the event shortens the sleep.
TEST_P(KeyWaitSleep, UntilTheFirstDeadline) {
    static bool watched;
    watched = GetParam().watched;
    platform_screen_watched_hook = [] { return watched; };
    door_kit.time_limit = platform_monotonic() + GetParam().time_left_s;
    door_kit.control[DC_EVENT_ACTIVE] = GetParam().event_in_s ? DC_ON : 0;
    // The event is held in wall clock time, unlike the two limits. With no event this equals the
    // present moment, and the switch above is what keeps it from counting as due.
    door_kit.event_time = platform_time() + GetParam().event_in_s;
    door_kit.time_exit_latch = GetParam().latched;
    const int64_t idle = GetParam().idle_limit_in_ms;
    EXPECT_EQ(key_wait_sleep_ms(idle < 0 ? -1 : clock.mono + idle), GetParam().sleep_ms);
    platform_screen_watched_hook = nullptr;
}

// The clock stands at 13:15:42: its minute changes in 18 s.
INSTANTIATE_TEST_SUITE_P(
    Deadlines, KeyWaitSleep,
    ::testing::Values(SleepCase{"NothingNear", 3600, 7200, 600'000, false, false, 60'000},
                      SleepCase{"NoEventNoIdleCount", 3600, 0, -1, false, false, 60'000},
                      SleepCase{"TimeUpAfterTheLastSecond", 29, 7200, 600'000, false, false, 30'000},
                      SleepCase{"TheEvent", 3600, 20, 600'000, false, false, 21'000},
                      SleepCase{"TheIdleLimit", 3600, 7200, 5'000, false, false, 5'000},
                      SleepCase{"TheStatusRowClockWhenWatched", 3600, 7200, 600'000, true, false, 18'000},
                      SleepCase{"TheStatusRowClockUnwatched", 3600, 7200, 600'000, false, false, 60'000},
                      SleepCase{"PastTheLimitSleepsNot", -5, 0, -1, false, false, 0},
                      SleepCase{"TheTimeExitHasBegun", 10, 10, -1, false, true, 60'000}),
    [](const ::testing::TestParamInfo<SleepCase>& info) { return std::string(info.param.label); });

// An idle remote call that nobody watches sleeps a minute at a time; one
// whose status row is seen wakes at each change of the clock's minute, and
// its row shows the clock's time.
TEST_F(KeyInput, AnIdleRemoteCallSleepsAMinuteAtATime) {
    static int passes;
    static ScriptedLine* line;
    static RecordingClock* watched;
    passes = 0;
    line = &driver.line;
    watched = &clock;
    // Switches off the inactivity limit, which would otherwise end this call long before the half
    // hour is over.
    door_kit.control[DC_INACTIVITY_MIN] = 0;
    platform_idle_hook = [] {
        ++passes;
        if (watched->ms >= (TEST_START_TIME + 30 * 60) * 1000) line->type("z");
    };
    EXPECT_EQ(key(), 'z');
    // The first pass comes before any sleep, so passes at minutes 0 to 30 make 31.
    EXPECT_LE(passes, 31) << "wake-ups in half an hour";
    EXPECT_GE(passes, 30);
}

TEST_F(KeyInput, AWatchedCallWakesAtEachMinuteAndItsStatusRowShowsTheClock) {
    static int passes;
    static ScriptedKeyboard* keyboard;
    static RecordingClock* watched;
    passes = 0;
    keyboard = &driver.keyboard;
    watched = &clock;
    // Being local also exempts the call from the inactivity limit, which would end a remote call
    // at 13:26, the minute this test finishes.
    door_kit.control[DC_COM_PORT] = 0;  // a local call: its screen is the sysop's
    platform_screen_watched_hook = [] { return true; };
    platform_idle_hook = [] {
        ++passes;
        // Each pass after the first begins at a whole minute, and the row
        // was redrawn for it.
        if (passes > 1) {
            EXPECT_EQ(watched->ms % 60'000, 0) << "woke between minutes at " << watched->ms;
            const LocalTime now = platform_local_time(platform_time());
            // Taken from the same clock the row uses, then formatted as [13:16], which fills the 8
            // bytes with its terminating zero.
            char shown[8];
            std::snprintf(shown, sizeof shown, "[%2.2d:%2.2d]", now.hour, now.minute);
            const std::string row = console_row_text(local_console, 25);
            EXPECT_NE(row.find(shown), std::string::npos) << row;
        }
        // Ten minutes after the start is 13:25:42, so the first pass to satisfy this is the one at
        // 13:26.
        if (watched->ms >= (TEST_START_TIME + 10 * 60) * 1000) keyboard->type("z");
    };
    EXPECT_EQ(key(), 'z');
    EXPECT_EQ(passes, 12);  // at 13:15:42, then at each minute from 13:16 to 13:26
    platform_screen_watched_hook = nullptr;
}

struct LeftCase {
    int minutes;
    int minutes_after;
};

class CursorLeft : public KeyInput, public ::testing::WithParamInterface<LeftCase> {};

// The floor of five is applied after the subtraction: 12 becomes 2 and is raised to 5, 16 becomes
// 6 and stays. It also lifts a caller who had less, so 3 minutes become 5.
TEST_P(CursorLeft, TakesTenMinutesButLeavesAtLeastFive) {
    door_kit.time_limit = platform_monotonic() + GetParam().minutes * 60;
    // Makes the wait return 0 after a hot key; without it the call would go on waiting for an
    // ordinary key.
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    driver.keyboard.press_scan(KEY_LEFT);
    EXPECT_EQ(key(), 0);
    EXPECT_EQ(minutes_left(), GetParam().minutes_after);
}

INSTANTIATE_TEST_SUITE_P(Minutes, CursorLeft,
                         ::testing::Values(LeftCase{12, 5}, LeftCase{20, 10}, LeftCase{3, 5}, LeftCase{15, 5},
                                           LeftCase{16, 6}));

TEST_F(KeyInput, ArrowKeysChangeTheTime) {
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    const int32_t before = seconds_left();
    driver.keyboard.press_scan(KEY_UP);
    key();
    EXPECT_EQ(seconds_left(), before + 60);
    driver.keyboard.press_scan(KEY_RIGHT);
    key();
    // Right adds ten minutes to the one that Up gave: 60 + 600 = 660 seconds.
    EXPECT_EQ(seconds_left(), before + 660);
    driver.keyboard.press_scan(KEY_DOWN);
    key();
    EXPECT_EQ(seconds_left(), before + 600);
}

TEST_F(KeyInput, ArrowKeysDoNothingBeforeTheSysopKeysAreOn) {
    door_kit.control[DC_SYSOP_KEYS] = 0;
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    const int32_t before = seconds_left();
    for (uint8_t scan : {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}) {
        driver.keyboard.press_scan(scan);
        // The keys are still taken from the keyboard and end the wait; just their effect on the
        // time is withheld.
        EXPECT_EQ(key(), 0);
    }
    EXPECT_EQ(seconds_left(), before);
}

TEST_F(KeyInput, WithoutHotkeyReturnTheWaitGoesOnAfterAHotKey) {
    const int32_t before = seconds_left();
    driver.keyboard.press_scan(KEY_UP);
    driver.keyboard.press_scan(0x3B);  // F1: no action
    driver.line.type("z");
    // Both hot keys are used up inside this one call, the first with its effect, before the
    // modem's z is returned.
    EXPECT_EQ(key(), 'z');
    EXPECT_EQ(seconds_left(), before + 60);
}

TEST_F(KeyInput, WithHotkeyReturnAnyExtendedKeyReturnsZero) {
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    driver.keyboard.press_scan(0x3B);
    driver.line.type("z");
    EXPECT_EQ(key(), 0);
    EXPECT_EQ(key(), 'z');
}

TEST_F(KeyInput, AltCAsksForAChatOnceAndShowsItOnTheStatusRow) {
    door_kit.control[DC_HOTKEY_RETURN] = DC_ON;
    driver.keyboard.press_scan(KEY_ALT_C);
    EXPECT_EQ(key(), 0);
    EXPECT_EQ(door_kit.control[DC_CHAT_REQUEST], DC_ON);
    EXPECT_EQ(local_row(25).substr(0, 29), " Waiting to start SYSOP CHAT ");
    driver.keyboard.press_scan(KEY_ALT_C);
    EXPECT_EQ(key(), 0);
    // Pressing the key again leaves the request standing; it is not a toggle.
    EXPECT_EQ(door_kit.control[DC_CHAT_REQUEST], DC_ON);
}

TEST_F(KeyInput, AltKReturnsTheCallerToTheBbs) {
    // The exit happens in a child process, so nothing it changes in memory reaches this one. The
    // recorder must be installed before the key is read, as that call does not return.
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            driver.keyboard.press_scan(KEY_ALT_K);
            key();
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.clock_seconds, TEST_START_TIME);  // no reason to wait: a normal exit
    EXPECT_TRUE(file_exists(bbs.exitinfo_path));
}

// Division drops the fraction toward zero, so -30 seconds are 0 minutes and -61 are -1, where
// rounding down would give -1 and -2. Code that tests for a negative number of minutes therefore
// sees nothing during the first 59 seconds past the limit.
TEST_F(KeyInput, MinutesLeftTruncatesTowardZero) {
    const struct {
        int32_t seconds;
        int32_t minutes;
    } cases[] = {{59, 0}, {60, 1}, {119, 1}, {0, 0}, {-30, 0}, {-60, -1}, {-61, -1}, {-121, -2}};
    for (const auto& c : cases) {
        door_kit.time_limit = platform_monotonic() + c.seconds;
        EXPECT_EQ(minutes_left(), c.minutes) << c.seconds;
        door_kit.event_time = platform_time() + c.seconds;
        EXPECT_EQ(minutes_to_event(), c.minutes) << c.seconds;
    }
}

TEST_F(KeyInput, AdjustTimeLimitTakesMoreThanSixteenBits) {
    const int32_t before = door_kit.time_limit;
    // Far beyond the 32,767 a 16-bit value can hold; a narrowed parameter or sum would show here.
    adjust_time_limit(60'000'000);
    EXPECT_EQ(door_kit.time_limit, before + 60'000'000);
    adjust_time_limit(-60'000'000);
    EXPECT_EQ(door_kit.time_limit, before);
}

TEST_F(KeyInput, TheTimeCheckAllowsTheVerySecondOfTheLimit) {
    door_kit.time_limit = platform_monotonic();
    time_check();  // still here
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            clock.pass(1000);
            time_check();
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("Your BBS Time Has Expired."), std::string::npos);
}

TEST_F(KeyInput, CursorDownIsNotClampedAndTheCallEndsWhenTheTimeRunsOut) {
    // Cursor Down takes 60 of these 90 seconds and leaves 30, with no five-minute floor such as
    // Cursor Left has.
    door_kit.time_limit = platform_monotonic() + 90;
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            driver.keyboard.press_scan(KEY_DOWN);
            key();
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("Your BBS Time Has Expired."), std::string::npos);
    // 31 seconds to pass the limit, then the 2-second pause of the message.
    EXPECT_EQ(r.clock_seconds - TEST_START_TIME, 31 + 2);
}

// Changes of the clock's minute are counted, not elapsed time, so the wait allowed is between ten
// and eleven minutes, depending on the second at which it starts.
TEST_F(KeyInput, InactivityEndsTheCallAtTheEleventhMinuteChange) {
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            key();
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    // The 2 seconds taken off are the pause after the message.
    EXPECT_NE(r.sent.find("Exiting Due To Inactivity."), std::string::npos);
    // Started at 13:15:42: the eleventh change of the minute is at 13:26:00.
    EXPECT_EQ(r.clock_seconds - 2 - TEST_START_TIME, 10 * 60 + 18);
}

TEST_F(KeyInput, ALocalCallHasNoInactivityLimit) {
    door_kit.control[DC_COM_PORT] = 0;
    // Gives the wait an end, set well past the point where a remote call would have been dropped.
    door_kit.time_limit = platform_monotonic() + 30 * 60;
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            key();
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.sent, "");  // a local call sends nothing down the line
    // Not the inactivity exit after ten minutes: the time limit, one second
    // past it, and the two seconds of its message.
    EXPECT_EQ(r.clock_seconds - TEST_START_TIME, 30 * 60 + 1 + 2);
}

TEST_F(KeyInput, GetlineTakesOnlyWhatFitsAndWhatTheFilterLetsThrough) {
    // The 1 is taken, a is filtered out, 2 fills the line, 3 finds no room, and the backspace
    // removes the 2. Refused characters are not echoed, so the line carries 12 and then one erase.
    driver.line.type("1a23\b\r");
    // Two characters and the terminating zero.
    char buffer[3];
    EXPECT_STREQ(door_getline(40, 2, buffer, GETLINE_DIGITS), "1");
    EXPECT_EQ(sent(), "12\b \b\x1b[40m\n\r");
}

TEST_F(KeyInput, GetlineBackspaceOnAnEmptyLineDoesNothing) {
    driver.line.type("\b\b\r");
    char buffer[3];
    EXPECT_STREQ(door_getline(40, 2, buffer, GETLINE_DIGITS), "");
    // No erase sequence goes out, so the cursor cannot move back over whatever stands before the
    // input.
    EXPECT_EQ(sent(), "\x1b[40m\n\r");
}

struct FilterCase {
    int filter;
    std::string typed;
    std::string kept;
};

class GetlineFilter : public KeyInput, public ::testing::WithParamInterface<FilterCase> {};

// The classes have edges worth knowing: printable keeps 0x7F but drops 0x80 and above, letters
// keep the space, digits do not. The widest filter lets control and high bytes through yet still
// drops the zero byte.
TEST_P(GetlineFilter, KeepsTheCharactersOfItsClass) {
    driver.line.type(GetParam().typed + "\r");
    char buffer[40];
    // The result is read as a zero-terminated string, so a stored zero byte would cut off the b
    // behind it and fail the last case.
    EXPECT_EQ(std::string(door_getline(37, 30, buffer, GetParam().filter)), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, GetlineFilter,
    ::testing::Values(FilterCase{GETLINE_PRINTABLE, "Ab 1~\x7f\x01\x80\xff", "Ab 1~\x7f"},
                      FilterCase{GETLINE_LETTERS, "Ab c1!z", "Ab cz"},
                      FilterCase{GETLINE_DIGITS, "0a9 5", "095"},
                      FilterCase{GETLINE_ANY, std::string("a\x01\x80\x1b", 4) + std::string(1, '\0') + "b",
                                 "a\x01\x80\x1b" "b"}));

}  // namespace
