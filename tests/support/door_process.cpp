/*
 * Starts the door as a child process and plays both the caller and the sysop to it.
 * DoorProcess::start builds the line from pipes, a socket pair or a pseudo-terminal, forks, and
 * keeps the test's ends. The private pump moves arriving bytes into output and sysop_output, and
 * the wait functions call it in a loop until their text or deadline comes, so the collected output
 * grows only while a test waits. The rest runs single commands through the shell, writes the file
 * behind a faked wall clock, and watches sockets and logs for signs of progress.
 */
#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <thread>

#include "scratch_dir.h"
#include "time_scale.h"

extern char** environ;

namespace {

// Deadlines use the steady clock, so a change of the machine's wall clock neither shortens nor
// lengthens a wait.
int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::vector<std::string> door_command_words() {
    std::vector<std::string> words;
    if (const char* prefix = std::getenv("VTR_TEST_DOOR_PREFIX")) {
        std::istringstream in(prefix);
        // The prefix is split at white space with no regard to quotes, so a single word of it
        // cannot hold a space.
        for (std::string word; in >> word;) words.push_back(word);
    }
    words.push_back(VTR_KENO_BINARY);
    return words;
}

std::string door_shell_command() {
    std::string command;
    for (const std::string& word : door_command_words()) {
        if (!command.empty()) command += ' ';
        command += '\'';
        // A quote inside a word ends the quoted part, adds an escaped quote and opens a new part:
        // it's becomes 'it'\''s'.
        for (char ch : word) command += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
        command += '\'';
    }
    return command;
}

CommandRun run_door_command(const std::string& folder, const std::string& args, const std::string& prefix) {
    // Caught outside the folder, which may be a full disk's.
    const ScratchDir capture;
    const std::string out = capture.file("command.out"), err = capture.file("command.err");
    // The folder and the capture paths are put in single quotes, so they must hold none
    // themselves; args and prefix reach the shell as written and may be several words. The &&
    // keeps the door from running when the folder cannot be entered.
    const std::string command = "cd '" + folder + "' && " + prefix + (prefix.empty() ? "" : " ") +
                                "'" VTR_KENO_BINARY "' " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    CommandRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The shell tells a signal that ended its last command as 128 + it
    // (the door itself never exits with more than 10).
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    // A door ended by SIGKILL (9) makes the shell exit with 137, which is turned into signal 9 and
    // code -1.
    if (run.code > 128) {
        run.signal = run.code - 128;
        run.code = -1;
    }
    run.out = read_file(out);
    run.err = read_file(err);
    return run;
}

std::string faketime_library() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"})
        if (access(path, R_OK) == 0) return path;
    return {};
}

bool WallClockFile::write(const std::string& text) const {
    // The text goes to a file beside the real one and is renamed over it, so a reader finds the
    // old content or the new. The result of fclose counts too, because buffered text may only fail
    // to reach the disk there.
    const std::string part = path + ".new";
    FILE* file = std::fopen(part.c_str(), "w");
    if (!file) return false;
    const bool written = std::fputs((text + "\n").c_str(), file) >= 0;
    if (std::fclose(file) != 0 || !written) return false;
    return std::rename(part.c_str(), path.c_str()) == 0;
}

bool WallClockFile::start_at(int64_t wall_seconds) {
    // With the real clock at 1000 and wall_seconds 400 the offset is -600; step(0) then writes it
    // without moving it.
    offset = wall_seconds - static_cast<int64_t>(time(nullptr));
    return step(0);
}

bool WallClockFile::step(int64_t seconds) {
    offset += seconds;
    // A negative number brings its own sign, so only the plus has to be added: 0 is written as
    // "+0".
    return write((offset < 0 ? "" : "+") + std::to_string(offset));
}

// The offset stays as it was, so a later step runs the clock on from that offset and not from the
// frozen time.
bool WallClockFile::freeze(const std::string& text) { return write(text); }

DoorProcess::~DoorProcess() {
    // A door that is still running is killed and reaped, so a test that stops early leaves neither
    // it nor a zombie behind.
    if (pid > 0 && exit_code == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    for (int fd : {to_door, from_door, sysop_tty, host_slave})
        if (fd >= 0) close(fd);
}

bool DoorProcess::host_terminal_modes(termios& modes) const {
    return host_slave >= 0 && tcgetattr(host_slave, &modes) == 0;
}

// Ignores SIGPIPE in the whole test process, so that a write to a door that has gone fails instead
// of ending the tests; the door inherits this through execve. False means that the setup or the
// fork failed. A failure in the child after the fork shows up later, as exit code 127.
bool DoorProcess::start(const std::string& node_dir, const Options& options) {
    ::signal(SIGPIPE, SIG_IGN);
    sysop_screen.utf8 = true;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return false;
    // The test keeps end 0 of the pair and the door gets end 1.
    int caller_socket[2] = {-1, -1};
    if ((options.caller_socket || options.output_socket) &&
        socketpair(AF_UNIX, SOCK_STREAM, 0, caller_socket) != 0)
        return false;
    int master = -1;
    std::string slave_name;
    if (options.sysop_terminal || options.host_terminal) {
        // O_NOCTTY keeps the new terminal from becoming the test's own controlling terminal.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave_name = ptsname(master);
        winsize size{25, 80, 0, 0};
        ioctl(master, TIOCSWINSZ, &size);
        if (options.host_terminal) {
            // While the test holds this descriptor the terminal does not hang up when the door
            // closes its own, so from_door stays open after the door's end and a wait for text
            // that never comes runs to its deadline.
            host_slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (host_slave < 0 || tcgetattr(host_slave, &host_modes_at_start) != 0) return false;
        }
    }

    std::vector<std::string> extras = options.env;
    if (!options.faketime.empty()) {
        extras.push_back("LD_PRELOAD=" + faketime_library());
        extras.push_back("FAKETIME=" + options.faketime);
        extras.push_back("FAKETIME_DONT_RESET=1");
        // AddressSanitizer's runtime refuses to start when another library is loaded ahead of it,
        // as a preloaded one is; this turns that check off.
        extras.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    }
    if (!options.faketime_file.empty()) {
        // Read again at every look at the clock (no caching), so that a
        // rewrite of the file steps the door's wall clock at once.
        extras.push_back("LD_PRELOAD=" + faketime_library());
        extras.push_back("FAKETIME_TIMESTAMP_FILE=" + options.faketime_file);
        extras.push_back("FAKETIME_NO_CACHE=1");
        extras.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
        extras.push_back("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    }
    // The extra settings replace inherited ones of the same name.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string setting(*e);
        // The name keeps its equals sign, so an extra TZDIR= does not replace an inherited TZ=.
        const std::string name = setting.substr(0, setting.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : extras) replaced = replaced || extra.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(setting);
    }
    env.insert(env.end(), extras.begin(), extras.end());

    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The new session also makes pid the number of a process group, which signal and wait_exit
        // rely on when they address -pid.
        setsid();  // no controlling terminal unless we give it one
        int slave = -1;
        if (!slave_name.empty()) {
            slave = open(slave_name.c_str(), O_RDWR);
            if (slave >= 0) ioctl(slave, TIOCSCTTY, 0);
        }
        if (options.host_terminal) {
            for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
        } else if (options.caller_socket) {
            const int null_fd = open("/dev/null", O_RDWR);
            for (int fd = 0; fd < 3; ++fd) dup2(null_fd, fd);
            dup2(caller_socket[1], 3);
        } else {
            dup2(in[0], 0);
            dup2(options.output_socket ? caller_socket[1] : out[1], 1);
            int null_fd = open("/dev/null", O_WRONLY);
            dup2(null_fd, 2);
        }
        // Without this the door would also hold the test's ends of its own pipes, and closing
        // to_door would never give it an end of input. Descriptor 3 is spared only when it carries
        // the caller's socket.
        for (int fd = options.caller_socket ? 4 : 3; fd < 1024; ++fd)
            if (fd != slave || options.host_terminal) close(fd);  // closing the last slave would hang it up
        if (chdir(node_dir.c_str()) != 0) _exit(127);
        std::vector<std::string> words;
        switch (options.wrapper) {
            case Options::Wrapper::NONE: break;
            // The first word after the script becomes $0 and the others "$@". With exec the door
            // takes over the shell's pid; in the other case the exit that follows gives the shell
            // something left to do, so it stays as the parent.
            case Options::Wrapper::SHELL_EXEC: words = {"/bin/sh", "-c", "exec \"$0\" \"$@\""}; break;
            case Options::Wrapper::SHELL_CHILD: words = {"/bin/sh", "-c", "\"$0\" \"$@\"; exit $?"}; break;
        }
        for (const std::string& word : options.command.empty() ? door_command_words() : options.command)
            words.push_back(word);
        words.insert(words.end(), options.args.begin(), options.args.end());
        std::vector<char*> argv, envp;
        // argv points into the strings of words, so words must not change from here on.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // execve does not search PATH, so the first word has to be a path, and a relative one
        // counts from node_dir. It returns only when it fails.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The test gives up its copies of the door's ends; if it kept the writing end of out,
    // from_door would never report the end of the door's output.
    close(in[0]);
    close(out[1]);
    if (options.caller_socket) {
        close(in[1]);
        close(out[0]);
        close(caller_socket[1]);
        // A second descriptor for the same socket lets close_input and pump each close their own
        // without touching the other's.
        to_door = dup(caller_socket[0]);
        from_door = caller_socket[0];
        fcntl(from_door, F_SETFL, O_NONBLOCK);
        return true;
    }
    if (options.host_terminal) {
        close(in[1]);
        close(out[0]);
        to_door = dup(master);
        from_door = master;
        fcntl(from_door, F_SETFL, O_NONBLOCK);
        return true;
    }
    to_door = in[1];
    from_door = out[0];
    if (options.output_socket) {
        close(out[0]);
        close(caller_socket[1]);
        from_door = caller_socket[0];
    }
    // Only on this path is the pseudo-terminal the sysop's; with host_terminal its master carries
    // the caller's line.
    sysop_tty = master;
    fcntl(from_door, F_SETFL, O_NONBLOCK);
    if (sysop_tty >= 0) fcntl(sysop_tty, F_SETFL, O_NONBLOCK);
    return true;
}

void DoorProcess::send(std::string_view bytes) {
    if (to_door < 0) return;
    if (write(to_door, bytes.data(), bytes.size()) < 0) {
    }
}

void DoorProcess::send_sysop(std::string_view bytes) {
    if (sysop_tty < 0) return;
    if (write(sysop_tty, bytes.data(), bytes.size()) < 0) {
    }
}

// Makes one poll and at most one read from each ready descriptor, so callers have to loop.
void DoorProcess::pump(int timeout_ms) {
    pollfd fds[2];
    int n = 0;
    if (from_door >= 0) fds[n++] = {from_door, POLLIN, 0};
    if (sysop_tty >= 0) fds[n++] = {sysop_tty, POLLIN, 0};
    if (n == 0 || poll(fds, static_cast<nfds_t>(n), timeout_ms) <= 0) return;
    char buffer[65536];
    for (int i = 0; i < n; ++i) {
        // A closed pipe can report a hang-up without readable data; the read below then finds the
        // end.
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
        std::string& into = fds[i].fd == from_door ? output : sysop_output;
        if (got > 0) {
            into.append(buffer, static_cast<size_t>(got));
            if (fds[i].fd == sysop_tty) sysop_screen.feed(std::string_view(buffer, static_cast<size_t>(got)));
        } else if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
            // The end of the stream or a lasting error closes the descriptor and sets it to -1,
            // which the wait loops take to mean that nothing more will come. EAGAIN and EINTR
            // leave it open for the next round.
            if (fds[i].fd == from_door) {
                close(from_door);
                from_door = -1;
            } else {
                close(sysop_tty);
                sysop_tty = -1;
            }
        }
    }
}

// Searches all output since the start, so text that arrived before the call satisfies it at once.
// To require a later occurrence, use wait_for_next.
bool DoorProcess::wait_for(std::string_view text, int timeout_ms) {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    while (output.find(text) == std::string::npos) {
        if (now_ms() >= until || (from_door < 0)) return output.find(text) != std::string::npos;
        pump(20);
    }
    return true;
}

bool DoorProcess::sysop_shows(std::string_view text) const {
    for (int row = 1; row <= AnsiScreen::ROWS; ++row)
        if (sysop_screen.find(row, text)) return true;
    return false;
}

// Goes by what the screen shows now: text that was painted over no longer counts, though it is
// still in sysop_output.
bool DoorProcess::wait_for_sysop(std::string_view text, int timeout_ms) {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    while (!sysop_shows(text)) {
        if (now_ms() >= until || sysop_tty < 0) return sysop_shows(text);
        pump(20);
    }
    return true;
}

int DoorProcess::wait_for_next(const std::vector<std::string>& texts, int timeout_ms) {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    for (;;) {
        // The earliest hit wins, not the first in the list. With position 0, output "Play? Quit?"
        // and texts {"Quit", "Play"}, Play is found at 0, so 1 is returned and position becomes 4;
        // the next call finds Quit at 6, returns 0 and moves position to 10. When two start at the
        // same place, the lower index wins.
        size_t best = std::string::npos;
        int found = -1;
        for (size_t i = 0; i < texts.size(); ++i) {
            const size_t at = output.find(texts[i], position);
            if (at != std::string::npos && at < best) {
                best = at;
                found = static_cast<int>(i);
            }
        }
        if (found >= 0) {
            position = best + texts[static_cast<size_t>(found)].size();
            return found;
        }
        if (now_ms() >= until || from_door < 0) return -1;
        pump(20);
    }
}

// On a pipe the door now reads an end of input. On a caller's socket or a host's terminal
// from_door still holds the same line, so it stays open.
void DoorProcess::close_input() {
    if (to_door >= 0) close(to_door);
    to_door = -1;
}

void DoorProcess::signal(int sig) {
    // On a host's terminal the door's whole session gets it, as the kernel
    // sends a hang-up: the door may be a shell wrapper's child.
    if (pid > 0) kill(host_slave >= 0 ? -pid : pid, sig);
}

// Keeps pumping while it waits, because a door blocked on a full pipe could never reach its exit.
int DoorProcess::wait_exit(int timeout_ms) {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            // SIGTERM (15) gives -115, so a death by signal cannot be mistaken for an exit code or
            // for the -1 of a timeout.
            exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
            // A door that a shell wrapper started may outlive the shell.
            while (host_slave >= 0 && kill(-pid, 0) == 0 && now_ms() < until) pump(20);
            for (int i = 0; i < 5; ++i) pump(5);  // what is left in the pipes
            return exit_code;
        }
        if (now_ms() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            exit_code = -1;
            return -1;
        }
        pump(20);
    }
}

namespace {

// Look every 5 ms until done() says so or timeout_ms (scaled) has gone by.
template <typename Done>
bool look_until(int timeout_ms, Done done) {
    // done() is asked before the deadline is checked, so even a timeout of 0 gets one look.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaled_ms(timeout_ms));
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::string listening_unix_socket(const std::string& part) {
    // Num RefCount Protocol Flags Type St Inode Path; a listening socket's
    // flags hold the kernel's accept-connections bit (1 << 16).
    std::istringstream listing(read_file("/proc/net/unix"));
    std::string line;
    while (std::getline(listing, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        // A socket without a name has no eighth field and is skipped here.
        if (!(fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path)) continue;
        if (path.find(part) == std::string::npos) continue;
        if (std::strtoul(flags.c_str(), nullptr, 16) & 0x10000UL) return path;
    }
    return "";
}

bool wait_for_console_step(pid_t pid, const std::string& log_path, int timeout_ms) {
    // The closing dash keeps pid 12 from matching the socket of pid 123.
    const std::string named = "/call-" + std::to_string(pid) + "-";
    return look_until(timeout_ms, [&] {
        return !listening_unix_socket(named).empty() ||
               read_file(log_path).find("No sysop console for this call") != std::string::npos;
    });
}

bool wait_for_text_in_file(const std::string& path, const std::string& text, int timeout_ms) {
    return look_until(timeout_ms, [&] { return read_file(path).find(text) != std::string::npos; });
}
