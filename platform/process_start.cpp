/*
 * Reads the stat text of a process into memory and picks the start time out of it.
 * process_start_time does the file work and hands the text to parse_process_start_time, which
 * needs no live process. The caller's ticks is written only on success.
 */
#include "platform/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

constexpr int START_TIME_FIELD = 22;
constexpr int FIRST_FIELD_AFTER_NAME = 3;  // the state

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parse_process_start_time(std::string_view stat, unsigned long long& ticks) {
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string_view::npos) return false;
    size_t at = name_end + 1;
    // Given "7 (a) b) S 1", counting starts after the last ')', so S is field 3 and 1 is field 4.
    for (int field = FIRST_FIELD_AFTER_NAME;; ++field) {
        while (at < stat.size() && stat[at] == ' ') ++at;
        if (at >= stat.size()) return false;
        const size_t end = std::min(stat.find(' ', at), stat.size());
        if (field == START_TIME_FIELD) {
            unsigned long long value = 0;
            for (size_t i = at; i < end; ++i) {
                if (!is_digit(stat[i])) return false;
                const unsigned long long digit = static_cast<unsigned long long>(stat[i] - '0');
                // Tested before multiplying, because unsigned overflow would wrap silently. With
                // 64 bits, 1844674407370955161 may still take a 5, but a 6 is refused.
                if (value > (~0ULL - digit) / 10) return false;
                value = value * 10 + digit;
            }
            if (end == at) return false;
            ticks = value;
            return true;
        }
        at = end;
    }
}

bool process_start_time(pid_t pid, unsigned long long& ticks) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel makes the whole text at the first read: one that gives
    // less than the buffer holds has given all of it.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure, so the read is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) break;
    }
    close(fd);
    return parse_process_start_time(text, ticks);
}
