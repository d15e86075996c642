// BBS_EVENT over the event the drop file or EXITINFO gave.
#include <gtest/gtest.h>

#include <string>

#include "bbs/bbs_event.h"
#include "bbs/bbs_state.h"
#include "door/door_kit.h"
#include "support/door_fixture.h"

namespace {

// One row of the table: the event found in the drop file, the setting laid over it, and the event
// that must result.
struct EventOverride {
    const char* label;
    uint8_t source;
    int hour, minute;     // BBS_EVENT HH:MM
    bool file_event;      // the drop file named one, at 14:00
    bool active;          // an event after the setting
    int minutes_ahead;    // when, counted from 13:15 (the test's clock)
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test beside the one DoorTest already has.
class EventOverrides : public DoorTest, public ::testing::WithParamInterface<EventOverride> {};

TEST_P(EventOverrides, DecideTheEventOfTheCall) {
    const EventOverride& c = GetParam();
    // Cleared first, so that an active event can only come from schedule_event or from the
    // setting.
    door_kit.control[DC_EVENT_ACTIVE] = 0;
    if (c.file_event) schedule_event(14, 0);
    bbs.event_source = c.source;
    bbs.event_hour = c.hour;
    bbs.event_minute = c.minute;
    apply_event_setting();
    EXPECT_EQ(door_kit.control[DC_EVENT_ACTIVE] != 0, c.active);
    // Without an active event the time isn't compared, and minutes_ahead is unused in those rows.
    if (c.active) {
        EXPECT_EQ(door_kit.event_time, TEST_START_TIME + c.minutes_ahead * 60);
    }
}

// From 13:15, 18:00 is 285 minutes ahead. 13:10 went by five minutes earlier, so its next turn is
// 1440 - 5 = 1435 minutes away.
INSTANTIATE_TEST_SUITE_P(
    Settings, EventOverrides,
    ::testing::Values(EventOverride{"DropFileKeepsItsEvent", EVENT_FROM_DROP_FILE, 0, 0, true, true, 45},
                      EventOverride{"DropFileWithoutOne", EVENT_FROM_DROP_FILE, 0, 0, false, false, 0},
                      EventOverride{"NoneDropsTheFilesEvent", EVENT_NONE, 0, 0, true, false, 0},
                      EventOverride{"DailyReplacesTheFilesEvent", EVENT_DAILY, 13, 20, true, true, 5},
                      EventOverride{"DailyWithoutAFileEvent", EVENT_DAILY, 18, 0, false, true, 285},
                      EventOverride{"DailyAlreadyPassedIsTomorrow", EVENT_DAILY, 13, 10, true, true, 1435}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
