// The score lock: how long a recording holds it, how a whole board ending at
// once drains through it, and how many recordings a steady load gets
// through, each beside its floor built here and beside today's door.
//
//   vtr_bench_score_lock [TODAYS_BENCH]
//   vtr_bench_score_lock --phase floor|hold|board|steady
//
// With --phase the program runs one phase against the door it was built
// with and prints its figures as "name value" lines. Without it, it runs
// every phase of its own and, given TODAYS_BENCH (this same program built
// against today's door by bench/baseline.sh), that one's too, phase by phase
// in turn, and prints them side by side.
//
// The floor: one crash-safe replace of a 2425-byte file, the least a saved
// score file needs (a new file written, fsync, renamed over the old one,
// fsync of the folder), timed 200 times in a folder beside the door's.
//
// Hold: one node alone records 200 sessions; each recording's locked part
// (the lock taken, reload, enter, save, the lock let go) is timed. Where the
// door makes its bulletins inside the lock (today's), that is the whole
// recording; where it makes them after, it is save_session_result. Also
// timed: the whole recording, what the caller waits for.
//
// Board: 128 node processes, released together through a pipe (its write
// end closes), each records one session. Printed: the time from the release
// until the last node let go of the score lock and until the last one was
// done, each the median of three rounds, beside 128 of the hold above; and
// beside them 128 processes that each do the floor under a plain lock of
// their own (a whole-file lock waited for in the kernel), against 128 floors:
// what contention costs on this machine at all.
//
// Steady: 32 nodes recording without a pause for 3 s. Printed: recordings
// a second; "lost" counts the minutes of results that the score file's sum
// does not hold (the results are all positive, so a lost update shows).
//
// After the board and the steady load the bulletins are compared with those
// the score file gives, where this build can say what those are: "stale"
// when an older score file's bulletins were left last.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "door/product_info.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#if __has_include("scores/score_publish.h")
#include "scores/bulletins.h"
#include "scores/score_publish.h"
#define DOOR_PUBLISHES_AFTER_THE_LOCK 1
#endif

namespace {

constexpr int BOARD = 128;
constexpr int ROUNDS = 3;
constexpr int HOLDS = 200;
constexpr int STEADY_NODES = 32;
constexpr double STEADY_SECONDS = 3.0;

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_ms(int ms) {
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0) {
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::string scratch_folder() {
    char pattern[] = "/tmp/vtr-keno-bench-lock-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    return pattern;
}

void become_node(const std::string& folder, int node) {
    bbs.door_path = folder + "/";
    bbs.ansi_bulletin_path = folder + "/KENO.ANS";
    bbs.ascii_bulletin_path = folder + "/KENO.ASC";
    bbs.user_name = "NODE " + std::to_string(node);
}

// The steps of store_session_result one by one: what comes before the
// lock, the part the lock covers, and what is left once it is let go.
void before_the_lock() {
#ifdef DOOR_PUBLISHES_AFTER_THE_LOCK
    publish_announce();
#endif
}

void locked_part() {
#ifdef DOOR_PUBLISHES_AFTER_THE_LOCK
    save_session_result();
#else
    store_session_result();
#endif
}

void after_the_lock() {
#ifdef DOOR_PUBLISHES_AFTER_THE_LOCK
    publish_scores();
#endif
}

// The month's sum the score file holds now.
int64_t month_sum(const std::string& folder) {
    bbs.door_path = folder + "/";
    load_scores();
    return score_file.month_profit;
}

// Whether the bulletins are those the score file gives: 0 yes, 1 no, -1
// when this build cannot tell.
int stale_bulletins(const std::string& folder) {
#ifdef DOOR_PUBLISHES_AFTER_THE_LOCK
    month_sum(folder);
    auto written = [](const std::string& text) {
        std::string out;
        for (char ch : text) {
            if (ch == '\n') out += '\r';
            out += ch;
        }
        return out;
    };
    auto read = [](const std::string& path) {
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[8192];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
            std::fclose(f);
        }
        return bytes;
    };
    const bool fresh = read(folder + "/KENO.ASC") == written(bulletin_text(score_file, false)) &&
                       read(folder + "/KENO.ANS") == written(bulletin_text(score_file, true));
    return fresh ? 0 : 1;
#else
    (void)folder;
    return -1;
#endif
}

using Figures = std::map<std::string, double>;

// One crash-safe replace of a 2425-byte file, the least a saved score file
// needs: a new file written and flushed, renamed over the old one, the
// folder flushed.
void minimal_replace(const std::string& folder) {
    static const std::string bytes(SCORE_FILE_SIZE, '\1');
    const std::string target = folder + "/VTR-KENO.DAT", temp = folder + "/.VTR-KENO.DAT." + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0)
        std::exit(1);
    close(fd);
    if (rename(temp.c_str(), target.c_str()) != 0) std::exit(1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || fsync(dir) != 0) std::exit(1);
    close(dir);
}

Figures hold_phase() {
    const std::string folder = scratch_folder();
    become_node(folder, 1);
    std::vector<double> holds, whole;
    for (int i = 0; i < HOLDS; ++i) {
        game.session_profit = i % 21 + 1;
        const int64_t started = now_ns();
        before_the_lock();
        const int64_t asked = now_ns();
        locked_part();
        const int64_t let_go = now_ns();
        after_the_lock();
        holds.push_back(static_cast<double>(let_go - asked) / 1e6);
        whole.push_back(static_cast<double>(now_ns() - started) / 1e6);
    }
    std::filesystem::remove_all(folder);
    return {{"hold_ms", median(holds)}, {"recording_ms", median(whole)}};
}

struct NodeFigures {
    int64_t let_go_ns = 0;  // when it let go of the score lock (the board)
    int64_t done_ns = 0;    // when its recording was done
    long recordings = 0;    // (the steady load)
    int64_t sum = 0;        // of the results it recorded
};

// Nodes in processes of their own, released together; the folder is left
// for the caller to look at and remove.
template <typename Node>
std::vector<NodeFigures> run_nodes(const std::string& folder, int nodes, Node node, int64_t* released_at) {
    const size_t size = sizeof(NodeFigures) * static_cast<size_t>(nodes);
    auto* shared =
        static_cast<NodeFigures*>(mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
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
    return figures;
}

// The floor under a plain lock of its own, waited for in the kernel.
NodeFigures locked_replace(const std::string& folder) {
    const int fd = open((folder + "/FLOOR.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLKW, &whole) != 0) std::exit(1);
    minimal_replace(folder);
    close(fd);
    NodeFigures f;
    f.let_go_ns = now_ns();
    return f;
}

// The floor alone, and 128 nodes doing it at once under a plain lock.
Figures floor_phase() {
    const std::string folder = scratch_folder();
    std::vector<double> times;
    for (int i = 0; i < HOLDS; ++i) {
        const int64_t started = now_ns();
        minimal_replace(folder);
        times.push_back(static_cast<double>(now_ns() - started) / 1e6);
    }
    std::vector<double> drains;
    for (int round = 0; round < ROUNDS; ++round) {
        int64_t released = 0;
        const std::vector<NodeFigures> nodes = run_nodes(folder, BOARD, [&folder](int) { return locked_replace(folder); },
                                                         &released);
        int64_t last = released;
        for (const NodeFigures& f : nodes) last = std::max(last, f.let_go_ns);
        drains.push_back(static_cast<double>(last - released) / 1e6);
    }
    std::filesystem::remove_all(folder);
    return {{"replace_ms", median(times)}, {"floor_drain_ms", median(drains)}};
}

Figures board_phase() {
    std::vector<double> let_go, done;
    double lost = 0, stale = -1;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::string folder = scratch_folder();
        int64_t released = 0;
        const std::vector<NodeFigures> nodes = run_nodes(
            folder, BOARD,
            [](int i) {
                NodeFigures f;
                game.session_profit = i + 1;
                before_the_lock();
                locked_part();
                f.let_go_ns = now_ns();
                after_the_lock();
                f.done_ns = now_ns();
                f.sum = i + 1;
                return f;
            },
            &released);
        int64_t last_let_go = released, last_done = released, sum = 0;
        for (const NodeFigures& f : nodes) {
            last_let_go = std::max(last_let_go, f.let_go_ns);
            last_done = std::max(last_done, f.done_ns);
            sum += f.sum;
        }
        let_go.push_back(static_cast<double>(last_let_go - released) / 1e6);
        done.push_back(static_cast<double>(last_done - released) / 1e6);
        lost += static_cast<double>(sum - month_sum(folder));
        stale = std::max(stale, static_cast<double>(stale_bulletins(folder)));
        std::filesystem::remove_all(folder);
    }
    return {{"drain_ms", median(let_go)}, {"done_ms", median(done)}, {"board_lost", lost}, {"board_stale", stale}};
}

Figures steady_phase() {
    const std::string folder = scratch_folder();
    int64_t released = 0;
    const std::vector<NodeFigures> nodes = run_nodes(
        folder, STEADY_NODES,
        [](int i) {
            NodeFigures f;
            const int64_t until = now_ns() + static_cast<int64_t>(STEADY_SECONDS * 1e9);
            while (now_ns() < until) {
                game.session_profit = static_cast<int32_t>((f.recordings + i) % 21) + 1;
                before_the_lock();
                locked_part();
                after_the_lock();
                f.sum += game.session_profit;
                ++f.recordings;
            }
            return f;
        },
        &released);
    long total = 0, fewest = nodes.front().recordings, most = 0;
    int64_t sum = 0;
    for (const NodeFigures& f : nodes) {
        total += f.recordings;
        sum += f.sum;
        fewest = std::min(fewest, f.recordings);
        most = std::max(most, f.recordings);
    }
    const double lost = static_cast<double>(sum - month_sum(folder));
    const double stale = stale_bulletins(folder);
    std::filesystem::remove_all(folder);
    return {{"per_second", static_cast<double>(total) / STEADY_SECONDS},
            {"fewest", static_cast<double>(fewest)},
            {"most", static_cast<double>(most)},
            {"steady_lost", lost},
            {"steady_stale", stale}};
}

Figures run_phase(const std::string& phase) {
    if (phase == "floor") return floor_phase();
    if (phase == "hold") return hold_phase();
    if (phase == "board") return board_phase();
    if (phase == "steady") return steady_phase();
    std::fprintf(stderr, "score_lock: no phase %s\n", phase.c_str());
    std::exit(2);
}

// The figures of a phase of the other build, read from its output.
Figures phase_of(const std::string& bench, const std::string& phase) {
    Figures figures;
    const std::string command = "'" + bench + "' --phase " + phase;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return figures;
    char name[64];
    double value = 0;
    while (std::fscanf(out, "%63s %lf", name, &value) == 2) figures[name] = value;
    if (pclose(out) != 0) std::fprintf(stderr, "score_lock: %s failed\n", command.c_str());
    return figures;
}

std::string shown(const Figures& f, const char* name, int decimals = 0) {
    const auto it = f.find(name);
    if (it == f.end()) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, it->second);
    return text;
}

// A time, and how many times the given floor it is.
std::string against(const Figures& f, const char* name, double floor) {
    const auto it = f.find(name);
    if (it == f.end() || floor <= 0) return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f ms, %.2fx", it->second, it->second / floor);
    return text;
}

std::string kept(const Figures& f, const char* lost, const char* stale) {
    const auto l = f.find(lost), s = f.find(stale);
    if (l == f.end()) return "-";
    std::string text = l->second == 0 ? "none lost" : shown(f, lost) + " min LOST";
    if (s != f.end() && s->second >= 0) text += s->second == 0 ? ", bulletins newest" : ", bulletins STALE";
    return text;
}

void row(const char* what, const std::string& door, const std::string& today) {
    std::printf("  %-46s %26s %26s\n", what, door.c_str(), today.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    product_info_unscramble();
    if (argc == 3 && std::strcmp(argv[1], "--phase") == 0) {
        for (const auto& [name, value] : run_phase(argv[2])) std::printf("%s %.6f\n", name.c_str(), value);
        return 0;
    }
    const std::string today = argc > 1 ? argv[1] : "";
    Figures door, todays;
    for (const char* phase : {"floor", "hold", "board", "steady"}) {
        const Figures mine = run_phase(phase);
        door.insert(mine.begin(), mine.end());
        if (today.empty()) continue;
        const Figures theirs = phase_of(today, phase);
        todays.insert(theirs.begin(), theirs.end());
    }
    const double replace = door["replace_ms"];
    std::printf("score lock: the floor, one crash-safe replace of the 2425-byte score file: %.3f ms (median of %d)\n",
                replace, HOLDS);
    row("", "the door", today.empty() ? "" : "today's door");
    row("lock hold of one recording, x the floor", against(door, "hold_ms", replace),
        against(todays, "hold_ms", replace));
    row("whole recording (the caller waits), x floor", against(door, "recording_ms", replace),
        against(todays, "recording_ms", replace));
    std::printf("  %d nodes ending at once, median of %d rounds, x %d holds of the same build one after another:\n",
                BOARD, ROUNDS, BOARD);
    const double todays_serial = todays.count("hold_ms") ? BOARD * todays["hold_ms"] : 0;
    row("  the floor under a plain lock, x 128 floors", against(door, "floor_drain_ms", BOARD * replace), "");
    row("  release to the last let go of the lock", against(door, "drain_ms", BOARD * door["hold_ms"]),
        against(todays, "drain_ms", todays_serial));
    row("  release to the last recording done", against(door, "done_ms", BOARD * door["hold_ms"]),
        against(todays, "done_ms", todays_serial));
    row("", kept(door, "board_lost", "board_stale"), kept(todays, "board_lost", "board_stale"));
    std::printf("  %d nodes recording without a pause for %.0f s:\n", STEADY_NODES, STEADY_SECONDS);
    row("  recordings a second", shown(door, "per_second"), shown(todays, "per_second"));
    if (todays.count("per_second") && todays["per_second"] > 0)
        row("  x today's", shown(Figures{{"x", door["per_second"] / todays["per_second"]}}, "x", 2), "");
    row("  recordings of one node, fewest", shown(door, "fewest"), shown(todays, "fewest"));
    row("  recordings of one node, most", shown(door, "most"), shown(todays, "most"));
    row("", kept(door, "steady_lost", "steady_stale"), kept(todays, "steady_lost", "steady_stale"));
    return 0;
}
