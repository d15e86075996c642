#include "sysop/console_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include "platform/clock.h"
#include "platform/process_start.h"

std::string (*console_server_info)() = nullptr;

namespace {

// What a console may say, and how fast. A console of ours (console_client)
// sends INFO once and hangs up, or WATCH once and then a KEY line for each
// key the sysop types; a connection that says anything else, or INFO
// faster than that, is not one of ours and is dropped. Only a watcher holds
// one of the call's places, from its WATCH on, and only while it takes what
// it is sent: a screen it has not read after TAKE_LIMIT_MS ends it (after
// GIVE_WAY_MS already when a console comes for a place and every one is
// taken). Every other connection (new, or one that asks INFO) waits beside the places, a
// few at a time: the oldest gives way to a newcomer, and one that says no
// valid command for SILENT_LIMIT_MS is dropped. Commands faster than
// a typist types (a paste, a key held down) are slowed, not refused: a
// bucket of tokens gives a burst of keys, then a steady rate, and a
// connection with none left is not read (nor waited on) until it has
// earned one, its lines waiting in its socket. The door never reads more
// than a few lines of a connection per wake-up; the rest waits for the next
// one. New connections are taken at a bounded rate too, so that one that
// connects and hangs up in a loop costs the call next to nothing.
constexpr size_t LINE_MAX_BYTES = 64;     // a longer line ends the connection
constexpr int64_t SILENT_LIMIT_MS = 5000;  // a connection without a place that says no valid command this long is dropped
constexpr int64_t TAKE_LIMIT_MS = 5000;    // a watcher that has not read the screen it was sent this long is dropped
constexpr int64_t GIVE_WAY_MS = 1000;      // or this long, when a console comes for its place
constexpr size_t KEYS_MAX = 256;          // keys waiting to be taken
constexpr int LINES_PER_WAKE = 4;         // commands of one connection taken per wake-up
constexpr size_t READ_MAX_BYTES = LINE_MAX_BYTES * LINES_PER_WAKE;  // bytes it may have waiting with us
constexpr int COMMAND_BURST = 64;         // commands a connection may send at once (the bucket)
constexpr int COMMANDS_PER_S = 20;        // and then at most this many a second
constexpr int64_t TOKEN_MS = 1000 / COMMANDS_PER_S;  // one command's worth of time
constexpr int64_t INFO_GAP_MS = 1000;     // an INFO sooner than this after the last one ends the connection
constexpr int ACCEPT_BURST = 16;          // connections taken at once
constexpr int ACCEPTS_PER_S = 200;        // and then at most this many a second
constexpr int64_t ACCEPT_TOKEN_MS = 1000 / ACCEPTS_PER_S;

struct Peer {
    int fd = -1;
    bool watching = false;     // asked for screens: it holds one of the places
    int64_t last_said = 0;     // when it came or last said a valid command (ms), for the silence limit
    int64_t screen_sent = -1;  // when a screen went to it that it was not yet seen to take, or -1
    std::string in;            // bytes read and not yet taken as commands
    std::string out;           // bytes on their way to it (one frame at most)
    size_t sent = 0;           // how much of out has gone
    bool behind = false;       // a screen was dropped: a fresh one is due
    unsigned long shown = 0;   // console change count of the last screen sent
    int tokens = COMMAND_BURST;  // commands it may send now
    int64_t refilled_ms = 0;   // when tokens were last counted up
    int64_t info_ms = -1;      // when it last asked INFO, or -1
};

struct ConsoleServerState {
    int listener = -1;                     // the listening socket, or -1
    char path[sizeof(sockaddr_un::sun_path)] = {};  // its file, removed at the end
    Peer peers[CONSOLE_MAX_CONNECTIONS];   // the places' watchers and the connections that wait beside them
    int order[CONSOLE_MAX_CONNECTIONS] = {};  // peers in the order of console_server_fds
    std::deque<int> keys;                  // keys from consoles, oldest first
    const Console* console = nullptr;      // the screen last given to update
    int accept_tokens = ACCEPT_BURST;      // connections it may take now
    int64_t accept_refilled_ms = 0;        // when accept_tokens was last counted up
};

ConsoleServerState server;

// The paces and the silence limit run on the monotonic clock of the seam,
// so that a test or a fuzz target can move it.
int64_t now_ms() { return clock_current().monotonic_ms(); }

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

// What a connection has not read yet of what was sent to it (its socket's
// send queue), or -1 when that cannot be told.
long unread(int fd) {
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

// Whether the screen last sent is still in the watcher's socket; once it has
// been read, the watcher is no longer waited on for it.
bool screen_unread(Peer& peer) {
    if (peer.screen_sent < 0) return false;
    if (unread(peer.fd) > 0) return true;
    peer.screen_sent = -1;
    return false;
}

// A screen for a watcher: now if the last one is no longer on its way (nor
// unread in its socket), else later, whole and the newest then.
void offer_screen(Peer& peer, const Console& c) {
    if (!peer.out.empty() || screen_unread(peer)) {
        peer.behind = true;
        return;
    }
    peer.out = frame(c);
    peer.sent = 0;
    peer.behind = false;
    peer.shown = c.changes;
    peer.screen_sent = now_ms();
    push(peer);
}

int watchers() {
    int count = 0;
    for (const Peer& peer : server.peers) count += peer.fd >= 0 && peer.watching;
    return count;
}

// A watcher that has left its screen unread for GIVE_WAY_MS: when every
// place is taken, it gives its place to a console that comes for one.
Peer* stalled_watcher(int64_t now) {
    for (Peer& peer : server.peers)
        if (peer.fd >= 0 && peer.watching && peer.screen_sent >= 0 && now - peer.screen_sent >= GIVE_WAY_MS &&
            screen_unread(peer))
            return &peer;
    return nullptr;
}

// Every place is taken by a console that reads.
bool call_full(int64_t now) { return watchers() >= CONSOLE_MAX_PEERS && !stalled_watcher(now); }

// A console of ours that finds every place taken hears so, in one line,
// before the door closes: "F" and the fields of the INFO line. Never waited
// for: a line this short fits in any socket's buffer.
void tell_full(int fd) {
    const std::string line = "F" + (console_server_info ? console_server_info() : std::string()) + "\n";
    (void)!send(fd, line.data(), line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// Count up the tokens a bucket has earned since it was last looked at: one
// each token_ms, never more than burst.
void refill(int& tokens, int64_t& refilled_ms, int burst, int64_t token_ms, int64_t now) {
    if (tokens >= burst) {
        refilled_ms = now;
        return;
    }
    const int64_t earned = (now - refilled_ms) / token_ms;
    if (earned <= 0) return;
    tokens = static_cast<int>(std::min<int64_t>(burst, tokens + earned));
    refilled_ms = tokens >= burst ? now : refilled_ms + earned * token_ms;
}

void refill(Peer& peer, int64_t now) { refill(peer.tokens, peer.refilled_ms, COMMAND_BURST, TOKEN_MS, now); }

void refill_accepts(int64_t now) {
    refill(server.accept_tokens, server.accept_refilled_ms, ACCEPT_BURST, ACCEPT_TOKEN_MS, now);
}

// Milliseconds until a bucket with no token earns one.
int64_t next_token_ms(int64_t refilled_ms, int64_t token_ms, int64_t now) {
    return refilled_ms + token_ms - now;
}

bool has_line(const Peer& peer) { return peer.in.find('\n') != std::string::npos; }

// n of "KEY n" as a console writes it: 1 to 65535, digits only, no leading zero.
bool parse_key(const char* text, int& key) {
    if (*text < '1' || *text > '9') return false;
    long value = 0;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') return false;
        value = value * 10 + (*text - '0');
        if (value > 0xFFFF) return false;
    }
    key = static_cast<int>(value);
    return true;
}

// One command. False when it is nothing a console of ours would send there:
// the connection is then to go.
bool run_command(Peer& peer, const std::string& line, int64_t now) {
    if (line == "INFO") {
        if (peer.info_ms >= 0 && now - peer.info_ms < INFO_GAP_MS) return false;
        peer.info_ms = now;
        peer.last_said = now;
        if (!peer.watching && call_full(now)) {
            tell_full(peer.fd);  // a console asking whether it can watch: it cannot
            return false;
        }
        if (!peer.out.empty()) return true;
        peer.out = "I" + (console_server_info ? console_server_info() : std::string()) + "\n";
        peer.sent = 0;
        push(peer);
        return true;
    }
    if (line == "WATCH") {
        if (peer.watching) return false;  // it already has every screen
        if (watchers() >= CONSOLE_MAX_PEERS) {
            Peer* stalled = stalled_watcher(now);
            if (!stalled) {
                tell_full(peer.fd);
                return false;
            }
            drop(*stalled);
        }
        peer.last_said = now;
        peer.watching = true;
        if (server.console) offer_screen(peer, *server.console);
        return true;
    }
    int key = 0;
    if (line.rfind("KEY ", 0) != 0 || !parse_key(line.c_str() + 4, key)) return false;
    peer.last_said = now;
    if (server.keys.size() < KEYS_MAX) server.keys.push_back(key);
    return true;
}

// The connection's other end has closed (or failed); what it sent before
// may still wait in the socket.
bool hung_up(int fd) {
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Read a little of what a connection sent and run a few of its commands.
// It is read only when it has no whole line waiting with us, so that what
// it sends beyond that stays in its socket until the next wake-up.
void read_peer(Peer& peer, bool readable, int64_t now) {
    refill(peer, now);
    if (peer.tokens <= 0) {
        // Too fast: what it sent waits. But a console that has gone is let
        // go at once, whatever it left unread: its keys have nobody behind
        // them, and its place is free for the next.
        if (readable && hung_up(peer.fd)) drop(peer);
        return;
    }
    if (readable && !has_line(peer)) {
        char buffer[READ_MAX_BYTES];
        const size_t room = peer.in.size() < READ_MAX_BYTES ? READ_MAX_BYTES - peer.in.size() : 0;
        const ssize_t n = room ? recv(peer.fd, buffer, room, MSG_DONTWAIT) : -1;
        if (room && (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))) {
            drop(peer);
            return;
        }
        if (n > 0) peer.in.append(buffer, static_cast<size_t>(n));
    }
    for (int taken = 0; taken < LINES_PER_WAKE; ++taken) {
        const size_t end = peer.in.find('\n');
        if (end == std::string::npos) break;
        if (end > LINE_MAX_BYTES) break;  // too long: dropped below
        std::string line = peer.in.substr(0, end);
        peer.in.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!run_command(peer, line, now)) {
            drop(peer);  // not a console of ours
            return;
        }
        if (peer.fd < 0) return;  // it went away while we answered
        if (--peer.tokens <= 0) break;  // the rest when it has earned more
    }
    const size_t end = peer.in.find('\n');
    if (end == std::string::npos ? peer.in.size() > LINE_MAX_BYTES : end > LINE_MAX_BYTES) {
        drop(peer);
        return;
    }
    // More waits than this wake-up took: unless the console is still there.
    if ((peer.tokens <= 0 || has_line(peer)) && readable && hung_up(peer.fd)) drop(peer);
}

bool same_user(int fd) {
    ucred who{};
    socklen_t size = sizeof who;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &who, &size) == 0 && who.uid == geteuid();
}

// Room for a new connection beside the places: a free slot while fewer than
// CONSOLE_MAX_WAITING wait, else the slot of the one that has waited longest
// since it last said something (it has had its time).
Peer* slot_for_newcomer() {
    Peer* oldest = nullptr;
    Peer* free_slot = nullptr;
    int waiting = 0;
    for (Peer& peer : server.peers) {
        if (peer.fd < 0) {
            if (!free_slot) free_slot = &peer;
            continue;
        }
        if (peer.watching) continue;
        ++waiting;
        if (!oldest || peer.last_said < oldest->last_said) oldest = &peer;
    }
    if (waiting < CONSOLE_MAX_WAITING && free_slot) return free_slot;
    if (oldest) drop(*oldest);
    return oldest;
}

void accept_peers() {
    while (server.accept_tokens > 0) {
        const int fd = accept4(server.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        --server.accept_tokens;
        if (!same_user(fd)) {
            close(fd);  // refused: another user, who hears nothing
            continue;
        }
        Peer* slot = slot_for_newcomer();
        if (!slot) {  // cannot be: no more watchers than places
            close(fd);
            continue;
        }
        *slot = Peer{};
        slot->fd = fd;
        slot->last_said = now_ms();
        slot->refilled_ms = slot->last_said;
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
// call (connecting would wake it), at one system call for each: the process
// a socket's name gives is gone. A socket whose number a new process has
// taken since its call was killed is left to the next console that finds
// nobody listening on it (console_remove_stale_socket). The folder is read
// through the descriptor that checked it.
void remove_stale_sockets(DIR* dir, pid_t self) {
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        long pid = 0;
        unsigned long long start = 0;
        if (!parse_socket_name(name, pid, start)) continue;
        // Our own number: a killed call's of the same number, or an older
        // version's, that we replace.
        const bool stale = pid == self || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
        if (stale) unlinkat(dirfd(dir), name.c_str(), 0);
    }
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
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // A call busy in a delay, or taking connections at its pace, leaves them
    // in its queue a moment; while the queue is full, the kernel holds the
    // connect until there is room, for the send timeout at most (EAGAIN).
    timeval wait{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    int result;
    while ((result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
        const int failure = errno;
        close(fd);
        errno = failure;
        return -1;
    }
    wait = timeval{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    return fd;
}

void console_remove_stale_socket(int folder_fd, const std::string& name) {
    long pid = 0;
    unsigned long long start = 0;
    if (!parse_socket_name(name, pid, start)) return;
    bool stale = kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    unsigned long long started = 0;
    if (!stale && start != 0 && process_start_time(static_cast<pid_t>(pid), started)) stale = started != start;
    if (stale) unlinkat(folder_fd, name.c_str(), 0);
}

std::string console_socket_name(pid_t pid) {
    unsigned long long start = 0;
    char name[64];
    if (!process_start_time(pid, start) || start == 0)
        std::snprintf(name, sizeof name, "call-%d.sock", static_cast<int>(pid));
    else
        std::snprintf(name, sizeof name, "call-%d-%llu.sock", static_cast<int>(pid), start);
    return name;
}

namespace {

std::string configured_folder;  // SYSOP_CONSOLE_PATH, or empty for the usual folder
std::string open_note;          // what the last console_server_open had to say of its folder

std::string mode_text(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Why an open folder is not a private one of this user, or empty when it is.
std::string not_private_because(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "not a folder";
    if (st.st_uid != geteuid()) return "owner UID " + std::to_string(st.st_uid);
    if ((st.st_mode & 0777) != 0700) return "mode " + mode_text(st.st_mode) + ", not 0700";
    return "";
}

// An open folder, kept when it is a private one of this user; else closed,
// with why in error, and -1.
int kept_if_private(int fd, const std::string& folder, std::string& error) {
    const std::string why = not_private_because(fd);
    if (why.empty()) return fd;
    error = "The console folder " + folder + " is not private to this user (" + why + ")";
    close(fd);
    return -1;
}

// Why XDG_RUNTIME_DIR does not hold to its rule (a folder of this user,
// mode 0700), or empty when it does; st is what it is then.
std::string runtime_folder_fault(const char* runtime, struct stat& st) {
    if (runtime[0] != '/') return "is not an absolute path";
    if (stat(runtime, &st) != 0) return std::string("cannot be looked at: ") + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (st.st_uid != geteuid()) return "belongs to UID " + std::to_string(st.st_uid);
    if ((st.st_mode & 0777) != 0700) return "has mode " + mode_text(st.st_mode) + ", not 0700";
    return "";
}

std::string parent_of(const std::string& folder) {
    const size_t slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

}  // namespace

void console_configure_folder(const std::string& folder) {
    configured_folder = folder;
    while (configured_folder.size() > 1 && configured_folder.back() == '/') configured_folder.pop_back();
}

namespace {

// console_parent_safe of a parent already looked at.
bool parent_safe(const std::string& parent, const struct stat& st, std::string& error) {
    if (!S_ISDIR(st.st_mode)) {
        error = "Can't use " + parent + " for the console folder: it is not a folder";
        return false;
    }
    // Whoever may write the parent may put a folder of their own in place of ours.
    const bool others_write = (st.st_mode & 022) != 0 || (st.st_uid != geteuid() && st.st_uid != 0);
    const bool sticky_root = (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0;
    if (others_write && !sticky_root) {
        error = "The console folder would not be private: others may write " + parent + " (owner UID " +
                std::to_string(st.st_uid) + ", mode " + mode_text(st.st_mode) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool console_parent_safe(const std::string& parent, std::string& error) {
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0) {
        error = "Can't use " + parent + " for the console folder: " + std::strerror(errno);
        return false;
    }
    return parent_safe(parent, st, error);
}

int console_folder_open(const std::string& folder, std::string& error) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        if (errno == ELOOP || errno == ENOTDIR)
            error = "The console folder " + folder + " is not private to this user (not a folder)";
        else if (errno == EACCES && lstat(folder.c_str(), &st) == 0 && st.st_uid != geteuid())
            error = "The console folder " + folder + " is not private to this user (owner UID " +
                    std::to_string(st.st_uid) + ")";  // someone else's, closed to us
        else
            error = "Can't open the console folder " + folder + ": " + std::strerror(errno);
        return -1;
    }
    return kept_if_private(fd, folder, error);
}

int console_connect_in(int folder_fd, const std::string& name, int timeout_ms) {
    if (name.empty() || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return -1;
    }
    // Through the folder held open, never through its name again: whatever
    // lies at the name now, the socket is the one in the folder checked.
    const int fd = console_connect("/proc/self/fd/" + std::to_string(folder_fd) + "/" + name, timeout_ms);
    if (fd < 0) return -1;
    if (!same_user(fd)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

namespace {

// console_socket_folder, with the folder held open: its descriptor, or -1.
int socket_folder_open(std::string& folder, std::string& error, std::string* note, bool make) {
    if (note) note->clear();
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat runtime_st {};
    bool parent_seen = false;  // runtime_st is the folder's parent, looked at already
    if (!configured_folder.empty()) {
        folder = configured_folder;
        if (folder[0] != '/') {
            error = "SYSOP_CONSOLE_PATH must be an absolute path, not " + folder;
            return -1;
        }
    } else if (runtime && runtime[0] && runtime_folder_fault(runtime, runtime_st).empty()) {
        folder = std::string(runtime);
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        folder += "/vtr-keno";
        parent_seen = true;
    } else {
        folder = "/tmp/vtr-keno-" + std::to_string(geteuid());
        if (runtime && runtime[0] && note)
            *note = "XDG_RUNTIME_DIR " + std::string(runtime) + " " + runtime_folder_fault(runtime, runtime_st) +
                    ": the console folder is " + folder;
    }
    if (parent_seen ? !parent_safe(parent_of(folder), runtime_st, error)
                    : !console_parent_safe(parent_of(folder), error))
        return -1;
    // The folder is there but for a board's first call: it is made only
    // when it is missing.
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && make && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "Can't make the console folder " + folder + ": " + std::strerror(errno);
        return -1;
    }
    // Someone else's folder, a link, or one that others may enter is not ours to use.
    if (fd < 0) return console_folder_open(folder, error);
    return kept_if_private(fd, folder, error);
}

}  // namespace

bool console_socket_folder(std::string& folder, std::string& error, std::string* note, bool make) {
    const int fd = socket_folder_open(folder, error, note, make);
    if (fd < 0) return false;
    close(fd);
    return true;
}

std::string console_server_note() { return open_note; }

bool console_server_open(std::string& error) {
    std::string folder;
    int folder_fd = socket_folder_open(folder, error, &open_note, true);
    if (folder_fd < 0) return false;
    // The folder as checked, read for the sockets of calls that are gone;
    // it holds the descriptor from here on.
    const pid_t self = getpid();
    DIR* dir = fdopendir(folder_fd);
    if (dir) {
        remove_stale_sockets(dir, self);
        folder_fd = dirfd(dir);
    }
    auto close_folder = [&dir, folder_fd] {
        if (dir)
            closedir(dir);
        else
            close(folder_fd);
    };
    const std::string name = console_socket_name(self);
    const std::string path = folder + "/" + name;
    if (path.size() >= sizeof server.path) {
        error = "The console socket's path is too long: " + path;
        close_folder();
        return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("Can't make the console socket: ") + std::strerror(errno);
        close_folder();
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Bound by its name (the name is what /proc/net/unix and ss show): the
    // folder's parent is safe, so the folder checked is the one named.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A dead call of the same process number: the sweep took it away, when
    // the folder could be read.
    if (!dir) unlinkat(folder_fd, name.c_str(), 0);
    // Private before its name is there: bind gives the name the socket's
    // own mode (under the umask).
    const bool private_already = fchmod(fd, 0600) == 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        error = "Can't listen on " + path + ": " + std::strerror(errno);
        close(fd);
        close_folder();
        return false;
    }
    if (!private_already) fchmodat(folder_fd, name.c_str(), 0600, 0);
    close_folder();
    server.listener = fd;
    for (int& peer : server.order) peer = -1;
    server.accept_tokens = ACCEPT_BURST;
    server.accept_refilled_ms = now_ms();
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

// A bucket with no token left is not waited on: its descriptor is given as
// -1 (which a wait skips) in its place, until console_server_wake_within_ms
// says it has earned one.
int console_server_fds(int* fds, int max, bool* hangup_only) {
    int count = 0;
    if (server.listener < 0 || max < 1) return 0;
    const int64_t now = now_ms();
    refill_accepts(now);
    if (hangup_only) hangup_only[count] = false;
    fds[count++] = server.accept_tokens > 0 ? server.listener : -1;
    for (int& peer : server.order) peer = -1;
    for (int i = 0; i < CONSOLE_MAX_CONNECTIONS && count < max; ++i) {
        Peer& peer = server.peers[i];
        if (peer.fd < 0) continue;
        refill(peer, now);
        server.order[count - 1] = i;  // descriptor count follows the listener
        const bool waits = peer.tokens <= 0;
        if (hangup_only) hangup_only[count] = waits;
        fds[count++] = !waits || hangup_only ? peer.fd : -1;
    }
    return count;
}

void console_server_service(const bool* ready) {
    if (server.listener < 0) return;
    bool readable[CONSOLE_MAX_CONNECTIONS] = {};
    for (int i = 0; ready && i < CONSOLE_MAX_CONNECTIONS && server.order[i] >= 0; ++i)
        readable[server.order[i]] = ready[i + 1];
    const int64_t now = now_ms();
    refill_accepts(now);
    if ((!ready || ready[0]) && server.accept_tokens > 0) {
        // A console that just came may have said its first line already.
        int before[CONSOLE_MAX_CONNECTIONS];
        for (int i = 0; i < CONSOLE_MAX_CONNECTIONS; ++i) before[i] = server.peers[i].fd;
        accept_peers();
        for (int i = 0; i < CONSOLE_MAX_CONNECTIONS; ++i)
            readable[i] = readable[i] || server.peers[i].fd != before[i];
    }
    if (console_server_peers() == 0) return;
    for (int i = 0; i < CONSOLE_MAX_CONNECTIONS; ++i) {
        Peer& peer = server.peers[i];
        if (peer.fd < 0) continue;
        read_peer(peer, !ready || readable[i], now);
        if (peer.fd < 0) continue;
        if (!peer.watching && now - peer.last_said > SILENT_LIMIT_MS) {
            drop(peer);
            continue;
        }
        // A watcher that takes nothing of what it is sent gives its place up.
        if (peer.watching && peer.screen_sent >= 0 && now - peer.screen_sent >= TAKE_LIMIT_MS &&
            screen_unread(peer)) {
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
    int64_t wait = -1;
    int64_t now = -1;
    auto sooner = [&wait](int64_t ms) {
        if (ms < 0) ms = 0;
        if (wait < 0 || ms < wait) wait = ms;
    };
    if (server.listener < 0) return -1;
    if (server.accept_tokens <= 0 || console_server_peers() > 0) now = now_ms();
    // The listener rests while the connections' bucket is empty: look again
    // when it has earned one, in case a console waits in the queue.
    if (server.accept_tokens <= 0) sooner(next_token_ms(server.accept_refilled_ms, ACCEPT_TOKEN_MS, now));
    for (const Peer& peer : server.peers) {
        if (peer.fd < 0) continue;
        if (!peer.out.empty() || peer.behind) sooner(100);
        if (peer.tokens <= 0)
            sooner(next_token_ms(peer.refilled_ms, TOKEN_MS, now));  // too fast: it waits for its next command
        else if (has_line(peer))
            sooner(0);  // more lines than one wake-up takes
        if (!peer.watching) sooner(peer.last_said + SILENT_LIMIT_MS + 1 - now);
        if (peer.screen_sent >= 0) sooner(peer.screen_sent + TAKE_LIMIT_MS - now);
    }
    return static_cast<int>(wait);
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

int console_server_watchers() { return watchers(); }
