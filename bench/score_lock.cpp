// The score lock under contention, the door's lock beside today's form in
// the same run. The door's lock is scores_lock (a wait in the kernel,
// woken as the holder lets go); today's form is a copy of the loop the door
// had before: a try (F_OFD_SETLK) every OPEN_RETRY_PAUSE_MS, sleeping
// between tries.
//
// A whole board ending at once: 128 node processes, released together
// through a pipe (the write end closes), each takes the lock, makes the
// locked update of a session's end (reload, enter, save with fsync, both
// bulletins), lets go, and times its own wait for the lock. Printed: the
// worst and the 99th-percentile wait, and the time from the release until
// the last node let go, each the median of three rounds.
//
// A steady load: 32 nodes recording without a pause for 3 s, each timing
// every wait. Printed: recordings a second, the longest single wait, and
// the fewest and most recordings of one node (how evenly the lock is
// shared).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/game_state.h"
#include "door/product_info.h"
#include "scores/bulletins.h"
#include "scores/record_session.h"
#include "scores/score_file.h"

namespace {

constexpr int BOARD = 128;
constexpr int ROUNDS = 3;
constexpr int STEADY_NODES = 32;
constexpr double STEADY_SECONDS = 3.0;

enum class Form { BLOCKING, POLLING };

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_ms(int ms) {
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// Today's form, as the door had it: try, and sleep 50 ms between tries.
bool try_whole_file(int fd) {
    flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
    if (errno != EINVAL) return false;
    whole = flock{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_SETLK, &whole) == 0;
}

int polling_fd = -1;

int polling_lock() {
    polling_fd = open((bbs.door_path + "VTR-KENO.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (polling_fd < 0) std::exit(5);
    const int64_t started = now_ns();
    int tries = 1;
    while (!try_whole_file(polling_fd)) {
        if (now_ns() - started >= int64_t{OPEN_RETRY_SECONDS} * 1000000000) std::exit(5);
        sleep_ms(OPEN_RETRY_PAUSE_MS);
        ++tries;
    }
    return tries;
}

// Takes the lock in the form given; the tries it took (1 for the blocking lock).
int lock(Form form) {
    if (form == Form::POLLING) return polling_lock();
    scores_lock();
    return 1;
}

void unlock(Form form) {
    if (form == Form::BLOCKING) {
        scores_unlock();
    } else {
        close(polling_fd);
        polling_fd = -1;
    }
}

// The update of a session's end, between lock and unlock.
void record_locked(int32_t result) {
    game.session_profit = result;
    load_scores();
    record_session();
    save_scores();
    write_bulletins(score_file);
}

void become_node(const std::string& folder, int node) {
    product_info_unscramble();
    bbs.door_path = folder + "/";
    bbs.ansi_bulletin_path = folder + "/KENO.ANS";
    bbs.ascii_bulletin_path = folder + "/KENO.ASC";
    bbs.user_name = "NODE " + std::to_string(node);
}

struct NodeFigures {
    int64_t wait_ns = 0;      // the one wait, or the longest
    int64_t released_ns = 0;  // when it let go (the board)
    long recordings = 0;      // (the steady load)
    int tries = 0;            // the most tries for one lock
};

template <typename Node>
std::vector<NodeFigures> run_nodes(int nodes, Node node, int64_t* released_at) {
    char pattern[] = "/tmp/vtr-keno-bench-lock-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const size_t size = sizeof(NodeFigures) * static_cast<size_t>(nodes);
    auto* shared = static_cast<NodeFigures*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    int barrier[2];
    if (shared == MAP_FAILED || pipe(barrier) != 0) std::exit(1);
    for (int i = 0; i < nodes; ++i) {
        const pid_t pid = fork();
        if (pid < 0) std::exit(1);
        if (pid == 0) {
            close(barrier[1]);
            become_node(folder, i + 1);
            char byte;
            if (read(barrier[0], &byte, 1) != 0) _exit(1);
            shared[i] = node(i);
            _exit(0);
        }
    }
    close(barrier[0]);
    sleep_ms(300);  // every node asleep on the barrier
    *released_at = now_ns();
    close(barrier[1]);
    int failed = 0;
    for (int status = 0; wait(&status) > 0;) failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (failed) std::fprintf(stderr, "score_lock: %d nodes failed\n", failed);
    std::vector<NodeFigures> figures(shared, shared + nodes);
    munmap(shared, size);
    std::filesystem::remove_all(folder);
    return figures;
}

struct BoardFigures {
    double worst_s, p99_s, drain_s;
    int tries;
};

BoardFigures board_round(Form form) {
    int64_t released = 0;
    const std::vector<NodeFigures> nodes = run_nodes(
        BOARD,
        [form](int i) {
            NodeFigures f;
            const int64_t asked = now_ns();
            f.tries = lock(form);
            f.wait_ns = now_ns() - asked;
            record_locked(i * 7 - 300);
            unlock(form);
            f.released_ns = now_ns();
            return f;
        },
        &released);
    std::vector<int64_t> waits;
    BoardFigures b{0, 0, 0, 0};
    int64_t last = released;
    for (const NodeFigures& f : nodes) {
        waits.push_back(f.wait_ns);
        last = std::max(last, f.released_ns);
        b.tries = std::max(b.tries, f.tries);
    }
    std::sort(waits.begin(), waits.end());
    b.worst_s = static_cast<double>(waits.back()) / 1e9;
    b.p99_s = static_cast<double>(waits[(waits.size() * 99 + 99) / 100 - 1]) / 1e9;
    b.drain_s = static_cast<double>(last - released) / 1e9;
    return b;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct SteadyFigures {
    double per_second, longest_wait_s;
    long fewest, most;
};

SteadyFigures steady(Form form) {
    int64_t released = 0;
    const std::vector<NodeFigures> nodes = run_nodes(
        STEADY_NODES,
        [form](int i) {
            NodeFigures f;
            const int64_t until = now_ns() + static_cast<int64_t>(STEADY_SECONDS * 1e9);
            while (now_ns() < until) {
                const int64_t asked = now_ns();
                lock(form);
                f.wait_ns = std::max(f.wait_ns, now_ns() - asked);
                record_locked(static_cast<int32_t>((f.recordings + i) % 21) - 10);
                unlock(form);
                ++f.recordings;
            }
            return f;
        },
        &released);
    SteadyFigures s{0, 0, nodes.front().recordings, nodes.front().recordings};
    long total = 0;
    for (const NodeFigures& f : nodes) {
        total += f.recordings;
        s.longest_wait_s = std::max(s.longest_wait_s, static_cast<double>(f.wait_ns) / 1e9);
        s.fewest = std::min(s.fewest, f.recordings);
        s.most = std::max(s.most, f.recordings);
    }
    s.per_second = static_cast<double>(total) / STEADY_SECONDS;
    return s;
}

}  // namespace

int main() {
    std::vector<double> worst[2], p99[2], drain[2];
    int tries[2] = {0, 0};
    for (int round = 0; round < ROUNDS; ++round) {
        for (Form form : {Form::BLOCKING, Form::POLLING}) {
            const int f = form == Form::BLOCKING ? 0 : 1;
            const BoardFigures b = board_round(form);
            worst[f].push_back(b.worst_s);
            p99[f].push_back(b.p99_s);
            drain[f].push_back(b.drain_s);
            tries[f] = std::max(tries[f], b.tries);
        }
    }
    std::printf("score lock, %d nodes ending a session at once (median of %d rounds):\n", BOARD, ROUNDS);
    std::printf("  %-30s %18s %26s\n", "", "the door's lock", "today's form (50 ms tries)");
    std::printf("  %-30s %16.3f s %24.3f s\n", "worst wait for the lock", median(worst[0]), median(worst[1]));
    std::printf("  %-30s %16.3f s %24.3f s\n", "99th percentile of the waits", median(p99[0]), median(p99[1]));
    std::printf("  %-30s %16.3f s %24.3f s\n", "release to the last let go", median(drain[0]), median(drain[1]));
    std::printf("  %-30s %18s %26d\n", "most tries of one node", "-", tries[1]);

    const SteadyFigures blocking = steady(Form::BLOCKING), polling = steady(Form::POLLING);
    std::printf("score lock, %d nodes recording without a pause for %.0f s:\n", STEADY_NODES, STEADY_SECONDS);
    std::printf("  %-30s %18s %26s\n", "", "the door's lock", "today's form (50 ms tries)");
    std::printf("  %-30s %18.0f %26.0f\n", "recordings a second", blocking.per_second, polling.per_second);
    std::printf("  %-30s %16.3f s %24.3f s\n", "longest single wait", blocking.longest_wait_s, polling.longest_wait_s);
    const std::string blocking_share = std::to_string(blocking.fewest) + " to " + std::to_string(blocking.most);
    const std::string polling_share = std::to_string(polling.fewest) + " to " + std::to_string(polling.most);
    std::printf("  %-30s %18s %26s\n", "recordings of one node", blocking_share.c_str(), polling_share.c_str());
    return 0;
}
