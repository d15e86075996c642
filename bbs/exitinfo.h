// EXITINFO.BBS, the BBS's own record of the call: read whole at start-up
// (for the time of the next BBS event) and written back at exit with the
// caller's new time, at the size it was read. Two layouts, chosen by the
// configuration, or by the file's size when that is the other layout's.
#pragma once

#include <cstddef>
#include <string>

// Byte offsets of the fields the door reads or writes, per layout.
struct ExitinfoLayout {
    size_t size;
    size_t minutes_used;     // signed 16-bit
    size_t event_hours;      // two ASCII digits, then a separator and two more
    size_t event_minutes;
    size_t minutes_allowed;  // signed 16-bit
    size_t start_length;     // 8-bit length of the start time text
    size_t start_text;       // 5 characters, "HH:MM"
    size_t chat_request;     // 8-bit flag
};

// The layout that DC_EXITINFO_KIND selects (171: version 1, 172: version 2).
// BBS_VERSION sets it; read_exitinfo changes it to the file's own layout
// when the file has the size of the other one.
const ExitinfoLayout& exitinfo_layout();

// Both return 0 on success and 1 when the file cannot be opened (or, for the
// write, stored).
int read_exitinfo(const std::string& path);
int write_exitinfo(const std::string& path);
