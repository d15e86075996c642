// Many nodes recording into one score file at the same moment, and nodes
// killed in the middle of a save; the bulletins they leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "game/game_rules.h"
#include "scores/bulletins.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "scores/score_publish.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

constexpr int NODES = 16;
constexpr int SESSIONS = 50;

// Distinct results, so the best and the worst are known.
int32_t result_of(int node, int session) { return node * 1000 + session - 8000; }

// A bulletin as its file holds it: the text, each line feed written as CR LF.
std::string as_written(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The score file as it is on disk now.
ScoreFile score_file_on_disk(const std::string& path) {
    ScoreFile image{};
    const std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size(), sizeof image);
    std::memcpy(&image, bytes.data(), std::min(bytes.size(), sizeof image));
    return image;
}

// The lines of a bulletin's table that follow the heading that starts at from.
int table_lines_after(const std::string& text, size_t from) {
    int lines = 0;
    for (size_t at = text.find("\r\n\r", from); at != std::string::npos; at = text.find("\r\n\r", at + 3)) {
        const size_t next = at + 3;
        if (next >= text.size() || text.compare(next, 10, "          ") != 0) break;
        ++lines;
    }
    return lines;
}

class ScoreConcurrency : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        bbs.door_path = dir.path + "\\";
        bbs.ascii_bulletin_path = dir.file("VTR-KENO.ASC");
        bbs.ansi_bulletin_path = dir.file("VTR-KENO.ANS");
    }
    // A node of its own: a process that records its sessions on the real clock.
    static pid_t node(int number) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        clock_use(nullptr);
        bbs.user_name = "NODE " + std::to_string(number);
        for (int session = 0; session < SESSIONS; ++session) {
            game.session_profit = result_of(number, session);
            game.game_type = static_cast<uint16_t>(session % 3);
            store_session_result();
        }
        _exit(0);
    }
    // A node that ends its one session the moment the barrier opens (the
    // write end of its pipe closes), as every caller of a busy board may.
    static pid_t node_at_barrier(int number, int barrier[2]) {
        const pid_t pid = fork();
        if (pid != 0) return pid;
        close(barrier[1]);
        char byte;
        if (read(barrier[0], &byte, 1) != 0) _exit(90);
        clock_use(nullptr);
        bbs.user_name = "NODE " + std::to_string(number);
        game.session_profit = result_of(number, 0);
        game.game_type = static_cast<uint16_t>(number % 3);
        store_session_result();
        _exit(0);
    }
    static void expect_every_node_succeeded(const std::vector<pid_t>& nodes) {
        int failed = 0, status_of_one = 0;
        for (pid_t pid : nodes) {
            int status = 0;
            ASSERT_GT(pid, 0) << "could not start a node";
            waitpid(pid, &status, 0);
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
            ++failed;
            status_of_one = status;
        }
        ASSERT_EQ(failed, 0) << "nodes failed, one with status " << status_of_one;
    }
    // The file holds every result: the sums, both tables, the records ever.
    void expect_every_result_kept(std::vector<int32_t> all, const char* best, const char* worst) {
        ASSERT_EQ(read_file(dir.file("VTR-KENO.DAT")).size(), 2425u);
        load_scores();
        int64_t sum = 0;
        for (int32_t result : all) sum += result;
        EXPECT_EQ(+score_file.month_profit, sum);
        EXPECT_EQ(+score_file.total_profit, sum);
        std::sort(all.begin(), all.end());
        for (int place = 0; place < 10; ++place) {
            EXPECT_EQ(+score_file.top_table.result[place], all[all.size() - 1 - static_cast<size_t>(place)]) << place;
            EXPECT_EQ(+score_file.worst_table.result[place], all[static_cast<size_t>(place)]) << place;
        }
        EXPECT_STREQ(score_file.top_table.name[0], best);
        EXPECT_STREQ(score_file.worst_table.name[0], worst);
        EXPECT_EQ(+score_file.best_ever.result, all.back());
        EXPECT_EQ(+score_file.worst_ever.result, all.front());
        EXPECT_NE(read_file(dir.file("VTR-KENO.ASC")).find(best), std::string::npos);
        expect_bulletins_of_the_score_file();
    }
    // Another node's lock on the bulletins' lock file (an open of its own,
    // as another process has), or -1.
    int lock_of_bulletins(short type, off_t start, off_t length) {
        const int fd = open(dir.file("VTR-KENO.BLK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        flock range{};
        range.l_type = type;
        range.l_whence = SEEK_SET;
        range.l_start = start;
        range.l_len = length;
        if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &range) == 0) return fd;
        if (fd >= 0) close(fd);
        return -1;
    }
    // Both bulletins are those the score file as it is now gives.
    void expect_bulletins_of_the_score_file() {
        const ScoreFile newest = score_file_on_disk(dir.file("VTR-KENO.DAT"));
        EXPECT_EQ(read_file(dir.file("VTR-KENO.ASC")), as_written(bulletin_text(newest, false)));
        EXPECT_EQ(read_file(dir.file("VTR-KENO.ANS")), as_written(bulletin_text(newest, true)));
    }
    // A bulletin of a victim's sessions is whole: its head, both headings,
    // as many lines in the worst table as in the top one (every session is
    // in both), and its end; a torn one is a part of that.
    static void expect_whole_ascii_bulletin(const std::string& ascii, int round) {
        ASSERT_EQ(ascii.rfind("\f\r\n\r\r\n\r                           VTR-Keno V1.0", 0), 0u) << "round " << round;
        const size_t top = ascii.find("Top 5 Scores for the month of");
        const size_t worst = ascii.find("Worst 5 Scores for the month of");
        ASSERT_NE(top, std::string::npos) << "round " << round;
        ASSERT_NE(worst, std::string::npos) << "round " << round;
        const int top_lines = table_lines_after(ascii, top);
        EXPECT_GE(top_lines, 1) << "round " << round;
        EXPECT_EQ(table_lines_after(ascii, worst), top_lines) << "round " << round;
        EXPECT_EQ(ascii.size() - ascii.rfind("\r\n\r"), 3u) << "round " << round;
    }

    static void expect_whole_ansi_bulletin(const std::string& ansi, int round) {
        ASSERT_GE(ansi.size(), 7u) << "round " << round;
        EXPECT_EQ(ansi.substr(ansi.size() - 7), "\033[0;37m") << "round " << round;
        EXPECT_EQ(ansi.find("\033[0;40m\033[H\033[J"), 0u) << "round " << round;
    }
};

TEST_F(ScoreConcurrency, SixteenNodesRecordingAtOnceLoseNoResult) {
    std::vector<pid_t> nodes;
    for (int n = 0; n < NODES; ++n) nodes.push_back(node(n));
    ASSERT_NO_FATAL_FAILURE(expect_every_node_succeeded(nodes));
    std::vector<int32_t> all;
    for (int n = 0; n < NODES; ++n)
        for (int s = 0; s < SESSIONS; ++s) all.push_back(result_of(n, s));
    expect_every_result_kept(all, "NODE 15", "NODE 0");
}

// A whole board's nodes ending their sessions at the same moment: every one
// gets the lock (none waits out the timeout and fails), none is lost.
TEST_F(ScoreConcurrency, AHundredAndTwentyEightNodesEndingAtOnceAllGetTheLock) {
    constexpr int BOARD = 128;
    int barrier[2];
    ASSERT_EQ(pipe(barrier), 0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < BOARD; ++n) nodes.push_back(node_at_barrier(n, barrier));
    close(barrier[0]);
    close(barrier[1]);  // all of them at once
    ASSERT_NO_FATAL_FAILURE(expect_every_node_succeeded(nodes));
    std::vector<int32_t> all;
    for (int n = 0; n < BOARD; ++n) all.push_back(result_of(n, 0));
    expect_every_result_kept(all, "NODE 127", "NODE 0");
}

TEST_F(ScoreConcurrency, ANodeKilledWhileSavingNeverLeavesATornFile) {
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> moment(0, 15000);  // microseconds
    for (int round = 0; round < 150; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            clock_use(nullptr);
            bbs.user_name = "VICTIM";
            for (int32_t session = 1;; ++session) {
                game.session_profit = session;
                store_session_result();
            }
        }
        usleep(static_cast<useconds_t>(moment(random)));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        const std::string bytes = read_file(dir.file("VTR-KENO.DAT"));
        if (bytes.empty() && !file_exists(dir.file("VTR-KENO.DAT"))) continue;  // killed before the first save
        ASSERT_EQ(bytes.size(), 2425u) << "round " << round;
        ASSERT_EQ(bytes[0], 1) << "round " << round;
        load_scores();  // loads: does not end the program
        ASSERT_STREQ(score_file.top_table.name[0], "VICTIM");
        // Each bulletin that is there is whole. The ASCII one is made first,
        // so a node killed before its first bulletins were both made leaves
        // the ANSI one, or both, still to come.
        const bool has_ascii = file_exists(dir.file("VTR-KENO.ASC")), has_ansi = file_exists(dir.file("VTR-KENO.ANS"));
        if (has_ascii) {
            ASSERT_NO_FATAL_FAILURE(expect_whole_ascii_bulletin(read_file(dir.file("VTR-KENO.ASC")), round));
        }
        if (has_ansi) {
            ASSERT_NO_FATAL_FAILURE(expect_whole_ansi_bulletin(read_file(dir.file("VTR-KENO.ANS")), round));
        }
    }
    // Whatever moment the last one was killed at, the next node's
    // recording leaves the bulletins of the newest score file.
    bbs.user_name = "NEXT";
    game.session_profit = 1;
    store_session_result();
    expect_bulletins_of_the_score_file();
}

// Nodes that end their sessions together overtake each other between their
// save and their bulletins: whichever comes last, the bulletins left are
// those of the newest score file, never those of an older one.
TEST_F(ScoreConcurrency, NodesEndingTogetherLeaveTheBulletinsOfTheNewestScoreFile) {
    constexpr int ROUNDS = 20, AT_ONCE = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        int barrier[2];
        ASSERT_EQ(pipe(barrier), 0);
        std::vector<pid_t> nodes;
        for (int n = 0; n < AT_ONCE; ++n) nodes.push_back(node_at_barrier(round * AT_ONCE + n, barrier));
        close(barrier[0]);
        close(barrier[1]);
        ASSERT_NO_FATAL_FAILURE(expect_every_node_succeeded(nodes));
        expect_bulletins_of_the_score_file();
        if (HasFailure()) FAIL() << "round " << round;
    }
}

// A node that has said it will make the bulletins after its save (its mark
// on their lock file) is left to make them; with no such node left, the
// next one makes them.
TEST_F(ScoreConcurrency, ANodeLeavesTheBulletinsToOneThatWillMakeThemAfterItsSave) {
    // The marks' byte, past any stamp and the making lock's byte.
    const int other = lock_of_bulletins(F_RDLCK, (off_t{1} << 40) + 1, 1);
    ASSERT_GE(other, 0);
    bbs.user_name = "FIRST";
    game.session_profit = 5;
    store_session_result();
    EXPECT_NE(read_file(dir.file("VTR-KENO.DAT")).find("FIRST"), std::string::npos);
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.ASC"))) << "made although another node will make them";
    close(other);  // that node is gone (or has made them)
    bbs.user_name = "SECOND";
    store_session_result();
    expect_bulletins_of_the_score_file();
}

// A crash after a bulletin's rename may undo it (the folder is not flushed
// after): the old file is back, whole, while the score file is the new one.
// The next node to publish finds that it is not the file it made, though
// the score file has not changed, and makes it again.
TEST_F(ScoreConcurrency, ABulletinWhoseNewNameACrashUndidIsMadeAgain) {
    bbs.user_name = "BEFORE";
    game.session_profit = 5;
    store_session_result();
    ASSERT_EQ(link(dir.file("VTR-KENO.ASC").c_str(), dir.file("OLD.ASC").c_str()), 0);
    bbs.user_name = "AFTER";
    store_session_result();
    expect_bulletins_of_the_score_file();
    ASSERT_EQ(rename(dir.file("OLD.ASC").c_str(), dir.file("VTR-KENO.ASC").c_str()), 0);  // as the crash leaves it
    ASSERT_EQ(read_file(dir.file("VTR-KENO.ASC")).find("AFTER"), std::string::npos);
    publish_scores();
    expect_bulletins_of_the_score_file();
}

// A node whose save came first but whose bulletins come last makes them
// from the score file as it is once it has their lock: with the later
// node's result, which its own image never held.
TEST_F(ScoreConcurrency, TheBulletinsAreMadeFromTheScoreFileAsItIsOnceTheirLockIsHad) {
    const int held = lock_of_bulletins(F_WRLCK, 0, 0);  // the whole file
    ASSERT_GE(held, 0);
    const pid_t earlier = fork();
    if (earlier == 0) {
        close(held);  // the lock is the parent's (the description it shares would keep it)
        clock_use(nullptr);
        bbs.user_name = "EARLIER";
        game.session_profit = 50;
        store_session_result();
        _exit(0);
    }
    ASSERT_GT(earlier, 0);
    // Once its save is in, the later node records and publishes while the
    // earlier one still waits for the bulletins' lock.
    for (int waited = 0; read_file(dir.file("VTR-KENO.DAT")).find("EARLIER") == std::string::npos; ++waited) {
        ASSERT_LT(waited, 10000) << "the earlier node saved nothing";
        usleep(1000);
    }
    clock_use(nullptr);
    bbs.user_name = "LATER";
    game.session_profit = 70;
    save_session_result();
    close(held);  // the bulletins' lock goes: the earlier node makes them now
    int status = 0;
    ASSERT_EQ(waitpid(earlier, &status, 0), earlier);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string ascii = read_file(dir.file("VTR-KENO.ASC"));
    EXPECT_NE(ascii.find("LATER"), std::string::npos) << ascii;
    EXPECT_NE(ascii.find("EARLIER"), std::string::npos) << ascii;
    expect_bulletins_of_the_score_file();

    // The later node finds them made from the score file as it is: they stay
    // as they are (the same files, not written again).
    struct stat before {}, after {};
    ASSERT_EQ(stat(dir.file("VTR-KENO.ASC").c_str(), &before), 0);
    publish_scores();
    ASSERT_EQ(stat(dir.file("VTR-KENO.ASC").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A node whose configuration puts the bulletin elsewhere makes its own.
    bbs.ascii_bulletin_path = dir.file("ELSEWHERE.ASC");
    publish_scores();
    EXPECT_EQ(read_file(dir.file("ELSEWHERE.ASC")), ascii);
}

}  // namespace
