/*
 * Waits for a key from the modem or the local keyboard, and ends the call from inside that wait
 * when its time runs out. Each pass of door_getkey checks carrier, time and idleness before it
 * looks for a key; if there is none, it sleeps for as long as key_wait_sleep_ms allows.
 * door_getkey_of and door_getline are loops around it. The shared state is in door_kit, whose
 * latches are set before door_exit so that a key wait during the exit cannot trigger the same
 * ending twice.
 */
#include "door/key_input.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/door_process.h"
#include "door/driver_control.h"
#include "door/fossil_call.h"
#include "door/status_line.h"
#include "platform/clock.h"
#include "platform/fossil_driver.h"

namespace {

enum class Source { NONE, MODEM, KEYBOARD };

// This and keyboard_ready only peek, so the key stays queued until door_getkey reads it.
bool modem_ready() {
    return door_kit.control[DC_REMOTE_IN] && fossil_call(FOSSIL_PEEK) != FOSSIL_NOTHING &&
           door_kit.control[DC_COM_PORT] != 0;
}

bool keyboard_ready() {
    return door_kit.control[DC_LOCAL_IN] && fossil_call(FOSSIL_KEY_PEEK) != FOSSIL_NOTHING;
}

// The source that did not give the previous key is asked first.
Source pick_source() {
    // When both sides have keys waiting, they take turns, so neither can shut the other out.
    if (door_kit.control[DC_LAST_KEY_LOCAL] == DC_ON) {
        if (modem_ready()) return Source::MODEM;
        if (keyboard_ready()) return Source::KEYBOARD;
    } else {
        if (keyboard_ready()) return Source::KEYBOARD;
        if (modem_ready()) return Source::MODEM;
    }
    return Source::NONE;
}

void hot_key(uint8_t scan) {
    const bool time_keys = door_kit.control[DC_SYSOP_KEYS] != 0;
    switch (scan) {
        case KEY_ALT_K:
            door_exit();
        case KEY_ALT_C:
            // A second press while a request is pending changes nothing.
            if (door_kit.control[DC_CHAT_REQUEST] == 0) {
                door_kit.control[DC_CHAT_REQUEST] = DC_ON;
                status_line_redraw();
            }
            break;
        case KEY_UP:
            if (time_keys) adjust_time_limit(60);
            break;
        case KEY_DOWN:
            if (time_keys) adjust_time_limit(-60);
            break;
        case KEY_RIGHT:
            if (time_keys) adjust_time_limit(600);
            break;
        case KEY_LEFT:
            if (time_keys) {
                adjust_time_limit(-600);
                // Ten minutes off may not leave the caller with under five: from 12 minutes the
                // limit would fall to 2, so it is set to 300 seconds from now. The one-minute key
                // has no such floor.
                if (minutes_left() < 5) {
                    door_kit.time_limit = platform_monotonic() + 300;
                    status_line_redraw();
                }
            }
            break;
        default:
            break;
    }
}

bool passes_filter(uint8_t key, int filter) {
    switch (filter) {
        case GETLINE_PRINTABLE: {
            // Code 200, for example, becomes -56 and is refused.
            const int signed_key = static_cast<int8_t>(key);  // 128..255 are below 32
            return signed_key >= 32 && signed_key <= 127;
        }
        case GETLINE_LETTERS:
            return (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || key == ' ';
        case GETLINE_DIGITS:
            return key >= '0' && key <= '9';
        case GETLINE_ANY:
            return true;  // 0, backspace and carriage return never get here
        default:
            return false;
    }
}

// Idle minutes are the changes of the clock's minute during one wait, as a
// caller sees them on the clock; they are counted on the monotonic clock,
// from the wall clock's second when the wait began, so that a step of the
// wall clock neither adds idle minutes nor takes them away.
int64_t first_minute_change_ms() {
    Clock& clock = clock_current();
    const int64_t wall = clock.now_ms();
    const LocalTime local = platform_local_time(static_cast<int32_t>(wall / 1000));
    // At 20.5 seconds past the minute this is 20500, so the first change is due 39500 ms from now.
    const int64_t into_minute = local.second * 1000 + wall % 1000;
    return clock.monotonic_ms() + 60000 - into_minute;
}

}  // namespace

// Starts from the longest sleep and lets each pending moment shorten it. Every moment is first
// turned into milliseconds from now on its own clock: monotonic for the time and idle limits, wall
// for the event and the status row.
int64_t key_wait_sleep_ms(int64_t idle_limit_ms) {
    Clock& clock = clock_current();
    const int64_t mono = clock.monotonic_ms();
    const int64_t wall = clock.now_ms();
    int64_t wait = KEY_WAIT_LONGEST_MS;
    auto sooner = [&wait](int64_t due) {
        if (due < wait) wait = due;
    };
    // Once the latch is set, time_check no longer acts on these moments. A limit already passed
    // would then make every sleep 0 and turn the key wait into a busy loop.
    if (!door_kit.time_exit_latch) {
        // Both end the call in the first second past their moment.
        sooner((static_cast<int64_t>(door_kit.time_limit) + 1) * 1000 - mono);
        if (door_kit.control[DC_EVENT_ACTIVE]) sooner((static_cast<int64_t>(door_kit.event_time) + 1) * 1000 - wall);
    }
    if (idle_limit_ms >= 0) sooner(idle_limit_ms - mono);
    // The status row's clock changes with the wall clock's minute; only
    // worth a wake-up while a sysop's screen or a console shows it.
    if (platform_screen_watched()) {
        const LocalTime local = platform_local_time(static_cast<int32_t>(wall / 1000));
        sooner(60000 - (local.second * 1000 + wall % 1000));
    }
    // A moment already past gives a negative wait, which becomes 0 so that the caller looks again
    // at once.
    return wait > 0 ? wait : 0;
}

uint8_t door_getkey(uint8_t& key) {
    // Taken once per call, so a returned key starts the idle count afresh in the next wait. A hot
    // key handled inside the loop does not.
    const int64_t first_change = first_minute_change_ms();
    for (;;) {
        carrier_watch();
        time_check();
        const bool counting = door_kit.control[DC_INACTIVITY_MIN] > 0 && !door_kit.inactivity_latch &&
                              door_kit.control[DC_COM_PORT] != 0;
        // The limit ends the call at the change of minute after the last
        // idle minute allowed: with 10, at the eleventh.
        const int64_t idle_limit =
            counting ? first_change + static_cast<int64_t>(door_kit.control[DC_INACTIVITY_MIN]) * 60000 : -1;
        if (counting && clock_current().monotonic_ms() >= idle_limit) {
            door_kit.control[DC_EXIT_INACTIVE] = DC_ON;
            // With the latch set, later waits stop counting idle time and pass -1 as their idle
            // limit.
            door_kit.inactivity_latch = 1;
            door_exit();
        }

        const Source source = pick_source();
        if (source == Source::NONE) {
            platform_idle(static_cast<int>(key_wait_sleep_ms(idle_limit)));
            continue;
        }
        if (source == Source::MODEM) {
            key = static_cast<uint8_t>(fossil_call(FOSSIL_RECEIVE) & 0xFF);
            door_kit.control[DC_LAST_KEY_LOCAL] = 0;
            return key;
        }
        const uint16_t answer = fossil_call(FOSSIL_KEY_READ);
        // The low byte is the character and the high byte the scan code; a character of 0 marks an
        // extended key, which goes to hot_key.
        key = static_cast<uint8_t>(answer & 0xFF);
        door_kit.control[DC_LAST_KEY_LOCAL] = DC_ON;
        if (key != 0) return key;

        hot_key(static_cast<uint8_t>(answer >> 8));
        key = 0;
        // Callers that turn this on must expect a 0 that is not input; otherwise the wait goes on
        // as if nothing had been pressed.
        if (door_kit.control[DC_HOTKEY_RETURN]) return 0;
    }
}

uint8_t door_getkey_of(const char* accepted) {
    for (;;) {
        uint8_t key = 0;
        door_getkey(key);
        key = static_cast<uint8_t>(std::toupper(key));
        // The test for 0 is needed because strchr also finds the terminating NUL, so a 0 key would
        // count as accepted. Letters in the accepted list must be upper case, or they never match.
        if (key != 0 && std::strchr(accepted, key)) return key;
    }
}

char* door_getline(int colour, int length, char* buffer, int filter) {
    for (int i = 0; i < length; ++i) buffer[i] = 0;
    int position = 0;
    uint8_t key = 0;
    // Only Enter ends the line, even when it is full or empty.
    while (door_getkey(key) != '\r') {
        if (key == 0) continue;
        if (key == '\b') {
            // Backspace at the start is ignored, so it cannot rub out the prompt in front of the
            // field.
            if (position > 0) {
                buffer[--position] = 0;
                door_printf("\b \b");
            }
            continue;
        }
        // Further keys are dropped without an echo. With length 3 a fourth character is ignored,
        // and the closing zero goes into buffer[3], which is why the buffer needs length + 1
        // bytes.
        if (position >= length) continue;
        if (passes_filter(key, filter)) {
            buffer[position++] = static_cast<char>(key);
            door_printf("%c", key);
        }
    }
    buffer[position] = 0;
    ansi_colour(colour);
    door_printf("\n\r");
    return buffer;
}

void time_check() {
    const int32_t wall = platform_time();
    const LocalTime clock = platform_local_time(wall);
    // One latch serves both endings, so whichever comes first also switches off the other.
    if (!door_kit.time_exit_latch) {
        if (platform_monotonic() > door_kit.time_limit) {
            door_kit.time_exit_latch = 1;
            door_kit.control[DC_EXIT_TIME_UP] = DC_ON;
            door_exit();
        }
        if (door_kit.control[DC_EVENT_ACTIVE] && wall > door_kit.event_time) {
            door_kit.time_exit_latch = 1;
            door_kit.control[DC_EXIT_EVENT] = DC_ON;
            door_exit();
        }
    }
    if (clock.hour != door_kit.clock_hour_shown || clock.minute != door_kit.clock_minute_shown) {
        status_line_redraw();
        door_kit.clock_hour_shown = clock.hour;
        door_kit.clock_minute_shown = clock.minute;
    }
}

int32_t minutes_left() {
    // Division drops the fraction towards zero: 119 seconds left count as 1 minute, and 59 seconds
    // past the limit still as 0. The subtraction is done in 64 bits so that extreme limits cannot
    // overflow it.
    return static_cast<int32_t>((static_cast<int64_t>(door_kit.time_limit) - platform_monotonic()) / 60);
}

int32_t minutes_to_event() {
    return static_cast<int32_t>((static_cast<int64_t>(door_kit.event_time) - platform_time()) / 60);
}

void adjust_time_limit(int32_t seconds) {
    // Kept within 32 bits: a run of huge wins must not wrap the limit around.
    int64_t limit = static_cast<int64_t>(door_kit.time_limit) + seconds;
    if (limit > INT32_MAX) limit = INT32_MAX;
    if (limit < INT32_MIN) limit = INT32_MIN;
    door_kit.time_limit = static_cast<int32_t>(limit);
    status_line_redraw();
}
