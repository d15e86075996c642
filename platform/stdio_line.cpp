#include "platform/stdio_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/terminal_mode.h"

namespace {
constexpr size_t QUEUE_LIMIT = 4096;
}

void StdioLine::open() {
    if (isatty(in_fd)) terminal_make_raw(in_fd);
    if (out_fd != in_fd && isatty(out_fd)) terminal_make_raw(out_fd);
}

void StdioLine::transmit(uint8_t byte) {
    if (gone) return;
    queued.push_back(static_cast<char>(byte));
    if (queued.size() >= QUEUE_LIMIT) flush();
}

void StdioLine::flush() {
    size_t done = 0;
    while (!gone && done < queued.size()) {
        ssize_t n = write(out_fd, queued.data() + done, queued.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR && !platform_termination_requested()) {
            continue;
        } else {
            gone = true;  // EPIPE, EIO, or the BBS asked us to go
        }
    }
    queued.clear();
}

void StdioLine::read_waiting() {
    if (gone) return;
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {out_fd, 0, 0}};
    const nfds_t count = out_fd == in_fd ? 1 : 2;
    if (poll(fds, count, 0) <= 0) return;
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        gone = true;  // nobody reads what we send any more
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
            received.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            gone = true;
        }
    } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        gone = true;
    }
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

bool StdioLine::carrier() { return !gone && !platform_termination_requested(); }

void StdioLine::close() { flush(); }
