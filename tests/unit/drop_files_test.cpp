// The two files the BBS leaves for the door: DORINFO1.DEF and EXITINFO.BBS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "bbs/dorinfo.h"
#include "bbs/exitinfo.h"
#include "door/door_kit.h"
#include "door/key_input.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Tests how the door takes its call data from DORINFO1.DEF and EXITINFO.BBS and hands the second
// one back. A test builds the file's text or bytes, writes them to a scratch folder, runs the
// reader and checks the globals bbs and door_kit. The write-back tests read the record first, then
// set door_kit.time_limit to the minutes they want left, write, and compare the file with what it
// was. The clock is simulated, so deadlines and minutes come out exact.
std::vector<std::string> dorinfo_lines(const std::string& port = "COM2", const std::string& graphics = "1",
                                       const std::string& minutes = "45") {
    return {"VANTREL BOARD", "PAT", "SYSOP", port, "38400 BAUD,N,8,1", "0", "JOHN", "SMITH", "SPRINGFIELD",
            graphics, "100", minutes};
}

std::string dos_text(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

class Dorinfo : public DoorTest {
  protected:
    ScratchDir dir;
    std::string path = dir.file("DORINFO1.DEF");
    // An ASSERT inside a helper leaves only the helper: if the read fails, the failure is recorded
    // but the calling test still runs on to its own checks.
    void read(const std::vector<std::string>& lines) {
        write_file(path, dos_text(lines));
        ASSERT_EQ(read_dorinfo(path), 0);
    }
};

TEST_F(Dorinfo, NamePortGraphicsAndTime) {
    read(dorinfo_lines());
    EXPECT_EQ(bbs.user_name, "JOHN SMITH");
    EXPECT_EQ(door_kit.control[DC_COM_PORT], 2);
    EXPECT_EQ(door_kit.control[DC_ANSI], 1);
    // The limit is a moment on the monotonic clock, not a duration: 45 minutes put it 2700 seconds
    // after the start.
    EXPECT_EQ(door_kit.time_limit, TEST_START_MONOTONIC + 45 * 60);
}

struct PortCase {
    std::string line;
    int port;
};

class DorinfoPort : public Dorinfo, public ::testing::WithParamInterface<PortCase> {};

TEST_P(DorinfoPort, IsTheNumberAfterCom) {
    read(dorinfo_lines(GetParam().line));
    EXPECT_EQ(door_kit.control[DC_COM_PORT], GetParam().port);
}

// Text without a number after COM gives 0, the port of a local call, and the prefix may be in
// lower case. In COM00000019 the eighth digit is not taken: the first seven give 1, where all
// eight would give 19.
INSTANTIATE_TEST_SUITE_P(Ports, DorinfoPort,
                         ::testing::Values(PortCase{"COM1", 1}, PortCase{"COM0", 0}, PortCase{"COM4", 4},
                                           PortCase{"COM", 0}, PortCase{"LOCAL", 0}, PortCase{"com3", 3},
                                           PortCase{"COM00000019", 1}, PortCase{"", 0}));

TEST_F(Dorinfo, GraphicsTwoCountsAsAnsi) {
    read(dorinfo_lines("COM1", "2"));
    // The 2 is kept as it is and not turned into 1, so code that asks for ANSI has to test for
    // nonzero.
    EXPECT_EQ(door_kit.control[DC_ANSI], 2);
    read(dorinfo_lines("COM1", "0"));
    EXPECT_EQ(door_kit.control[DC_ANSI], 0);
}

TEST_F(Dorinfo, ZeroOrNegativeMinutesLeaveNoTime) {
    read(dorinfo_lines("COM1", "1", "0"));
    EXPECT_EQ(door_kit.time_limit, TEST_START_MONOTONIC);
    // Negative minutes are not raised to zero: -3 puts the limit 180 seconds before the start, a
    // deadline that has already passed.
    read(dorinfo_lines("COM1", "1", "-3"));
    EXPECT_EQ(door_kit.time_limit, TEST_START_MONOTONIC - 180);
}

TEST_F(Dorinfo, NamesKeepTheirBlanksAndAnEmptyLastName) {
    std::vector<std::string> lines = dorinfo_lines();
    lines[6] = "MARY ";
    lines[7] = "";
    read(lines);
    // Two blanks are right here: one belongs to the first name, the other is the separator, which
    // is added even when the last name is empty.
    EXPECT_EQ(bbs.user_name, "MARY  ");
}

TEST_F(Dorinfo, LongNamesAreCutTo59CharactersAndTheWholeTo99) {
    std::vector<std::string> lines = dorinfo_lines();
    lines[6] = std::string(70, 'F');
    lines[7] = std::string(30, 'L');
    read(lines);
    // 59 + 1 + 30 makes 90 characters, so only the first name is cut. With 90 L's below, the last
    // name is first held to 59, and then the limit of 99 for the whole leaves it 99 - 59 - 1 = 39.
    EXPECT_EQ(bbs.user_name, std::string(59, 'F') + " " + std::string(30, 'L'));
    lines[7] = std::string(90, 'L');
    read(lines);
    EXPECT_EQ(bbs.user_name, std::string(59, 'F') + " " + std::string(39, 'L'));
}

TEST_F(Dorinfo, AShortFileGivesEmptyFieldsAndZero) {
    // Seven lines end the file at the first name, so last name, graphics and minutes are absent.
    // An empty file is no error either: it reads as 0 and leaves just the separator as the name.
    read({"BOARD", "PAT", "SYSOP", "COM1", "2400", "0", "JOHN"});
    EXPECT_EQ(bbs.user_name, "JOHN ");
    EXPECT_EQ(door_kit.control[DC_COM_PORT], 1);
    EXPECT_EQ(door_kit.control[DC_ANSI], 0);
    EXPECT_EQ(door_kit.time_limit, TEST_START_MONOTONIC);
    write_file(path, "");
    ASSERT_EQ(read_dorinfo(path), 0);
    EXPECT_EQ(bbs.user_name, " ");
}

TEST_F(Dorinfo, UnixLineEndsReadTheSame) {
    std::string text;
    for (const std::string& line : dorinfo_lines()) text += line + "\n";
    write_file(path, text);
    ASSERT_EQ(read_dorinfo(path), 0);
    // A reader that relied on CR LF could run lines together or keep a stray end character; the
    // exact name and time rule out both.
    EXPECT_EQ(bbs.user_name, "JOHN SMITH");
    EXPECT_EQ(door_kit.time_limit, TEST_START_MONOTONIC + 45 * 60);
}

TEST_F(Dorinfo, AMissingFileIsReported) { EXPECT_EQ(read_dorinfo(dir.file("NOPE.DEF")), 1); }

TEST_F(Dorinfo, DosPathsAreFoundWithoutRegardToCase) {
    ScratchDir other;
    write_file(other.file("dorinfo1.def"), dos_text(dorinfo_lines()));
    InDirectory here(other.path);
    // The path has a drive letter, a dot for the current folder, a backslash and capitals, while
    // the file on disk is in lower case. It is found only if all of these are translated.
    EXPECT_EQ(read_dorinfo("C:.\\DORINFO1.DEF"), 0);
    EXPECT_EQ(bbs.user_name, "JOHN SMITH");
}

// EXITINFO images of both layouts.
struct Layout {
    int kind;
    size_t size;
    // These are byte offsets from the start of the record. The start time is a length byte
    // followed by its text, so start_text is start_length + 1 in both layouts.
    size_t used, event, allowed, start_length, start_text, chat;
};

constexpr Layout V1{171, 1493, 387, 401, 435, 453, 454, 475};
constexpr Layout V2{172, 2363, 721, 1259, 1293, 1307, 1308, 1317};

// Builds a record in which every byte has a known value. The pattern runs through all 256 values
// before it repeats, so a byte that was zeroed or shifted by a few places shows in a comparison.
// The event must supply at least five characters, and its end mark is not copied. Minutes are
// stored low byte first: 60 becomes 3C 00.
std::string image(const Layout& l, const char* event, int used, int allowed, char chat_flag = 1) {
    std::string bytes(l.size, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);  // a pattern to keep
    for (size_t i = 0; i < 5; ++i) bytes[l.event + i] = event[i];
    bytes[l.used] = static_cast<char>(used & 0xFF);
    bytes[l.used + 1] = static_cast<char>((used >> 8) & 0xFF);
    bytes[l.allowed] = static_cast<char>(allowed & 0xFF);
    bytes[l.allowed + 1] = static_cast<char>((allowed >> 8) & 0xFF);
    bytes[l.chat] = chat_flag;
    return bytes;
}

// The bytes go through uint8_t because a plain char may be signed: a low byte of FF would widen to
// -1 and overwrite the high byte in the OR. The last cast gives the 16-bit value its sign.
int int16_at(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

class Exitinfo : public DoorTest, public ::testing::WithParamInterface<Layout> {
  protected:
    ScratchDir dir;
    std::string path = dir.file("EXITINFO.BBS");
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        // Cleared before the read, so a nonzero value afterwards can only come from the event in
        // the record.
        door_kit.control[DC_EVENT_ACTIVE] = 0;
        door_kit.control[DC_EXITINFO_KIND] = static_cast<int16_t>(GetParam().kind);
    }
    void at_clock(int hour, int minute, int second) {
        clock.set(1772409600 + hour * 3600 + minute * 60 + second);  // 2026-03-02 in UTC
    }
};

TEST_P(Exitinfo, TheEventLiesAheadToday) {
    write_file(path, image(GetParam(), "14:00", 30, 60));
    at_clock(13, 15, 42);
    ASSERT_EQ(read_exitinfo(path), 0);
    EXPECT_EQ(door_kit.control[DC_EVENT_ACTIVE], 255);
    EXPECT_EQ(minutes_to_event(), 45);
    // The time is now plus whole minutes: 13:15:42 and 45 minutes. The seconds of the present time
    // therefore stay in it, although the record says 14:00.
    EXPECT_EQ(door_kit.event_time, 1772409600 + 14 * 3600 + 42);  // 14:00:42
}

TEST_P(Exitinfo, AnEventAtThisVeryMinuteIsNow) {
    write_file(path, image(GetParam(), "14:00", 30, 60));
    at_clock(14, 0, 10);
    ASSERT_EQ(read_exitinfo(path), 0);
    // The comparison is by the minute: 14:00:10 is still 14:00, so the distance is 0 and not a
    // whole day.
    EXPECT_EQ(door_kit.event_time, platform_time());
}

TEST_P(Exitinfo, AnEventThatHasPassedIsTomorrow) {
    write_file(path, image(GetParam(), "14:00", 30, 60));
    at_clock(14, 1, 0);
    ASSERT_EQ(read_exitinfo(path), 0);
    // One minute past the event leaves 1440 - 1 minutes until the same time tomorrow.
    EXPECT_EQ(minutes_to_event(), 1439);
}

// Some hosts leave the event record zero: that is no event, not one at
// midnight that would throw the caller out and take the time beyond it.
TEST_P(Exitinfo, AnEventFieldWithoutATimeMeansNoEvent) {
    for (const char* field : {"\0\0\0\0\0", "     ", "none ", "25:00", "12:61", "ab:cd"}) {
        SCOPED_TRACE(field);
        std::string bytes = image(GetParam(), "00:00", 30, 60);
        // The length of 5 is given because the first field is all zero bytes: built without it,
        // the string would be empty and the replace would shorten the record and move all later
        // fields.
        bytes.replace(GetParam().event, 5, std::string(field, 5));
        write_file(path, bytes);
        door_kit.control[DC_EVENT_ACTIVE] = 0;
        at_clock(23, 30, 0);
        ASSERT_EQ(read_exitinfo(path), 0);
        EXPECT_EQ(door_kit.control[DC_EVENT_ACTIVE], 0);
    }
}

TEST_P(Exitinfo, MidnightAndOneDigitHoursAreEvents) {
    // These differ from the zero bytes above: the digits spell a real midnight, 30 minutes after
    // 23:30, and a blank may stand for the hour's first digit.
    for (const char* field : {"00:00", " 0:00"}) {
        SCOPED_TRACE(field);
        write_file(path, image(GetParam(), field, 30, 60));
        at_clock(23, 30, 0);
        ASSERT_EQ(read_exitinfo(path), 0);
        EXPECT_NE(door_kit.control[DC_EVENT_ACTIVE], 0);
        EXPECT_EQ(minutes_to_event(), 30);
    }
}

TEST_P(Exitinfo, WriteBackSettlesTheMinutesAndKeepsEveryOtherByte) {
    const std::string tail = "tail that is not part of the record";
    const std::string before = image(GetParam(), "14:00", 30, 60) + tail;
    write_file(path + ".longer", before);
    ASSERT_EQ(read_exitinfo(path + ".longer"), 0);
    at_clock(9, 5, 3);
    // The odd 30 seconds are dropped when the time left is turned into whole minutes, so 75 is
    // expected.
    door_kit.time_limit = platform_monotonic() + 75 * 60 + 30;
    ASSERT_EQ(write_exitinfo(path + ".longer"), 0);
    const std::string after = read_file(path + ".longer");
    ASSERT_EQ(after.size(), before.size());  // the host's file keeps its size, its tail as it was
    EXPECT_EQ(after.substr(GetParam().size), tail);
    // 75 minutes left where the record allowed 60 is a gain of 15, which comes off the 30 used.
    // The sum of both fields stays 90.
    EXPECT_EQ(int16_at(after, GetParam().used), 15);
    EXPECT_EQ(int16_at(after, GetParam().allowed), 75);
    EXPECT_EQ(after[GetParam().start_length], 5);
    EXPECT_EQ(after.substr(GetParam().start_text, 5), "09:05");
    EXPECT_EQ(after[GetParam().chat], 1);  // no chat: unchanged
    for (size_t i = 0; i < after.size(); ++i) {
        // The start time counts from its length byte to the end of its five characters, six bytes
        // in all. The chat flag is not excepted, since without a chat it must stay too.
        const bool field = (i >= GetParam().used && i < GetParam().used + 2) ||
                           (i >= GetParam().allowed && i < GetParam().allowed + 2) ||
                           (i >= GetParam().start_length && i < GetParam().start_text + 5);
        if (!field) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}

TEST_P(Exitinfo, AChatClearsTheChatRequestFlag) {
    write_file(path, image(GetParam(), "14:00", 30, 60, 1));
    ASSERT_EQ(read_exitinfo(path), 0);
    door_kit.control[DC_CHAT_HELD] = DC_ON;
    ASSERT_EQ(write_exitinfo(path), 0);
    EXPECT_EQ(read_file(path)[GetParam().chat], 0);
}

// A record shorter than the layout reads as zeros past its end and goes
// back at its own size: the fields past its end are not the host's to get.
TEST_P(Exitinfo, AShortFileReadsAsZerosAndKeepsItsSize) {
    // The sizes are an empty file, one that ends before all of the fields, one that ends right
    // after the minutes allowed and so has no room for the start time, and one that lacks just the
    // last byte.
    for (const size_t size : {size_t{0}, size_t{100}, GetParam().allowed + 2, GetParam().size - 1}) {
        SCOPED_TRACE(size);
        std::string before = image(GetParam(), "xx:xx", 30, 60).substr(0, size);
        write_file(path, before);
        at_clock(23, 0, 0);
        door_kit.control[DC_EVENT_ACTIVE] = 0;
        ASSERT_EQ(read_exitinfo(path), 0);
        EXPECT_EQ(door_kit.control[DC_EVENT_ACTIVE], 0);  // "xx:xx" or zeros hold no time: no event
        door_kit.time_limit = platform_monotonic() + 75 * 60 + 30;
        ASSERT_EQ(write_exitinfo(path), 0);
        const std::string after = read_file(path);
        ASSERT_EQ(after.size(), size);
        // The minutes can be checked only where both of their bytes lie inside the file; the two
        // smaller sizes end before them.
        if (size >= GetParam().allowed + 2) {
            EXPECT_EQ(int16_at(after, GetParam().allowed), 75);
        }
        if (size >= 100) {
            // The first field written lies at 387 in one layout and 721 in the other, so the first
            // 100 bytes must come back as they were.
            EXPECT_EQ(after.substr(0, 100), before.substr(0, 100));
        }
    }
}

// A BBS_VERSION that does not fit the file (the file holds the other
// layout's size; -1 and 4294967297 read as 1): the file is read and handed
// back in its own layout and at its own size, and the log says so.
struct Mismatch {
    const char* label;
    // The text as it stands in the configuration file, so the test also covers how it is turned
    // into a number.
    const char* bbs_version;
    Layout file;
};

class ExitinfoOfTheOtherLayout : public NodeTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(ExitinfoOfTheOtherLayout, IsHandedBackInItsOwnLayoutAndSize) {
    const Layout& l = GetParam().file;
    write_file(dir.file("VTR-KENO.CFG"),
               dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS",
                         std::string("BBS_VERSION ") + GetParam().bbs_version, "DOOR_PATH ."}));
    begin_call();
    load_configuration();
    // Makes sure the configuration really disagrees with the file. If both named the same layout,
    // the rest would pass without testing a mismatch.
    ASSERT_NE(door_kit.control[DC_EXITINFO_KIND], static_cast<int16_t>(l.kind));
    const std::string before = image(l, "14:00", 30, 60);
    write_file(dir.file("EXITINFO.BBS"), before);
    clock.set(1772409600 + 13 * 3600 + 15 * 60);  // 13:15 UTC
    ASSERT_EQ(read_exitinfo(bbs.exitinfo_path), 0);
    EXPECT_EQ(minutes_to_event(), 45);  // the event where this layout holds it
    EXPECT_NE(log().find("holds " + std::to_string(l.size) + " bytes, but BBS_VERSION says"), std::string::npos)
        << log();
    EXPECT_NE(log().find("the file's own layout is used"), std::string::npos) << log();

    door_kit.time_limit = platform_monotonic() + 75 * 60 + 30;
    ASSERT_EQ(write_exitinfo(bbs.exitinfo_path), 0);
    const std::string after = read_file(dir.file("EXITINFO.BBS"));
    ASSERT_EQ(after.size(), l.size);
    EXPECT_EQ(int16_at(after, l.used), 15);
    EXPECT_EQ(int16_at(after, l.allowed), 75);
    for (size_t i = 0; i < after.size(); ++i) {
        const bool field = (i >= l.used && i < l.used + 2) || (i >= l.allowed && i < l.allowed + 2) ||
                           (i >= l.start_length && i < l.start_text + 5);
        if (!field) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BbsVersions, ExitinfoOfTheOtherLayout,
                         ::testing::Values(Mismatch{"Version1", "1", V2}, Mismatch{"MinusOne", "-1", V2},
                                           Mismatch{"TwoToThe32PlusOne", "4294967297", V2},
                                           Mismatch{"Version2", "2", V1}),
                         [](const ::testing::TestParamInfo<Mismatch>& info) {
                             return std::string(info.param.label);
                         });

// A record of the other layout's size: BBS_VERSION does not fit the BBS.
TEST_P(Exitinfo, ARecordOfTheOtherLayoutsSizeIsWarnedAbout) {
    // The log is looked for in the scratch folder below, so that has to be the current folder
    // before the read writes its warning.
    InDirectory here(dir.path);
    const size_t other = GetParam().size == 1493 ? 2363 : 1493;
    write_file(path, std::string(other, '\0'));
    ASSERT_EQ(read_exitinfo(path), 0);
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find("holds " + std::to_string(other) + " bytes, but BBS_VERSION says " +
                       std::to_string(GetParam().size)),
              std::string::npos)
        << log;
    // Emptied so that the warning from the first read cannot be taken for one from the second.
    write_file(dir.file("VTR-KENO.LOG"), "");
    // 903 is the size of neither layout. Only a record of exactly the other layout's size raises
    // the warning, not every unexpected size.
    write_file(path, std::string(903, '\0'));  // one host's shorter record is no misconfiguration
    ASSERT_EQ(read_exitinfo(path), 0);
    EXPECT_EQ(read_file(dir.file("VTR-KENO.LOG")), "");
}

TEST_P(Exitinfo, MinutesBeyondSixteenBitsAreClamped) {
    write_file(path, image(GetParam(), "14:00", 30, 60));
    ASSERT_EQ(read_exitinfo(path), 0);
    door_kit.time_limit = platform_monotonic() + 1'000'000 * 60;
    ASSERT_EQ(write_exitinfo(path), 0);
    const std::string after = read_file(path);
    // Without the clamp the low 16 bits of 1,000,000 would be written, which is 16960 and looks
    // like a believable number of minutes.
    EXPECT_EQ(int16_at(after, GetParam().allowed), 32767);
    EXPECT_EQ(int16_at(after, GetParam().used), 0);  // a win beyond the minutes used takes them to 0, no further
}

// One host writes a 903-byte record whose minutes allowed is its per-call
// limit (240) while DORINFO's minutes (269) count the caller's minute bank
// too. What goes back is what the door counted: minutes allowed the minutes
// left, minutes used grown by the minutes the door's count fell by (the time
// spent and the minutes lost), never below 0.
struct CountedCase {
    const char* label;
    int used;          // in the record as the host wrote it
    int left_at_exit;  // the door's count started at 269
    int used_after, allowed_after;
    int seconds_before_read = 0;  // the start's time between the drop file and EXITINFO
};

class ExitinfoOfAMinuteBank : public DoorTest, public ::testing::WithParamInterface<CountedCase> {
  protected:
    ScratchDir dir;
};

TEST_P(ExitinfoOfAMinuteBank, HandsBackWhatTheDoorCounted) {
    const CountedCase& c = GetParam();
    // The door's count starts at 269, while the record below says 240. The two differ on purpose,
    // so a result worked out from the record's minutes would fail.
    begin_call(1, true, 269);
    std::string record(903, '\0');
    // 387 and 435 are the offsets of the first layout. Only the low bytes are set, as the values
    // are below 256 and the record is zero elsewhere.
    record[387] = static_cast<char>(c.used);
    record[435] = static_cast<char>(240);
    write_file(dir.file("EXITINFO.BBS"), record);
    clock.pass(c.seconds_before_read * 1000);
    ASSERT_EQ(read_exitinfo(dir.file("EXITINFO.BBS")), 0);
    door_kit.time_limit = platform_monotonic() + c.left_at_exit * 60 + 30;
    ASSERT_EQ(write_exitinfo(dir.file("EXITINFO.BBS")), 0);
    const std::string after = read_file(dir.file("EXITINFO.BBS"));
    ASSERT_EQ(after.size(), 903u);
    EXPECT_EQ(int16_at(after, 387), c.used_after);
    EXPECT_EQ(int16_at(after, 435), c.allowed_after);
}

// Used grows by 269 less the minutes left. Lost18: 269 - 251 = 18. WonLessThanUsed: 40 - 10 = 30.
// Won31 would give -31 and stops at 0. LostAll: 5 + 269 = 274. In ReadTwoSecondsIn only 268 whole
// minutes remain when the record is read, so the expected 1 shows that the count starts from the
// call's 269, not from the time of reading.
INSTANTIATE_TEST_SUITE_P(
    Calls, ExitinfoOfAMinuteBank,
    ::testing::Values(CountedCase{"QuitAtOnce", 0, 269, 0, 269}, CountedCase{"Lost18", 0, 251, 18, 251},
                      CountedCase{"Won31", 0, 300, 0, 300}, CountedCase{"WonLessThanUsed", 40, 279, 30, 279},
                      CountedCase{"LostAll", 5, 0, 274, 0},
                      // A slow start: the call's first minute was under way when EXITINFO was read.
                      CountedCase{"ReadTwoSecondsIn", 0, 268, 1, 268, 2}),
    [](const ::testing::TestParamInfo<CountedCase>& info) { return std::string(info.param.label); });

TEST_P(Exitinfo, AMissingFileIsReportedAtStartUp) { EXPECT_EQ(read_exitinfo(dir.file("NONE.BBS")), 1); }

INSTANTIATE_TEST_SUITE_P(Layouts, Exitinfo, ::testing::Values(V1, V2),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                             // gtest needs a different name for each parameter, so a third layout
                             // would need its own branch here: it would otherwise be a second
                             // Version2.
                             return info.param.kind == 171 ? std::string("Version1") : std::string("Version2");
                         });

}  // namespace
