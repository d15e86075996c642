#include "bbs/drop_file.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "bbs/bbs_event.h"
#include "bbs/bbs_state.h"
#include "bbs/dorinfo.h"
#include "bbs/time_return.h"
#include "door/door_control.h"
#include "line/line_choice.h"
#include "platform/clock.h"
#include "platform/dos_file.h"

namespace {

constexpr size_t DROP_FILE_MAX_BYTES = 64 * 1024;  // far more than any drop file holds
constexpr size_t USER_NAME_MAX_CHARS = 99;
constexpr long MINUTES_MAX = 32767;
constexpr int DORINFO_LINES = 12;
constexpr int DOOR32_LINES = 10;    // the node number on line 11 is not needed
constexpr int DOOR_SYS_LINES = 20;  // the short form's lines the door reads
constexpr int DOOR_SYS_LONG = 42;   // the long form's event (37) and time credits (42)

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

std::string_view base_name(std::string_view path) {
    const size_t slash = path.find_last_of("/\\:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string trimmed(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(start, end - start));
}

// A whole number, blanks around it allowed; false for anything else.
bool whole_number(std::string_view text, long& value) {
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(t.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE) return false;
    value = n;
    return true;
}

// The number that starts the text ("45", "45 minutes"); false without one.
bool leading_number(std::string_view text, long& value) {
    const std::string t = trimmed(text);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    errno = 0;
    const long n = std::strtol(t.c_str(), nullptr, 10);
    value = errno == ERANGE ? (n < 0 ? LONG_MIN : LONG_MAX) : n;
    return true;
}

// "COMn", "COMn:" or "COMn" with more after the number: n, 0 a local call.
bool com_port(const std::string& line, long& number) {
    const std::string port = upper(trimmed(line));
    return port.rfind("COM", 0) == 0 && leading_number(std::string_view(port).substr(3), number) && number >= 0;
}

void set_minutes_left(long minutes) {
    if (minutes < 0) minutes = 0;
    if (minutes > MINUTES_MAX) minutes = MINUTES_MAX;
    door_kit.time_limit = platform_monotonic() + static_cast<int32_t>(minutes) * 60;
}

void set_name(const std::string& name) { bbs.user_name = name.substr(0, USER_NAME_MAX_CHARS); }

// A remote call is on the line the drop file names, unless --line chose.
void remote_call(int port, LineKind kind, int socket_fd) {
    door_control(static_cast<int16_t>(port), DC_COM_PORT);
    if (line_choice.from_command_line) return;
    line_choice.kind = kind;
    line_choice.socket_fd = socket_fd;
}

int fault_at(DropFileFault& fault, int line, std::string what) {
    fault.line = line;
    fault.what = std::move(what);
    return 2;
}

int missing_line(DropFileFault& fault, const std::vector<std::string>& lines, int needed) {
    return fault_at(fault, static_cast<int>(lines.size()) + 1,
                    "missing (the file has " + std::to_string(lines.size()) + " lines, " +
                        std::to_string(needed) + " are needed)");
}

// DORINFO is read as ever; what the -d path adds is a check of the lines
// that decide the call, and the name of hosts that repeat it on both lines.
int read_dorinfo_drop(const std::string& path, const std::vector<std::string>& lines, DropFileFault& fault) {
    bbs.node_number = dorinfo_node_of(path);  // known before any fault, for the log
    if (lines.size() < DORINFO_LINES) return missing_line(fault, lines, DORINFO_LINES);
    long port_number = 0;
    if (!com_port(lines[3], port_number))
        return fault_at(fault, 4, "'" + lines[3] + "' is not a COM port (COM0 for a local call)");
    long minutes = 0;
    if (!leading_number(lines[11], minutes)) return fault_at(fault, 12, "the minutes left are not a number");
    read_dorinfo_bytes(bbs.drop_file_text);
    set_minutes_left(minutes);
    const std::string first = trimmed(lines[6]), last = trimmed(lines[7]);
    if (last.empty() || strcasecmp(first.c_str(), last.c_str()) == 0) set_name(first);
    if (port_number > 0) remote_call(port_number > 255 ? 1 : static_cast<int>(port_number), LineKind::STDIO, -1);
    return 0;
}

int read_door32(const std::vector<std::string>& lines, DropFileFault& fault) {
    long node = 0;  // known before any fault, for the log
    if (lines.size() >= 11 && whole_number(lines[10], node) && node > 0 && node < 100000) bbs.node_number = static_cast<int>(node);
    if (lines.size() < DOOR32_LINES) return missing_line(fault, lines, DOOR32_LINES);
    long kind = 0, handle = -1, minutes = 0, emulation = 0;
    if (!whole_number(lines[0], kind) || kind < 0 || kind > 2)
        return fault_at(fault, 1, "the line kind is not 0, 1 or 2");
    if (!trimmed(lines[1]).empty() && !whole_number(lines[1], handle))
        return fault_at(fault, 2, "the line's handle is not a number");
    if (!leading_number(lines[8], minutes)) return fault_at(fault, 9, "the minutes left are not a number");
    if (!whole_number(lines[9], emulation)) emulation = 0;  // the caller is asked about ANSI

    const std::string alias = trimmed(lines[6]);
    set_name(alias.empty() ? trimmed(lines[5]) : alias);
    set_minutes_left(minutes);
    door_control(emulation >= 1 ? 1 : 0, DC_ANSI);
    // Hosts running a door on standard input and output write handle -1
    // with kind 0 or 2 for every caller. A real handle with kind 2 is the
    // caller's socket, except on a terminal: a host that runs the door on a
    // pseudo-terminal still names the socket it pumps into that terminal.
    const bool socket = kind == 2 && handle >= 0 && handle <= INT_MAX && !line_on_terminal();
    remote_call(1, socket ? LineKind::SOCKET : LineKind::STDIO, socket ? static_cast<int>(handle) : -1);
    return 0;
}

int read_door_sys(const std::vector<std::string>& lines, DropFileFault& fault) {
    long node = 0;  // known before any fault, for the log
    if (lines.size() >= 4 && whole_number(lines[3], node) && node > 0 && node < 100000) bbs.node_number = static_cast<int>(node);
    if (lines.size() < DOOR_SYS_LINES) return missing_line(fault, lines, DOOR_SYS_LINES);
    long port_number = 0;
    if (!com_port(lines[0], port_number))
        return fault_at(fault, 1, "'" + lines[0] + "' is not a COM port (COM0: for a local call)");
    long minutes = 0, seconds = 0;
    if (leading_number(lines[18], minutes)) {
        set_minutes_left(minutes);
    } else if (leading_number(lines[17], seconds)) {
        set_minutes_left(seconds < 0 ? 0 : seconds / 60);
    } else {
        return fault_at(fault, 19, "the minutes left are not a number");
    }
    set_name(trimmed(lines[9]));
    const std::string graphics = upper(trimmed(lines[19]));
    door_control(graphics == "GR" ? 1 : 0, DC_ANSI);
    int hour = 0, minute = 0;
    const std::string event = lines.size() >= 37 ? trimmed(lines[36]) : "";
    if (event.size() == 5 && parse_event_time(event, hour, minute)) schedule_event(hour, minute);
    if (port_number > 0) remote_call(port_number > 255 ? 1 : static_cast<int>(port_number), LineKind::STDIO, -1);
    if (bbs.time_return == TIME_RETURN_DOOR_SYS) {
        long credits = 0;
        if (lines.size() < DOOR_SYS_LONG) return missing_line(fault, lines, DOOR_SYS_LONG);
        if (!trimmed(lines[41]).empty() && !whole_number(lines[41], credits))
            return fault_at(fault, DOOR_SYS_LONG, "the time credits are not a number");
        bbs.door_sys_credits = door_sys_credits_at_start(lines[41]);
    }
    return 0;
}

bool looks_like_door32(const std::vector<std::string>& lines) {
    long kind = 0;
    return lines.size() >= DOOR32_LINES && whole_number(lines[0], kind) && kind >= 0 && kind <= 2;
}

bool looks_like_door_sys(const std::vector<std::string>& lines) {
    const std::string first = upper(trimmed(lines.empty() ? "" : lines[0]));
    return first.rfind("COM", 0) == 0 && !first.empty() && first.back() == ':';
}

}  // namespace

std::vector<std::string> drop_file_lines(std::string_view text) {
    std::vector<std::string> lines;
    const size_t end_of_text = text.find('\x1a');  // a DOS end of file
    if (end_of_text != std::string_view::npos) text = text.substr(0, end_of_text);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

int dorinfo_node_of(std::string_view path) {
    const std::string name = upper(base_name(path));
    if (name.size() != 12 || name.rfind("DORINFO", 0) != 0 || name.substr(8) != ".DEF") return 0;
    const char n = name[7];
    if (n >= '1' && n <= '9') return n - '0';
    if (n == '0') return 10;
    if (n >= 'A' && n <= 'Z') return 10 + (n - 'A');  // A is 10, B 11, ...
    return 0;
}

uint8_t drop_kind_of(std::string_view path, std::string_view text) {
    const std::string name = upper(base_name(path));
    if (name == "DOOR32.SYS") return DROP_DOOR32;
    if (name == "DOOR.SYS") return DROP_DOOR_SYS;
    if (name.rfind("DORINFO", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".DEF")
        return DROP_DORINFO;
    const std::vector<std::string> lines = drop_file_lines(text);
    if (looks_like_door_sys(lines)) return DROP_DOOR_SYS;
    if (looks_like_door32(lines)) return DROP_DOOR32;
    return DROP_DORINFO;
}

const char* drop_kind_name(uint8_t kind) {
    switch (kind) {
        case DROP_DOOR32: return "DOOR32.SYS";
        case DROP_DOOR_SYS: return "DOOR.SYS";
        default: return "DORINFO";
    }
}

int read_drop_file(const std::string& path, DropFileFault& fault) {
    DosFile* file = dos_open(path, DOS_READ, false, DOS_DENY_NONE, nullptr);
    if (!file) return 1;
    // As much as the file holds, up to the limit: a buffer of the limit's
    // size would be filled (and its pages touched) for a file of a few lines.
    std::string text;
    char chunk[4096];
    while (text.size() < DROP_FILE_MAX_BYTES) {
        const size_t room = DROP_FILE_MAX_BYTES - text.size();
        const size_t n = dos_read(file, chunk, room < sizeof chunk ? room : sizeof chunk);
        if (n == 0) break;
        text.append(chunk, n);
    }
    dos_close(file);
    bbs.drop_file_text = text;
    bbs.drop_kind = drop_kind_of(path, text);
    const std::vector<std::string> lines = drop_file_lines(text);
    if (lines.empty()) return fault_at(fault, 1, "the file is empty");
    door_control(0, DC_COM_PORT);  // a local call unless the file names a line
    switch (bbs.drop_kind) {
        case DROP_DOOR32: return read_door32(lines, fault);
        case DROP_DOOR_SYS: return read_door_sys(lines, fault);
        default: return read_dorinfo_drop(path, lines, fault);
    }
}
