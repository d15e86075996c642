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
};

TEST_F(ScoreConcurrency, SixteenNodesRecordingAtOnceLoseNoResult) {
    std::vector<pid_t> nodes;
    for (int n = 0; n < NODES; ++n) nodes.push_back(node(n));
    for (pid_t pid : nodes) {
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a node failed: " << status;
    }
    ASSERT_EQ(read_file(dir.file("VTR-KENO.DAT")).size(), 2425u);
    load_scores();
    int64_t sum = 0;
    std::vector<int32_t> all;
    for (int n = 0; n < NODES; ++n)
        for (int s = 0; s < SESSIONS; ++s) {
            sum += result_of(n, s);
            all.push_back(result_of(n, s));
        }
    EXPECT_EQ(+score_file.month_profit, sum);
    EXPECT_EQ(+score_file.total_profit, sum);
    std::sort(all.begin(), all.end());
    for (int place = 0; place < 10; ++place) {
        EXPECT_EQ(+score_file.top_table.result[place], all[all.size() - 1 - static_cast<size_t>(place)]) << place;
        EXPECT_EQ(+score_file.worst_table.result[place], all[static_cast<size_t>(place)]) << place;
    }
    EXPECT_STREQ(score_file.top_table.name[0], "NODE 15");
    EXPECT_STREQ(score_file.worst_table.name[0], "NODE 0");
    EXPECT_EQ(+score_file.best_ever.result, all.back());
    EXPECT_EQ(+score_file.worst_ever.result, all.front());
    EXPECT_NE(read_file(dir.file("VTR-KENO.ASC")).find("NODE 15"), std::string::npos);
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
