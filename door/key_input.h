// Key input and the caller's time. Every key wait of the program goes
// through door_getkey, which is also where the call ends: carrier loss, the
// time limit, the BBS event and inactivity are checked at every pass, and the
// sysop's hot keys on the local keyboard are carried out.
#pragma once

#include <cstdint>

// Sysop hot keys: PC scan codes of keys whose character is 0.
constexpr uint8_t KEY_ALT_K = 0x25;
constexpr uint8_t KEY_ALT_C = 0x2E;
constexpr uint8_t KEY_UP = 0x48;
constexpr uint8_t KEY_DOWN = 0x50;
constexpr uint8_t KEY_RIGHT = 0x4D;
constexpr uint8_t KEY_LEFT = 0x4B;

// Filters of door_getline.
constexpr int GETLINE_PRINTABLE = 0;  // codes 32 to 127
constexpr int GETLINE_LETTERS = 1;    // A to Z, a to z, space
constexpr int GETLINE_DIGITS = 2;     // 0 to 9
constexpr int GETLINE_ANY = 3;        // all but 0, backspace and carriage return

// How long a pass of the key wait that found nothing sleeps at most. It
// sleeps until input or the next moment it must act on or show something
// (the time limit, the event, the idle limit, the status row's clock while
// someone sees it), and never longer than this: a wall clock stepped past
// the event is noticed within a minute.
constexpr int KEY_WAIT_LONGEST_MS = 60000;

// How long the key wait may sleep from now before it has something to do;
// 0 when something is due. idle_limit_ms is the monotonic moment at which
// the inactivity limit ends the call, or -1 when it is not counted.
int64_t key_wait_sleep_ms(int64_t idle_limit_ms);

// Waits for a key, stores it in key and returns it. 0 is a valid key (a NUL
// from the modem, or a local extended key while DC_HOTKEY_RETURN is on).
uint8_t door_getkey(uint8_t& key);

// Waits for one of the accepted keys, comparing them upper-cased ("\r" is
// Enter), and returns it upper-cased. Every other key is ignored.
uint8_t door_getkey_of(const char* accepted);

// Reads a line of at most length characters into buffer (length + 1 bytes),
// echoing what the filter lets through; sets colour at the end.
char* door_getline(int colour, int length, char* buffer, int filter);

// Ends the call when the time limit or the event has passed; redraws the
// status row when the clock's minute has changed. The time limit is on the
// monotonic clock, the event on the wall clock: a step of the wall clock
// moves the event (as it moves the BBS's own), never the caller's minutes.
void time_check();

int32_t minutes_left();
int32_t minutes_to_event();
void adjust_time_limit(int32_t seconds);
