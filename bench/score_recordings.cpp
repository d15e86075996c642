// Score recordings a second with 1, 8 and 32 nodes contending for one door
// folder: each node a process that records sessions as fast as it can, each
// recording the whole locked update a call makes (reload, enter, save,
// bulletins), for a few seconds.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bbs/bbs_state.h"
#include "door/product_info.h"
#include "game/game_rules.h"
#include "scores/record_session.h"
#include "scores/score_file.h"

namespace {

constexpr double SECONDS = 3.0;

long record_for(const std::string& folder, int node) {
    product_info_unscramble();
    bbs.door_path = folder + "/";
    bbs.ansi_bulletin_path = folder + "/KENO.ANS";
    bbs.ascii_bulletin_path = folder + "/KENO.ASC";
    bbs.user_name = "NODE " + std::to_string(node);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(SECONDS);
    long count = 0;
    while (std::chrono::steady_clock::now() < until) {
        game.session_profit = static_cast<int32_t>(count % 21) - 10;
        store_session_result();
        ++count;
    }
    return count;
}

double contend(int nodes) {
    char pattern[] = "/tmp/vtr-keno-bench-scores-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    long* counts = static_cast<long*>(
        mmap(nullptr, sizeof(long) * static_cast<size_t>(nodes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    for (int i = 0; i < nodes; ++i) {
        if (fork() == 0) {
            counts[i] = record_for(folder, i + 1);
            _exit(0);
        }
    }
    while (wait(nullptr) > 0) {
    }
    long total = 0;
    for (int i = 0; i < nodes; ++i) total += counts[i];
    munmap(counts, sizeof(long) * static_cast<size_t>(nodes));
    std::filesystem::remove_all(folder);
    return static_cast<double>(total) / SECONDS;
}

}  // namespace

int main() {
    for (int nodes : {1, 8, 32})
        std::printf("score recordings a second, %2d node%s contending: %.0f\n", nodes, nodes == 1 ? "" : "s",
                    contend(nodes));
    return 0;
}
