#include "line/stdio_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/terminal_mode.h"
#include "platform/termination.h"

namespace {
constexpr size_t QUEUE_LIMIT = 4096;
constexpr size_t TYPE_AHEAD_LIMIT = 65536;  // keys read ahead during a delay

int64_t monotonic_now_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// What a wait for room came to.
enum class Room { ROOM, LOOK, GONE };

// Sleep until fd takes bytes again, ms at most: ROOM when it says it does,
// LOOK when the time ran out (or another signal came), GONE when it never
// will (it failed or hung up) or the door is told to stop. The stop signals
// are held back from the flag's test until ppoll sleeps, so one that comes
// just before the wait still ends it at once.
Room wait_for_room(int fd, int64_t ms) {
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &before);
    Room room = Room::GONE;
    if (!platform_termination_requested()) {
        pollfd p{fd, POLLOUT, 0};
        const timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        const int ready = ppoll(&p, 1, &wait, &before);
        if (ready > 0)
            room = p.revents & (POLLERR | POLLHUP | POLLNVAL) ? Room::GONE : Room::ROOM;
        else if (ready == 0 || errno == EINTR)
            room = platform_termination_requested() ? Room::GONE : Room::LOOK;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return room;
}

// A UNIX socket and a pseudo-terminal give room back (and a socket counts
// what its reader took) only by whole buffers of what was written: a socket
// keeps each write in a buffer of its own, let go once it is read to its
// end, and a terminal's buffers grow with the writes that fill them (one
// holds twice what the write that made it asked for). Writes of at most
// these sizes let a reader at 300 baud (30 bytes a second) free one in
// about 35 seconds, well within the stall limit.
constexpr size_t UNIX_SOCKET_WRITE_MAX = 1024;
constexpr size_t TERMINAL_WRITE_MAX = 512;
}  // namespace

void StdioLine::open() {
    terminal_make_raw(in_fd);  // each only when it is a terminal
    if (out_fd != in_fd) terminal_make_raw(out_fd);
    if (telnet) telnet->greet(wire);
}

void StdioLine::transmit(uint8_t byte) {
    if (output_gone) return;
    queued.push_back(static_cast<char>(byte));
    if (queued.size() >= QUEUE_LIMIT) flush();
}

void StdioLine::flush() {
    if (queued.empty() && wire.empty()) return;
    std::string bytes = std::move(wire);
    wire.clear();
    std::string text;
    if (charset)
        charset->encode(queued, text);
    else
        text = queued;
    queued.clear();
    if (telnet) {
        telnet->encode(text, bytes);
    } else {
        for (char& ch : text)
            if (static_cast<unsigned char>(ch) == 0xFF) ch = ' ';
        bytes += text;
    }
    write_wire(bytes);
}

StdioLine::Output StdioLine::output_kind() {
    if (kind_known_fd != out_fd) {
        struct stat st {};
        output = Output::OTHER;
        if (fstat(out_fd, &st) == 0) {
            if (S_ISSOCK(st.st_mode)) {
                int domain = 0;
                socklen_t size = sizeof domain;
                const bool local = getsockopt(out_fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) == 0 && domain == AF_UNIX;
                output = local ? Output::UNIX_SOCKET : Output::SOCKET;
            } else if (S_ISFIFO(st.st_mode)) {
                output = Output::PIPE;
            } else if (S_ISCHR(st.st_mode) && isatty(out_fd)) {
                output = Output::TERMINAL;
            }
        }
        kind_known_fd = out_fd;
    }
    return output;
}

// As much as the line takes now, without waiting: how many bytes went, or
// -1 (errno set) when none did. A socket is asked so for each send alone; a
// pipe or a terminal has no such request, and its open file description may
// be shared with the host (a host's pseudo-terminal on standard input and
// output), so O_NONBLOCK is on it for these writes and off again at once.
ssize_t StdioLine::write_now(const char* data, size_t size) {
    const Output kind = output_kind();
    const bool socket = kind == Output::UNIX_SOCKET || kind == Output::SOCKET;
    const size_t piece = kind == Output::UNIX_SOCKET ? UNIX_SOCKET_WRITE_MAX
                         : kind == Output::TERMINAL  ? TERMINAL_WRITE_MAX
                                                     : size;
    const int flags = socket ? 0 : fcntl(out_fd, F_GETFL);
    const bool toggle = !socket && flags >= 0 && !(flags & O_NONBLOCK);
    if (toggle) fcntl(out_fd, F_SETFL, flags | O_NONBLOCK);
    size_t done = 0;
    int failure = 0;
    while (done < size) {
        const size_t want = size - done < piece ? size - done : piece;
        const ssize_t n = socket ? send(out_fd, data + done, want, MSG_DONTWAIT | MSG_NOSIGNAL)
                                 : write(out_fd, data + done, want);
        if (n > 0) {
            done += static_cast<size_t>(n);
            if (static_cast<size_t>(n) < want) break;  // full now
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        failure = n < 0 ? errno : 0;
        break;
    }
    if (toggle) fcntl(out_fd, F_SETFL, flags);
    if (done > 0) return static_cast<ssize_t>(done);
    errno = failure;
    return failure ? -1 : 0;
}

// What the line still holds of the door's bytes, the caller not having taken
// them yet, or -1 when it cannot tell: a socket's send queue, what is in a
// pipe, a terminal's output queue (a pseudo-terminal keeps none: it gives
// room back byte by byte, which its readiness shows).
long StdioLine::unread_bytes() {
    int queued = 0;
    switch (output_kind()) {
        case Output::UNIX_SOCKET:
        case Output::SOCKET:
            return ioctl(out_fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
        case Output::PIPE:
            return ioctl(out_fd, FIONREAD, &queued) == 0 ? queued : -1;
        case Output::TERMINAL:
            return ioctl(out_fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
        default:
            return -1;
    }
}

// Progress is the caller taking bytes: a write that goes out, or less held
// by the line than at the last look. A full line is looked at every
// STALL_LOOK_MS (the write tried again, what the line holds measured),
// whether or not it says it has room.
void StdioLine::write_wire(const std::string& bytes) {
    size_t done = 0;
    int64_t progress_at = -1;  // while the line is full: when the caller last took a byte
    long held = -1;            // what the line held at the last look, or -1
    while (!output_gone && done < bytes.size()) {
        const ssize_t n = write_now(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            progress_at = -1;
            held = -1;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int64_t now = monotonic_now_ms();
            const long holds = unread_bytes();
            if (progress_at < 0 || (holds >= 0 && held >= 0 && holds < held)) progress_at = now;
            held = holds;
            const int64_t left = progress_at + STALL_LIMIT_MS - now;
            if (left <= 0 || wait_for_room(out_fd, left < STALL_LOOK_MS ? left : STALL_LOOK_MS) == Room::GONE)
                output_gone = true;
            continue;
        }
        output_gone = true;  // EPIPE, EIO, a reset
    }
}

void StdioLine::read_waiting(bool read_input) {
    if (input_ended) return;
    pollfd fds[2] = {{in_fd, static_cast<short>(read_input ? POLLIN : 0), 0}, {out_fd, 0, 0}};
    const nfds_t count = out_fd == in_fd ? 1 : 2;
    if (poll(fds, count, 0) <= 0) return;
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        output_gone = true;  // nobody reads what we send any more
        return;
    }
    if (!read_input) return;
    const pollfd& p = fds[0];
    if (p.revents & POLLIN) {
        char buffer[512];
        ssize_t n = read(in_fd, buffer, sizeof buffer);
        if (n > 0) {
            if (taken == received.size()) {
                received.clear();
                taken = 0;
            }
            std::string_view bytes(buffer, static_cast<size_t>(n));
            std::string data, decoded;
            if (telnet) {
                telnet->decode(bytes, data, wire);
                bytes = data;
            }
            if (charset) {
                std::string unused;
                charset->decode(bytes, decoded, unused);
                bytes = decoded;
            }
            received.append(bytes);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            input_ended = true;
        }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        input_ended = true;
    }
}

bool StdioLine::take_waiting() {
    // Type-ahead full: nothing more is read, but a hang-up is still seen.
    const bool room = received.size() - taken < TYPE_AHEAD_LIMIT;
    read_waiting(room);
    return room;
}

int StdioLine::peek() {
    if (taken == received.size()) read_waiting();
    if (taken == received.size()) return -1;
    return static_cast<unsigned char>(received[taken]);
}

int StdioLine::receive() {
    int byte = peek();
    if (byte >= 0) ++taken;
    return byte;
}

bool StdioLine::carrier() { return !input_ended && !output_gone && !platform_termination_requested(); }

void StdioLine::close() { flush(); }
