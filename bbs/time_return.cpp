#include "bbs/time_return.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "bbs/exitinfo.h"
#include "door/door_kit.h"
#include "door/error_log.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"

namespace {

constexpr size_t CREDITS_LINE = 42;
// A DOOR.SYS has 52 short lines; a host may append its own. A file larger
// than this is no drop file the door knows how to change: it is left alone.
constexpr size_t DOOR_SYS_MAX_BYTES = 1024 * 1024;
// Two changes to one DOOR.SYS in a row replace it twice; a waiter that finds
// the file replaced under its lock opens it again, at most this often.
constexpr int DOOR_SYS_LOCK_ATTEMPTS = 20;

bool store(const std::string& path, const std::string& text) {
    DosFile* file = dos_open(path, DOS_WRITE, false, DOS_DENY_WRITE, nullptr);
    if (!file) return false;
    dos_write(file, text);
    return dos_close(file) == 0;
}

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Line 42's value: a plain decimal number, blanks around it allowed, an
// empty line 0. False for anything else, or a number beyond 64 bits.
bool credits_of(std::string_view text, int64_t& credits) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    credits = 0;
    if (text.empty()) return true;
    const std::string number(text);
    const size_t digits = (number[0] == '-' || number[0] == '+') ? 1 : 0;
    if (digits >= number.size() || number[digits] < '0' || number[digits] > '9') return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(number.c_str(), &end, 10);
    if (errno == ERANGE || *end != '\0') return false;
    credits = value;
    return true;
}

// The DOOR.SYS at path, opened and locked against the other doors that hand
// time back to it; -1 when it cannot be had. A door that held the lock before
// us replaced the file by a rename: the lock we waited for is then on the
// old file, and the one now under the name is opened and locked in its turn.
int lock_door_sys(const std::string& path) {
    for (int attempt = 0; attempt < DOOR_SYS_LOCK_ATTEMPTS; ++attempt) {
        // Without waiting: a FIFO in the file's place must not block the open.
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return -1;
        struct stat held {}, now {};
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) ||
            !lock_whole_file_waiting(fd, OPEN_RETRY_SECONDS * 1000)) {
            close(fd);
            return -1;
        }
        if (stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) return fd;
        close(fd);
    }
    return -1;
}

// The whole file open on fd; false when it cannot be read or is larger than
// DOOR_SYS_MAX_BYTES (too_large then says so).
bool read_door_sys(int fd, std::string& text, bool& too_large) {
    too_large = false;
    text.clear();
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (text.size() + static_cast<size_t>(n) > DOOR_SYS_MAX_BYTES) {
            too_large = true;
            return false;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
}

// Add the minutes to the DOOR.SYS of the call under its lock: the file is
// read as it is now (another door may have changed it since the call began),
// changed on line 42 and replaced whole before the lock goes. Logs what
// keeps the minutes from going back; returns 0 or 1 as hand_time_back.
int hand_back_to_door_sys(const std::string& dos_path, int32_t won) {
    if (won == 0) return 0;  // nothing to add: the file stays as the host wrote it
    const char* name = dos_path.c_str();
    const long minutes = static_cast<long>(won);
    const std::string path = dos_resolve_path(dos_path);
    const int fd = path.empty() ? -1 : lock_door_sys(path);
    if (fd < 0) {
        report_error(ERROR_WARNING, log_file_name, "Can't open and lock DOOR.SYS file %s: %ld minutes not handed back",
                     name, minutes);
        return 1;
    }
    std::string text;
    bool too_large = false;
    int result = 1;
    if (!read_door_sys(fd, text, too_large)) {
        if (too_large)
            report_error(ERROR_WARNING, log_file_name,
                         "DOOR.SYS file %s is larger than %lu bytes, left as it is: %ld minutes not handed back", name,
                         static_cast<unsigned long>(DOOR_SYS_MAX_BYTES), minutes);
        else
            report_error(ERROR_WARNING, log_file_name, "Can't read DOOR.SYS file %s: %ld minutes not handed back",
                         name, minutes);
    } else if (!door_sys_add_credits(text, won)) {
        report_error(ERROR_WARNING, log_file_name,
                     "DOOR.SYS file %s, line 42: no time credits the door can hold (a whole number within 64 "
                     "bits), the file is left as it is: %ld minutes not handed back",
                     name, minutes);
    } else if (dos_replace_whole(path, text) != 0) {
        report_error(ERROR_WARNING, log_file_name, "Can't write DOOR.SYS file %s: %ld minutes not handed back", name,
                     minutes);
    } else {
        result = 0;
    }
    close(fd);  // releases the lock, after the new file is in place
    return result;
}

}  // namespace

int32_t minutes_won_in_call() {
    const int64_t seconds = static_cast<int64_t>(door_kit.time_limit) - bbs.time_limit_at_start;
    int64_t minutes = seconds / 60 + bbs.event_minutes_dropped;
    if (minutes > INT32_MAX) minutes = INT32_MAX;
    if (minutes < INT32_MIN) minutes = INT32_MIN;
    return static_cast<int32_t>(minutes);
}

int64_t door_sys_credits_at_start(std::string_view line_42) {
    int64_t credits = 0;
    if (!credits_of(line_42, credits) || credits < 0) return 0;
    return credits;
}

int32_t minutes_the_host_can_take() {
    if (bbs.time_return != TIME_RETURN_DOOR_SYS) return NO_LOSS_LIMIT;
    // Line 42 may hold up to INT64_MAX: the sum is checked.
    int64_t left = 0;
    if (__builtin_add_overflow(bbs.door_sys_credits, static_cast<int64_t>(minutes_won_in_call()), &left))
        return NO_LOSS_LIMIT;
    if (left < 0) return 0;
    return left >= NO_LOSS_LIMIT ? NO_LOSS_LIMIT : static_cast<int32_t>(left);
}

bool door_sys_add_credits(std::string& text, int32_t minutes_won) {
    // Find line 42: after the 41st line end.
    size_t start = 0;
    for (size_t line = 1; line < CREDITS_LINE; ++line) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;  // too short: left as it was
        start = end + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t value_end = end;
    if (value_end > start && text[value_end - 1] == '\r') --value_end;
    int64_t credits = 0;
    if (!credits_of(std::string_view(text).substr(start, value_end - start), credits)) return false;
    if (minutes_won == 0) return true;  // the host's own spelling of the number stays
    if (__builtin_add_overflow(credits, static_cast<int64_t>(minutes_won), &credits)) return false;
    if (credits < 0) credits = 0;
    text.replace(start, value_end - start, std::to_string(credits));
    return true;
}

std::string door_sys_with_credits(const std::string& text, int32_t minutes_won) {
    std::string changed = text;
    return door_sys_add_credits(changed, minutes_won) ? changed : text;
}

std::string moduser_text(int32_t minutes_won) {
    std::string text = "0\r\n";  // credits to add
    for (int line = 2; line <= 8; ++line) text += "\r\n";  // levels, flags, dates: unchanged
    text += std::to_string(minutes_won) + "\r\n";
    return text;
}

std::string moduser_path() {
    const std::string& drop = bbs.drop_file_path.empty() ? bbs.dorinfo_path : bbs.drop_file_path;
    return dos_folder_of(drop) + "MODUSER.DAT";
}

int hand_time_back() {
    switch (bbs.time_return) {
        case TIME_RETURN_EXITINFO:
            if (write_exitinfo(bbs.exitinfo_path) == 0) return 0;
            report_error(ERROR_WARNING, log_file_name, "Can't write EXITINFO file %s: the caller's time is not handed back",
                         bbs.exitinfo_path.c_str());
            return 1;
        case TIME_RETURN_DOOR_SYS:
            return hand_back_to_door_sys(bbs.drop_file_path, minutes_won_in_call());
        case TIME_RETURN_MODUSER: {
            const int32_t won = minutes_won_in_call();
            const std::string path = moduser_path();
            if (store(path, moduser_text(won))) return 0;
            report_error(ERROR_WARNING, log_file_name, "Can't write %s: %ld minutes not handed back", path.c_str(),
                         static_cast<long>(won));
            return 1;
        }
        default:
            return 0;
    }
}
