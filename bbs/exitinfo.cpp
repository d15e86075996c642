#include "bbs/exitinfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "bbs/bbs_event.h"
#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/door_control.h"
#include "door/door_kit.h"
#include "door/error_log.h"
#include "door/key_input.h"
#include "platform/clock.h"

namespace {

constexpr ExitinfoLayout VERSION_1 = {EXITINFO_V1_SIZE, 387, 401, 404, 435, 453, 454, 475};
constexpr ExitinfoLayout VERSION_2 = {EXITINFO_V2_SIZE, 721, 1259, 1262, 1293, 1307, 1308, 1317};

int16_t get_int16(size_t offset) {
    return static_cast<int16_t>(bbs.exitinfo_image[offset] | (bbs.exitinfo_image[offset + 1] << 8));
}

// A 16-bit field takes the minutes clamped to what it can hold.
void put_minutes(size_t offset, int32_t minutes) {
    if (minutes > INT16_MAX) minutes = INT16_MAX;
    if (minutes < INT16_MIN) minutes = INT16_MIN;
    const uint16_t bits = static_cast<uint16_t>(minutes);
    bbs.exitinfo_image[offset] = static_cast<uint8_t>(bits & 0xFF);
    bbs.exitinfo_image[offset + 1] = static_cast<uint8_t>(bits >> 8);
}

}  // namespace

const ExitinfoLayout& exitinfo_layout() {
    return door_control(DC_QUERY, DC_EXITINFO_KIND) == 172 ? VERSION_2 : VERSION_1;
}

int read_exitinfo(const std::string& path) {
    DosFile* file = open_data_file(OPEN_READ, "", path, true);
    if (!file) return 1;
    // The whole file is kept: the write-back hands it back at the size the
    // BBS wrote, whatever the layout, so a host's record is never cut or grown.
    bbs.exitinfo_image.fill(0);
    const size_t got = dos_read(file, bbs.exitinfo_image.data(), bbs.exitinfo_image.size());
    bbs.exitinfo_beyond.clear();
    char chunk[4096];
    for (size_t n; (n = dos_read(file, chunk, sizeof chunk)) > 0;) bbs.exitinfo_beyond.append(chunk, n);
    dos_close(file);
    bbs.exitinfo_read = true;
    // The drop file has been read: what the door counts from is the minutes
    // it gave, not those left now, which are one fewer as soon as a second
    // has passed since (a slow start); whole minutes, counted up.
    const int64_t seconds_left = static_cast<int64_t>(door_kit.time_limit) - platform_monotonic();
    bbs.exitinfo_minutes_at_read = static_cast<int32_t>(seconds_left <= 0 ? 0 : (seconds_left + 59) / 60);
    bbs.exitinfo_size = got + bbs.exitinfo_beyond.size();

    // A record of the other layout's size is a BBS_VERSION that does not fit
    // the BBS: the file's own layout is the one to read and hand back.
    const ExitinfoLayout& configured = exitinfo_layout();
    const size_t other = configured.size == EXITINFO_V1_SIZE ? EXITINFO_V2_SIZE : EXITINFO_V1_SIZE;
    if (bbs.exitinfo_size == other) {
        report_error(ERROR_WARNING, log_file_name,
                     "EXITINFO file %s holds %zu bytes, but BBS_VERSION says %zu: check BBS_VERSION; the file's own "
                     "layout is used",
                     path.c_str(), other, configured.size);
        door_control(other == EXITINFO_V2_SIZE ? 172 : 171, DC_EXITINFO_KIND);
    }
    const ExitinfoLayout& layout = exitinfo_layout();

    // An event field that holds no time (some hosts leave it zero) means
    // there is no event, not one at midnight.
    const char* event = reinterpret_cast<const char*>(bbs.exitinfo_image.data() + layout.event_hours);
    int hour = 0, minute = 0;
    if (parse_event_time(std::string_view(event, 5), hour, minute)) schedule_event(hour, minute);
    return 0;
}

int write_exitinfo(const std::string& path) {
    const LocalTime clock = platform_local_time(platform_time());
    char start_time[8];
    std::snprintf(start_time, sizeof start_time, "%2.2d:%2.2d", clock.hour, clock.minute);

    DosFile* file = open_data_file(OPEN_WRITE, "", path, true);
    if (!file) return 1;
    const ExitinfoLayout& layout = exitinfo_layout();
    // A host reading EXITINFO back takes minutes allowed as the caller's
    // time left and minutes used as the time charged against the day. The
    // door knows one thing for sure: the minutes left now, as it counted
    // them. So minutes allowed := the minutes left, whatever EXITINFO said,
    // and minutes used grows by what the door's own count fell by since
    // EXITINFO was read (the time spent here and the minutes lost; shrinks
    // by a win), never below 0. EXITINFO's own minutes allowed is not what
    // the door counts from: a host may write its per-call limit there while
    // the drop file's minutes include a minute bank (240 against 269), and
    // the difference is no time the caller used. Without a read (no record
    // to go by) the record's own minutes allowed is the start.
    const int64_t left = minutes_left();
    const int64_t used = get_int16(layout.minutes_used);
    const int64_t counted_from = bbs.exitinfo_read ? bbs.exitinfo_minutes_at_read : get_int16(layout.minutes_allowed);
    const int64_t used_now = used + counted_from - left;
    put_minutes(layout.minutes_used, static_cast<int32_t>(std::clamp<int64_t>(used_now, 0, INT16_MAX)));
    put_minutes(layout.minutes_allowed, static_cast<int32_t>(std::clamp<int64_t>(left, 0, INT16_MAX)));
    bbs.exitinfo_image[layout.start_length] = 5;
    for (size_t i = 0; i < 5; ++i) bbs.exitinfo_image[layout.start_text + i] = static_cast<uint8_t>(start_time[i]);
    if (door_control(DC_QUERY, DC_CHAT_HELD)) bbs.exitinfo_image[layout.chat_request] = 0;

    // The file goes back at the size it was read: a shorter record than the
    // layout loses the fields past its end, a longer one keeps its tail.
    // Without a read (nothing to keep), the layout's size.
    const size_t size = bbs.exitinfo_read ? bbs.exitinfo_size : layout.size;
    const char* image = reinterpret_cast<const char*>(bbs.exitinfo_image.data());
    dos_write(file, std::string_view(image, size < bbs.exitinfo_image.size() ? size : bbs.exitinfo_image.size()));
    if (bbs.exitinfo_read) dos_write(file, bbs.exitinfo_beyond);
    return dos_close(file) == 0 ? 0 : 1;
}
