#include "door/key_input.h"

#include <cctype>
#include <climits>
#include <cstring>

#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/door_output.h"
#include "door/driver_control.h"
#include "door/fossil_call.h"
#include "door/status_line.h"
#include "platform/clock.h"
#include "platform/fossil_driver.h"
#include "platform/platform.h"

namespace {

enum class Source { NONE, MODEM, KEYBOARD };

bool modem_ready() {
    return door_kit.control[DC_REMOTE_IN] && fossil_call(FOSSIL_PEEK) != FOSSIL_NOTHING &&
           door_kit.control[DC_COM_PORT] != 0;
}

bool keyboard_ready() {
    return door_kit.control[DC_LOCAL_IN] && fossil_call(FOSSIL_KEY_PEEK) != FOSSIL_NOTHING;
}

// The source that did not give the previous key is asked first.
Source pick_source() {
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
                if (minutes_left() < 5) {
                    door_kit.time_limit = platform_time() + 300;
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

}  // namespace

uint8_t door_getkey(uint8_t& key) {
    int idle_minutes = 0;
    int minute_seen = platform_local_time(platform_time()).minute;
    for (;;) {
        carrier_watch();
        time_check();
        if (door_kit.control[DC_INACTIVITY_MIN] > 0 && !door_kit.inactivity_latch &&
            door_kit.control[DC_COM_PORT] != 0) {
            const int minute = platform_local_time(platform_time()).minute;
            if (minute != minute_seen) {
                minute_seen = minute;
                ++idle_minutes;
            }
            if (idle_minutes > door_kit.control[DC_INACTIVITY_MIN]) {
                door_kit.control[DC_EXIT_INACTIVE] = DC_ON;
                door_kit.inactivity_latch = 1;
                door_exit();
            }
        }

        const Source source = pick_source();
        if (source == Source::NONE) {
            platform_idle(KEY_WAIT_PAUSE_MS);
            continue;
        }
        if (source == Source::MODEM) {
            key = static_cast<uint8_t>(fossil_call(FOSSIL_RECEIVE) & 0xFF);
            door_kit.control[DC_LAST_KEY_LOCAL] = 0;
            return key;
        }
        const uint16_t answer = fossil_call(FOSSIL_KEY_READ);
        key = static_cast<uint8_t>(answer & 0xFF);
        door_kit.control[DC_LAST_KEY_LOCAL] = DC_ON;
        if (key != 0) return key;

        hot_key(static_cast<uint8_t>(answer >> 8));
        key = 0;
        if (door_kit.control[DC_HOTKEY_RETURN]) return 0;
    }
}

uint8_t door_getkey_of(const char* accepted) {
    for (;;) {
        uint8_t key = 0;
        door_getkey(key);
        key = static_cast<uint8_t>(std::toupper(key));
        if (key != 0 && std::strchr(accepted, key)) return key;
    }
}

char* door_getline(int colour, int length, char* buffer, int filter) {
    for (int i = 0; i < length; ++i) buffer[i] = 0;
    int position = 0;
    uint8_t key = 0;
    while (door_getkey(key) != '\r') {
        if (key == 0) continue;
        if (key == '\b') {
            if (position > 0) {
                buffer[--position] = 0;
                door_printf("\b \b");
            }
            continue;
        }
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
    const int32_t now = platform_time();
    const LocalTime clock = platform_local_time(now);
    if (!door_kit.time_exit_latch) {
        if (now > door_kit.time_limit) {
            door_kit.time_exit_latch = 1;
            door_kit.control[DC_EXIT_TIME_UP] = DC_ON;
            door_exit();
        }
        if (door_kit.control[DC_EVENT_ACTIVE] && now > door_kit.event_time) {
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
    return static_cast<int32_t>((static_cast<int64_t>(door_kit.time_limit) - platform_time()) / 60);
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
