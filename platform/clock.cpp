/*
 * Gives the program its time and its waits through one replaceable Clock, with the system's as the
 * default. The functions that read the time go through the current pointer, so clock_use affects
 * them at once. The pointer does not own its clock: one put in place must live until it is
 * replaced.
 */
#include "platform/clock.h"

#include <poll.h>
#include <sys/time.h>

#include <cerrno>
#include <ctime>

namespace {

struct SystemClock : Clock {
    int64_t now_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    int64_t monotonic_ms() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    // nanosleep and poll measure their timeouts on the monotonic clock: a
    // step of the wall clock neither stretches nor cuts them.
    void sleep_ms(int ms) override {
        timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
        // nanosleep writes the unslept time back into ts, so a signal does not restart the full
        // wait.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    void wait_input(const int* fds, int count, int ms, bool* ready = nullptr,
                    const bool* hangup_only = nullptr) override {
        pollfd set[MAX_WAIT_FDS];
        int at[MAX_WAIT_FDS];  // which of fds each entry of set is
        int n = 0;
        for (int i = 0; i < count && n < MAX_WAIT_FDS; ++i) {
            // Cleared before poll, because a timeout or a signal returns without reaching the loop
            // that sets it.
            if (ready) ready[i] = false;
            if (fds[i] >= 0) {
                // Negative descriptors are skipped, so positions shift: fds {5, -1, 7} gives at
                // {0, 2}.
                at[n] = i;
                // With no events requested, poll still reports POLLHUP, POLLERR and POLLNVAL.
                set[n++] = pollfd{fds[i], static_cast<short>(hangup_only && hangup_only[i] ? 0 : POLLIN), 0};
            }
        }
        if (poll(set, static_cast<nfds_t>(n), ms) <= 0) return;  // EINTR just ends the wait early
        for (int j = 0; ready && j < n; ++j) ready[at[j]] = set[j].revents != 0;
    }
};

SystemClock system_clock;
Clock* current = &system_clock;

}  // namespace

void clock_use(Clock* clock) { current = clock ? clock : &system_clock; }

Clock& clock_current() { return *current; }

int32_t platform_time() { return static_cast<int32_t>(current->now_ms() / 1000); }

int32_t platform_monotonic() { return static_cast<int32_t>(current->monotonic_ms() / 1000); }

LocalTime platform_local_time(int32_t t) {
    time_t when = t;
    tm parts{};
    localtime_r(&when, &parts);
    return {parts.tm_hour, parts.tm_min, parts.tm_sec, parts.tm_mday, parts.tm_mon, parts.tm_year};
}
