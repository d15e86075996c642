#include "core/console_client.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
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

#include "platform/console.h"
#include "platform/console_server.h"
#include "platform/renderer.h"
#include "platform/terminal_mode.h"
#include "platform/tty_keyboard.h"

namespace {

constexpr int DETACH_KEY = 0x1D;  // Ctrl-]
constexpr char DETACH_HINT[] = "^] detach";
constexpr int DETACH_HINT_COLUMN = 36;  // on the status row, between the name and the time

struct Call {
    std::string socket;   // its console socket
    int node = 0;
    std::string caller;
    std::string doing;
    std::string minutes;
    std::string folder;
};

volatile sig_atomic_t stop_requested = 0;

void on_stop(int) { stop_requested = 1; }

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int connect_to(const std::string& path) { return console_connect(path, 2000); }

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

// Ask one call about itself; false when it does not answer in time.
bool ask(const std::string& path, Call& call) {
    const int fd = connect_to(path);
    if (fd < 0) return false;
    std::string answer;
    if (send_line(fd, "INFO")) {
        const int64_t until = monotonic_ms() + 2000;
        while (answer.find('\n') == std::string::npos && monotonic_ms() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char buffer[512];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<size_t>(n));
        }
    }
    close(fd);
    if (answer.empty() || answer[0] != 'I' || answer.find('\n') == std::string::npos) return false;
    const std::vector<std::string> fields = split_tabs(answer.substr(1, answer.find('\n') - 1));
    if (fields.size() < 5) return false;
    call.socket = path;
    call.node = std::atoi(fields[0].c_str());
    call.caller = fields[1];
    call.doing = fields[2];
    call.minutes = fields[3];
    call.folder = fields[4];
    return true;
}

std::vector<Call> calls_in_progress(const std::string& folder) {
    std::vector<Call> calls;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("call-", 0) != 0) continue;
            Call call;
            if (ask(folder + "/" + name, call)) calls.push_back(call);
        }
        closedir(dir);
    }
    std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) { return a.node < b.node; });
    return calls;
}

void list(const std::vector<Call>& calls) {
    std::printf("    %-5s %-30s %-6s %7s  %s\n", "Node", "Caller", "Doing", "Minutes", "Folder");
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const std::string node = c.node > 0 ? std::to_string(c.node) : "-";
        std::printf("%2zu. %-5s %-30.30s %-6s %7s  %s\n", i + 1, node.c_str(), c.caller.c_str(), c.doing.c_str(),
                    c.minutes.c_str(), c.folder.c_str());
    }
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

int run_console(const std::string& node) {
    std::string folder, error;
    if (!console_socket_folder(folder, error)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    const std::vector<Call> calls = calls_in_progress(folder);
    if (!node.empty()) {
        for (const Call& call : calls)
            if (std::to_string(call.node) == node) return attach(call);
        std::fprintf(stderr, "vtr-keno: no call in progress on node %s\n", node.c_str());
        return 1;
    }
    if (calls.empty()) {
        std::printf("No calls in progress.\n");
        return 1;
    }
    list(calls);
    if (!isatty(0)) return 0;
    std::printf("Watch which call (1-%zu, Enter for none)? ", calls.size());
    std::fflush(stdout);
    char answer[32] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) return 0;
    const int pick = std::atoi(answer);
    if (pick < 1 || pick > static_cast<int>(calls.size())) return 0;
    return attach(calls[static_cast<size_t>(pick - 1)]);
}
