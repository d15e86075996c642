/*
 * Turns a time of day into an absolute time in door_kit and switches the event on or off through
 * door_control. Scheduling overwrites the event time set before.
 */
#include "bbs/bbs_event.h"

#include <cstdint>

#include "bbs/bbs_state.h"
#include "door/door_control.h"
#include "platform/clock.h"

namespace {

// Two characters of a number: two digits, or a blank and a digit.
bool two_digits(char high, char low, int& value) {
    if (low < '0' || low > '9') return false;
    if (high == ' ') {
        value = low - '0';
        return true;
    }
    if (high < '0' || high > '9') return false;
    value = (high - '0') * 10 + (low - '0');
    return true;
}

}  // namespace

bool parse_event_time(std::string_view text, int& hour, int& minute) {
    if (text.size() < 5) return false;
    int h = 0, m = 0;
    // The caller's hour and minute stay untouched on failure; the character at index 2 is not
    // checked.
    if (!two_digits(text[0], text[1], h) || !two_digits(text[3], text[4], m) || h > 23 || m > 59) return false;
    hour = h;
    minute = m;
    return true;
}

void schedule_event(int hour, int minute) {
    const int32_t now = platform_time();
    const LocalTime clock = platform_local_time(now);
    const bool tomorrow = clock.hour > hour || (clock.hour == hour && clock.minute > minute);
    // At 23:30 an event at 01:15 gives -1335, plus 1440 is 105 minutes; the current minute gives
    // 0, due now.
    int32_t minutes = (hour - clock.hour) * 60 + (minute - clock.minute);
    if (tomorrow) minutes += 1440;
    door_kit.event_time = now + minutes * 60;
    door_control(DC_ON, DC_EVENT_ACTIVE);
}

void apply_event_setting() {
    // EVENT_FROM_DROP_FILE matches neither branch, so an event already set stays.
    if (bbs.event_source == EVENT_NONE)
        door_control(0, DC_EVENT_ACTIVE);
    else if (bbs.event_source == EVENT_DAILY)
        schedule_event(bbs.event_hour, bbs.event_minute);
}
