// Time-bank deposits in both exchange formats.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "bbs/time_bank.h"
#include "platform/dos_file.h"
#include "support/door_fixture.h"
#include "support/file_holder.h"
#include "support/scratch_dir.h"

namespace {

// Expected bytes come from bank_record_bytes itself, so the file tests below compare whole records
// but cannot notice a wrong layout; TheRecordLayout pins that down. The program name must match
// the one in deposit(), or those comparisons fail.
std::string record_of(const std::string& name, int16_t minutes, int32_t when) {
    BankDeposit d;
    d.user_name = name;
    d.minutes = minutes;
    d.program = "VTR-Keno";
    d.deposit_time = when;
    const auto bytes = bank_record_bytes(d);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class TimeBank : public DoorTest {
  protected:
    ScratchDir dir;
    std::string bank = dir.file("VTR-BANK.EXT");
    // Leaves deposit_time unset: the records expected below carry TEST_START_TIME, so
    // deposit_to_bank has to stamp the time itself. The folder is passed with its closing slash.
    int deposit(const std::string& name, int16_t minutes) {
        BankDeposit d;
        d.user_name = name;
        d.minutes = minutes;
        d.program = "VTR-Keno";
        return deposit_to_bank(d, dir.path + "/");
    }
};

TEST_F(TimeBank, TheRecordLayout) {
    // The offsets add up to 205: 1 leading byte, 50 for the name, 2 for minutes, 20 for the
    // program, 4 for the time and 128 zeros. Numbers are stored low byte first, so -2 becomes FE
    // FF.
    const std::string r = record_of("JOHN SMITH", -2, 0x01020304);
    ASSERT_EQ(r.size(), 205u);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r.substr(1, 11), std::string("JOHN SMITH\0", 11));
    EXPECT_EQ(static_cast<uint8_t>(r[51]), 0xFE);
    EXPECT_EQ(static_cast<uint8_t>(r[52]), 0xFF);
    EXPECT_EQ(r.substr(53, 9), std::string("VTR-Keno\0", 9));
    EXPECT_EQ(r.substr(73, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(r.substr(77), std::string(128, '\0'));
    // An 80-letter name is cut to 49 plus its terminating zero, so it cannot run into the minutes
    // at offset 51.
    const std::string long_name = record_of(std::string(80, 'N'), 1, 0);
    EXPECT_EQ(long_name.substr(1, 50), std::string(49, 'N') + '\0');
}

TEST_F(TimeBank, TheFirstDepositCreatesTheFile) {
    EXPECT_EQ(deposit("JOHN SMITH", 30), 0);
    EXPECT_EQ(read_file(bank), record_of("JOHN SMITH", 30, static_cast<int32_t>(TEST_START_TIME)));
}

TEST_F(TimeBank, AFreeRecordIsReused) {
    std::string free_record = record_of("OLD", 5, 1);
    // A zero first name byte alone marks a record as free; the old minutes, program and time are
    // still there and must all be overwritten.
    free_record[1] = '\0';
    write_file(bank, record_of("ANN", 1, 1) + free_record + record_of("BOB", 2, 1));
    EXPECT_EQ(deposit("JOHN SMITH", 30), 0);
    const std::string after = read_file(bank);
    // Still three records of 205 bytes: the slot was filled in place and nothing was appended.
    ASSERT_EQ(after.size(), 615u);
    EXPECT_EQ(after.substr(205, 205), record_of("JOHN SMITH", 30, static_cast<int32_t>(TEST_START_TIME)));
    EXPECT_EQ(after.substr(0, 205), record_of("ANN", 1, 1));
    EXPECT_EQ(after.substr(410), record_of("BOB", 2, 1));
}

TEST_F(TimeBank, FullRecordsAreKeptAndTheNewOneAppended) {
    write_file(bank, record_of("ANN", 1, 1) + record_of("BOB", 2, 1));
    // Zero minutes still make a record.
    EXPECT_EQ(deposit("JOHN SMITH", 0), 0);
    const std::string after = read_file(bank);
    ASSERT_EQ(after.size(), 615u);
    EXPECT_EQ(after.substr(410), record_of("JOHN SMITH", 0, static_cast<int32_t>(TEST_START_TIME)));
}

TEST_F(TimeBank, APartialRecordAtTheEndIsLeftAndTheNewOneFollowsIt) {
    write_file(bank, record_of("ANN", 1, 1) + "partial");
    EXPECT_EQ(deposit("JOHN SMITH", 7), 0);
    const std::string after = read_file(bank);
    ASSERT_EQ(after.size(), 205u + 7 + 205);
    EXPECT_EQ(after.substr(205, 7), "partial");
    // The new record starts at 205 + 7 = 212, not at a multiple of 205.
    EXPECT_EQ(after.substr(212), record_of("JOHN SMITH", 7, static_cast<int32_t>(TEST_START_TIME)));
}

TEST_F(TimeBank, AMissingFolderIsAnError) {
    BankDeposit d;
    d.user_name = "X";
    EXPECT_NE(deposit_to_bank(d, dir.path + "/nofolder/"), 0);
}

TEST_F(TimeBank, ABusyFileIsTriedFor25SecondsThenGivenUp) {
    write_file(bank, record_of("ANN", 1, 1));
    FileHolder other(bank, DOS_UPDATE, DOS_DENY_WRITE);  // the time-bank program at work
    ASSERT_TRUE(other.holding());
    EXPECT_EQ(deposit("JOHN SMITH", 30), DOS_ACCESS_DENIED);
    // Measured on the fixture's clock, milliseconds cut to whole seconds.
    EXPECT_EQ(clock.ms / 1000 - TEST_START_TIME, 25);
    other.let_go();
    other.wait();
    EXPECT_EQ(read_file(bank), record_of("ANN", 1, 1));
}

TEST_F(TimeBank, TheBankTextFileGetsOneLinePerDeposit) {
    ASSERT_TRUE(append_to_the_bank("JOHN SMITH", 30, dir.path + "\\"));
    ASSERT_TRUE(append_to_the_bank("MARY JONES", 0, dir.path + "\\"));
    // 40000 is beyond the int16_t minutes of a bank record (at most 32767), but the text line must
    // show it unwrapped.
    ASSERT_TRUE(append_to_the_bank("BIG WINNER", 40000, dir.path + "\\"));
    EXPECT_EQ(read_file(dir.file("THEBANK.EXT")), "JOHN SMITH:30\r\nMARY JONES:0\r\nBIG WINNER:40000\r\n");
}

}  // namespace
