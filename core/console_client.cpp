#include "core/console_client.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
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
// A call that is busy (its queue of connections full, every console place
// taken) is tried again for this long before the console gives up on it.
constexpr int64_t PATIENCE_MS = 8000;
// One whose places are all taken, for this long: the door gives a place up
// within a second to a console that comes for it when a watcher does not
// read; consoles that read keep theirs.
constexpr int64_t FULL_PATIENCE_MS = 3000;
constexpr int64_t RETRY_MS = 250;   // between tries
constexpr int ASK_MS = 2000;        // one call's answer, at most

struct Call {
    std::string socket;   // its console socket's name in the folder
    long pid = 0;         // the door's process, from that name
    int node = 0;
    std::string caller;
    std::string doing;
    std::string minutes;
    std::string folder;
    int fd = -1;          // the connection that asked, kept open to watch on, or -1
};

// What a call's socket said to a question.
enum class Answer {
    INFO,     // it told about itself
    FULL,     // it told about itself, and has no place for another console
    BUSY,     // it is there but did not answer in time (its queue full, say)
    REFUSED,  // it closed the connection without a word
    GONE,     // no call there any more: the socket is gone, or nobody listens on it
    NOT_OURS, // a listener of another user, or a socket we may not reach: never spoken to
};

// What the listing found in the folder.
struct Calls {
    std::vector<Call> answered;        // the calls that told about themselves
    std::vector<Call> full;            // calls that had no place for another console
    std::vector<std::string> busy;     // sockets of calls that did not answer in time
    std::vector<std::string> refused;  // sockets that refused to say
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
int connect_to(const std::string& name, int timeout_ms) {
    return console_connect_in(folder_fd, name, timeout_ms < 1 ? 1 : timeout_ms);
}

// What a failed connect says of the call: gone when nothing listens there
// (a socket a killed call left is then cleared away), busy when it did not
// take the connection in time.
Answer connect_failure(const std::string& name, int failure) {
    if (failure == ENOENT) return Answer::GONE;
    if (failure == ECONNREFUSED) {
        console_remove_stale_socket(folder_fd, name);
        return Answer::GONE;
    }
    if (failure == EAGAIN || failure == EWOULDBLOCK || failure == ETIMEDOUT || failure == EINTR) return Answer::BUSY;
    return Answer::NOT_OURS;
}

// After a connection ended without a word: whether the call is still there.
bool call_gone(const std::string& name) {
    struct stat st {};
    if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    const int fd = connect_to(name, 200);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return connect_failure(name, errno) == Answer::GONE;
}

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

// An 'I' or 'F' line's fields into call; false when it is no such line.
bool read_info(const std::string& name, const std::string& answer, Call& call) {
    const size_t end = answer.find('\n');
    if (answer.empty() || (answer[0] != 'I' && answer[0] != 'F') || end == std::string::npos) return false;
    const std::vector<std::string> fields = split_tabs(answer.substr(1, end - 1));
    if (fields.size() < 5) return false;
    call.socket = name;
    call.pid = std::atol(name.c_str() + 5);  // call-PID-START.sock
    call.node = std::atoi(fields[0].c_str());
    call.caller = fields[1];
    call.doing = fields[2];
    call.minutes = fields[3];
    call.folder = fields[4];
    return true;
}

// What came from fd until a line end, the connection's end, or the time.
// ended tells whether the connection ended.
std::string read_answer(int fd, int64_t until, bool& ended) {
    std::string answer;
    ended = false;
    while (answer.find('\n') == std::string::npos && monotonic_ms() < until) {
        pollfd p{fd, POLLIN, 0};
        const int64_t left = until - monotonic_ms();
        if (poll(&p, 1, static_cast<int>(left < 200 ? left : 200)) <= 0) continue;
        char buffer[512];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended = true;
            break;
        }
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
}

// Ask one call about itself. A call on the node keep names (when given)
// keeps the connection that asked, for the WATCH that follows: a busy call
// is not waited for twice.
Answer ask(const std::string& name, Call& call, const std::string* keep = nullptr) {
    const int64_t until = monotonic_ms() + ASK_MS;
    const int fd = connect_to(name, ASK_MS);
    if (fd < 0) return connect_failure(name, errno);
    // A full call may have told and closed before the question is out.
    send_line(fd, "INFO");
    bool ended = false;
    const std::string answer = read_answer(fd, until, ended);
    const bool told = read_info(name, answer, call);
    if (told && answer[0] == 'I' && keep && std::to_string(call.node) == *keep && answer.size() == answer.find('\n') + 1)
        call.fd = fd;
    else
        close(fd);
    if (told) return answer[0] == 'I' ? Answer::INFO : Answer::FULL;
    if (!ended) return Answer::BUSY;
    return call_gone(name) ? Answer::GONE : Answer::REFUSED;
}

std::vector<std::string> socket_names() {
    std::vector<std::string> names;
    const int listing = dup(folder_fd);  // closedir closes what fdopendir took
    if (DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr) {
        rewinddir(dir);  // the descriptor shares its place with the last listing's
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("call-", 0) == 0) names.push_back(name);
        }
        closedir(dir);
    } else if (listing >= 0) {
        close(listing);
    }
    return names;
}

// Ask every call in the folder; one that is busy or refused is asked again
// until until. The calls on the node keep names keep their connections.
Calls calls_in_progress(int64_t until, const std::string* keep = nullptr) {
    Calls calls;
    std::vector<std::string> names = socket_names();
    for (;;) {
        std::vector<std::string> again;
        calls.busy.clear();
        calls.refused.clear();
        for (const std::string& name : names) {
            Call call;
            switch (ask(name, call, keep)) {
                case Answer::INFO: calls.answered.push_back(call); break;
                case Answer::FULL: calls.full.push_back(call); break;
                case Answer::BUSY: calls.busy.push_back(name); again.push_back(name); break;
                case Answer::REFUSED: calls.refused.push_back(name); again.push_back(name); break;
                case Answer::GONE:
                case Answer::NOT_OURS: break;
            }
        }
        if (again.empty() || monotonic_ms() + RETRY_MS >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_MS));
        names = again;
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

// "process 4242: the call is busy and did not answer in time; try again"
std::string busy_text(const std::string& socket) {
    return "process " + std::to_string(std::atol(socket.c_str() + 5)) +
           ": the call is busy and did not answer in time; try again";
}

// "process 4242: the call refused to answer; try again"
std::string refused_text(const std::string& socket) {
    return "process " + std::to_string(std::atol(socket.c_str() + 5)) + ": the call refused to answer; try again";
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

// The call's first answer to WATCH: a screen (the console is attached), or
// why not.
Answer await_first_screen(int fd, const Call& call, int64_t until, std::string& pending) {
    bool ended = false;
    for (;;) {
        if (!pending.empty() && pending[0] == 'S') return Answer::INFO;
        if (!pending.empty() && pending[0] == 'F') {
            const std::string rest = read_answer(fd, until, ended);
            Call told;
            return read_info(call.socket, pending + rest, told) ? Answer::FULL : Answer::REFUSED;
        }
        pending.clear();  // nothing a console needs before its first screen
        const int64_t left = until - monotonic_ms();
        if (left <= 0) return Answer::BUSY;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left < 200 ? left : 200)) <= 0) continue;
        char buffer[16384];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return call_gone(call.socket) ? Answer::GONE : Answer::REFUSED;
        pending.assign(buffer, static_cast<size_t>(n));
    }
}

// The sysop's terminal shows the call and its keys go to it until the
// sysop detaches, the call ends or lets the console go. Returns the exit code.
int watch(int fd, const Call& call, std::string pending) {
    struct sigaction stop {};
    stop.sa_handler = on_stop;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaction(sig, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    terminal_make_raw(0);
    renderer_open(1);
    Console screen{};
    console_reset(screen);
    take_screens(pending, screen);
    KeyDecoder keys;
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
    if (detached) std::printf("Detached; the call on node %d goes on.\n", call.node);
    if (!ended) return 0;
    // The connection ended: the call has, when its socket has gone with it.
    if (call_gone(call.socket)) {
        std::printf("The call on node %d has ended.\n", call.node);
        return 0;
    }
    std::fprintf(stderr, "vtr-keno: the call on node %d let this console go (it goes on); try again\n", call.node);
    return 1;
}

// Why a try to attach came to nothing, worth another try: the words for
// the sysop, and whether the call was full.
struct Trouble {
    std::string text;
    bool full = false;
};

// Attach to the call: the session's exit code, or -1 with why in trouble
// when the call is busy, full or refused the console.
int attach(const Call& call, int64_t until, Trouble& trouble) {
    if (!isatty(0) || !isatty(1)) {
        std::fprintf(stderr, "vtr-keno: --console needs a terminal to attach on\n");
        return 2;
    }
    const int64_t left = until - monotonic_ms();
    const int fd = call.fd >= 0 ? call.fd : connect_to(call.socket, static_cast<int>(left < ASK_MS ? ASK_MS : left));
    Answer answer = fd < 0 ? connect_failure(call.socket, errno) : Answer::INFO;
    std::string pending;
    if (fd >= 0) {
        send_line(fd, "WATCH");  // a full call may have told and closed already
        answer = await_first_screen(fd, call, std::max(until, monotonic_ms() + ASK_MS), pending);
        if (answer == Answer::INFO) return watch(fd, call, pending);
        close(fd);
    }
    switch (answer) {
        case Answer::GONE:
            std::printf("The call on node %d has ended.\n", call.node);
            return 1;
        case Answer::FULL:
            trouble = {full_text(call), true};
            return -1;
        case Answer::BUSY:
            trouble = {"could not attach to the call on node " + node_text(call) + ": it is busy; try again"};
            return -1;
        case Answer::REFUSED:
            trouble = {"could not attach to the call on node " + node_text(call) + ": it refused the console; try again"};
            return -1;
        default:
            trouble = {"could not attach to the call on node " + node_text(call) + "; try again"};
            return -1;
    }
}

// Attach to the call on a node, trying again while it is busy or full.
int attach_to_node(const std::string& node) {
    const int64_t until = monotonic_ms() + PATIENCE_MS;
    int64_t full_since = -1;  // when the call was first found full, or -1
    for (;;) {
        const Calls found = calls_in_progress(until, &node);
        std::vector<Call> on_node;
        for (const Call& call : found.answered)
            if (std::to_string(call.node) == node) on_node.push_back(call);
        if (on_node.size() > 1)
            for (Call& call : on_node) close(call.fd);
        if (on_node.size() > 1) {
            list(found.answered);
            const std::string how_many = on_node.size() == 2 ? "two" : std::to_string(on_node.size());
            std::fprintf(stderr, "vtr-keno: node %s has %s calls: choose by number\n", node.c_str(), how_many.c_str());
            return 1;
        }
        Trouble trouble;
        if (on_node.size() == 1) {
            const int code = attach(on_node[0], until, trouble);
            if (code >= 0) return code;
        } else {
            for (const Call& call : found.full)
                if (std::to_string(call.node) == node) trouble = {full_text(call), true};
            const size_t unknown = found.busy.size() + found.refused.size();
            if (trouble.text.empty() && unknown == 0) {
                std::fprintf(stderr, "vtr-keno: no call in progress on node %s\n", node.c_str());
                return 1;
            }
            if (trouble.text.empty())
                trouble = {"node " + node + ": " + std::to_string(unknown) + (unknown == 1 ? " call" : " calls") +
                           " did not answer in time (busy); try again"};
        }
        if (trouble.full && full_since < 0) full_since = monotonic_ms();
        if (monotonic_ms() + RETRY_MS >= until || (trouble.full && monotonic_ms() - full_since >= FULL_PATIENCE_MS)) {
            std::fprintf(stderr, "vtr-keno: %s\n", trouble.text.c_str());
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(RETRY_MS));
    }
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
    if (!node.empty()) return attach_to_node(node);
    const Calls found = calls_in_progress(monotonic_ms() + ASK_MS);
    const std::vector<Call>& calls = found.answered;
    const bool others = !found.full.empty() || !found.busy.empty() || !found.refused.empty();
    if (calls.empty() && !others) {
        std::printf("No calls in progress.\n");
        return 1;
    }
    if (!calls.empty()) list(calls);
    for (const Call& call : found.full) std::printf("%s\n", full_text(call).c_str());
    for (const std::string& socket : found.busy) std::printf("%s\n", busy_text(socket).c_str());
    for (const std::string& socket : found.refused) std::printf("%s\n", refused_text(socket).c_str());
    if (calls.empty()) return 1;
    if (!isatty(0)) return 0;
    std::printf("Watch which call (1-%zu, Enter for none)? ", calls.size());
    std::fflush(stdout);
    char answer[32] = {};
    if (!std::fgets(answer, sizeof answer, stdin)) return 0;
    const int pick = std::atoi(answer);
    if (pick < 1 || pick > static_cast<int>(calls.size())) return 0;
    Trouble trouble;
    const int code = attach(calls[static_cast<size_t>(pick - 1)], monotonic_ms() + PATIENCE_MS, trouble);
    if (code >= 0) return code;
    std::fprintf(stderr, "vtr-keno: %s\n", trouble.text.c_str());
    return 1;
}
