// Thirty-two nodes at once for a minute, each a real door playing hands
// against one shared door folder, while another reader keeps reading the
// score file and the bulletins: every session is recorded (the month's
// profit is the sum of the sessions), no reader ever sees a torn file, and
// the nodes cost little of a core while they play and wait.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "scores/score_file.h"
#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/node_files.h"

namespace {

constexpr int NODES = 32;
constexpr int SECONDS = 60;

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The net of a session from its result line.
int session_net(const std::string& output, size_t from) {
    const size_t profit = output.find("made a profit of ", from);
    const size_t loss = output.find("made a loss of ", from);
    if (profit != std::string::npos && (loss == std::string::npos || profit < loss))
        return std::atoi(output.c_str() + profit + 17);
    if (loss != std::string::npos) return -std::atoi(output.c_str() + loss + 15);
    return 0;  // broke even
}

struct Node {
    ScratchDir dir;
    DoorProcess door;
    int sessions = 0;
    long net = 0;
    long cpu = 0;
    bool ok = true;
};

void play(Node& node, int64_t until) {
    DoorProcess& door = node.door;
    auto next = [&](const std::vector<std::string>& texts) {
        const int found = door.wait_for_next(texts, 30000);
        if (found < 0) node.ok = false;
        return found;
    };
    if (next({"Please choose an option : "}) < 0) return;
    door.send("P");
    if (next({"(Q)uit : "}) < 0) return;
    if (!caller_marks(door, {7, 21, 42})) {
        node.ok = false;
        return;
    }
    while (node.ok && now_ms() < until) {
        door.send("P");  // a hand
        if (next({"Player's Winnings, "}) < 0 || next({"(Q)uit : "}) < 0) return;
        door.send("Q");  // the session ends: it is recorded
        if (next({"During this session you"}) < 0) return;
        node.net += session_net(door.output, door.position - 23);
        ++node.sessions;
        door.send(" ");
        if (next({"Please choose an option : "}) < 0) return;
        door.send("P");
        if (next({"(Q)uit : "}) < 0) return;
    }
    node.cpu = process_cpu_ticks(door.pid);
    door.send("QQY");
    door.wait_exit(20000);
}

TEST(Load, ThirtyTwoNodesForAMinute) {
    ScratchDir shared;
    write_file(shared.file("VTR-KENO.DAT"), this_months_scores(0));

    std::vector<Node> nodes(NODES);
    for (int i = 0; i < NODES; ++i) {
        Node& n = nodes[static_cast<size_t>(i)];
        write_file(n.dir.file("VTR-KENO.CFG"),
                   dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1",
                             "DOOR_PATH " + shared.path, "ANSI_SCORE_FILE " + shared.file("KENO.ANS"),
                             "ASCII_SCORE_FILE " + shared.file("KENO.ASC"), "SYSOP_CONSOLE OFF"}));
        write_file(n.dir.file("DORINFO1.DEF"),
                   dos_text({"BOARD", "PAT", "SYSOP", "COM1", "38400", "0", "NODE", std::to_string(i + 1),
                             "SPRINGFIELD", "1", "100", "120"}));
        std::string exitinfo(1493, '\0');
        exitinfo.replace(401, 5, event_far_away());
        exitinfo[435] = 120;
        write_file(n.dir.file("EXITINFO.BBS"), exitinfo);
        ASSERT_TRUE(n.door.start(n.dir.path, {}));
    }

    // A reader that never stops looking while the nodes play.
    std::atomic<bool> playing{true};
    std::atomic<long> reads{0}, torn{0};
    std::thread reader([&] {
        while (playing) {
            const std::string dat = read_file(shared.file("VTR-KENO.DAT"));
            if (dat.size() != SCORE_FILE_SIZE || dat[0] != 1) ++torn;
            for (const char* name : {"KENO.ASC", "KENO.ANS"}) {
                const std::string bulletin = read_file(shared.file(name));
                if (!bulletin.empty() && bulletin.find("Worst 5 Scores") == std::string::npos) ++torn;
            }
            ++reads;
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // leave the nodes a core on a small machine
        }
    });

    const int64_t started = now_ms();
    const int64_t until = started + SECONDS * 1000;
    std::vector<std::thread> players;
    for (Node& n : nodes) players.emplace_back(play, std::ref(n), until);
    for (std::thread& t : players) t.join();
    const double wall_s = (now_ms() - started) / 1000.0;
    playing = false;
    reader.join();

    long sessions = 0, net = 0;
    double worst_cpu = 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    for (const Node& n : nodes) {
        EXPECT_TRUE(n.ok) << "a node lost its way";
        EXPECT_EQ(n.door.exit_code, 1);
        sessions += n.sessions;
        net += n.net;
        worst_cpu = std::max(worst_cpu, 100.0 * n.cpu / ticks / wall_s);
    }
    ScoreFile after{};
    const std::string dat = read_file(shared.file("VTR-KENO.DAT"));
    ASSERT_EQ(dat.size(), sizeof after);
    std::memcpy(&after, dat.data(), sizeof after);
    const long month_profit = after.month_profit;
    EXPECT_GE(sessions, NODES) << "every node recorded sessions";
    EXPECT_EQ(month_profit, net) << "over " << sessions << " sessions";
    EXPECT_EQ(torn.load(), 0) << "torn files seen in " << reads.load() << " reads";
    EXPECT_GT(reads.load(), 100);
    // Nodes that play a hand spend it in the ball reveal's delays, and wait
    // on each other for the score lock asleep.
    EXPECT_LT(worst_cpu, 1.0) << "% of a core, the busiest node";
    std::printf("load: %d nodes, %ld sessions, %ld reads, busiest node %.2f%% of a core\n", NODES, sessions,
                reads.load(), worst_cpu);
}

}  // namespace
