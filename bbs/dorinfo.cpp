/*
 * Reads twelve lines from an open drop file and turns five of them into the caller's name, the COM
 * port, the ANSI setting and the time limit. Both entry points, one given a path and one given
 * bytes, pass their file to the same reader, which also closes it.
 */
#include "bbs/dorinfo.h"

#include <cstring>

#include "bbs/bbs_state.h"
#include "door/door_control.h"
#include "platform/clock.h"
#include "platform/dos_atol.h"
#include "platform/dos_file.h"

namespace {

constexpr int DORINFO_LINES = 12;
// How much of each line is read; the rest of a longer line counts as the next line.
constexpr int line_limit[DORINFO_LINES] = {99, 99, 99, 49, 49, 79, 99, 99, 99, 19, 19, 19};
constexpr size_t NAME_MAX_CHARS = 59;
constexpr size_t USER_NAME_MAX_CHARS = 99;

std::string without_line_end(const char* line) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

namespace {

void read_dorinfo_from(DosFile* file) {
    char lines[DORINFO_LINES][100] = {};
    for (int i = 0; i < DORINFO_LINES; ++i) dos_gets(file, lines[i], line_limit[i] + 1);
    dos_close(file);

    // Skips the three letters before the port number, so "COM2" gives 2.
    const char* port = std::strlen(lines[3]) > 3 ? lines[3] + 3 : "";
    door_control(static_cast<int16_t>(dos_atol(std::string_view(port).substr(0, 7))), DC_COM_PORT);
    door_control(static_cast<int16_t>(dos_atol(lines[9])), DC_ANSI);
    const int16_t minutes = static_cast<int16_t>(dos_atol(lines[11]));
    // The limit is a point on the monotonic clock: 45 minutes puts it 2700 seconds from now.
    door_kit.time_limit = platform_monotonic() + minutes * 60;

    const std::string first = without_line_end(lines[6]).substr(0, NAME_MAX_CHARS);
    const std::string last = without_line_end(lines[7]).substr(0, NAME_MAX_CHARS);
    // Two parts of 59 characters and the space make 119, so the joined name is cut again.
    bbs.user_name = (first + " " + last).substr(0, USER_NAME_MAX_CHARS);
}

}  // namespace

int read_dorinfo(const std::string& path) {
    DosFile* file = dos_open(path, DOS_READ, true, DOS_DENY_NONE, nullptr);
    if (!file) return 1;
    read_dorinfo_from(file);
    return 0;
}

void read_dorinfo_bytes(std::string_view bytes) { read_dorinfo_from(dos_from_bytes(bytes, true)); }
