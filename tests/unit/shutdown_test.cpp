// Every way a call ends: what the caller is told, what happens to the time
// beyond the next event, and the EXITINFO left for the BBS.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bbs/bbs_state.h"
#include "bbs/exitinfo.h"
#include "bbs/shutdown.h"
#include "door/door_exit.h"
#include "door/door_kit.h"
#include "door/door_process.h"
#include "door/key_input.h"
#include "support/door_fixture.h"
#include "support/exit_record.h"
#include "support/scratch_dir.h"

namespace {

constexpr size_t ALLOWED = 435;  // minutes allowed in the version 1 layout
constexpr size_t USED = 387;

int int16_at(const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) | (static_cast<uint8_t>(bytes[offset + 1]) << 8));
}

class Shutdown : public NodeTest {
  protected:

    void SetUp() override {
        DoorTest::SetUp();
        begin_call(1, true, 50);
        door_kit.control[DC_EXITINFO_KIND] = 171;
        bbs.exitinfo_path = dir.file("EXITINFO.BBS");
        bbs.user_name = "JOHN SMITH";
        bbs.bank_path = dir.path + "\\";
        std::string image(1493, '\0');
        image[USED] = 30;
        image[ALLOWED] = 50;
        image.replace(401, 5, "13:35");  // 20 minutes after the test's start at 13:15:42
        write_file(bbs.exitinfo_path, image);
        ASSERT_EQ(read_exitinfo(bbs.exitinfo_path), 0);
        ASSERT_EQ(minutes_to_event(), 20);
    }

    ExitRecord end_call(int expected_code = 1) {
        EXPECT_EXIT(
            {
                record_at_exit(&driver, record);
                door_exit();
            },
            ::testing::ExitedWithCode(expected_code), "");
        return read_exit_record(record);
    }
    std::string exitinfo() const { return read_file(bbs.exitinfo_path); }
    // The caller's time ends this many seconds after the event.
    void time_ends_after_event(int32_t seconds) {
        door_kit.time_limit = platform_monotonic() + (door_kit.event_time - platform_time()) + seconds;
    }
    static AnsiScreen screen_of(const std::string& bytes) {
        AnsiScreen s;
        s.feed(bytes);
        return s;
    }
};

TEST_F(Shutdown, QuittingWithTimeBeyondTheEventLosesItWithoutABank) {
    driver.line.type("x");  // the "Press Any Key"
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    const AnsiScreen s = screen_of(r.sent);
    EXPECT_EQ(s.find(22, "30 minutes lost due to BBS event.  Press Any Key."), 15);
    EXPECT_EQ(s.at(15, 22).fg, 31);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);
    EXPECT_EQ(int16_at(exitinfo(), USED), 30 + 50 - 20);
    EXPECT_EQ(r.line_closes, 1);
    EXPECT_FALSE(file_exists(dir.file("VTR-BANK.EXT")));
}

TEST_F(Shutdown, AVtrBankReceivesTheMinutesAfterTheKey) {
    bbs.bank_type = BANK_VTR;
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(screen_of(r.sent).find(22, "30 minutes placed in bank due to BBS event.  Press Any Key."), 10);
    const std::string bank = read_file(dir.file("VTR-BANK.EXT"));
    ASSERT_EQ(bank.size(), 205u);
    EXPECT_EQ(bank[0], 1);
    EXPECT_EQ(bank.substr(1, 11), std::string("JOHN SMITH\0", 11));
    EXPECT_EQ(int16_at(bank, 51), 30);
    EXPECT_EQ(bank.substr(53, 9), std::string("VTR-Keno\0", 9));
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);
}

TEST_F(Shutdown, TheBankFileGetsALine) {
    bbs.bank_type = BANK_THE_BANK;
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(read_file(dir.file("THEBANK.EXT")), "JOHN SMITH:30\r\n");
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);
}

TEST_F(Shutdown, TimeEndingExactlyAtTheEventStillShowsTheTextAndBanksZero) {
    time_ends_after_event(0);
    bbs.bank_type = BANK_VTR;
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(screen_of(r.sent).find(22, "0 minutes placed in bank due to BBS event.  Press Any Key."), 10);
    EXPECT_EQ(int16_at(read_file(dir.file("VTR-BANK.EXT")), 51), 0);
}

TEST_F(Shutdown, LessTimeThanTheEventNeedsNoMessageAndNoKey) {
    door_kit.time_limit = platform_monotonic() + 10 * 60;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.sent, "\x1b[1m\x1b[31m\x1b[22;1H\x1b[K\x1b[22;1H\x1b[K");
    EXPECT_EQ(r.clock_seconds, TEST_START_TIME);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 10);
}

TEST_F(Shutdown, TenHoursBeyondTheEventAreTakenIn32Bits) {
    time_ends_after_event(600 * 60);
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(screen_of(r.sent).find(22, "600 minutes lost due to BBS event.  Press Any Key."), 15);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);
}

struct ReasonCase {
    uint8_t word;
    int column;
    std::string text;
};

class ExitReasons : public Shutdown, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ExitReasons, ShowTheirTextForTwoSecondsThenWriteExitinfo) {
    door_kit.control[GetParam().word] = DC_ON;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(screen_of(r.sent).find(22, GetParam().text), GetParam().column);
    EXPECT_EQ(r.clock_seconds - TEST_START_TIME, 2);
    EXPECT_EQ(r.paused[21].find(GetParam().text), static_cast<size_t>(GetParam().column - 1));
    // No time is taken back: the caller keeps the 50 minutes, less the two
    // seconds of the message, in whole minutes.
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 49);
}

INSTANTIATE_TEST_SUITE_P(Reasons, ExitReasons,
                         ::testing::Values(ReasonCase{DC_EXIT_TIME_UP, 27, "Your BBS Time Has Expired."},
                                           ReasonCase{DC_EXIT_EVENT, 25, "A BBS Event has been reached."},
                                           ReasonCase{DC_EXIT_INACTIVE, 27, "Exiting Due To Inactivity."}));

TEST_F(Shutdown, CarrierLossSendsNothingMoreAndTellsOnlyTheSysop) {
    platform_screen_watched_hook = [] { return true; };
    door_kit.control[DC_EXIT_CARRIER] = DC_ON;
    door_kit.carrier_latch = 1;
    driver.line.carrier_up = false;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.sent.find("Exiting"), std::string::npos);
    EXPECT_EQ(r.paused[21].find("Exiting - User dropped carrier."), 23u);  // column 24 of row 22
    EXPECT_EQ(r.clock_seconds - TEST_START_TIME, 2);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 49);
}

// After a hang-up nobody can read the reason unless a sysop's screen or a
// console shows it: then the node is not held for the pause.
TEST_F(Shutdown, CarrierLossInACallNobodyWatchesEndsAtOnce) {
    platform_screen_watched_hook = [] { return false; };
    door_kit.control[DC_EXIT_CARRIER] = DC_ON;
    door_kit.carrier_latch = 1;
    driver.line.carrier_up = false;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.clock_seconds, TEST_START_TIME);
    EXPECT_EQ(r.paused[21].find("Exiting"), std::string::npos);  // never paused on it
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 50);
}

TEST_F(Shutdown, TimeUpIsToldBeforeTheEvent) {
    door_kit.control[DC_EXIT_EVENT] = DC_ON;
    door_kit.control[DC_EXIT_TIME_UP] = DC_ON;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_NE(r.sent.find("Your BBS Time Has Expired."), std::string::npos);
    EXPECT_EQ(r.sent.find("A BBS Event"), std::string::npos);
}

TEST_F(Shutdown, WithoutAnsiTheTextsComeAtTheCursor) {
    door_kit.control[DC_ANSI] = 0;
    door_kit.control[DC_EXIT_TIME_UP] = DC_ON;
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.sent, "Your BBS Time Has Expired.");
}

TEST_F(Shutdown, CarrierLostDuringTheKeyWaitEndsTheCallWithTheTimeAlreadyTaken) {
    platform_screen_watched_hook = [] { return true; };
    bbs.bank_type = BANK_VTR;
    static ScriptedLine* line;
    line = &driver.line;
    platform_idle_hook = [] { line->carrier_up = false; };
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(r.paused[21].find("Exiting - User dropped carrier."), 23u);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 19);  // 20 minutes up to the event, less the pause
    EXPECT_FALSE(file_exists(dir.file("VTR-BANK.EXT")));  // the deposit came after the key
}

TEST_F(Shutdown, AnUnusableBankFileIsFatalButTheCallersTimeIsStillWrittenBack) {
    bbs.bank_type = BANK_THE_BANK;
    bbs.bank_path = dir.path + "\\nofolder\\";
    std::filesystem::create_directory(dir.file("THEBANK.EXT"));  // the fallback fails too
    driver.line.type("x");
    const ExitRecord r = end_call(5);
    ASSERT_TRUE(r.found);
    EXPECT_NE(read_file(dir.file("VTR-KENO.LOG")).find("    Unable to Open External Banking File\r\n"),
              std::string::npos);
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);  // a folder is no file: refused at once, not waited for
    EXPECT_EQ(r.local[1].substr(0, 36), "Unable to Open External Banking File");
}

TEST_F(Shutdown, ATheBankFileMissingFromTheBankFolderIsWrittenInTheCurrentOne) {
    bbs.bank_type = BANK_THE_BANK;
    bbs.bank_path = dir.path + "\\nofolder\\";
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    EXPECT_EQ(read_file(dir.file("THEBANK.EXT")), "JOHN SMITH:30\r\n");
}

TEST_F(Shutdown, AnExitinfoThatCannotBeWrittenStillEndsWithCode1AndIsLogged) {
    std::filesystem::remove(bbs.exitinfo_path);
    std::filesystem::create_directory(bbs.exitinfo_path);
    door_kit.control[DC_EXIT_TIME_UP] = DC_ON;
    const ExitRecord r = end_call(1);
    ASSERT_TRUE(r.found);
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find("Can't write EXITINFO file " + bbs.exitinfo_path + ": the caller's time is not handed back"),
              std::string::npos)
        << log;
}

TEST_F(Shutdown, AFailedVtrDepositIsLoggedWithItsMinutes) {
    bbs.bank_type = BANK_VTR;
    bbs.bank_path = dir.path + "\\nofolder\\";
    std::filesystem::create_directory(dir.file("VTR-BANK.EXT"));  // the fallback fails too
    driver.line.type("x");
    const ExitRecord r = end_call();
    ASSERT_TRUE(r.found);
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find("Can't write VTR-BANK.EXT: 30 minutes of JOHN SMITH not banked"), std::string::npos) << log;
    EXPECT_EQ(int16_at(exitinfo(), ALLOWED), 20);
}

}  // namespace
