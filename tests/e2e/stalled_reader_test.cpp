// A caller whose reader stops reading (a client that froze, a host that no
// longer takes the bytes off its side): the door never sits in a write for
// ever. Output that makes no progress for the stall limit is a hang-up, on a
// pipe, an inherited socket and a host's pseudo-terminal alike: the time goes
// back and the node is free. A stop signal ends the wait for room at once.
//
// The cases that wait out the limit take a minute each (the limit is the
// door's own 60 seconds); ctest runs them side by side. So do the slow
// readers below, which read for longer than the limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "line/stdio_line.h"
#include "support/door_process.h"
#include "support/loopback.h"
#include "support/node_files.h"
#include "support/stderr_note.h"
#include "support/time_scale.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

enum class Line { PIPE, SOCKET, HOST_TERMINAL };

struct StallCase {
    const char* label;
    Line line;
    bool stop_signal;  // SIGTERM a few seconds into the stall, or else wait out the limit
    bool stderr_note = false;  // something writes on the door's standard error at its end
};

class StalledReader : public ::testing::TestWithParam<StallCase>, public NodeFiles {
  protected:
    DoorProcess door;
    rusage usage{};
    void SetUp() override {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
    bool start() {
        DoorProcess::Options options;
        if (GetParam().line == Line::SOCKET) {
            options.caller_socket = true;
            options.args = {"--line", "socket:3"};
        }
        options.host_terminal = GetParam().line == Line::HOST_TERMINAL;
        if (GetParam().stderr_note) options.env = stderr_note_env();
        return door.start(node.path, options);
    }
    // Wait for the door's end without reading a byte of what it sends.
    int wait_exit_unread(int timeout_ms) {
        const int64_t until = now_ms() + timeout_ms;
        for (;;) {
            int status = 0;
            if (wait4(door.pid, &status, WNOHANG, &usage) == door.pid) {
                door.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -100 - WTERMSIG(status);
                return door.exit_code;
            }
            if (now_ms() >= until) return -1;  // the fixture's end kills it
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
};

TEST_P(StalledReader, EndsTheCallAndHandsTheTimeBack) {
    const int64_t started = now_ms();
    ASSERT_TRUE(start());
    // The odds screen and back to the main menu, again and again: far more
    // than any pipe, socket or terminal buffer holds, and nobody reads it.
    std::string keys;
    for (int i = 0; i < 400; ++i) keys += "A ";
    door.send(keys);
    if (GetParam().stop_signal) {
        std::this_thread::sleep_for(std::chrono::milliseconds(3000));
        ASSERT_EQ(wait_exit_unread(0), -1) << "the door did not wait for its reader";
        const int64_t signalled = now_ms();
        door.signal(SIGTERM);
        EXPECT_EQ(wait_exit_unread(scaled_ms(5000)), 1);
        EXPECT_LT(now_ms() - signalled, scaled_ms(2600)) << "ms from the signal to the end";
    } else {
        EXPECT_EQ(wait_exit_unread(scaled_ms(STALL_LIMIT_MS + 40000)), 1) << "still in a write";
        EXPECT_GE(now_ms() - started, STALL_LIMIT_MS) << "a reader that is merely slow was dropped early";
        // The wait for room sleeps in the kernel.
        const double cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        EXPECT_LT(cpu_seconds, scaled_ms(10000) / 1000.0);
    }
    EXPECT_EQ(exitinfo()[453], 5);  // written back
    EXPECT_GE(int16_at(exitinfo(), EXITINFO_ALLOWED), 55);
}

std::string label(const ::testing::TestParamInfo<StallCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Lines, StalledReader,
                         ::testing::Values(StallCase{"Pipe", Line::PIPE, false},
                                           StallCase{"Socket", Line::SOCKET, false},
                                           StallCase{"HostTerminal", Line::HOST_TERMINAL, false},
                                           StallCase{"PipeThenStopSignal", Line::PIPE, true},
                                           StallCase{"SocketThenStopSignal", Line::SOCKET, true},
                                           StallCase{"HostTerminalThenStopSignal", Line::HOST_TERMINAL, true},
                                           // Standard error is the caller's full terminal too: a checker's
                                           // report there (a leak checker that failed, as one may on a
                                           // loaded machine) must not hold the door's end for ever.
                                           StallCase{"HostTerminalWithANoteOnStandardError", Line::HOST_TERMINAL,
                                                     false, true}),
                         label);

// A caller who reads slowly but never stops (300 baud: four bytes every
// 133 ms) with far more typed ahead than the line's buffers hold: a socket
// pair, a pipe, TCP and a host's pseudo-terminal each report room only now
// and then, or only once much has drained, but the caller takes bytes all the
// time, and the door waits on it as long as it keeps doing so. A stop signal
// ends the call then, with the time handed back.
//
// Each case reads for more than the stall limit: over a minute (ctest runs
// them side by side).
enum class SlowLine { SOCKET_PAIR, PIPE, TCP, HOST_TERMINAL };

struct SlowCase {
    const char* label;
    SlowLine line;
    int pairs;  // "O " pairs typed ahead: the about screen and the menu each
};

class SlowReader : public ::testing::TestWithParam<SlowCase>, public NodeFiles {
  protected:
    DoorProcess door;
    int reader = -1;  // what the caller reads from
    void SetUp() override {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
    void TearDown() override {
        if (GetParam().line == SlowLine::TCP && reader >= 0) close(reader);
    }
    bool start() {
        DoorProcess::Options options;
        int listener = -1, port = 0;
        switch (GetParam().line) {
            case SlowLine::SOCKET_PAIR:
                options.caller_socket = true;
                options.args = {"--line", "socket:3", "--telnet", "off"};
                break;
            case SlowLine::TCP:
                listener = loopback_listener(port);
                if (listener < 0) return false;
                options.args = {"--line", "connect:127.0.0.1:" + std::to_string(port)};
                break;
            case SlowLine::HOST_TERMINAL:
                options.host_terminal = true;
                break;
            case SlowLine::PIPE:
                break;
        }
        if (!door.start(node.path, options)) return false;
        reader = door.from_door;
        if (listener >= 0) {
            reader = accept(listener, nullptr, nullptr);
            close(listener);
            if (reader < 0) return false;
            int small = 4096;  // a caller's window that fills soon
            setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            door.to_door = dup(reader);
            fcntl(reader, F_SETFL, O_NONBLOCK);
        }
        return true;
    }
    bool running() {
        int status = 0;
        return waitpid(door.pid, &status, WNOHANG) == 0;
    }
};

TEST_P(SlowReader, IsNeverCutOff) {
    ASSERT_TRUE(start());
    std::string keys;
    for (int i = 0; i < GetParam().pairs; ++i) keys += "O ";
    door.send(keys);
    const int64_t started = now_ms();
    // The gaps between bytes, from the first: the door's start (slow under
    // memcheck on a loaded machine) is no wait of a line that had room.
    int64_t last_byte = -1, longest_gap = 0;
    size_t taken = 0;
    while (now_ms() - started < STALL_LIMIT_MS + 15000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(133));
        char bytes[4];
        const ssize_t n = read(reader, bytes, sizeof bytes);
        if (n > 0) {
            taken += static_cast<size_t>(n);
            if (last_byte >= 0) longest_gap = std::max(longest_gap, now_ms() - last_byte);
            last_byte = now_ms();
        }
        ASSERT_TRUE(running()) << "cut off after " << now_ms() - started << " ms, " << taken << " bytes taken";
    }
    EXPECT_GE(last_byte, 0) << "nothing came";
    EXPECT_LT(longest_gap, scaled_ms(2000)) << "the caller was kept waiting for bytes";
    EXPECT_GT(taken, 1500u);
    const int64_t signalled = now_ms();
    kill(door.pid, SIGTERM);
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_LT(now_ms() - signalled, scaled_ms(2600)) << "ms from the signal to the end";
    EXPECT_EQ(exitinfo()[453], 5);  // written back
    EXPECT_GE(int16_at(exitinfo(), EXITINFO_ALLOWED), 55);
}

std::string slow_label(const ::testing::TestParamInfo<SlowCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(At300Baud, SlowReader,
                         ::testing::Values(SlowCase{"SocketPair", SlowLine::SOCKET_PAIR, 200},
                                           SlowCase{"Pipe", SlowLine::PIPE, 60},
                                           SlowCase{"Tcp", SlowLine::TCP, 200},
                                           SlowCase{"HostTerminal", SlowLine::HOST_TERMINAL, 60}),
                         slow_label);

}  // namespace
