// Many nodes recording into one score file at the same moment, and nodes
// killed in the middle of a save.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "game/game_rules.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

constexpr int NODES = 16;
constexpr int SESSIONS = 50;

// Distinct results, so the best and the worst are known.
int32_t result_of(int node, int session) { return node * 1000 + session - 8000; }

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
    }
}

}  // namespace
