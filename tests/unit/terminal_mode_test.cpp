// Terminals told apart by what they are: the controlling terminal behind
// /dev/tty is the same terminal as the standard input a BBS host made it,
// and a terminal reached through several descriptors is saved and given
// back once. Each case runs in a child process of its own, since a
// controlling terminal belongs to the whole process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal_mode.h"

namespace {

struct Pty {
    int master = -1;
    std::string slave_name;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave_name = ptsname(master);
    }
    ~Pty() {
        if (master >= 0) close(master);
    }
    int open_slave(int flags = O_NOCTTY) const { return open(slave_name.c_str(), O_RDWR | flags); }
};

// Run check in a child of its own session; its exit code is the first
// failed step (0: all held).
int in_child(const Pty& pty, bool take_terminal, int (*check)(const Pty&, int slave)) {
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = pty.open_slave(take_terminal ? 0 : O_NOCTTY);
        if (slave < 0) _exit(90);
        if (take_terminal && ioctl(slave, TIOCSCTTY, 0) != 0) _exit(91);
        _exit(check(pty, slave));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

bool modes_equal(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

TEST(TerminalIdentity, TheControllingTerminalIsTheSameAsDevTty) {
    Pty pty;
    ASSERT_FALSE(pty.slave_name.empty());
    EXPECT_EQ(in_child(pty, true, [](const Pty&, int slave) {
                  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
                  if (tty < 0) return 1;
                  if (!terminal_is_controlling(slave)) return 2;
                  if (!terminal_is_controlling(tty)) return 3;
                  if (!terminal_same(tty, slave)) return 4;
                  if (!terminal_same(slave, tty)) return 5;
                  return 0;
              }),
              0);
}

TEST(TerminalIdentity, AnotherTerminalIsNotTheControllingOne) {
    Pty ours, other;
    ASSERT_FALSE(other.slave_name.empty());
    EXPECT_EQ(in_child(ours, true, [](const Pty&, int slave) {
                  Pty second;
                  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
                  const int foreign = second.open_slave();
                  if (tty < 0 || foreign < 0) return 1;
                  if (terminal_is_controlling(foreign)) return 2;
                  if (terminal_same(tty, foreign)) return 3;
                  if (terminal_same(slave, foreign)) return 4;
                  const int again = second.open_slave();
                  if (!terminal_same(foreign, again)) return 5;  // one terminal, two descriptors
                  return 0;
              }),
              0);
}

TEST(TerminalIdentity, AProcessWithoutAControllingTerminalHasNone) {
    Pty pty;
    EXPECT_EQ(in_child(pty, false, [](const Pty&, int slave) { return terminal_is_controlling(slave) ? 1 : 0; }), 0);
}

// Standard input, standard output and /dev/tty all on one terminal, made raw
// through each: it is given back cooked, as it was handed over.
TEST(TerminalModes, OneTerminalThroughSeveralDescriptorsIsGivenBackAsItWas) {
    Pty pty;
    EXPECT_EQ(in_child(pty, true, [](const Pty& p, int slave) {
                  termios before{};
                  if (tcgetattr(slave, &before) != 0) return 1;
                  const int out = dup(slave);
                  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
                  if (!terminal_make_raw(slave) || !terminal_make_raw(out) || !terminal_make_raw(tty)) return 2;
                  termios raw{};
                  tcgetattr(slave, &raw);
                  if (raw.c_lflag & (ECHO | ICANON)) return 3;
                  terminal_restore_all();
                  termios after{};
                  tcgetattr(slave, &after);
                  if (!modes_equal(before, after)) return 4;
                  terminal_restore_all();  // twice is harmless
                  tcgetattr(p.open_slave(), &after);
                  return modes_equal(before, after) ? 0 : 5;
              }),
              0);
}

}  // namespace
