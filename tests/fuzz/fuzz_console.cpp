// What a sysop console says to a call, through the call's real console
// socket: lines of commands (INFO, WATCH, KEY n) and anything else, in
// pieces of any size. The call answers, sends screens as its screen changes
// and takes the keys; a connection that says too much, or anything a
// console would not (a line it cannot use, a key that is no key, INFO too
// often), is dropped; keys faster than a typist's are slowed, and a console
// that hangs up while they wait is let go at once. The corpus holds such
// floods beside a typist's burst. The first byte sets the size
// of the pieces. The call's clock is a set one: each piece takes a few
// milliseconds of it, and each input begins a while after the last, so the
// paces (of connections, of commands) are met without real waits.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "sysop/console.h"
#include "sysop/console_server.h"

namespace {

SetClock fuzz_clock;  // the call's clock

std::string call_info() { return "1\tFUZZ CALLER\tmenu\t60\t/bbs/node1"; }

// Accept, read and send whatever is waiting, as a key wait's pass does.
void service() {
    int fds[MAX_WAIT_FDS];
    bool hangup_only[MAX_WAIT_FDS] = {};
    const int count = console_server_fds(fds, MAX_WAIT_FDS, hangup_only);
    pollfd polled[MAX_WAIT_FDS];
    for (int i = 0; i < count; ++i) polled[i] = {fds[i], static_cast<short>(hangup_only[i] ? 0 : POLLIN), 0};
    poll(polled, static_cast<nfds_t>(count), 0);
    bool ready[MAX_WAIT_FDS] = {};
    for (int i = 0; i < count; ++i) ready[i] = polled[i].revents != 0;
    console_server_service(ready);
}

void drain(int fd) {
    char buffer[8192];
    while (recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
    }
}

// A console the call is slowing is not read until it has earned its turn,
// its lines waiting in its socket; once that is full a send would wait for
// ever, the call's clock standing still. So a full socket lets the clock
// run on (a command's worth at a time) while the call takes what it will.
// False when the call dropped the connection, or never took the rest.
bool send_piece(int fd, std::string_view part) {
    for (int waits = 0; waits < 1000;) {
        const ssize_t n = send(fd, part.data(), part.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            part.remove_prefix(static_cast<size_t>(n));
            if (part.empty()) return true;
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        fuzz_clock.pass(50);
        service();
        drain(fd);
        while (console_server_read_key() >= 0) {
        }
        ++waits;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    clock_use(&fuzz_clock);
    fuzz_clock.pass(60000);  // a minute after the last input: every pace earned again
    static const std::string socket_path = [] {
        setenv("XDG_RUNTIME_DIR", fuzz_folder().c_str(), 1);
        console_server_info = call_info;
        std::string error;
        if (!console_server_open(error)) std::abort();
        return fuzz_folder() + "/vtr-keno/" + console_socket_name(getpid());
    }();
    static Console screen = [] {
        Console c;
        console_reset(c);
        return c;
    }();

    const int fd = console_connect(socket_path, 1000);
    if (fd < 0) std::abort();
    const std::string_view said = fuzz_bytes(data + 1, size - 1);
    const size_t piece = 1 + data[0] % 64;
    for (size_t at = 0; at < said.size(); at += piece) {
        const std::string_view part = said.substr(at, piece);
        if (!send_piece(fd, part)) break;  // dropped by the call
        fuzz_clock.pass(5);
        service();
        console_write(screen, "x");  // the screen changes between pieces
        console_server_update(screen);
        drain(fd);
        while (console_server_read_key() >= 0) {
        }
    }
    close(fd);
    for (int i = 0; i < 100 && console_server_peers() > 0; ++i) {
        fuzz_clock.pass(100);  // one waiting for its next command's turn sees the end then
        service();
    }
    if (console_server_peers() != 0) std::abort();  // a closed console must be let go
    return 0;
}
