// The score file across calls: the month roll-over at start-up and a
// session recorded with its bulletins.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "scores/score_file.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"

namespace {

// Each test runs the real door in a scratch node folder and then checks the score file it leaves
// in shared/. SetUp writes the configuration and drop files. A test may then plant a score file
// built by scores_of, and this must come before start(), because the month check happens as the
// door starts. Keys are sent only after the prompt they answer, and dat() is read once the door
// has exited. The faked clock fixes the current month as March 2026.
class ScoresAcrossCalls : public ::testing::Test {
  protected:
    ScratchDir node;
    DoorProcess door;
    void SetUp() override {
        if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
        // One bulletin path uses a slash and the other a backslash; both must end up in the same
        // shared folder, where the last test reads them.
        write_file(node.file("VTR-KENO.CFG"),
                   dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1",
                             "DOOR_PATH ./shared", "ANSI_SCORE_FILE shared/KENO.ANS", "ASCII_SCORE_FILE shared\\KENO.ASC"}));
        write_file(node.file("DORINFO1.DEF"), dos_text({"TEST BOARD", "PAT", "SYSOP", "COM1", "38400", "0", "JOHN",
                                                        "SMITH", "SPRINGFIELD", "1", "100", "60"}));
        std::string image(1493, '\0');
        // Five characters replace five, so the image keeps its 1493 bytes and the offset below
        // still holds.
        image.replace(401, 5, "11:00");
        image[435] = 60;
        write_file(node.file("EXITINFO.BBS"), image);
        mkdir(node.file("shared").c_str(), 0755);
    }
    void start() {
        DoorProcess::Options options;
        options.env = {"TZ=UTC"};
        // The clock starts at noon and runs four times as fast as real time; TZ=UTC keeps the
        // epoch values in the tests in step with it.
        options.faketime = "@2026-03-02 12:00:00 x4";
        ASSERT_TRUE(door.start(node.path, options));
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    }
    std::string dat() const { return read_file(node.file("shared/VTR-KENO.DAT")); }
    static std::string scores_of(int16_t month, int32_t reset_time) {
        // Zeroed first, so every field not set below is zero and the bytes are the same on each
        // call.
        ScoreFile image{};
        image.version = 1;
        image.month = month;
        image.reset_time = reset_time;
        image.month_profit = 44;
        std::strcpy(image.top_table.name[0], "OLD TIMER");
        image.top_table.result[0] = 44;
        std::strcpy(image.top_table.date[0], "10:00,  5th");
        // The explicit size keeps the zero bytes, at which a plain C string would end.
        return std::string(reinterpret_cast<const char*>(&image), sizeof image);
    }
};

TEST_F(ScoresAcrossCalls, TheSameMonthOfAnotherYearKeepsTheTables) {
    // Months count from 0, so 2 is March: equal to the faked month, though a year older.
    const std::string before = scores_of(2, 1741000000);  // March 2025
    write_file(node.file("shared/VTR-KENO.DAT"), before);
    start();
    door.send("S");
    ASSERT_EQ(door.wait_for_next({"Press Any Key To Continue"}), 0);
    EXPECT_NE(door.output.find("OLD TIMER"), std::string::npos);
    door.send(" QY");
    EXPECT_EQ(door.wait_exit(), 1);
    // Comparing the whole file shows that viewing the scores rewrote nothing.
    EXPECT_EQ(dat(), before);
}

TEST_F(ScoresAcrossCalls, ANewMonthEmptiesTheTablesAtStartUp) {
    write_file(node.file("shared/VTR-KENO.DAT"), scores_of(1, 1770000000));  // February
    start();
    // The score screen is never opened, so the reset cannot depend on viewing it.
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    const std::string after = dat();
    ASSERT_EQ(after.size(), 2425u);
    ScoreFile image{};
    std::memcpy(&image, after.data(), sizeof image);
    EXPECT_EQ(+image.month, 2);
    EXPECT_EQ(+image.month_profit, 0);
    EXPECT_EQ(+image.top_table.name[0][0], 0);
    EXPECT_EQ(+image.top_table.result[0], 44);  // the bytes behind an emptied name stay
    EXPECT_GE(+image.reset_time, 1772452800);   // 2026-03-02 12:00 on the faked clock
    // Sixty faked seconds are 15 real ones at x4.
    EXPECT_LT(+image.reset_time, 1772452800 + 60);
}

TEST_F(ScoresAcrossCalls, APlayedSessionIsRecordedAndPublished) {
    start();
    EXPECT_FALSE(file_exists(node.file("shared/VTR-KENO.DAT")));  // no file until a session is recorded
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    door.send("M");
    // Three numbers are marked, then an empty entry leaves the prompt.
    for (const char* n : {"1\r", "2\r", "3\r", "\r"}) {
        ASSERT_EQ(door.wait_for_next({"Enter number to toggle"}), 0);
        door.send(n);
    }
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"Player's Winnings, "}), 0);
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    door.send("Q");
    // Either pause text will do, so index 0 or 1 passes.
    ASSERT_EQ(door.wait_for_next({"Press A", "Press Any"}) >= 0, true);
    door.send(" T");
    ASSERT_EQ(door.wait_for_next({"BBS Profit for March."}), 0);
    door.send(" QY");
    EXPECT_EQ(door.wait_exit(), 1);
    ScoreFile image{};
    const std::string after = dat();
    ASSERT_EQ(after.size(), 2425u);
    std::memcpy(&image, after.data(), sizeof image);
    EXPECT_STREQ(image.top_table.name[0], "JOHN SMITH");
    // With no earlier scores, the one session leads both tables.
    EXPECT_STREQ(image.worst_table.name[0], "JOHN SMITH");
    EXPECT_STREQ(image.top_table.date[0], "12:00,  2nd");
    EXPECT_NE(read_file(node.file("shared/KENO.ASC")).find("JOHN SMITH"), std::string::npos);
    EXPECT_NE(read_file(node.file("shared/KENO.ANS")).find("JOHN SMITH"), std::string::npos);
}

}  // namespace
