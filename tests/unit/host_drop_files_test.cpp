// The drop files of today's BBS hosts, named with -d: DOOR32.SYS, DOOR.SYS
// in both forms, and DORINFO as those hosts write it. Either line end,
// either case of name; damage that matters is refused with its line named.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/drop_file.h"
#include "door/door_kit.h"
#include "door/key_input.h"
#include "line/line_choice.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Drop files are built as lists of lines, written to a scratch directory and given to
// read_drop_file; the tests then look at what it left in bbs, door_kit and line_choice. door32,
// door_sys and dorinfo each give a sound file, and with and first change a line or cut the list,
// so a damaged case differs from a good one just where it matters. The result is 0 for a file that
// was read, 1 for one not found and 2 for damage, with the line, counted from 1, in fault. That
// state outlives a read, so repeated reads in a test can affect one another.
std::vector<std::string> door32(const std::string& kind = "2", const std::string& handle = "-1",
                                const std::string& alias = "Kenocaller", const std::string& minutes = "45",
                                const std::string& emulation = "1") {
    return {kind, handle, "38400", "Some BBS 1.0", "5", "John Smith", alias, "10", minutes, emulation, "1"};
}

std::vector<std::string> door_sys(size_t count = 52) {
    std::vector<std::string> lines(count, "");
    const std::vector<std::pair<size_t, std::string>> fields = {
        {1, "COM1:"}, {4, "1"}, {10, "John Smith"}, {11, "Springfield"}, {15, "10"}, {18, "2700"},
        {19, "45"},   {20, "GR"}, {21, "24"}, {37, "14:00"}, {42, "100"}};
    for (const auto& [line, value] : fields)
        if (line <= count) lines[line - 1] = value;
    return lines;
}

std::vector<std::string> dorinfo(const std::string& first = "JOHN", const std::string& last = "SMITH",
                                 const std::string& port = "COM1", const std::string& minutes = "45") {
    return {"BOARD", "PAT", "SYSOP", port, "38400 BAUD,N,8,1", "0", first, last, "SPRINGFIELD", "1", "100", minutes};
}

// The last line gets its line end too, and an empty list gives an empty file.
std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

class HostDropFile : public DoorTest {
  protected:
    ScratchDir dir;
    DropFileFault fault;
    int read(const std::string& name, const std::vector<std::string>& lines, const std::string& end = "\r\n") {
        write_file(dir.file(name), joined(lines, end));
        // A fault left from an earlier read in the same test must not pass for this one's.
        fault = {};
        return read_drop_file(dir.file(name), fault);
    }
    // The time left is kept as an end on the monotonic clock in seconds; taking the present off
    // and dividing by 60 gives back the minutes the file granted.
    int minutes() const { return (door_kit.time_limit - platform_monotonic()) / 60; }
};

struct GoodCase {
    const char* label;
    std::string name;
    std::vector<std::string> lines;
    uint8_t kind;
    std::string user;
    int port;  // DC_COM_PORT: 0 is a local call
    int ansi;
    // Held between 0 and 32767: 9999999 in the file becomes 32767, and -20 becomes 0.
    int minutes;
    bool event;
};

class GoodDropFile : public HostDropFile, public ::testing::WithParamInterface<GoodCase> {};

TEST_P(GoodDropFile, GivesNameLineAnsiAndTime) {
    for (const char* end : {"\r\n", "\n"}) {
        SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
        // Otherwise the second pass could succeed on the flag that the first one set.
        door_kit.control[DC_EVENT_ACTIVE] = 0;
        ASSERT_EQ(read(GetParam().name, GetParam().lines, end), 0) << fault.line << ": " << fault.what;
        EXPECT_EQ(bbs.drop_kind, GetParam().kind);
        EXPECT_EQ(bbs.user_name, GetParam().user);
        EXPECT_EQ(door_kit.control[DC_COM_PORT], GetParam().port);
        EXPECT_EQ(door_kit.control[DC_ANSI] != 0, GetParam().ansi != 0);
        EXPECT_EQ(minutes(), GetParam().minutes);
        EXPECT_EQ(door_kit.control[DC_EVENT_ACTIVE] != 0, GetParam().event);
    }
}

std::vector<std::string> with(std::vector<std::string> lines, size_t line, const std::string& value) {
    lines[line - 1] = value;
    return lines;
}

// gtest puts this into the test's name, so a label is made of letters and digits and may occur
// once in the list.
std::string label(const ::testing::TestParamInfo<GoodCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Hosts, GoodDropFile,
    ::testing::Values(
        GoodCase{"Door32Stdio", "DOOR32.SYS", door32(), DROP_DOOR32, "Kenocaller", 1, 1, 45, false},
        GoodCase{"Door32LowerCaseName", "door32.sys", door32(), DROP_DOOR32, "Kenocaller", 1, 1, 45, false},
        GoodCase{"Door32KindZeroIsNotLocal", "DOOR32.SYS", door32("0", "-1"), DROP_DOOR32, "Kenocaller", 1, 1, 45,
                 false},
        GoodCase{"Door32NoAliasTakesTheRealName", "DOOR32.SYS", door32("2", "-1", ""), DROP_DOOR32, "John Smith",
                 1, 1, 45, false},
        GoodCase{"Door32Ascii", "DOOR32.SYS", door32("2", "-1", "K", "45", "0"), DROP_DOOR32, "K", 1, 0, 45, false},
        GoodCase{"Door32HugeTime", "DOOR32.SYS", door32("2", "-1", "K", "9999999"), DROP_DOOR32, "K", 1, 1, 32767,
                 false},
        GoodCase{"Door32NegativeTime", "DOOR32.SYS", door32("2", "-1", "K", "-20"), DROP_DOOR32, "K", 1, 1, 0,
                 false},
        GoodCase{"DoorSysLong", "DOOR.SYS", door_sys(), DROP_DOOR_SYS, "John Smith", 1, 1, 45, true},
        GoodCase{"DoorSysShort", "door.sys", door_sys(31), DROP_DOOR_SYS, "John Smith", 1, 1, 45, false},
        GoodCase{"DoorSysLocal", "DOOR.SYS", with(door_sys(), 1, "COM0:"), DROP_DOOR_SYS, "John Smith", 0, 1, 45,
                 true},
        GoodCase{"DoorSysPlain", "DOOR.SYS", with(door_sys(), 20, "NG"), DROP_DOOR_SYS, "John Smith", 1, 0, 45,
                 true},
        GoodCase{"DoorSysNoEvent", "DOOR.SYS", with(door_sys(), 37, "none"), DROP_DOOR_SYS, "John Smith", 1, 1, 45,
                 false},
        GoodCase{"DoorSysSecondsOnly", "DOOR.SYS", with(door_sys(), 19, ""), DROP_DOOR_SYS, "John Smith", 1, 1, 45,
                 true},
        GoodCase{"DorinfoAsEver", "DORINFO1.DEF", dorinfo(), DROP_DORINFO, "JOHN SMITH", 1, 1, 45, false},
        GoodCase{"DorinfoOfNodeTen", "dorinfoa.def", dorinfo(), DROP_DORINFO, "JOHN SMITH", 1, 1, 45, false},
        GoodCase{"DorinfoNameOnBothLines", "DORINFO1.DEF", dorinfo("kenocaller", "kenocaller"), DROP_DORINFO,
                 "kenocaller", 1, 1, 45, false},
        GoodCase{"DorinfoOneWordAlias", "DORINFO3.DEF", dorinfo("KENO", ""), DROP_DORINFO, "KENO", 1, 1, 45, false},
        GoodCase{"DorinfoLocal", "DORINFO1.DEF", dorinfo("JOHN", "SMITH", "COM0"), DROP_DORINFO, "JOHN SMITH", 0, 1,
                 45, false},
        GoodCase{"DorinfoHugeTime", "DORINFO1.DEF", dorinfo("A", "B", "COM1", "99999"), DROP_DORINFO, "A B", 1, 1,
                 32767, false},
        GoodCase{"KindFromContentDoor32", "node1.drop", door32(), DROP_DOOR32, "Kenocaller", 1, 1, 45, false},
        GoodCase{"KindFromContentDoorSys", "node1.drop", door_sys(), DROP_DOOR_SYS, "John Smith", 1, 1, 45, true}),
    label);

// The file is read whole (in more than one piece when it is long), up to
// the limit of what a drop file may hold, and handed back as it was read.
TEST_F(HostDropFile, IsReadWholeUpToItsLimit) {
    const std::string fields = joined(door_sys(), "\r\n");
    // The limit is 65536 bytes: a file of just that size comes back whole, one of 70000 without
    // its last 4464 bytes. The fields stand at the start, so the name is found even in the file
    // that is cut.
    for (const size_t size : {fields.size(), size_t{5000}, size_t{65536}, size_t{70000}}) {
        SCOPED_TRACE(size);
        std::string text = fields;
        while (text.size() < size) text += std::string(std::min<size_t>(78, size - text.size()), 'x') + "\r\n";
        // The last filler line brings its own CR LF and can run up to two bytes over, so the text
        // is cut to the exact size.
        text.resize(size);
        write_file(dir.file("DOOR.SYS"), text);
        fault = {};
        ASSERT_EQ(read_drop_file(dir.file("DOOR.SYS"), fault), 0) << fault.what;
        EXPECT_EQ(bbs.drop_file_text, text.substr(0, 65536));
        EXPECT_EQ(bbs.user_name, "John Smith");
    }
}

TEST_F(HostDropFile, TheDoorSysEventIsTheNextOne) {
    ASSERT_EQ(read("DOOR.SYS", door_sys()), 0);
    EXPECT_EQ(minutes_to_event(), 45);  // 14:00, and the clock says 13:15: whole minutes, as EXITINFO counts
}

TEST_F(HostDropFile, TheNameIsFoundWithoutRegardToCase) {
    write_file(dir.file("door32.sys"), joined(door32(), "\n"));
    ASSERT_EQ(read_drop_file(dir.file("DOOR32.SYS"), fault), 0);
    EXPECT_EQ(bbs.user_name, "Kenocaller");
    EXPECT_EQ(read_drop_file(dir.file("NOPE.SYS"), fault), 1);
}

// Door32 kind 2 with a real handle is the caller's inherited socket, unless
// standard input is a terminal that the host pumps that socket into.
TEST_F(HostDropFile, Door32SocketHandle) {
    ASSERT_EQ(read("DOOR32.SYS", door32("2", "4")), 0);
    EXPECT_EQ(door_kit.control[DC_COM_PORT], 1);
    // This asks about the standard input of the test run itself, so which branch is checked
    // depends on how the tests were started.
    if (isatty(0)) {
        EXPECT_EQ(line_choice.kind, LineKind::STDIO);
    } else {
        EXPECT_EQ(line_choice.kind, LineKind::SOCKET);
        EXPECT_EQ(line_choice.socket_fd, 4);
    }
    // -1 is no handle, so the line goes back to standard input and output, whatever the read
    // before chose. Below, kind 0 does the same even though a handle of 4 is given.
    ASSERT_EQ(read("DOOR32.SYS", door32("2", "-1")), 0);
    EXPECT_EQ(line_choice.kind, LineKind::STDIO);
    ASSERT_EQ(read("DOOR32.SYS", door32("0", "4")), 0);
    EXPECT_EQ(line_choice.kind, LineKind::STDIO);
}

TEST_F(HostDropFile, TheCommandLinesLineIsKept) {
    line_choice.kind = LineKind::STDIO;
    // With this set, the socket that the drop file offers must not replace the line already
    // chosen.
    line_choice.from_command_line = true;
    ASSERT_EQ(read("DOOR32.SYS", door32("2", "4")), 0);
    EXPECT_EQ(line_choice.kind, LineKind::STDIO);
}

// The line is that of the bad field or, in a file that is too short, the first one missing: a
// Door32 file of 5 lines is refused at 6, an empty one at 1.
struct FaultCase {
    const char* label;
    std::string name;
    std::vector<std::string> lines;
    int line;
};

class DamagedDropFile : public HostDropFile, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(DamagedDropFile, IsRefusedWithItsLine) {
    EXPECT_EQ(read(GetParam().name, GetParam().lines), 2);
    EXPECT_EQ(fault.line, GetParam().line) << fault.what;
    EXPECT_FALSE(fault.what.empty());
}

// count is meant to be less than the length; a greater one would add empty lines, which joined
// writes out as empty fields.
std::vector<std::string> first(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

std::string fault_label(const ::testing::TestParamInfo<FaultCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedDropFile,
    ::testing::Values(FaultCase{"Door32Empty", "DOOR32.SYS", {}, 1},
                      FaultCase{"Door32Short", "DOOR32.SYS", first(door32(), 5), 6},
                      FaultCase{"Door32Kind", "DOOR32.SYS", with(door32(), 1, "telnet"), 1},
                      FaultCase{"Door32KindOutOfRange", "DOOR32.SYS", with(door32(), 1, "7"), 1},
                      FaultCase{"Door32Handle", "DOOR32.SYS", with(door32(), 2, "four"), 2},
                      FaultCase{"Door32Minutes", "DOOR32.SYS", with(door32(), 9, "lots"), 9},
                      FaultCase{"DoorSysShort", "DOOR.SYS", first(door_sys(), 10), 11},
                      FaultCase{"DoorSysPort", "DOOR.SYS", with(door_sys(), 1, "LOCAL"), 1},
                      FaultCase{"DoorSysMinutes", "DOOR.SYS", with(with(door_sys(), 18, "x"), 19, "y"), 19},
                      FaultCase{"DorinfoShort", "DORINFO1.DEF", first(dorinfo(), 7), 8},
                      FaultCase{"DorinfoPort", "DORINFO1.DEF", with(dorinfo(), 4, "LOCAL"), 4},
                      FaultCase{"DorinfoMinutes", "DORINFO1.DEF", with(dorinfo(), 12, ""), 12}),
    fault_label);

TEST_F(HostDropFile, TimeCreditsMustBeThereToBeHandedBack) {
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    EXPECT_EQ(read("DOOR.SYS", door_sys(31)), 2);
    EXPECT_EQ(fault.line, 32);
    EXPECT_EQ(read("DOOR.SYS", with(door_sys(), 42, "many")), 2);
    EXPECT_EQ(fault.line, 42);
    EXPECT_EQ(read("DOOR.SYS", door_sys()), 0);
}

}  // namespace
