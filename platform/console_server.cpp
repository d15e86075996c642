#include "platform/console_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/process_start.h"

std::string (*console_server_info)() = nullptr;

namespace {

constexpr size_t LINE_MAX_BYTES = 64;     // a longer line ends the connection
constexpr int SILENT_LIMIT_S = 5;         // a console that says nothing this long is dropped
constexpr size_t KEYS_MAX = 256;          // keys waiting to be taken

struct Peer {
    int fd = -1;
    bool watching = false;     // asked for screens
    bool spoke = false;        // sent a command at all
    time_t connected = 0;      // when it came, for the silence limit
    std::string in;            // a command line being read
    std::string out;           // bytes on their way to it (one frame at most)
    size_t sent = 0;           // how much of out has gone
    bool behind = false;       // a screen was dropped: a fresh one is due
    unsigned long shown = 0;   // console change count of the last screen sent
};

struct ConsoleServerState {
    int listener = -1;                     // the listening socket, or -1
    char path[sizeof(sockaddr_un::sun_path)] = {};  // its file, removed at the end
    Peer peers[CONSOLE_MAX_PEERS];
    int order[CONSOLE_MAX_PEERS] = {-1, -1, -1, -1, -1, -1, -1, -1};  // peers in the order of console_server_fds
    std::deque<int> keys;                  // keys from consoles, oldest first
    const Console* console = nullptr;      // the screen last given to update
};

ConsoleServerState server;

time_t now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec;
}

void drop(Peer& peer) {
    if (peer.fd >= 0) close(peer.fd);
    peer = Peer{};
}

// Send what is on its way, without waiting.
void push(Peer& peer) {
    while (peer.fd >= 0 && peer.sent < peer.out.size()) {
        const ssize_t n = send(peer.fd, peer.out.data() + peer.sent, peer.out.size() - peer.sent, MSG_NOSIGNAL);
        if (n > 0) {
            peer.sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;  // it is not reading: try again later, never wait
        } else {
            drop(peer);  // it went away
            return;
        }
    }
    if (peer.fd >= 0 && peer.sent == peer.out.size()) {
        peer.out.clear();
        peer.sent = 0;
    }
}

std::string frame(const Console& c) {
    std::string bytes;
    bytes.reserve(CONSOLE_FRAME_SIZE);
    bytes.push_back('S');
    for (const ConsoleCell& cell : c.cells) {
        bytes.push_back(static_cast<char>(cell.ch));
        bytes.push_back(static_cast<char>(cell.attr));
    }
    bytes.push_back(static_cast<char>(c.x));
    bytes.push_back(static_cast<char>(c.y));
    return bytes;
}

// A screen for a watcher: now if nothing is on its way, else later, whole.
void offer_screen(Peer& peer, const Console& c) {
    if (!peer.out.empty()) {
        peer.behind = true;
        return;
    }
    peer.out = frame(c);
    peer.sent = 0;
    peer.behind = false;
    peer.shown = c.changes;
    push(peer);
}

void run_command(Peer& peer, const std::string& line) {
    if (line == "INFO") {
        peer.spoke = true;
        if (!peer.out.empty()) return;
        peer.out = "I" + (console_server_info ? console_server_info() : std::string()) + "\n";
        peer.sent = 0;
        push(peer);
    } else if (line == "WATCH") {
        peer.spoke = true;
        peer.watching = true;
        if (server.console) offer_screen(peer, *server.console);
    } else if (line.rfind("KEY ", 0) == 0) {
        peer.spoke = true;
        char* end = nullptr;
        const long key = std::strtol(line.c_str() + 4, &end, 10);
        if (*end == '\0' && key > 0 && key <= 0xFFFF && server.keys.size() < KEYS_MAX)
            server.keys.push_back(static_cast<int>(key));
    }
}

void read_peer(Peer& peer) {
    char buffer[512];
    for (;;) {
        const ssize_t n = recv(peer.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            drop(peer);
            return;
        }
        if (n < 0) return;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                std::string line = std::move(peer.in);
                peer.in.clear();
                if (!line.empty() && line.back() == '\r') line.pop_back();
                run_command(peer, line);
                if (peer.fd < 0) return;
            } else if (peer.in.size() >= LINE_MAX_BYTES) {
                drop(peer);  // not a console of ours
                return;
            } else {
                peer.in.push_back(buffer[i]);
            }
        }
    }
}

bool same_user(int fd) {
    ucred who{};
    socklen_t size = sizeof who;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && who.uid == geteuid();
}

void accept_peers() {
    for (;;) {
        const int fd = accept4(server.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        Peer* slot = nullptr;
        for (Peer& peer : server.peers)
            if (peer.fd < 0 && !slot) slot = &peer;
        if (!slot || !same_user(fd)) {
            close(fd);  // refused: full, or another user
            continue;
        }
        *slot = Peer{};
        slot->fd = fd;
        slot->connected = now_s();
    }
}

// A socket's name: call-PID-START.sock, or call-PID.sock as calls of older
// versions name theirs (start 0). False for a name that is not a call's.
bool parse_socket_name(const std::string& name, long& pid, unsigned long long& start) {
    if (name.rfind("call-", 0) != 0 || name.size() < 11 || name.compare(name.size() - 5, 5, ".sock") != 0)
        return false;
    const char* at = name.c_str() + 5;
    char* end = nullptr;
    if (*at < '0' || *at > '9') return false;
    errno = 0;
    pid = std::strtol(at, &end, 10);
    start = 0;
    if (*end == '-') {
        at = end + 1;
        if (*at < '0' || *at > '9') return false;
        start = std::strtoull(at, &end, 10);
    }
    return errno == 0 && pid > 0 && end == name.c_str() + name.size() - 5;
}

// Remove the sockets of calls that are gone, without a word to any live
// call (connecting would wake it): the process named is gone, or its
// number now belongs to a process that started at another time. A socket
// of the older form, or one whose process cannot be looked at in /proc, is
// kept while a process of its number lives.
void remove_stale_sockets(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        long pid = 0;
        unsigned long long start = 0;
        if (!parse_socket_name(name, pid, start)) continue;
        bool stale = pid == getpid() || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        unsigned long long started = 0;
        if (!stale && start != 0 && process_start_time(static_cast<pid_t>(pid), started)) stale = started != start;
        if (stale) unlink((folder + "/" + name).c_str());
    }
    closedir(dir);
}

}  // namespace

int console_connect(const std::string& path, int timeout_ms) {
    if (path.size() >= sizeof(sockaddr_un::sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A call busy in a delay takes its connections a moment later: while its
    // queue is full, a connection without waiting says EAGAIN.
    for (int waited = 0;; waited += 20) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
        if (errno != EAGAIN || waited >= timeout_ms) {
            const int failure = errno;
            close(fd);
            errno = failure;
            return -1;
        }
        poll(nullptr, 0, 20);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string console_socket_name(pid_t pid) {
    unsigned long long start = 0;
    if (!process_start_time(pid, start) || start == 0) return "call-" + std::to_string(pid) + ".sock";
    return "call-" + std::to_string(pid) + "-" + std::to_string(start) + ".sock";
}

bool console_socket_folder(std::string& folder, std::string& error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        folder = std::string(runtime) + "/vtr-keno";
    else
        folder = "/tmp/vtr-keno-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Can't make the console folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Someone else's folder, a link, or one that others may enter is not ours to use.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        error = "The console folder " + folder + " is not private to this user";
        return false;
    }
    return true;
}

bool console_server_open(std::string& error) {
    std::string folder;
    if (!console_socket_folder(folder, error)) return false;
    remove_stale_sockets(folder);
    const std::string path = folder + "/" + console_socket_name(getpid());
    if (path.size() >= sizeof server.path) {
        error = "The console socket's path is too long: " + path;
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("Can't make the console socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    unlink(path.c_str());  // a dead call of the same process number
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        error = "Can't listen on " + path + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    chmod(path.c_str(), 0600);
    server.listener = fd;
    std::memcpy(server.path, path.c_str(), path.size() + 1);
    return true;
}

void console_server_close() {
    if (server.path[0]) unlink(server.path);
    server.path[0] = '\0';
    if (server.listener >= 0) close(server.listener);
    server.listener = -1;
    for (Peer& peer : server.peers)
        if (peer.fd >= 0) {
            close(peer.fd);
            peer.fd = -1;
        }
}

int console_server_fds(int* fds, int max) {
    int count = 0;
    if (server.listener < 0 || max < 1) return 0;
    fds[count++] = server.listener;
    for (int& peer : server.order) peer = -1;
    for (int i = 0; i < CONSOLE_MAX_PEERS && count < max; ++i) {
        if (server.peers[i].fd < 0) continue;
        server.order[count - 1] = i;  // descriptor count follows the listener
        fds[count++] = server.peers[i].fd;
    }
    return count;
}

void console_server_service(const bool* ready) {
    if (server.listener < 0) return;
    bool readable[CONSOLE_MAX_PEERS] = {};
    for (int i = 0; ready && i < CONSOLE_MAX_PEERS && server.order[i] >= 0; ++i)
        readable[server.order[i]] = ready[i + 1];
    if (!ready || ready[0]) accept_peers();
    if (console_server_peers() == 0) return;
    const time_t now = now_s();
    for (int i = 0; i < CONSOLE_MAX_PEERS; ++i) {
        Peer& peer = server.peers[i];
        if (peer.fd < 0) continue;
        if (!ready || readable[i]) read_peer(peer);
        if (peer.fd < 0) continue;
        if (!peer.spoke && now - peer.connected > SILENT_LIMIT_S) {
            drop(peer);
            continue;
        }
        push(peer);
        if (peer.fd >= 0 && peer.watching && peer.out.empty() && peer.behind && server.console)
            offer_screen(peer, *server.console);
    }
}

void console_server_update(const Console& c) {
    server.console = &c;
    for (Peer& peer : server.peers) {
        if (peer.fd < 0 || !peer.watching) continue;
        if (!peer.out.empty()) push(peer);  // what is on its way first
        if (peer.fd >= 0 && (peer.shown != c.changes || peer.behind)) offer_screen(peer, c);
    }
}

int console_server_wake_within_ms() {
    for (const Peer& peer : server.peers)
        if (peer.fd >= 0 && (!peer.out.empty() || peer.behind)) return 100;
    return -1;
}

int console_server_peek_key() { return server.keys.empty() ? -1 : server.keys.front(); }

int console_server_read_key() {
    if (server.keys.empty()) return -1;
    const int key = server.keys.front();
    server.keys.pop_front();
    return key;
}

int console_server_peers() {
    int count = 0;
    for (const Peer& peer : server.peers) count += peer.fd >= 0;
    return count;
}

int console_server_watchers() {
    int count = 0;
    for (const Peer& peer : server.peers) count += peer.fd >= 0 && peer.watching;
    return count;
}
