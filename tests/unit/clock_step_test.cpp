// The wall clock stepped while a caller plays (an NTP client after a VM
// resumes, a sysop's date -s): pauses, key waits, idle minutes and the
// caller's minutes run on the monotonic clock and do not move; the BBS event
// is a time of day and moves with the wall clock, as the BBS's own does.
#include <gtest/gtest.h>

#include "bbs/bbs_event.h"
#include "bbs/bbs_state.h"
#include "bbs/exitinfo.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "support/door_fixture.h"
#include "support/exit_record.h"
#include "support/scratch_dir.h"

namespace {

constexpr int64_t HOUR_S = 3600;

// A set clock whose wall clock is stepped in the middle of the first sleep
// at least min_sleep_ms long.
struct SteppingClock : RecordingClock {
    int64_t step_s = 0;
    int min_sleep_ms = 0;
    bool stepped = false;
    void sleep_ms(int wait) override {
        RecordingClock::sleep_ms(wait / 2);
        step_now(wait);
        RecordingClock::sleep_ms(wait - wait / 2);
    }
    void wait_input(const int* fds, int count, int wait, bool* ready, const bool* hangup_only) override {
        RecordingClock::wait_input(fds, count, wait / 2, ready, hangup_only);
        step_now(wait);
        RecordingClock::wait_input(fds, count, wait - wait / 2, ready, hangup_only);
    }
    void step_now(int wait) {
        if (stepped || wait < min_sleep_ms) return;
        stepped = true;
        step(step_s);
    }
};

class ClockStep : public NodeTest, public ::testing::WithParamInterface<int64_t> {
  protected:
    SteppingClock stepping;

    void SetUp() override {
        NodeTest::SetUp();
        begin_call(1, true, 60);
        stepping.ms = clock.ms;
        stepping.mono = clock.mono;
        stepping.step_s = GetParam();
        clock_use(&stepping);
        door_kit.control[DC_EXITINFO_KIND] = 171;
        bbs.exitinfo_path = dir.file("EXITINFO.BBS");
        std::string image(1493, '\0');
        image[387] = 10;  // minutes used
        image[435] = 60;  // minutes allowed
        write_file(bbs.exitinfo_path, image);
        door_kit.control[DC_EVENT_ACTIVE] = 0;  // no event unless a test schedules one
    }
    ExitRecord end_in_key_wait() {
        EXPECT_EXIT(
            {
                record_at_exit(&driver, record);
                uint8_t key = 0;
                door_getkey(key);
            },
            ::testing::ExitedWithCode(1), "");
        return read_exit_record(record);
    }
    int64_t elapsed_ms(const ExitRecord& r) const { return r.monotonic_ms - SET_CLOCK_MONOTONIC_START_MS; }
    int minutes_allowed_written() const {
        const std::string info = read_file(bbs.exitinfo_path);
        return static_cast<int16_t>(static_cast<uint8_t>(info[435]) | (static_cast<uint8_t>(info[436]) << 8));
    }
};

TEST_P(ClockStep, APauseLastsWhatItLasts) {
    stepping.min_sleep_ms = 1;
    platform_delay(400);  // a ball of the reveal
    EXPECT_EQ(stepping.mono - SET_CLOCK_MONOTONIC_START_MS, 400);
    EXPECT_TRUE(stepping.stepped);
    stepping.stepped = false;
    platform_pause(2000);  // an exit reason on the screen
    EXPECT_EQ(stepping.mono - SET_CLOCK_MONOTONIC_START_MS, 2400);
    EXPECT_EQ(stepping.ms - TEST_START_TIME * 1000, 2400 + 2 * GetParam() * 1000);
}

TEST_P(ClockStep, LeavesTheCallersMinutes) {
    stepping.min_sleep_ms = 1;
    ASSERT_EQ(minutes_left(), 60);
    platform_delay(400);
    EXPECT_EQ(minutes_left(), 60);  // 59:59.6 left
    stepping.stepped = false;
    platform_pause(60'000);
    EXPECT_EQ(minutes_left(), 59);  // a minute later, whatever the wall clock did
}

// The inactivity limit of 10 ends the call at the eleventh change of the
// clock's minute after 13:15:42, as without a step.
TEST_P(ClockStep, TheIdleLimitComesWhenItWouldWithoutAStep) {
    stepping.min_sleep_ms = 1;
    const ExitRecord r = end_in_key_wait();
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("Exiting Due To Inactivity."), std::string::npos);
    EXPECT_EQ(elapsed_ms(r), (10 * 60 + 18 + 2) * 1000);  // and the message's two seconds
    EXPECT_EQ(minutes_allowed_written(), 49);  // 60, less the 10:20 of the wait
}

TEST_P(ClockStep, TheTimeLimitComesWhenItWouldWithoutAStep) {
    stepping.min_sleep_ms = 1;
    door_kit.control[DC_INACTIVITY_MIN] = 0;
    door_kit.time_limit = platform_monotonic() + 5 * 60;
    const ExitRecord r = end_in_key_wait();
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("Your BBS Time Has Expired."), std::string::npos);
    EXPECT_EQ(elapsed_ms(r), (5 * 60 + 1 + 2) * 1000);
}

INSTANTIATE_TEST_SUITE_P(Steps, ClockStep, ::testing::Values(-HOUR_S, HOUR_S, -60, 24 * HOUR_S),
                         [](const ::testing::TestParamInfo<int64_t>& info) {
                             return (info.param < 0 ? "Back" : "Forward") +
                                    std::to_string(info.param < 0 ? -info.param : info.param) + "s";
                         });

// A wall clock that stands still does not stop a pause or a key wait.
TEST(FrozenWallClock, StopsNoPauseAndNoTimeLimit) {
    struct FrozenClock : SetClock {
        void sleep_ms(int wait) override { mono += wait; }
        void wait_input(const int*, int count, int wait, bool* ready, const bool*) override {
            mono += wait;
            for (int i = 0; ready && i < count; ++i) ready[i] = false;
        }
    } frozen;
    frozen.set(TEST_START_TIME);
    clock_use(&frozen);
    platform_delay(400);
    platform_pause(2000);
    EXPECT_EQ(frozen.mono - SET_CLOCK_MONOTONIC_START_MS, 2400);
    EXPECT_EQ(frozen.ms, TEST_START_TIME * 1000);
    door_kit = DoorKit{};
    door_kit.time_limit = platform_monotonic() + 90;
    EXPECT_EQ(key_wait_sleep_ms(-1), 60'000);
    frozen.mono += 60'000;
    EXPECT_EQ(key_wait_sleep_ms(-1), 30'600);  // the limit still comes, 91 s after it was set
    clock_use(nullptr);
}

// The event is a time of day: a step of the wall clock moves it as it moves
// the BBS's own event.
struct EventCase {
    const char* label;
    int64_t step_s;
    int64_t ends_after_s;  // on the monotonic clock, from 13:15:42, before the message's pause
    int64_t wall_after_s;  // on the wall clock
};

class EventStep : public NodeTest, public ::testing::WithParamInterface<EventCase> {
  protected:
    SteppingClock stepping;
};

TEST_P(EventStep, ComesAtItsTimeOfDayOnTheSteppedClock) {
    begin_call(1, true, 180);
    door_kit.control[DC_INACTIVITY_MIN] = 0;
    schedule_event(14, 0);  // 45 minutes after 13:15:42, at 14:00:42
    stepping.ms = clock.ms;
    stepping.mono = clock.mono;
    stepping.step_s = GetParam().step_s;
    stepping.min_sleep_ms = 1;
    clock_use(&stepping);
    EXPECT_EXIT(
        {
            record_at_exit(&driver, record);
            uint8_t key = 0;
            door_getkey(key);
        },
        ::testing::ExitedWithCode(1), "");
    const ExitRecord r = read_exit_record(record);
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("A BBS Event has been reached."), std::string::npos);
    const int64_t ended_s = (r.monotonic_ms - SET_CLOCK_MONOTONIC_START_MS) / 1000 - 2;
    EXPECT_EQ(ended_s, GetParam().ends_after_s);
    EXPECT_EQ(r.clock_seconds - 2 - TEST_START_TIME, GetParam().wall_after_s);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EventStep,
    ::testing::Values(
        // 14:00:43 is the first second past the event. The step comes
        // half-way through the first sleep, 30 s in.
        EventCase{"NoStep", 0, 45 * 60 + 1, 45 * 60 + 1},
        EventCase{"BackAnHour", -HOUR_S, 45 * 60 + 1 + HOUR_S, 45 * 60 + 1},
        // Forward 40 minutes at 13:16:12: 14:00:43 is 4:31 away.
        EventCase{"ForwardFortyMinutes", 40 * 60, 30 + 4 * 60 + 31, 45 * 60 + 1},
        // Forward past the event: noticed at the end of that sleep.
        EventCase{"ForwardPastIt", HOUR_S, 60, 60 + HOUR_S}),
    [](const ::testing::TestParamInfo<EventCase>& info) { return std::string(info.param.label); });

}  // namespace
