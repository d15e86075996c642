// Calendar time, its local breakdown, and waiting. The door reads the time
// only through here, so a test can put a set clock in place of the system's:
// a set clock stands still until the program waits, and every wait moves it
// on at once by the time waited.
#pragma once

#include <cstdint>

// The local breakdown of a calendar time.
constexpr int MAX_WAIT_FDS = 16;  // the caller's line, the keyboard, the console socket and its consoles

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
    // Let ms milliseconds pass.
    virtual void sleep_ms(int ms) = 0;
    // Let at most ms milliseconds pass, less when one of the descriptors has
    // input or hangs up (or a signal arrives). At most MAX_WAIT_FDS of them;
    // ready[i] (when given) tells whether fds[i] woke the wait.
    virtual void wait_input(const int* fds, int count, int ms, bool* ready = nullptr) = 0;
};

// A clock that a test sets; waiting advances it at once.
struct SetClock : Clock {
    int64_t ms = 0;
    void set(int64_t seconds) { ms = seconds * 1000; }
    int64_t now_ms() override { return ms; }
    void sleep_ms(int wait) override { ms += wait; }
    void wait_input(const int*, int count, int wait, bool* ready = nullptr) override {
        ms += wait;
        for (int i = 0; ready && i < count; ++i) ready[i] = false;
    }
};

// Put a clock in place of the system clock; nullptr goes back to it.
void clock_use(Clock* clock);
Clock& clock_current();

// Calendar time in seconds, as a signed 32-bit count.
int32_t platform_time();
LocalTime platform_local_time(int32_t t);
