// The two clocks, the local breakdown of calendar time, and waiting. The
// door reads the time only through here, so a test can put a set clock in
// place of the system's: a set clock stands still until the program waits,
// and every wait moves it on at once by the time waited.
//
// The wall clock (calendar time) is for what is a time of day or a date: the
// BBS event, the clock on the status row, dates written into files. It can
// be stepped at any moment (an NTP client, a sysop's date -s). Every
// duration (a pause, a timeout, the caller's minutes, idle minutes) is taken
// on the monotonic clock, which only goes forward.
#pragma once

#include <cstdint>

// The local breakdown of a calendar time.
constexpr int MAX_WAIT_FDS = 32;  // the caller's line (both halves), the keyboard, the stop signal, the console socket and its connections

struct LocalTime {
    int hour;    // 0..23
    int minute;  // 0..59
    int second;  // 0..59
    int day;     // day of the month, 1..31
    int month;   // 0 = January .. 11 = December
    int year;    // years since 1900
};

struct Clock {
    virtual ~Clock() = default;
    // Calendar time in milliseconds since 1 January 1970 UTC.
    virtual int64_t now_ms() = 0;
    // The monotonic clock in milliseconds, from an arbitrary start.
    virtual int64_t monotonic_ms() = 0;
    // Let ms milliseconds pass.
    virtual void sleep_ms(int ms) = 0;
    // Let at most ms milliseconds pass, less when one of the descriptors has
    // input or hangs up (or a signal arrives). At most MAX_WAIT_FDS of them;
    // ready[i] (when given) tells whether fds[i] woke the wait. A descriptor
    // marked in hangup_only (when given) wakes it only by a hang-up or an
    // error, never by input (the caller's output half, say).
    virtual void wait_input(const int* fds, int count, int ms, bool* ready = nullptr,
                            const bool* hangup_only = nullptr) = 0;
};

// Where a set clock's monotonic clock starts: 83 minutes after an imagined
// boot, far from any calendar time, so that a time taken on the wrong clock
// shows in a test.
constexpr int64_t SET_CLOCK_MONOTONIC_START_MS = 5'000'000;

// A clock that a test sets; waiting advances both clocks at once.
struct SetClock : Clock {
    int64_t ms = 0;                                // the wall clock
    int64_t mono = SET_CLOCK_MONOTONIC_START_MS;   // the monotonic clock
    void set(int64_t seconds) { ms = seconds * 1000; }
    // The wall clock stepped, as by an NTP client; the monotonic clock goes on.
    void step(int64_t seconds) { ms += seconds * 1000; }
    int64_t now_ms() override { return ms; }
    int64_t monotonic_ms() override { return mono; }
    void sleep_ms(int wait) override { pass(wait); }
    void wait_input(const int*, int count, int wait, bool* ready = nullptr, const bool* = nullptr) override {
        pass(wait);
        for (int i = 0; ready && i < count; ++i) ready[i] = false;
    }
    void pass(int64_t wait) {
        if (wait < 0) wait = 0;
        ms += wait;
        mono += wait;
    }
};

// Put a clock in place of the system clock; nullptr goes back to it.
void clock_use(Clock* clock);
Clock& clock_current();

// Calendar time in seconds, as a signed 32-bit count.
int32_t platform_time();
// The monotonic clock in seconds, as a signed 32-bit count: the clock of
// every duration the door keeps in seconds (the caller's time limit).
int32_t platform_monotonic();
LocalTime platform_local_time(int32_t t);
