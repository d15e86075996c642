// The score file: its exact layout, loading, saving and the monthly reset.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "platform/dos_file.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "support/door_fixture.h"
#include "support/file_holder.h"
#include "support/scratch_dir.h"

namespace {

// These tests pin the score file to fixed byte offsets, then run the loader, the saver, the
// session store and the monthly reset against a hand-built image of it. The image is made byte by
// byte with small helpers rather than through the ScoreFile struct, so a wrong struct layout
// cannot hide itself. A test normally writes a file, calls the door's function, then looks at the
// global score_file or at the bytes on disk. Failures that end the program run as exit tests, and
// the log they leave is read afterwards.
TEST(ScoreFileLayout, FieldsStandAtTheirOffsets) {
    EXPECT_EQ(offsetof(ScoreFile, version), 0u);
    EXPECT_EQ(offsetof(ScoreFile, reset_time), 1u);
    EXPECT_EQ(offsetof(ScoreFile, total_profit), 5u);
    EXPECT_EQ(offsetof(ScoreFile, month_profit), 9u);
    EXPECT_EQ(offsetof(ScoreFile, month), 13u);
    EXPECT_EQ(offsetof(ScoreFile, top_table), 15u);
    EXPECT_EQ(offsetof(ScoreFile, worst_table), 840u);
    EXPECT_EQ(offsetof(ScoreFile, best_ever), 1665u);
    EXPECT_EQ(offsetof(ScoreFile, worst_ever), 1744u);
    EXPECT_EQ(offsetof(ScoreFile, reserved_reset), 1823u);
    EXPECT_EQ(offsetof(ScoreFile, reserved), 1825u);
    // The offsets follow from eleven slots: 11 names of 40 bytes make 440, 11 results of 4 bytes
    // reach 484, 11 dates of 30 reach 814, and 11 game bytes end the table at 825. That is why
    // worst_table stands at 15 + 825 = 840 and best_ever at 840 + 825 = 1665.
    EXPECT_EQ(offsetof(ScoreTable, result), 440u);
    EXPECT_EQ(offsetof(ScoreTable, date), 484u);
    EXPECT_EQ(offsetof(ScoreTable, game), 814u);
    EXPECT_EQ(offsetof(RecordHolder, result), 40u);
    EXPECT_EQ(offsetof(RecordHolder, date), 44u);
    EXPECT_EQ(offsetof(RecordHolder, month), 74u);
    EXPECT_EQ(offsetof(RecordHolder, year), 76u);
    EXPECT_EQ(offsetof(RecordHolder, game), 78u);
    EXPECT_EQ(sizeof(ScoreFile), 2425u);
}

// Writes the low byte first. The shift is done on the unsigned value so that negative numbers give
// their two's complement bytes: -1234 is 0xFFFFFB2E and is stored as 2E FB FF FF.
void put32(std::string& bytes, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
}
void put16(std::string& bytes, size_t offset, int16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>((value >> 8) & 0xFF);
}
// Starts at the highest byte and shifts it up, which undoes put32. The cast to uint8_t keeps a
// byte above 0x7F from being sign-extended into the bits already gathered.
int32_t get32(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[offset + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

// A file as another node would have written it.
std::string known_image() {
    // Starting from zeros ends every name and date with a null. Each replace below puts in as many
    // bytes as it takes out, so the size stays 2425 and no later offset moves.
    std::string bytes(2425, '\0');
    bytes[0] = 1;
    put32(bytes, 1, 1772000000);
    put32(bytes, 5, -1234);
    put32(bytes, 9, 567);
    put16(bytes, 13, 2);
    bytes.replace(15 + 40 * 0, 10, "JOHN SMITH");
    put32(bytes, 15 + 440 + 4 * 0, 790);
    bytes.replace(15 + 484, 11, "14:30, 21st");
    bytes[15 + 814] = 2;
    bytes.replace(15 + 40 * 10, 8, "FELL OUT");  // slot 10
    bytes.replace(840 + 40 * 1, 4, "MARY");
    put32(bytes, 840 + 440 + 4 * 1, -30);
    bytes.replace(1665, 3, "ANN");
    put32(bytes, 1665 + 40, 9000);
    put16(bytes, 1665 + 74, 11);
    put16(bytes, 1665 + 76, 125);
    bytes[1665 + 78] = 1;
    // Not zero, so that the reset test can see this field being cleared.
    put16(bytes, 1823, 77);
    // Neighbouring bytes differ (offset 1825 holds 0x21, 1826 holds 0x22), so a block moved by
    // even one byte would fail the comparison.
    for (size_t i = 1825; i < 2425; ++i) bytes[i] = static_cast<char>(i & 0xFF);  // reserved, kept
    return bytes;
}

class ScoreFileTest : public NodeTest {
  protected:
    std::string path = dir.file("scores/VTR-KENO.DAT");
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
        std::filesystem::create_directory(dir.file("scores"));
        // The door gets its folder in DOS form with the closing backslash, while path names the
        // same file with a forward slash for the test's own reads and writes.
        bbs.door_path = "scores\\";
    }
};

TEST_F(ScoreFileTest, LoadingAKnownImage) {
    write_file(path, known_image());
    load_scores();
    // The unary plus makes a plain copy of the field. EXPECT_EQ takes its arguments by reference,
    // which does not suit a field at an odd offset such as reset_time at 1, and one-byte fields
    // would be printed as characters.
    EXPECT_EQ(+score_file.version, 1);
    EXPECT_EQ(+score_file.reset_time, 1772000000);
    EXPECT_EQ(+score_file.total_profit, -1234);
    EXPECT_EQ(+score_file.month_profit, 567);
    EXPECT_EQ(+score_file.month, 2);
    EXPECT_STREQ(score_file.top_table.name[0], "JOHN SMITH");
    EXPECT_EQ(+score_file.top_table.result[0], 790);
    EXPECT_STREQ(score_file.top_table.date[0], "14:30, 21st");
    EXPECT_EQ(+score_file.top_table.game[0], 2);
    EXPECT_STREQ(score_file.top_table.name[10], "FELL OUT");
    EXPECT_STREQ(score_file.worst_table.name[1], "MARY");
    EXPECT_EQ(+score_file.worst_table.result[1], -30);
    EXPECT_STREQ(score_file.best_ever.name, "ANN");
    EXPECT_EQ(+score_file.best_ever.result, 9000);
    EXPECT_EQ(+score_file.best_ever.month, 11);
    EXPECT_EQ(+score_file.best_ever.year, 125);
    EXPECT_EQ(+score_file.best_ever.game, 1);
}

TEST_F(ScoreFileTest, SavingWritesTheImageBackByteForByte) {
    // The extra text shows that saving also cuts the file: the result must be exactly the 2425
    // bytes, with nothing left behind them.
    write_file(path, known_image() + "trailing bytes of a longer file");
    load_scores();
    save_scores();
    EXPECT_EQ(read_file(path), known_image());
}

TEST_F(ScoreFileTest, ChangesLandAtTheirOffsets) {
    write_file(path, known_image());
    load_scores();
    score_file.month_profit = 0x01020304;
    score_file.worst_table.result[4] = -2;
    std::strcpy(score_file.worst_ever.name, "BOB");
    save_scores();
    const std::string bytes = read_file(path);
    EXPECT_EQ(get32(bytes, 9), 0x01020304);
    // Checks the byte order without get32, which could otherwise share a mistake with the code
    // that writes.
    EXPECT_EQ(bytes.substr(9, 4), "\x04\x03\x02\x01");
    EXPECT_EQ(get32(bytes, 840 + 440 + 16), -2);
    // The length is given so that the null after BOB is compared too; a plain literal would stop
    // before it.
    EXPECT_EQ(bytes.substr(1744, 4), std::string("BOB\0", 4));
}

TEST_F(ScoreFileTest, AMissingFileGivesEmptyTablesAndNoFile) {
    load_scores();
    EXPECT_EQ(+score_file.version, 1);
    EXPECT_EQ(+score_file.month, 2);  // March, the test clock's month
    EXPECT_EQ(+score_file.reset_time, TEST_START_TIME);
    EXPECT_EQ(+score_file.top_table.name[0][0], 0);
    EXPECT_EQ(+score_file.best_ever.name[0], 0);
    EXPECT_EQ(+score_file.total_profit, 0);
    EXPECT_FALSE(file_exists(path));
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.DAT")));
}

TEST_F(ScoreFileTest, TheBareNameInTheCurrentFolderIsUsedWhenTheFolderHasNone) {
    write_file(dir.file("VTR-KENO.DAT"), known_image());
    load_scores();
    EXPECT_STREQ(score_file.top_table.name[0], "JOHN SMITH");
}

class MangledFile : public ScoreFileTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(MangledFile, EndsTheProgram) {
    write_file(path, GetParam());
    // The call runs in a child process, so the exit with code 5 does not stop the test run. The
    // log is a file, which is how the parent can read what the child wrote. The empty pattern
    // accepts whatever is on stderr.
    EXPECT_EXIT(load_scores(), ::testing::ExitedWithCode(5), "");
    // The stamp is day, month, then years since 1900: 2 March 2026 gives 02-03-126.
    EXPECT_EQ(log(), "13:15:42 02-03-126    Mangled/Incompatible VTR-KENO.DAT file\r\n");
}

// The cases are a full-sized file of 2s, an empty file, a lone zero byte, and a good image whose
// version is 2. An empty file is an error to this loader, unlike a missing one.
INSTANTIATE_TEST_SUITE_P(Images, MangledFile,
                         ::testing::Values(std::string(2425, '\x02'), std::string(), std::string(1, '\0'),
                                           "\x02" + known_image().substr(1)));

TEST_F(ScoreFileTest, AShortFileKeepsTheRestOfTheImage) {
    // The last byte of the image, at offset 2424, lies far beyond the 100 bytes written below. It
    // keeps its value because loading a short file overwrites only the part that was read.
    score_file.reserved[599] = 0x5A;
    write_file(path, known_image().substr(0, 100));
    load_scores();
    EXPECT_EQ(+score_file.total_profit, -1234);
    EXPECT_EQ(+score_file.reserved[599], 0x5A);
}

// The reserved bytes: a board without a league hands them on as read,
// byte for byte; with one, the first 44 of them count the league's months,
// and the rest are still as read.
TEST_F(ScoreFileTest, TheReservedBytesAreTheLeaguesOnlyWithALeague) {
    struct Case {
        const char* what;
        bool league;
    };
    for (const Case c : {Case{"no league", false}, Case{"a league", true}}) {
        SCOPED_TRACE(c.what);
        bbs.league_name = c.league ? "KENOLG" : "";
        const std::string before = known_image();
        // Written afresh in each pass, so the league case does not start from what the first pass
        // stored.
        write_file(path, before);
        bbs.user_name = "JANE DOE";
        game.session_profit = 5;
        store_session_result();
        const std::string after = read_file(path);
        ASSERT_EQ(after.size(), before.size());
        if (!c.league) {
            EXPECT_EQ(after.substr(1825), before.substr(1825));
        } else {
            EXPECT_EQ(after.substr(1825 + 44), before.substr(1825 + 44));
            ScoreFile image{};
            std::memcpy(&image, after.data(), sizeof image);
            // The counter bytes held the fill pattern before the session, yet the count is 1, so
            // the pattern is not taken as an earlier count.
            EXPECT_EQ(month_sessions(image), 1u);
        }
    }
    // bbs is shared state; a league name left here would reach later tests.
    bbs.league_name.clear();
}

TEST_F(ScoreFileTest, ResetMonthEmptiesTheTenPlacesOnly) {
    write_file(path, known_image());
    load_scores();
    clock.set(1775001600);  // 2026-04-01 00:00 UTC
    reset_month();
    EXPECT_EQ(+score_file.month_profit, 0);
    // Months count from 0, so April is 3.
    EXPECT_EQ(+score_file.month, 3);
    EXPECT_EQ(+score_file.reset_time, 1775001600);
    EXPECT_EQ(+score_file.reserved_reset, 0);
    EXPECT_EQ(+score_file.top_table.name[0][0], 0);
    EXPECT_EQ(+score_file.top_table.game[0], 0);
    EXPECT_EQ(+score_file.worst_table.name[1][0], 0);
    // What stays: slot 10, the results and dates, the records and the sums.
    EXPECT_STREQ(score_file.top_table.name[10], "FELL OUT");
    EXPECT_EQ(+score_file.top_table.result[0], 790);
    EXPECT_STREQ(score_file.top_table.date[0], "14:30, 21st");
    // A place is emptied by zeroing the first byte of its name alone. The other letters remain, so
    // code must test that first byte and not the rest of the slot.
    EXPECT_STREQ(score_file.top_table.name[0] + 1, "OHN SMITH");
    EXPECT_EQ(+score_file.total_profit, -1234);
    EXPECT_STREQ(score_file.best_ever.name, "ANN");
}

TEST_F(ScoreFileTest, ASaveThatCannotBeStoredEndsTheProgram) {
    // With a plain file where the folder should be, the path under scores cannot be opened.
    std::filesystem::remove_all(dir.file("scores"));
    write_file(dir.file("scores"), "not a folder");
    std::filesystem::create_directory(dir.file("VTR-KENO.DAT"));  // the fallback fails too
    EXPECT_EXIT(save_scores(), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("Can't Open VTR-KENO.DAT file"), std::string::npos);
}

TEST_F(ScoreFileTest, AFileThatExistsButCannotBeReadIsNeverTakenForAMissingOne) {
    write_file(path, known_image());
    FileHolder other(path, DOS_APPEND, DOS_DENY_READ_WRITE);  // another program denies reading
    // Without a real hold the load would simply succeed, so the test stops here if the lock was
    // not obtained.
    ASSERT_TRUE(other.holding());
    EXPECT_EXIT(load_scores(), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("    Can't Open VTR-KENO.DAT file\r\n"), std::string::npos);
    other.let_go();
    other.wait();
    EXPECT_EQ(read_file(path), known_image());  // the scores are untouched
}

TEST_F(ScoreFileTest, AFileHeldForAMomentIsReadOnceItIsFree) {
    write_file(path, known_image());
    // A local struct's methods cannot use the automatic variables of the function around it, so
    // the pointer and the counter are static.
    static FileHolder* other;
    FileHolder holder(path, DOS_APPEND, DOS_DENY_READ_WRITE);
    ASSERT_TRUE(holder.holding());
    other = &holder;
    static int passes;
    // Static values outlive the test body, so the count is set again for a repeated run.
    passes = 0;
    // The door sleeps between attempts; the holder lets go after a few.
    struct ReleasingClock : RecordingClock {
        void sleep_ms(int wait) override {
            if (++passes == 5) {
                other->let_go();
                // Waits until the holder has really finished, so the next attempt meets a free
                // file.
                other->wait();
            }
            RecordingClock::sleep_ms(wait);
        }
    } releasing;
    releasing.ms = clock.ms;
    clock_use(&releasing);
    load_scores();
    // The fixture's clock goes back in before releasing is destroyed, or the door would keep a
    // pointer to a dead object.
    clock_use(&clock);
    EXPECT_STREQ(score_file.top_table.name[0], "JOHN SMITH");
    EXPECT_GE(passes, 5);
}

}  // namespace
