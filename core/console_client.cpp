#include "core/console_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bbs/configuration.h"
#include "platform/terminal_mode.h"
#include "sysop/console.h"
#include "sysop/console_server.h"
#include "sysop/renderer.h"
#include "sysop/tty_keyboard.h"

namespace {

constexpr int DETACH_KEY = 0x1D;  // Ctrl-]
constexpr char DETACH_HINT[] = "^] detach";
constexpr int DETACH_HINT_COLUMN = 36;  // on the status row, between the name and the time

struct Call {
    std::string socket;   // its console socket's name in the folder
    long pid = 0;         // the door's process, from that name
    int node = 0;
    std::string caller;
    std::string doing;
    std::string minutes;
    std::string folder;
};

// What the listing found in the folder.
struct Calls {
    std::vector<Call> answered;  // the calls that told about themselves
    std::vector<Call> full;      // calls that had no place for another console
};

int folder_fd = -1;  // the console folder, checked and held open

volatile sig_atomic_t stop_requested = 0;

void on_stop(int) { stop_requested = 1; }

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Only to a call of this user, through the folder checked.
int connect_to(const std::string& name) { return console_connect_in(folder_fd, name, 2000); }

bool send_line(int fd, const std::string& line) {
    const std::string bytes = line + "\n";
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::string> split_tabs(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        fields.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

enum class Answer { NONE, INFO, FULL };

// Ask one call about itself: INFO, FULL when it has no place for another
// console, NONE when it does not answer in time (or is not ours).
Answer ask(const std::string& name, Call& call) {
    const int fd = connect_to(name);
    if (fd < 0) return Answer::NONE;
    std::string answer;
    // A full call may have told and closed before the question is out.
    send_line(fd, "INFO");
    const int64_t until = monotonic_ms() + 2000;
    while (answer.find('\n') == std::string::npos && monotonic_ms() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (answer.empty() || (answer[0] != 'I' && answer[0] != 'F') || answer.find('\n') == std::string::npos)
        return Answer::NONE;
    const std::vector<std::string> fields = split_tabs(answer.substr(1, answer.find('\n') - 1));
    if (fields.size() < 5) return Answer::NONE;
    call.socket = name;
    call.pid = std::atol(name.c_str() + 5);  // call-PID-START.sock
    call.node = std::atoi(fields[0].c_str());
    call.caller = fields[1];
    call.doing = fields[2];
    call.minutes = fields[3];
    call.folder = fields[4];
    return answer[0] == 'I' ? Answer::INFO : Answer::FULL;
}

Calls calls_in_progress() {
    Calls calls;
    const int listing = dup(folder_fd);  // closedir closes what fdopendir took
    if (DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("call-", 0) != 0) continue;
            Call call;
            const Answer answer = ask(name, call);
            if (answer == Answer::INFO) calls.answered.push_back(call);
            if (answer == Answer::FULL) calls.full.push_back(call);
        }
        closedir(dir);
    } else if (listing >= 0) {
        close(listing);
    }
    const auto by_node = [](const Call& a, const Call& b) { return a.node != b.node ? a.node < b.node : a.pid < b.pid; };
    std::sort(calls.answered.begin(), calls.answered.end(), by_node);
    std::sort(calls.full.begin(), calls.full.end(), by_node);
    return calls;
}

std::string node_text(const Call& c) { return c.node > 0 ? std::to_string(c.node) : "-"; }

void list(const std::vector<Call>& calls) {
    std::printf("    %-5s %-7s %-30s %-6s %7s  %s\n", "Node", "PID", "Caller", "Doing", "Minutes", "Folder");
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        std::printf("%2zu. %-5s %-7ld %-30.30s %-6s %7s  %s\n", i + 1, node_text(c).c_str(), c.pid, c.caller.c_str(),
                    c.doing.c_str(), c.minutes.c_str(), c.folder.c_str());
    }
}

// "node 1: the call has 8 consoles attached; try again"
std::string full_text(const Call& c) {
    return "node " + node_text(c) + ": the call has " + std::to_string(CONSOLE_MAX_PEERS) +
           " consoles attached; try again";
}

// The folder the door's configuration names, if it names one: the file
// given, else VTR-KENO.CFG when there is one here. False when the file given
// cannot be read.
bool configure_folder(const std::string& config_file) {
    std::vector<ConfigEntry> keywords = {{"SYSOP_CONSOLE_PATH", CONFIG_TEXT, "", 0}};
    const bool missing = read_config_file(keywords, config_file.empty() ? "VTR-KENO.CFG" : config_file);
    if (missing && !config_file.empty()) return false;
    console_configure_folder(keywords[0].text);
    return true;
}

// The detach key where the sysop sees it: on the status row.
void show_hint(Console& screen) {
    const uint8_t attr = console_cell(screen, 1, CONSOLE_HEIGHT).attr;
    for (size_t i = 0; DETACH_HINT[i]; ++i) {
        ConsoleCell& cell = screen.cells[static_cast<size_t>((CONSOLE_HEIGHT - 1) * CONSOLE_WIDTH) +
                                         static_cast<size_t>(DETACH_HINT_COLUMN - 1) + i];
        cell.ch = static_cast<uint8_t>(DETACH_HINT[i]);
        cell.attr = attr;
    }
}

// Take the screens out of what the call sends; paint the newest.
void take_screens(std::string& pending, Console& screen) {
    bool painted = false;
    for (;;) {
        if (pending.empty()) break;
        if (pending[0] != 'S') {  // not a screen: skip to the next one
            const size_t next = pending.find('S', 1);
            pending.erase(0, next);
            continue;
        }
        if (pending.size() < CONSOLE_FRAME_SIZE) break;
        for (size_t i = 0; i < screen.cells.size(); ++i) {
            screen.cells[i].ch = static_cast<uint8_t>(pending[1 + 2 * i]);
            screen.cells[i].attr = static_cast<uint8_t>(pending[2 + 2 * i]);
        }
        screen.x = std::clamp(static_cast<int>(static_cast<uint8_t>(pending[CONSOLE_FRAME_SIZE - 2])), 1, CONSOLE_WIDTH);
        screen.y = std::clamp(static_cast<int>(static_cast<uint8_t>(pending[CONSOLE_FRAME_SIZE - 1])), 1, CONSOLE_HEIGHT);
        pending.erase(0, CONSOLE_FRAME_SIZE);
        painted = true;
    }
    if (!painted) return;
    show_hint(screen);
    ++screen.changes;
    renderer_paint(screen);
}

int attach(const Call& call) {
    if (!isatty(0) || !isatty(1)) {
        std::fprintf(stderr, "vtr-keno: --console needs a terminal to attach on\n");
        return 2;
    }
    const int fd = connect_to(call.socket);
    if (fd < 0 || !send_line(fd, "WATCH")) {
        if (fd >= 0) close(fd);
        std::fprintf(stderr, "vtr-keno: the call on node %d has ended\n", call.node);
        return 1;
    }
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    terminal_make_raw(0);
    renderer_open(1);
    Console screen{};
    console_reset(screen);
    KeyDecoder keys;
    std::string pending;
    bool ended = false, detached = false;
    while (!ended && !detached && !stop_requested) {
        pollfd p[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        const int wait = keys.pending.empty() ? -1 : 60;  // a lone ESC settles after a moment
        poll(p, 2, wait);
        if (p[0].revents) {
            char buffer[16384];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                pending.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                ended = true;
            take_screens(pending, screen);
        }
        if (p[1].revents & POLLIN) {
            char buffer[256];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) break;  // the sysop's terminal went away
            keys.feed(buffer, static_cast<size_t>(n), monotonic_ms());
        } else if (p[1].revents & (POLLHUP | POLLERR)) {
            break;
        }
        keys.settle(monotonic_ms());
        while (!keys.keys.empty() && !detached) {
            const int key = keys.keys.front();
            keys.keys.pop_front();
            if (key == DETACH_KEY)
                detached = true;
            else
                send_line(fd, "KEY " + std::to_string(key));
        }
    }
    close(fd);
    renderer_close();
    terminal_restore_all();
    if (ended) std::printf("The call on node %d has ended.\n", call.node);
    if (detached) std::printf("Detached; the call on node %d goes on.\n", call.node);
    return 0;
}

}  // namespace

int run_console(const std::string& node, const std::string& config_file) {
    if (!configure_folder(config_file)) {
        std::fprintf(stderr, "vtr-keno: can't read the configuration file %s\n", config_file.c_str());
        return 1;
    }
    std::string folder, error;
    if (!console_socket_folder(folder, error, nullptr, false)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
        std::printf("No calls in progress.\n");  // no call has made the folder yet
        return 1;
    }
    if ((folder_fd = console_folder_open(folder, error)) < 0) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    const Calls found = calls_in_progress();
    const std::vector<Call>& calls = found.answered;
    if (!node.empty()) {
        std::vector<Call> on_node;
        for (const Call& call : calls)
            if (std::to_string(call.node) == node) on_node.push_back(call);
        if (on_node.size() == 1) return attach(on_node[0]);
        if (on_node.size() > 1) {
            list(calls);
            const std::string how_many = on_node.size() == 2 ? "two" : std::to_string(on_node.size());
            std::fprintf(stderr, "vtr-keno: node %s has %s calls: choose by number\n", node.c_str(), how_many.c_str());
            return 1;
        }
        bool full = false;
        for (const Call& call : found.full)
            if (std::to_string(call.node) == node) {
                std::fprintf(stderr, "vtr-keno: %s\n", full_text(call).c_str());
                full = true;
            }
        if (!full) std::fprintf(stderr, "vtr-keno: no call in progress on node %s\n", node.c_str());
        return 1;
    }
    if (calls.empty() && found.full.empty()) {
        std::printf("No calls in progress.\n");
        return 1;
    }
    if (!calls.empty()) list(calls);
    for (const Call& call : found.full) std::printf("%s\n", full_text(call).c_str());
    if (calls.empty()) return 1;
    if (!isatty(0)) return 0;
    std::printf("Watch which call (1-%zu, Enter for none)? ", calls.size());
    std::fflush(stdout);
    char answer[32] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) return 0;
    const int pick = std::atoi(answer);
    if (pick < 1 || pick > static_cast<int>(calls.size())) return 0;
    return attach(calls[static_cast<size_t>(pick - 1)]);
}
