// The caller's minutes handed back where the host takes them: line 42 of
// DOOR.SYS, MODUSER.DAT, EXITINFO, or nowhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/drop_file.h"
#include "bbs/time_return.h"
#include "door/door_kit.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

std::string door_sys_text(const std::string& credits, const std::string& end) {
    std::string text;
    for (int line = 1; line <= 52; ++line)
        text += (line == 42 ? credits : line == 1 ? "COM1:" : "line " + std::to_string(line)) + end;
    return text;
}

struct CreditCase {
    std::string before;
    int won;
    std::string after;
};

class DoorSysCredits : public ::testing::TestWithParam<CreditCase> {};

TEST_P(DoorSysCredits, ChangeLine42AndNothingElse) {
    for (const char* end : {"\r\n", "\n"}) {
        const std::string text = door_sys_text(GetParam().before, end);
        EXPECT_EQ(door_sys_with_credits(text, GetParam().won), door_sys_text(GetParam().after, end));
    }
}

INSTANTIATE_TEST_SUITE_P(Credits, DoorSysCredits,
                         ::testing::Values(CreditCase{"100", 25, "125"}, CreditCase{"100", -30, "70"},
                                           CreditCase{"10", -30, "0"},  // never below 0
                                           CreditCase{"", 12, "12"}, CreditCase{"0", 0, "0"},
                                           // Beyond 32 bits: the host's number is the door's to add to, not to cut.
                                           CreditCase{"4294967295", 0, "4294967295"},
                                           CreditCase{"4294967295", 5, "4294967300"},
                                           CreditCase{"9223372036854775807", -1, "9223372036854775806"},
                                           // A sum beyond 64 bits, or a value that is none: left as it is.
                                           CreditCase{"9223372036854775807", 1, "9223372036854775807"},
                                           CreditCase{"-9223372036854775808", -1, "-9223372036854775808"},
                                           CreditCase{"99999999999999999999", 5, "99999999999999999999"},
                                           CreditCase{"12 minutes", 5, "12 minutes"},
                                           // Blanks around the number; no play keeps the host's spelling.
                                           CreditCase{" 100 ", 5, "105"}, CreditCase{"007", 0, "007"}));

TEST(DoorSysCreditsShort, AFileWithoutLine42IsLeftAsItWas) {
    const std::string text = "COM1:\r\nline 2\r\n";
    EXPECT_EQ(door_sys_with_credits(text, 10), text);
}

TEST(Moduser, LineNineHoldsTheMinutesAndTheRestChangesNothing) {
    EXPECT_EQ(moduser_text(25), "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n25\r\n");
    EXPECT_EQ(moduser_text(-7), "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n-7\r\n");
}

class TimeReturnFile : public DoorTest {
  protected:
    ScratchDir dir;
    void SetUp() override {
        DoorTest::SetUp();
        begin_call(1, true, 60);
        bbs.time_limit_at_start = door_kit.time_limit;
    }
};

TEST_F(TimeReturnFile, MinutesWonAreTheChangeOfTheCallersTime) {
    door_kit.time_limit += 12 * 60;
    EXPECT_EQ(minutes_won_in_call(), 12);
    door_kit.time_limit -= 20 * 60;
    EXPECT_EQ(minutes_won_in_call(), -8);
    // Minutes beyond an event that the door took without a bank are not
    // taken from the caller's stored time.
    door_kit.time_limit -= 30 * 60;
    bbs.event_minutes_dropped = 30;
    EXPECT_EQ(minutes_won_in_call(), -8);
}

// What a loss can cost: with DOOR.SYS, line 42 as read at start-up plus the
// minutes won so far; with the other ways, no limit.
struct LossLimitCase {
    const char* label;
    uint8_t time_return;
    std::string line_42;
    int won;  // minutes won (or lost) so far in the call
    int32_t can_take;
};

class LossLimit : public TimeReturnFile, public ::testing::WithParamInterface<LossLimitCase> {};

TEST_P(LossLimit, IsTheBankPlusTheMinutesWon) {
    const LossLimitCase& c = GetParam();
    bbs.time_return = c.time_return;
    bbs.door_sys_credits = door_sys_credits_at_start(c.line_42);
    door_kit.time_limit += c.won * 60;
    EXPECT_EQ(minutes_the_host_can_take(), c.can_take);
}

INSTANTIATE_TEST_SUITE_P(
    Banks, LossLimit,
    ::testing::Values(
        LossLimitCase{"EmptyBank", TIME_RETURN_DOOR_SYS, "0", 0, 0},
        LossLimitCase{"EmptyLine", TIME_RETURN_DOOR_SYS, "", 0, 0},
        LossLimitCase{"FiveBanked", TIME_RETURN_DOOR_SYS, " 5 ", 0, 5},
        LossLimitCase{"FiveBankedThreeLost", TIME_RETURN_DOOR_SYS, "5", -3, 2},
        LossLimitCase{"NothingBankedTwelveWon", TIME_RETURN_DOOR_SYS, "0", 12, 12},
        LossLimitCase{"LostBeyondTheBank", TIME_RETURN_DOOR_SYS, "5", -9, 0},
        LossLimitCase{"NegativeIsNothingBanked", TIME_RETURN_DOOR_SYS, "-40", 10, 10},
        LossLimitCase{"BeyondThirtyTwoBits", TIME_RETURN_DOOR_SYS, "9223372036854775807", 5, NO_LOSS_LIMIT},
        LossLimitCase{"NotANumberTheDoorCanChange", TIME_RETURN_DOOR_SYS, "99999999999999999999", 4, 4},
        LossLimitCase{"Moduser", TIME_RETURN_MODUSER, "0", -20, NO_LOSS_LIMIT},
        LossLimitCase{"Exitinfo", TIME_RETURN_EXITINFO, "0", 0, NO_LOSS_LIMIT},
        LossLimitCase{"None", TIME_RETURN_NONE, "0", 0, NO_LOSS_LIMIT}),
    [](const ::testing::TestParamInfo<LossLimitCase>& info) { return std::string(info.param.label); });

// Start-up reads the bank from the DOOR.SYS of the call.
TEST_F(TimeReturnFile, StartUpReadsTheBankFromLine42) {
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    std::string text = door_sys_text("7", "\r\n");
    text.replace(text.find("line 19"), 7, "60");
    write_file(dir.file("DOOR.SYS"), text);
    DropFileFault fault;
    ASSERT_EQ(read_drop_file(dir.file("DOOR.SYS"), fault), 0) << fault.what;
    bbs.time_limit_at_start = door_kit.time_limit;
    EXPECT_EQ(minutes_the_host_can_take(), 7);
}

TEST_F(TimeReturnFile, ModuserIsWrittenBesideTheDropFile) {
    bbs.drop_file_path = dir.file("door32.sys");
    bbs.time_return = TIME_RETURN_MODUSER;
    door_kit.time_limit += 9 * 60;
    ASSERT_EQ(hand_time_back(), 0);
    EXPECT_EQ(read_file(dir.file("MODUSER.DAT")), moduser_text(9));
}

TEST_F(TimeReturnFile, DoorSysGetsItsCredits) {
    bbs.drop_file_path = dir.file("DOOR.SYS");
    bbs.drop_file_text = door_sys_text("40", "\n");
    write_file(bbs.drop_file_path, bbs.drop_file_text);
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    door_kit.time_limit -= 5 * 60;
    ASSERT_EQ(hand_time_back(), 0);
    EXPECT_EQ(read_file(bbs.drop_file_path), door_sys_text("35", "\n"));
}

// A long DOOR.SYS as a host writes it: the lines the door reads at start-up,
// line 42 with the credits, and the host's own lines after line 52 up to
// about size bytes.
std::string host_door_sys(const std::string& credits, size_t size) {
    std::string text;
    for (int line = 1; line <= 52; ++line)
        text += (line == 1    ? std::string("COM1:")
                 : line == 19 ? std::string("60")
                 : line == 20 ? std::string("GR")
                 : line == 42 ? credits
                              : "line " + std::to_string(line)) +
                "\r\n";
    for (int line = 53; text.size() < size; ++line) text += "host line " + std::to_string(line) + " kept\r\n";
    return text;
}

struct HandBackCase {
    const char* label;
    std::string before;     // DOOR.SYS when the call ends
    int won;                // minutes won or lost in the call
    std::string after;      // DOOR.SYS handed back
    int result;             // of hand_time_back
    const char* log;        // in the log, or nullptr for no line
};

std::string hand_back_label(const ::testing::TestParamInfo<HandBackCase>& info) { return info.param.label; }

class DoorSysHandBack : public DoorTest, public ::testing::WithParamInterface<HandBackCase> {
  protected:
    ScratchDir dir;
};

// The file is read at start-up as the door reads any drop file (the first
// 64 KiB), and handed back from what it holds at the end.
TEST_P(DoorSysHandBack, ChangesLine42OfTheFileAsItIsNow) {
    InDirectory here(dir.path);
    const HandBackCase& c = GetParam();
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    bbs.drop_file_path = dir.file("DOOR.SYS");
    write_file(bbs.drop_file_path, c.before);
    DropFileFault fault;
    ASSERT_EQ(read_drop_file(bbs.drop_file_path, fault), 0) << fault.what;
    bbs.time_limit_at_start = door_kit.time_limit;
    door_kit.time_limit += c.won * 60;
    EXPECT_EQ(hand_time_back(), c.result);
    const std::string after = read_file(bbs.drop_file_path);
    EXPECT_EQ(after.size(), c.after.size());
    EXPECT_TRUE(after == c.after);  // not EXPECT_EQ: a megabyte in a failure message helps nobody
    const std::string log = file_exists(dir.file("VTR-KENO.LOG")) ? read_file(dir.file("VTR-KENO.LOG")) : "";
    if (c.log)
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    else
        EXPECT_EQ(log, "");
}

INSTANTIATE_TEST_SUITE_P(
    Files, DoorSysHandBack,
    ::testing::Values(
        HandBackCase{"LargerThanADropFileIsRead", host_door_sys("40", 100252), -5, host_door_sys("35", 100252), 0,
                     nullptr},
        HandBackCase{"TooLargeIsLeftAlone", host_door_sys("40", 1100000), 5, host_door_sys("40", 1100000), 1,
                     "is larger than 1048576 bytes, left as it is: 5 minutes not handed back"},
        HandBackCase{"NoPlayLeavesBeyond32Bits", host_door_sys("4294967295", 2000), 0,
                     host_door_sys("4294967295", 2000), 0, nullptr},
        HandBackCase{"SumBeyond64BitsIsLeftAlone", host_door_sys("9223372036854775807", 2000), 3,
                     host_door_sys("9223372036854775807", 2000), 1,
                     "line 42: no time credits the door can hold (a whole number within 64 bits), the file is left as "
                     "it is: 3 minutes not handed back"}),
    hand_back_label);

// What the host or another door wrote into DOOR.SYS during the call counts:
// the file is read again when the time goes back.
TEST_F(TimeReturnFile, DoorSysIsReadAgainWhenTheTimeGoesBack) {
    bbs.drop_file_path = dir.file("DOOR.SYS");
    bbs.drop_file_text = door_sys_text("40", "\r\n");
    write_file(bbs.drop_file_path, door_sys_text("100", "\r\n"));
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    door_kit.time_limit -= 1 * 60;
    ASSERT_EQ(hand_time_back(), 0);
    EXPECT_EQ(read_file(bbs.drop_file_path), door_sys_text("99", "\r\n"));
}

// A node started twice: the doors end together and each hands its minute
// lost back to the one DOOR.SYS. Each must add to what the other left.
TEST_F(TimeReturnFile, DoorsEndingTogetherOnOneDoorSysAddUp) {
    constexpr int DOORS = 8;
    InDirectory here(dir.path);
    bbs.drop_file_path = dir.file("DOOR.SYS");
    bbs.drop_file_text = door_sys_text("100", "\r\n");
    write_file(bbs.drop_file_path, bbs.drop_file_text);
    bbs.time_return = TIME_RETURN_DOOR_SYS;
    door_kit.time_limit -= 1 * 60;

    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> doors;
    for (int door = 0; door < DOORS; ++door) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(start[1]);
            char go = 0;
            // All doors wait here and are let go at once.
            _exit(read(start[0], &go, 1) == 0 ? hand_time_back() : 99);
        }
        doors.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // the end of the pipe lets every door go
    for (const pid_t pid : doors) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(read_file(bbs.drop_file_path), door_sys_text(std::to_string(100 - DOORS), "\r\n"));
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.LOG")));
}

TEST_F(TimeReturnFile, NoneWritesNothing) {
    bbs.drop_file_path = dir.file("door32.sys");
    bbs.time_return = TIME_RETURN_NONE;
    ASSERT_EQ(hand_time_back(), 0);
    EXPECT_FALSE(file_exists(dir.file("MODUSER.DAT")));
}

TEST_F(TimeReturnFile, AFailedStoreIsLogged) {
    InDirectory here(dir.path);
    bbs.drop_file_path = dir.file("missing-folder/door32.sys");
    bbs.time_return = TIME_RETURN_MODUSER;
    door_kit.time_limit += 3 * 60;
    EXPECT_EQ(hand_time_back(), 1);
    EXPECT_NE(read_file(dir.file("VTR-KENO.LOG")).find("3 minutes not handed back"), std::string::npos);
}

}  // namespace
