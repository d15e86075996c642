// Start-up to the main menu beside a bare program, in the same run.
//
//   vtr_bench_start_up DOOR REFERENCE [TODAYS_DOOR]
//
// The door starts as a BBS host starts it: a node folder with the sample
// drop files (a remote call on COM1), the shared configuration naming the
// score file's folder (which holds a score file) by absolute path, the
// caller on a pseudo-terminal that is the door's controlling terminal, and
// XDG_RUNTIME_DIR a scratch folder for its console socket (on /dev/shm, a
// tmpfs as /run/user/UID is, when there is one). Timed: from the
// fork to the moment the host's side reads the main menu's prompt.
//
// The reference (bench/start_up_reference.cpp) is a C++ program that links
// the same libraries and writes the same bytes: the bytes the door sent up
// to its prompt in this run, handed to it on its command line, in one
// write. It is started and timed the same way. The two take turns, 100
// starts each (and today's door, the third, when given); printed: the
// best and the median, the door's median against the reference's, and the
// system calls of one start-up of each to the prompt, counted with strace.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int STARTS = 100;
constexpr char PROMPT[] = "Please choose an option : ";

int64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_whole(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Board {
    std::string top;      // the scratch folder of everything below
    std::string config;   // the shared configuration
    std::string node;     // the node folder
    std::string runtime;  // XDG_RUNTIME_DIR
};

// The sample files made into a board: DOOR_PATH and the bulletins in a data
// folder by absolute path, a score file there, one node folder.
Board make_board(const std::string& examples) {
    char pattern[] = "/tmp/vtr-keno-bench-start-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    Board b{pattern, "", "", ""};
    const std::string data = b.top + "/data";
    b.node = b.top + "/node";
    for (const std::string& folder : {data, b.node}) std::filesystem::create_directory(folder);
    // XDG_RUNTIME_DIR on a tmpfs, as a login's /run/user/UID is, when the
    // machine has /dev/shm.
    char runtime[] = "/dev/shm/vtr-keno-bench-start-XXXXXX";
    b.runtime = mkdtemp(runtime) ? runtime : b.top + "/run";
    std::filesystem::create_directories(b.runtime);
    std::filesystem::permissions(b.runtime, std::filesystem::perms::owner_all);
    std::istringstream lines(read_whole(examples + "/VTR-KENO.CFG"));
    std::string config, line;
    while (std::getline(lines, line)) {
        const std::string word = line.substr(0, line.find_first_of(" \t\r"));
        if (word == "DOOR_PATH") line = "DOOR_PATH " + data + "/\r";
        if (word == "ANSI_SCORE_FILE") line = "ANSI_SCORE_FILE " + data + "/VTR-KENO.ANS\r";
        if (word == "ASCII_SCORE_FILE") line = "ASCII_SCORE_FILE " + data + "/VTR-KENO.ASC\r";
        config += line + "\n";
    }
    b.config = data + "/VTR-KENO.CFG";
    write_whole(b.config, config);
    std::string dorinfo = read_whole(examples + "/DORINFO1.DEF");
    dorinfo.replace(dorinfo.find("COM0"), 4, "COM1");  // the caller on the line
    write_whole(b.node + "/DORINFO1.DEF", dorinfo);
    std::filesystem::copy_file(examples + "/EXITINFO.BBS", b.node + "/EXITINFO.BBS");
    // A score file of this month, as a board that has been played has one.
    std::string scores(2425, '\0');
    scores[0] = 1;
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    const int32_t reset = static_cast<int32_t>(now);
    std::memcpy(&scores[1], &reset, sizeof reset);
    const int16_t month = static_cast<int16_t>(local.tm_mon);
    std::memcpy(&scores[13], &month, sizeof month);
    write_whole(data + "/VTR-KENO.DAT", scores);
    return b;
}

struct Start {
    double seconds = 0;  // fork to the prompt
    double cpu = 0;      // the process's user and system time, all its life
    std::string bytes;   // what came up to it
};

// One start as a host makes it, timed to the prompt; then the caller quits
// (the reference ends at any key) and the process is waited for.
Start start_once(const std::vector<std::string>& argv, const Board& b, bool quit_keys) {
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) std::exit(1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string runtime = "XDG_RUNTIME_DIR=" + b.runtime;
    Start s;
    const int64_t started = now_ns();
    const pid_t pid = fork();
    if (pid < 0) std::exit(1);
    if (pid == 0) {
        setsid();
        for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        ioctl(0, TIOCSCTTY, 0);
        if (slave > 2) close(slave);
        close(master);
        if (chdir(b.node.c_str()) != 0) _exit(126);
        putenv(const_cast<char*>(runtime.c_str()));
        execv(args[0], args.data());
        _exit(127);
    }
    close(slave);
    char buffer[4096];
    while (s.bytes.find(PROMPT) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;
        s.bytes.append(buffer, static_cast<size_t>(n));
    }
    s.seconds = static_cast<double>(now_ns() - started) / 1e9;
    if (s.bytes.find(PROMPT) == std::string::npos) {
        std::fprintf(stderr, "start_up: %s showed no main menu: %s\n", argv[0].c_str(), s.bytes.c_str());
        kill(pid, SIGKILL);
    }
    const char* keys = quit_keys ? "QY" : "\n";  // the reference reads a line: its terminal stays cooked
    if (write(master, keys, std::strlen(keys)) < 0) kill(pid, SIGKILL);
    // Drain what follows until the process is gone (a pty keeps its output
    // for a reader).
    rusage usage{};
    for (int status = 0; wait4(pid, &status, WNOHANG, &usage) == 0;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) {
            wait4(pid, &status, 0, &usage);
            break;
        }
    }
    s.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    close(master);
    return s;
}

// The system calls of one start to the prompt, by name, counted with strace.
std::map<std::string, int> calls_to_prompt(std::vector<std::string> argv, const Board& b, bool quit_keys) {
    std::map<std::string, int> calls;
    if (std::system("command -v strace >/dev/null 2>&1") != 0) return calls;
    const std::string trace = b.top + "/trace";
    argv.insert(argv.begin(), {"/usr/bin/env", "strace", "-f", "-qq", "-s", "4096", "-e", "signal=none", "-o", trace});
    start_once(argv, b, quit_keys);
    std::istringstream lines(read_whole(trace));
    std::string line;
    while (std::getline(lines, line)) {
        const size_t space = line.find(' ');
        const size_t start = line.find_first_not_of(' ', space);
        const size_t open = line.find('(', space);
        if (space == std::string::npos || start == std::string::npos || open == std::string::npos || open < start)
            continue;
        const std::string name = line.substr(start, open - start);
        if (name.empty() || name[0] == '<' || name[0] == '+' || name[0] == '-') continue;
        ++calls[name];
        if ((name == "write" || name == "writev") && line.find(PROMPT) != std::string::npos) break;
    }
    std::filesystem::remove(trace);
    return calls;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string calls_text(const std::map<std::string, int>& calls) {
    if (calls.empty()) return "not counted (no strace)";
    int total = 0;
    for (const auto& [name, count] : calls) total += count;
    std::vector<std::pair<int, std::string>> most;
    for (const auto& [name, count] : calls) most.emplace_back(count, name);
    std::sort(most.rbegin(), most.rend());
    std::string text = std::to_string(total) + " (";
    for (size_t i = 0; i < most.size() && i < 8; ++i)
        text += (i ? ", " : "") + std::to_string(most[i].first) + " " + most[i].second;
    return text + ")";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vtr_bench_start_up DOOR REFERENCE [TODAYS_DOOR]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::string examples = std::string(VTR_SOURCE_DIR) + "/examples";
    const Board b = make_board(examples);
    auto door_argv = [&b](const char* binary) {
        return std::vector<std::string>{std::filesystem::absolute(binary), "-d", b.node + "/DORINFO1.DEF", b.config};
    };
    // The bytes the door sends up to its prompt, for the reference to send.
    const Start first = start_once(door_argv(argv[1]), b, true);
    if (first.bytes.find(PROMPT) == std::string::npos) {
        std::filesystem::remove_all(b.top);
        std::filesystem::remove_all(b.runtime);
        return 1;
    }
    const std::vector<std::string> reference = {std::filesystem::absolute(argv[2]), first.bytes};

    struct Form {
        const char* name;
        std::vector<std::string> argv;
        bool quit_keys;
        std::vector<double> times;
        std::vector<double> cpu;
    };
    std::vector<Form> forms = {{"the door", door_argv(argv[1]), true, {}, {}},
                               {"the reference", reference, false, {}, {}}};
    if (argc > 3) forms.push_back({"today's door", door_argv(argv[3]), true, {}, {}});
    for (int i = 0; i < STARTS; ++i)
        for (Form& f : forms) {
            const Start s = start_once(f.argv, b, f.quit_keys);
            f.times.push_back(s.seconds);
            f.cpu.push_back(s.cpu);
        }

    std::printf("start-up to the main menu (%zu bytes to the prompt), %d starts each, taking turns:\n",
                first.bytes.size(), STARTS);
    for (Form& f : forms) {
        std::printf("  %-14s %6.2f ms best, %6.2f ms median (CPU of the whole run %.2f ms median); system calls to "
                    "the prompt: %s\n",
                    f.name, *std::min_element(f.times.begin(), f.times.end()) * 1e3, median(f.times) * 1e3,
                    median(f.cpu) * 1e3, calls_text(calls_to_prompt(f.argv, b, f.quit_keys)).c_str());
    }
    std::printf("  the door's median against the reference's: %.2fx\n", median(forms[0].times) / median(forms[1].times));
    if (forms.size() > 2)
        std::printf("  today's door's median against the reference's: %.2fx\n",
                    median(forms[2].times) / median(forms[1].times));
    std::filesystem::remove_all(b.top);
    std::filesystem::remove_all(b.runtime);
    return 0;
}
