#include "door/error_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "door/driver_control.h"
#include "door/product_info.h"
#include "door/status_line.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/platform.h"

const char* const log_file_name = "VTR-KENO.LOG";

void sysop_console_line(const char* text) {
    console_write(local_console, text);
    console_write(local_console, "\n\r");
    platform_sysop_message(text);
}

void report_error(int16_t level, const char* log_file, const char* format, ...) {
    char message[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    const std::string path = dos_resolve_path(log_file);
    const int log = path.empty() ? -1 : open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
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

    char entry[260];
    const int length = std::snprintf(entry, sizeof entry, "%2.2d:%2.2d:%2.2d %2.2d-%2.2d-%2.2d    %s\r\n",
                                     now.hour, now.minute, now.second, now.day, now.month + 1, now.year,
                                     message);
    ssize_t written = write(log, entry, static_cast<size_t>(length < 0 ? 0 : length));
    (void)written;
    close(log);

    if (level == ERROR_FATAL) {
        fossil_deinit();
        platform_exit(EXIT_CODE_FATAL);
    }
}
