#include "door/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/door_process.h"
#include "door/driver_control.h"
#include "door/product_info.h"
#include "door/status_line.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "sysop/console.h"

const char* const log_file_name = "VTR-KENO.LOG";

void sysop_console_line(const char* text) {
    console_write(local_console, text);
    console_write(local_console, "\n\r");
    platform_sysop_message(text);
}

namespace {

std::string log_folder;            // the log's own folder, or empty
std::string (*log_node_tag)() = nullptr;  // what names the node on its lines

// The log is opened as every other file of the door is: a FIFO in its place
// must not hold the open (or the first line) until someone reads it, and
// only a regular file is a log.
int open_log(const std::string& path) {
    if (path.empty()) return -1;
    const int log = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (log < 0) return -1;
    struct stat held {};
    if (fstat(log, &held) != 0 || !S_ISREG(held.st_mode)) {
        close(log);
        return -1;
    }
    fcntl(log, F_SETFL, fcntl(log, F_GETFL) & ~O_NONBLOCK);
    return log;
}

// The whole line, or the reason it is not in the log (0 when it is).
int append_line(int log, const char* line, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(log, line + done, length - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return n < 0 ? errno : ENOSPC;
    }
    return 0;
}

// The node's tag that starts the message of a shared log's line.
std::string node_tag() {
    if (log_folder.empty()) return "";
    const std::string tag = log_node_tag ? log_node_tag() : "";
    return (tag.empty() ? "node ?" : tag) + ": ";
}

}  // namespace

void error_log_place(const std::string& folder, std::string (*node_tag)()) {
    log_folder = folder;
    log_node_tag = node_tag;
}

void report_error(int16_t level, const char* log_file, const char* format, ...) {
    char message[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    // The log's folder first, then the current folder as without one.
    const std::string in_folder = log_folder.empty() ? "" : dos_resolve_path(log_folder + log_file);
    const std::string here = dos_resolve_path(log_file);
    int log = in_folder.empty() ? -1 : open_log(in_folder);
    const bool in_own_folder = log >= 0;
    if (log < 0) log = open_log(here);
    if (log < 0) {
        char line[200];
        std::snprintf(line, sizeof line, "ERROR opening the ERROR LOG %s", log_file);
        local_screen_reset();
        sysop_console_line(line);
        if (level != ERROR_WARNING) fossil_deinit();
        platform_exit(EXIT_CODE_NO_LOG);
    }

    const LocalTime now = platform_local_time(platform_time());
    if (level == ERROR_FATAL) {
        char line[200];
        std::snprintf(line, sizeof line, "%s V%s Error :", product_info.product_name,
                      product_info.product_version);
        local_screen_reset();
        sysop_console_line(line);
        sysop_console_line(message);
    }

    char entry[280];
    const int length = std::snprintf(entry, sizeof entry, "%2.2d:%2.2d:%2.2d %2.2d-%2.2d-%2.2d    %s%s\r\n",
                                     now.hour, now.minute, now.second, now.day, now.month + 1, now.year,
                                     node_tag().c_str(), message);
    const size_t entry_length = length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof entry - 1);
    int failure = append_line(log, entry, entry_length);
    if (close(log) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0 && in_own_folder && (log = open_log(here)) >= 0) {
        // The log's folder took the open but not the line (a full disk
        // there): the current folder gets it.
        failure = append_line(log, entry, entry_length);
        if (close(log) != 0 && failure == 0 && errno != EINTR) failure = errno;
    }
    if (failure != 0) {
        // A full disk or a file size limit: the line is not lost without a
        // word, the sysop gets it at exit (never on the caller's line).
        char line[360];
        std::snprintf(line, sizeof line, "ERROR writing the ERROR LOG %s (%s): %.*s", log_file,
                      std::strerror(failure), static_cast<int>(entry_length >= 2 ? entry_length - 2 : 0), entry);
        platform_sysop_message(line);
    }

    if (level == ERROR_FATAL) {
        fossil_deinit();
        platform_exit(EXIT_CODE_FATAL);
    }
}
