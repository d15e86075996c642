// Faults of the files the door writes. Under a full disk (a small tmpfs
// mounted for the test, so as root only) beneath the score file, EXITINFO,
// the bank or the bulletins, the old files stay whole, the fault is in the
// log, and no minute of the caller is lost without a log line. A score file
// that another program holds is waited for asleep, then saved where it is.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/file_holder.h"
#include "support/full_disk.h"
#include "support/node_files.h"

namespace {

// Each test puts a different file on the full disk, so the fixture writes no node files itself.
// The order in the tests matters: mount, write the old files, fill the disk, and only then start
// the door. Filling earlier would leave no old file to compare with.
class FullDiskCall : public ::testing::Test, public NodeFiles {
  protected:
    DoorProcess door;
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so nothing tries to mount without the
        // rights for it.
        if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs for a full disk";
    }
    // Three spots, one hand, back to the menu; returns the hand's net.
    int play_a_hand() {
        // wait_for_next returns the index of the text that arrived, so 0 means the only one asked
        // for. It searches on from the last match, which keeps an earlier menu from being taken
        // for a new one.
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        door.send("P");
        EXPECT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
        int winnings = 0;
        // A hand that could not be marked or played counts as a net of 0, and the helper leaves
        // the door where it stands.
        if (!caller_marks(door, {7, 14, 21}) || !caller_plays_hand(door, winnings)) return 0;
        door.send("Q");
        EXPECT_EQ(door.wait_for_next({"During this session you"}), 0);
        door.send(" ");
        // The hand costs one minute: winnings of 3 give a net of 2, winnings of 0 a net of -1.
        return winnings - 1;
    }
};

TEST_F(FullDiskCall, AFullScoreFolderKeepsTheOldScoresAndHandsTheTimeBackFirst) {
    FullDisk shared(node.file("shared"));
    if (!shared.mounted) GTEST_SKIP() << "could not mount a tmpfs";
    // Only the score folder, DOOR_PATH, lies on the small disk. EXITINFO stays in the node folder,
    // so the caller's time can still be written when the scores cannot.
    write_file(node.file("VTR-KENO.CFG"), dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS",
                                                    "BBS_VERSION 1", "DOOR_PATH " + shared.path,
                                                    "ANSI_SCORE_FILE VTR-KENO.ANS", "ASCII_SCORE_FILE VTR-KENO.ASC"}));
    write_dorinfo("1", "60");
    write_exitinfo(event_far_away(), 10, 60);
    const std::string scores_before = this_months_scores(44);
    write_file(shared.path + "/VTR-KENO.DAT", scores_before);
    shared.fill();

    ASSERT_TRUE(door.start(node.path, {}));
    const int net = play_a_hand();
    // Failing to save the scores is fatal, code 5, unlike the faults in the tests below, which end
    // with 1.
    EXPECT_EQ(door.wait_exit(), 5);
    EXPECT_EQ(read_file(shared.path + "/VTR-KENO.DAT"), scores_before);
    EXPECT_NE(log().find("Can't Open VTR-KENO.DAT file"), std::string::npos) << log();
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    // The hand's result must be in the minutes although the save failed. With a net of -1 that is
    // 59, or 58 if the call crossed a minute.
    EXPECT_TRUE(allowed == 60 + net || allowed == 60 + net - 1) << allowed << " for a net of " << net;
}

TEST_F(FullDiskCall, AFullNodeFolderKeepsTheOldExitinfoAndSaysSo) {
    FullDisk full(node.file("full"));
    if (!full.mounted) GTEST_SKIP() << "could not mount a tmpfs";
    write_config({});
    write_file(node.file("VTR-KENO.CFG"), dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE " + full.path +
                                                    "/EXITINFO.BBS", "BBS_VERSION 1", "DOOR_PATH ."}));
    write_dorinfo("1", "60");
    write_exitinfo(event_far_away(), 10, 60);
    const std::string image = read_file(node.file("EXITINFO.BBS"));
    // The image is copied while there is still room, and is later compared whole, so a shortened
    // or half-written file would show.
    write_file(full.path + "/EXITINFO.BBS", image);
    full.fill();
    ASSERT_TRUE(door.start(node.path, {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("QY");
    // The lost write does not change the exit code; the log line is the only sign of it.
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(read_file(full.path + "/EXITINFO.BBS"), image);
    EXPECT_NE(log().find("Can't write EXITINFO file " + full.path + "/EXITINFO.BBS"), std::string::npos) << log();
}

TEST_F(FullDiskCall, AFullBulletinFolderIsLogged) {
    FullDisk full(node.file("full"));
    if (!full.mounted) GTEST_SKIP() << "could not mount a tmpfs";
    write_file(node.file("VTR-KENO.CFG"),
               dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1", "DOOR_PATH .",
                         "ANSI_SCORE_FILE " + full.path + "/KENO.ANS", "ASCII_SCORE_FILE " + full.path + "/KENO.ASC"}));
    write_dorinfo("1", "60");
    write_exitinfo(event_far_away(), 10, 60);
    // Only the ANSI bulletin exists beforehand. One fault thus meets an old file that must
    // survive, the other a file that cannot be created, and each needs its own log line.
    write_file(full.path + "/KENO.ANS", "old bulletin");
    full.fill();
    ASSERT_TRUE(door.start(node.path, {}));
    // The hand gives the door a session to put in the bulletins. Its net does not matter here.
    play_a_hand();
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(read_file(full.path + "/KENO.ANS"), "old bulletin");
    EXPECT_NE(log().find("Can't write the score bulletin " + full.path + "/KENO.ANS"), std::string::npos) << log();
    EXPECT_NE(log().find("Can't write the score bulletin " + full.path + "/KENO.ASC"), std::string::npos) << log();
}

TEST_F(FullDiskCall, AFullBankFolderIsLoggedWithTheMinutes) {
    if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    FullDisk full(node.file("full"));
    if (!full.mounted) GTEST_SKIP() << "could not mount a tmpfs";
    write_file(node.file("VTR-KENO.CFG"),
               dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1", "DOOR_PATH .",
                         "BANK_TYPE VTR", "BANK_PATH " + full.path}));
    write_dorinfo("1", "60");
    // The event is 20 minutes after the start at 13:00, so about 40 of the 60 minutes are due for
    // the bank.
    write_exitinfo("13:20", 10, 60);
    full.fill();
    // The bank's fallback is the current folder: make that fail too.
    mkdir(node.file("VTR-BANK.EXT").c_str(), 0755);
    ASSERT_TRUE(door.start(node.path, {{}, {"TZ=UTC"}, false, "@2026-03-02 13:00:00"}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("QY");
    // The caller still gets the usual message and must press a key, so the failure is visible in
    // the log alone.
    ASSERT_EQ(door.wait_for_next({" minutes placed in bank due to BBS event.  Press Any Key."}), 0);
    door.send(" ");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_NE(log().find("not banked"), std::string::npos) << log();
}

}  // namespace

namespace {

// The score file held by another program that refuses writers, for ten
// seconds: the door waits asleep, then saves, and never in another folder.
TEST(BusyScoreFile, IsWaitedForAsleepThenSaved) {
    // A plain test with its own NodeFiles: nothing is mounted here, so it needs no root and must
    // not inherit the fixture's skip.
    NodeFiles files;
    const std::string shared = files.node.file("shared");
    mkdir(shared.c_str(), 0755);
    write_file(files.node.file("VTR-KENO.CFG"),
               dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1",
                         "DOOR_PATH " + shared, "ANSI_SCORE_FILE " + shared + "/KENO.ANS",
                         "ASCII_SCORE_FILE " + shared + "/KENO.ASC"}));
    files.write_dorinfo("1", "60");
    files.write_exitinfo(event_far_away(), 10, 60);
    const std::string before = this_months_scores(44);
    write_file(shared + "/VTR-KENO.DAT", before);
    DoorProcess door;
    ASSERT_TRUE(door.start(files.node.path, {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    int winnings = 0;
    ASSERT_TRUE(caller_marks(door, {7, 14, 21}));
    ASSERT_TRUE(caller_plays_hand(door, winnings));
    {
        // Taken only after the hand is over and before Q, so that the hold meets the save and not
        // the door's start. Others may still read the file, but not open it for writing.
        FileHolder other(shared + "/VTR-KENO.DAT", DOS_WRITE, DOS_DENY_WRITE);
        ASSERT_TRUE(other.holding());
        door.send("Q");  // the session is recorded: the save must wait
        // Gives the door time to reach its wait, so that the work of leaving the game is not
        // measured as waiting.
        usleep(500 * 1000);
        const long cpu_before = process_cpu_ticks(door.pid);
        usleep(9 * 1000 * 1000);
        const long cpu_used = process_cpu_ticks(door.pid) - cpu_before;
        // At 100 ticks a second, nine seconds are 900 ticks and the limit is 9. A loop that
        // retries without sleeping would use far more.
        EXPECT_LE(cpu_used, sysconf(_SC_CLK_TCK) * 9 / 100) << "more than 1% of a core while waiting";
        EXPECT_EQ(read_file(shared + "/VTR-KENO.DAT"), before);
        other.let_go();
        // The holder must be gone before the test goes on, or the door might still find the file
        // taken.
        other.wait();
    }
    // The text comes only after the save, so it needs a longer limit that also covers the door's
    // pause between tries.
    ASSERT_EQ(door.wait_for_next({"During this session you"}, 20000), 0);
    door.send(" ");
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_NE(read_file(shared + "/VTR-KENO.DAT"), before) << "the session was saved";
    // A door that gave up on the shared folder and saved in its current one would leave this file
    // behind.
    EXPECT_FALSE(file_exists(files.node.file("VTR-KENO.DAT"))) << "a save landed in the node folder";
}

}  // namespace
