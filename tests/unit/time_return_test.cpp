// The caller's minutes handed back where the host takes them: line 42 of
// DOOR.SYS, MODUSER.DAT, EXITINFO, or nowhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs_state.h"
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
                                           CreditCase{"", 12, "12"}, CreditCase{"0", 0, "0"}));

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
