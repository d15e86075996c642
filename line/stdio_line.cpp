#include "line/stdio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Sleep until fd takes bytes again, ms at most. False when it will not: the
// time ran out, the descriptor failed or hung up, or the door is told to
// stop. The stop signals are held back from the flag's test until ppoll
// sleeps, so one that comes just before the wait still ends it at once.
bool wait_for_room(int fd, int64_t ms) {
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &before);
    bool room = false;
    if (!platform_termination_requested()) {
        pollfd p{fd, POLLOUT, 0};
        const timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
        const int ready = ppoll(&p, 1, &wait, &before);
        if (ready > 0)
            room = !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
        else if (ready < 0 && errno == EINTR)
            room = !platform_termination_requested();  // another signal: look again
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return room;
}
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

bool StdioLine::output_is_socket() {
    if (kind_known_fd != out_fd) {
        struct stat st {};
        socket_out = fstat(out_fd, &st) == 0 && S_ISSOCK(st.st_mode);
        kind_known_fd = out_fd;
    }
    return socket_out;
}

// One write that never waits. A socket is asked so for this send alone; a
// pipe or a terminal has no such request, and its open file description may
// be shared with the host (a host's pseudo-terminal on standard input and
// output), so O_NONBLOCK is on it for the one write and off again at once.
ssize_t StdioLine::write_now(const char* data, size_t size) {
    if (output_is_socket()) return send(out_fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    const int flags = fcntl(out_fd, F_GETFL);
    if (flags < 0 || (flags & O_NONBLOCK)) return write(out_fd, data, size);
    fcntl(out_fd, F_SETFL, flags | O_NONBLOCK);
    const ssize_t n = write(out_fd, data, size);
    const int saved = errno;
    fcntl(out_fd, F_SETFL, flags);
    errno = saved;
    return n;
}

void StdioLine::write_wire(const std::string& bytes) {
    size_t done = 0;
    int64_t stalled_since = -1;  // when the line last took nothing, or -1
    while (!output_gone && done < bytes.size()) {
        const ssize_t n = write_now(bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            stalled_since = -1;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Full: wait for room, for what is left of the stall limit.
            const int64_t now = monotonic_now_ms();
            if (stalled_since < 0) stalled_since = now;
            const int64_t left = stalled_since + STALL_LIMIT_MS - now;
            if (left <= 0 || !wait_for_room(out_fd, left)) output_gone = true;
            continue;
        }
        output_gone = true;  // EPIPE, EIO, a reset
    }
}

void StdioLine::read_waiting() {
    if (input_ended) return;
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {out_fd, 0, 0}};
    const nfds_t count = out_fd == in_fd ? 1 : 2;
    if (poll(fds, count, 0) <= 0) return;
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        output_gone = true;  // nobody reads what we send any more
        return;
    }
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
    if (received.size() - taken >= TYPE_AHEAD_LIMIT) return false;
    read_waiting();
    return true;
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
