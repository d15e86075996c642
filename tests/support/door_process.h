// The real door binary started as a BBS starts it: in a node folder, the
// caller's line on standard input and output (pipes, or a pseudo-terminal
// made the door's controlling terminal as BBS hosts do), optionally with a
// sysop's terminal (a pseudo-terminal as its controlling terminal) and a
// faked clock.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ansi_screen.h"

struct DoorProcess {
    pid_t pid = -1;
    int to_door = -1;     // the caller's keys
    int from_door = -1;   // what reaches the caller
    int sysop_tty = -1;   // master side of the sysop's terminal, or -1
    std::string output;   // everything the caller received so far (or the door's standard output)
    std::string sysop_output;  // everything painted on the sysop's terminal
    AnsiScreen sysop_screen;   // what the sysop's terminal shows now
    int exit_code = -1;   // once it ended; -100 - the signal when killed by one

    struct Options {
        std::vector<std::string> args;      // after the program name
        std::vector<std::string> env;       // extra NAME=value settings
        bool sysop_terminal = false;        // give the door a controlling terminal
        std::string faketime;               // a libfaketime FAKETIME value, or empty
        // The caller's line on a new pseudo-terminal that is the door's
        // controlling terminal (openpty, setsid, TIOCSCTTY, as forkpty does),
        // standard input, output and error all on it, left cooked with echo.
        bool host_terminal = false;
        // How the host starts the door: directly, or through a shell that
        // execs it, or through one that runs it as a child (the door then
        // does not lead its session).
        enum class Wrapper { NONE, SHELL_EXEC, SHELL_CHILD } wrapper = Wrapper::NONE;
        // The caller's connection as an inherited socket on descriptor 3, as
        // a host hands a socket door its caller; standard input and output
        // are then /dev/null.
        bool caller_socket = false;
        // Standard output on a socket (a relay's, as a host that joins the
        // caller through one hands it over), standard input still the pipe.
        bool output_socket = false;
        // The door's wall clock read from this libfaketime timestamp file,
        // which the test may rewrite during the call (see WallClockFile):
        // the door sees each new value at once, its monotonic clock stays
        // the machine's. Empty for none; not together with faketime.
        std::string faketime_file{};
        // The words that start the door in place of the binary under test
        // (a copy of it run as another user, say), or empty.
        std::vector<std::string> command{};
    };

    ~DoorProcess();
    bool start(const std::string& node_dir, const Options& options);
    void send(std::string_view bytes);
    void send_sysop(std::string_view bytes);
    // Read what the door sends until the text has arrived; false on timeout.
    bool wait_for(std::string_view text, int timeout_ms = 10000);
    // Wait until the sysop's screen shows the text on one of its rows.
    bool wait_for_sysop(std::string_view text, int timeout_ms = 10000);
    bool sysop_shows(std::string_view text) const;
    // Wait for the first of the texts to arrive after the read position;
    // returns its index (or -1 on timeout) and moves the position past it.
    int wait_for_next(const std::vector<std::string>& texts, int timeout_ms = 15000);
    size_t position = 0;  // where wait_for_next looks from
    void close_input();
    // Wait for the end; kills the door and returns -1 when it takes longer.
    int wait_exit(int timeout_ms = 10000);
    void signal(int sig);
    // The modes of the host's terminal (host_terminal only), read through a
    // descriptor the test keeps; false when there is none.
    bool host_terminal_modes(termios& modes) const;

    int host_slave = -1;  // the test's own descriptor of the host's terminal
    termios host_modes_at_start{};  // its modes as the host handed it over

  private:
    void pump(int timeout_ms);
};

// The path of a Unix socket that is listening (connects to it are taken)
// and whose path holds part, or empty if there is none. A socket is named
// from its bind, a moment before its listen: a connect in between is
// refused, so a test that saw only the name would race the door.
std::string listening_unix_socket(const std::string& part);
// A call opens its sysop console once its first screen has gone to the
// caller: wait (up to timeout_ms) until the call pid has a console socket
// listening, or its log, at log_path, says why it has none. False if neither.
bool wait_for_console_step(pid_t pid, const std::string& log_path, int timeout_ms = 5000);
// Wait (up to timeout_ms) until the file at path holds text: a line a call
// writes to its log a moment after what the test saw.
bool wait_for_text_in_file(const std::string& path, const std::string& text, int timeout_ms = 5000);

// The libfaketime library, or empty when it is not installed.
std::string faketime_library();

// The wall clock of a door started with Options::faketime_file: the file
// holds an offset from the real time ("+N", "-N" seconds) or a frozen
// calendar time ("2026-03-02 13:15:42", in the door's TZ). Each write puts a
// whole new file in place, so the door never reads half of one.
struct WallClockFile {
    std::string path;
    int64_t offset = 0;  // seconds the faked wall clock runs ahead of the real one

    explicit WallClockFile(std::string file) : path(std::move(file)) {}
    // Run the wall clock from this calendar time (seconds since 1970) on.
    bool start_at(int64_t wall_seconds);
    // Step it by this many seconds (back when negative), as a sysop's
    // date -s or an NTP client does; it runs on from there.
    bool step(int64_t seconds);
    // Stop it at a calendar time, given as libfaketime reads one
    // ("2026-03-02 13:15:42": without '@' it stands still).
    bool freeze(const std::string& text);
    bool write(const std::string& text) const;
};

// The words that start the door: the binary, after the words of the
// environment's VTR_TEST_DOOR_PREFIX when it is set (make test-valgrind puts
// every door under memcheck so).
std::vector<std::string> door_command_words();
// The same as one command for a shell, each word quoted.
std::string door_shell_command();

// A command beside a call (--scores-json, --league-sync ...), run with the
// shell in folder as cron would, after the words of prefix when given (an
// environment, prlimit ...): its exit code, standard output and error.
struct CommandRun {
    int code = -1;    // -1 when it did not exit (see signal)
    int signal = 0;   // the signal that ended it, or 0
    std::string out, err;
};
CommandRun run_door_command(const std::string& folder, const std::string& args, const std::string& prefix = "");
