#include "door/door_process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include "line/line_choice.h"
#include "line/line_codec.h"
#include "line/socket_connect.h"
#include "line/stdio_line.h"
#include "platform/clock.h"
#include "platform/fossil_driver.h"
#include "platform/terminal_mode.h"
#include "platform/termination.h"
#include "sysop/console.h"
#include "sysop/console_server.h"
#include "sysop/renderer.h"
#include "sysop/tty_keyboard.h"

void (*platform_idle_hook)() = nullptr;

namespace {

struct PlatformState {
    int controlling_tty = -1;  // /dev/tty, the sysop's terminal, opened when the line is attached, or -1
    int sysop_fd = -1;         // the sysop's terminal once attached, or -1
    int port = -2;             // driver port of the call; -2 until attached
    int line_fd = -1;          // a socket line's descriptor once prepared, or -1
    std::string messages;      // lines for the sysop, shown at exit
    bool line_gone_seen = false;  // a key wait has been told that the caller left
    bool consoles_waited = false;  // the last wake-up served the caller's line and not the consoles
};

// The local keyboard of the call: the sysop's terminal when there is one,
// and the keys of every console attached over the console socket.
struct MergedKeyboard : LocalKeyboard {
    LocalKeyboard* tty = nullptr;  // the sysop's terminal's keyboard, or none
    int peek() override {
        const int key = tty ? tty->peek() : -1;
        return key >= 0 ? key : console_server_peek_key();
    }
    int read() override {
        if (tty && tty->peek() >= 0) return tty->read();
        const int key = console_server_read_key();
        return key >= 0 ? key : (tty ? tty->read() : -1);
    }
    int wait_fd() const override { return tty ? tty->wait_fd() : -1; }
    int wake_within_ms() const override { return tty ? tty->wake_within_ms() : -1; }
    void close() override {
        if (tty) tty->close();
    }
};

PlatformState platform;
StdioLine stdio_line;
TtyKeyboard tty_keyboard;
MergedKeyboard merged_keyboard;
void on_fatal_signal(int sig) {
    console_server_close();
    terminal_restore_all();
    renderer_emergency_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

bool same_file(int a, int b) {
    if (isatty(a) || isatty(b)) return terminal_same(a, b);
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Where the sysop's messages go when the sysop's terminal is not known:
// standard error, unless it may be the caller's line.
int message_fd() {
    if (platform.sysop_fd >= 0) return platform.sysop_fd;
    if (platform.port == -1) return 2;  // a local call has no caller's line
    if (same_file(2, 1) || same_file(2, 0)) return -1;
    return 2;
}

}  // namespace

void platform_ignore_write_signals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

void platform_start() {
    platform_termination_install();

    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    fatal.sa_flags = SA_RESETHAND;
    sigemptyset(&fatal.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &fatal, nullptr);

    fossil_driver.line = &stdio_line;
    fossil_driver.attach = platform_attach;
}

bool platform_prepare_line(std::string& error) {
    switch (line_choice.kind) {
        case LineKind::SOCKET: {
            struct stat st {};
            if (fstat(line_choice.socket_fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
                error = "Descriptor " + std::to_string(line_choice.socket_fd) + " is not the caller's socket.";
                return false;
            }
            platform.line_fd = line_choice.socket_fd;
            return true;
        }
        case LineKind::CONNECT:
            platform.line_fd = socket_connect(line_choice.host, line_choice.port, error);
            return platform.line_fd >= 0;
        default:
            return true;
    }
}

void platform_attach(int port) {
    platform.port = port;
    const bool local = port < 0;
    if (!local) {
        if (platform.line_fd >= 0) {
            stdio_line.in_fd = platform.line_fd;
            stdio_line.out_fd = platform.line_fd;
        }
        if (line_uses_telnet(line_choice)) stdio_line.telnet = make_telnet_codec();
        if (line_choice.utf8) stdio_line.charset = make_utf8_codec();
        stdio_line.open();
        // Standard error on the caller's line (a host's pseudo-terminal on
        // all three): what a library or the runtime says there (a fatal
        // fault's words, a checker's report) must neither reach the caller
        // nor hold the door at its end on a line nobody reads. It goes
        // nowhere; the sysop's messages never used it then.
        if (same_file(2, stdio_line.in_fd) || same_file(2, stdio_line.out_fd)) {
            const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
            if (nowhere >= 0 && nowhere != 2) {
                dup2(nowhere, 2);
                close(nowhere);
            }
        }
    }
    // A BBS host that starts the door on a pseudo-terminal of its own makes
    // it the door's controlling terminal: in a remote call that terminal is
    // the caller's line, and the sysop has no console here. Every key on it
    // is the caller's, and nothing of the sysop's view goes down it.
    // Otherwise the controlling terminal, if any, is the sysop's.
    if (local || !(terminal_is_controlling(0) || terminal_is_controlling(1)))
        platform.controlling_tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int tty = platform.controlling_tty;
    // Consoles attached over the socket are a local keyboard too.
    fossil_driver.keyboard = &merged_keyboard;
    if (tty < 0 && !local) return;  // headless: the console model is kept all the same
    // A local call always has the keyboard, even without a terminal: it is
    // what ends the call when the door is told to stop.
    tty_keyboard.open(tty, local);
    merged_keyboard.tty = &tty_keyboard;
    if (tty >= 0 && renderer_open(tty)) platform.sysop_fd = tty;
}

void platform_flush() {
    fossil_driver_flush();
    renderer_paint(local_console);
    console_server_update(local_console);
}

bool platform_open_console(std::string& error) { return console_server_open(error); }

void platform_pause(int ms) {
    platform_flush();
    // A signal may end a sleep early: sleep out the rest, on the clock that
    // only goes forward.
    Clock& clock = clock_current();
    const int64_t until = clock.monotonic_ms() + ms;
    for (int64_t left = ms; left > 0; left = until - clock.monotonic_ms()) clock.sleep_ms(static_cast<int>(left));
}

void platform_delay(int ms) {
    platform_flush();
    // A caller who hangs up, or a BBS that says stop, ends the wait at once:
    // the call then ends within moments, whatever it was showing. Keys typed
    // meanwhile are kept for the next key wait.
    Clock& clock = clock_current();
    SerialLine* line = platform.port >= 0 ? fossil_driver.line : nullptr;
    const int64_t until = clock.monotonic_ms() + ms;
    for (;;) {
        if (platform_termination_requested() || (line && !line->carrier())) return;
        const int64_t left = until - clock.monotonic_ms();
        if (left <= 0) return;
        const int fds[2] = {line ? line->wait_fd() : -1, platform_termination_fd()};
        if (fds[0] < 0 && fds[1] < 0) {
            clock.sleep_ms(static_cast<int>(left));
            return;
        }
        bool ready[2] = {false, false};
        clock.wait_input(fds, 2, static_cast<int>(left), ready);
        if (ready[1]) {
            platform_termination_drain();
            continue;  // told to stop: the loop's first test ends the delay
        }
        if (ready[0] && !line->take_waiting()) {  // a flood of keys: just sleep out the rest
            const int64_t rest = until - clock.monotonic_ms();
            if (rest > 0) clock.sleep_ms(static_cast<int>(rest));
            return;
        }
    }
}

void platform_idle(int ms) {
    platform_flush();
    if (platform_idle_hook) platform_idle_hook();
    int fds[MAX_WAIT_FDS];
    bool hangup_only[MAX_WAIT_FDS] = {};
    int count = 0;
    const bool has_line = platform.port >= 0 && fossil_driver.line;
    if (has_line) {
        fds[count++] = fossil_driver.line->wait_fd();
        // The caller's output half, when it is a descriptor of its own: a
        // reader that goes away from it (a pipe closed, a relay gone) ends
        // the wait as a hang-up of the input does.
        hangup_only[count] = true;
        fds[count++] = fossil_driver.line->hangup_fd();
    }
    if (fossil_driver.keyboard) fds[count++] = fossil_driver.keyboard->wait_fd();
    const int termination_at = count;
    fds[count++] = platform_termination_fd();
    const int first_console_fd = count;
    count += console_server_fds(fds + count, MAX_WAIT_FDS - count, hangup_only + count);
    // Sleep until input, or for as long as the key wait has nothing to do.
    // A keyboard with half a key sequence, or a console with a screen still
    // on its way, wants a look sooner.
    Clock& clock = clock_current();
    int wait = ms < 0 ? 0 : ms;
    // The caller just left (the read that found the end of input): the key
    // wait sees it at once, the first time without a sleep; after that a
    // short nap all the same, so that no loop can ever spin on a line that
    // is gone.
    if (platform.port >= 0 && fossil_driver.line && !fossil_driver.line->carrier()) {
        if (!platform.line_gone_seen) {
            platform.line_gone_seen = true;
            return;
        }
        if (wait > 20) wait = 20;
    }
    const int keyboard_wake = fossil_driver.keyboard ? fossil_driver.keyboard->wake_within_ms() : -1;
    if (keyboard_wake >= 0 && keyboard_wake < wait) wait = keyboard_wake;
    const int console_wake = console_server_wake_within_ms();
    if (console_wake >= 0 && console_wake < wait) wait = console_wake;
    bool ready[MAX_WAIT_FDS];
    clock.wait_input(fds, count, wait, ready, hangup_only);
    if (ready[termination_at]) platform_termination_drain();
    if (has_line && ready[1]) {
        fossil_driver.line->take_waiting();  // finds the hang-up: the key wait then ends the call
        return;
    }
    // The caller's key comes first: when it woke the wait, the consoles are
    // served on the next pass, after its echo (their sockets end that wait
    // at once), but never put off twice in a row.
    if (has_line && ready[0] && !platform.consoles_waited) {
        platform.consoles_waited = true;
        return;
    }
    platform.consoles_waited = false;
    console_server_service(ready + first_console_fd);
}

bool (*platform_screen_watched_hook)() = nullptr;

bool platform_screen_watched() {
    if (platform_screen_watched_hook) return platform_screen_watched_hook();
    return platform.sysop_fd >= 0 || console_server_watchers() > 0;
}

void platform_sysop_message(std::string_view line) {
    platform.messages.append(line);
    platform.messages += '\n';
}

std::string platform_take_sysop_messages() {
    std::string taken;
    taken.swap(platform.messages);
    return taken;
}

void (*platform_exit_hook)(int code) = nullptr;

void platform_exit(int code) {
    fossil_driver_flush();
    renderer_paint(local_console);
    console_server_update(local_console);
    console_server_close();
    renderer_close();
    terminal_restore_all();
    int fd = message_fd();
    if (fd >= 0 && !platform.messages.empty()) write_all(fd, platform.messages);
    platform.messages.clear();
    if (platform_exit_hook) platform_exit_hook(code);
    std::exit(code);
}
