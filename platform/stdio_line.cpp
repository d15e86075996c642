/*
 * Moves bytes between the caller's descriptors and the door through two buffers. Outgoing bytes
 * collect in queued until a flush converts them, wraps them for telnet when a codec is set, and
 * writes them. Incoming bytes are read without waiting, go through the same steps in reverse and
 * sit in received until taken. Once input_ended or output_gone is set, nothing in this code clears
 * it, and either one drops the carrier.
 */
#include "platform/stdio_line.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/terminal_mode.h"

namespace {
constexpr size_t QUEUE_LIMIT = 4096;
constexpr int WRITE_WAIT_MS = 10000;  // a caller who takes nothing for this long is gone
constexpr size_t TYPE_AHEAD_LIMIT = 65536;  // keys read ahead during a delay
}

void StdioLine::open() {
    if (isatty(in_fd)) terminal_make_raw(in_fd);
    if (out_fd != in_fd && isatty(out_fd)) terminal_make_raw(out_fd);
    if (telnet) telnet->greet(wire);
}

void StdioLine::transmit(uint8_t byte) {
    if (output_gone) return;
    queued.push_back(static_cast<char>(byte));
    if (queued.size() >= QUEUE_LIMIT) flush();
}

void StdioLine::flush() {
    // wire may hold the greeting or telnet replies, so a flush can have work with nothing queued;
    // they go out ahead of the text.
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
        // 0xFF is the telnet command byte (IAC); with no codec here to double it, a space goes out
        // instead.
        for (char& ch : text)
            if (static_cast<unsigned char>(ch) == 0xFF) ch = ' ';
        bytes += text;
    }
    write_wire(bytes);
}

void StdioLine::write_wire(const std::string& bytes) {
    size_t done = 0;
    while (!output_gone && done < bytes.size()) {
        ssize_t n = write(out_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR && !platform_termination_requested()) {
            // A signal that is not a stop request only repeats the write; after a stop request the
            // rest is dropped.
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && !platform_termination_requested()) {
            // A non-blocking socket that is full: wait for room, a while at most.
            pollfd p{out_fd, POLLOUT, 0};
            if (poll(&p, 1, WRITE_WAIT_MS) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) output_gone = true;
        } else {
            output_gone = true;  // EPIPE, EIO, a reset, or the BBS asked us to go
        }
    }
}

void StdioLine::read_waiting() {
    if (input_ended) return;
    // No events are asked of out_fd because poll reports hang-ups and errors regardless.
    pollfd fds[2] = {{in_fd, POLLIN, 0}, {out_fd, 0, 0}};
    const nfds_t count = out_fd == in_fd ? 1 : 2;
    if (poll(fds, count, 0) <= 0) return;
    if (count == 2 && (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL))) {
        output_gone = true;  // nobody reads what we send any more
        return;
    }
    const pollfd& p = fds[0];
    // Input comes before the hang-up test: both can be reported together, and the last bytes must
    // still be read.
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
    // The limit is tested before the read, so 65535 untaken bytes still allow one more read. True
    // does not mean that anything arrived.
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
