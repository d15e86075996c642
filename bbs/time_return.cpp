#include "bbs/time_return.h"

#include <cerrno>
#include <cstdlib>

#include "bbs/bbs_state.h"
#include "bbs/exitinfo.h"
#include "door/door_kit.h"
#include "door/error_log.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t CREDITS_LINE = 42;

bool store(const std::string& path, const std::string& text) {
    DosFile* file = dos_open(path, DOS_WRITE, false, DOS_DENY_WRITE, nullptr);
    if (!file) return false;
    dos_write(file, text);
    return dos_close(file) == 0;
}

}  // namespace

int32_t minutes_won_in_call() {
    const int64_t seconds = static_cast<int64_t>(door_kit.time_limit) - bbs.time_limit_at_start;
    int64_t minutes = seconds / 60 + bbs.event_minutes_dropped;
    if (minutes > INT32_MAX) minutes = INT32_MAX;
    if (minutes < INT32_MIN) minutes = INT32_MIN;
    return static_cast<int32_t>(minutes);
}

std::string door_sys_with_credits(const std::string& text, int32_t minutes_won) {
    // Find line 42: after the 41st line end.
    size_t start = 0;
    for (size_t line = 1; line < CREDITS_LINE; ++line) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return text;  // too short: left as it was
        start = end + 1;
    }
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t value_end = end;
    if (value_end > start && text[value_end - 1] == '\r') --value_end;
    const long old = std::strtol(text.substr(start, value_end - start).c_str(), nullptr, 10);
    int64_t credits = static_cast<int64_t>(old) + minutes_won;
    if (credits < 0) credits = 0;
    if (credits > INT32_MAX) credits = INT32_MAX;
    return text.substr(0, start) + std::to_string(credits) + text.substr(value_end);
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
        case TIME_RETURN_DOOR_SYS: {
            const int32_t won = minutes_won_in_call();
            if (store(bbs.drop_file_path, door_sys_with_credits(bbs.drop_file_text, won))) return 0;
            report_error(ERROR_WARNING, log_file_name, "Can't write DOOR.SYS file %s: %ld minutes not handed back",
                         bbs.drop_file_path.c_str(), static_cast<long>(won));
            return 1;
        }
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
