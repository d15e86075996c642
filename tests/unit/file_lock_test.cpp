// The whole-file lock against another process that holds it, as another
// node holds the score lock: had when that one lets go, given up after the
// timeout, and neither hastened nor ended by a hang-up during the wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/file_lock.h"
#include "support/scratch_dir.h"
#include "support/under_memcheck.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_ms(int ms) {
    timespec left{ms / 1000, static_cast<long>(ms % 1000) * 1000 * 1000};
    while (nanosleep(&left, &left) != 0) {
    }
}

// Memcheck (valgrind 3.19) takes F_OFD_SETLKW for a call that does not
// block and holds every signal until it returns: there neither the timer
// nor a hang-up can reach the wait.
bool signals_wait_for_ofd_locks() { return under_memcheck(); }

volatile sig_atomic_t hangups = 0;
volatile sig_atomic_t alarms = 0;
void on_hangup(int) { hangups = hangups + 1; }
void on_alarm(int) { alarms = alarms + 1; }

struct HoldCase {
    const char* what;
    int holder_lock;   // how the other node locks: F_OFD_SETLK, or F_SETLK as a kernel without OFD locks
    int hold_ms;       // how long it keeps the lock
    int timeout_ms;    // how long we wait for it
    int hangups;       // SIGHUPs sent to us while we wait, 60 ms apart
    bool had;          // we get the lock
};

std::ostream& operator<<(std::ostream& out, const HoldCase& c) { return out << c.what; }

class FileLock : public ::testing::TestWithParam<HoldCase> {
  protected:
    ScratchDir dir;
    std::string path = dir.file("VTR-KENO.LCK");
    int64_t* released_at = nullptr;  // when the holder let go, shared with it
    struct sigaction previous_hangup {}, previous_alarm {};

    void SetUp() override {
        write_file(path, "");
        released_at = static_cast<int64_t*>(
            mmap(nullptr, sizeof *released_at, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(released_at, MAP_FAILED);
        *released_at = -1;
        // As the door's own: the handlers only count, without SA_RESTART.
        struct sigaction count {};
        sigemptyset(&count.sa_mask);
        count.sa_handler = on_hangup;
        sigaction(SIGHUP, &count, &previous_hangup);
        count.sa_handler = on_alarm;
        sigaction(SIGALRM, &count, &previous_alarm);
        hangups = 0;
        alarms = 0;
    }
    void TearDown() override {
        sigaction(SIGHUP, &previous_hangup, nullptr);
        sigaction(SIGALRM, &previous_alarm, nullptr);
        munmap(released_at, sizeof *released_at);
    }

    // Another process that takes the lock, says so, sends the hang-ups,
    // keeps the lock for the rest of hold_ms and lets go.
    pid_t holder(const HoldCase& c) {
        int ready[2];
        if (pipe(ready) != 0) return -1;
        const pid_t pid = fork();
        if (pid == 0) {
            const int fd = open(path.c_str(), O_RDWR);
            flock whole{};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, c.holder_lock, &whole) != 0) _exit(90);
            if (write(ready[1], "h", 1) != 1) _exit(91);
            const pid_t waiter = getppid();
            for (int i = 0; i < c.hangups; ++i) {
                sleep_ms(60);
                kill(waiter, SIGHUP);
            }
            sleep_ms(c.hold_ms - 60 * c.hangups);
            *released_at = now_ms();
            close(fd);
            _exit(0);
        }
        close(ready[1]);
        char byte = 0;
        const bool held = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        return held ? pid : -1;
    }
};

TEST_P(FileLock, IsHadWhenTheHolderLetsGoOrGivenUpAtTheTimeout) {
    const HoldCase c = GetParam();
    if ((c.hangups > 0 || !c.had) && signals_wait_for_ofd_locks())
        GTEST_SKIP() << "signals do not reach an OFD lock's wait under memcheck";
    const pid_t other = holder(c);
    ASSERT_GT(other, 0) << "the other process did not get the lock";
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);

    const int64_t started = now_ms();
    const bool had = lock_whole_file_waiting(fd, c.timeout_ms);
    const int64_t ended = now_ms();

    EXPECT_EQ(had, c.had);
    EXPECT_EQ(static_cast<int>(hangups), c.hangups) << "every hang-up came during the wait";
    if (c.had) {
        EXPECT_GE(*released_at, 0) << "had while the other process still held it";
        EXPECT_GE(ended, *released_at);
        // Woken by the release itself, not by a later try or the timeout
        // (generous: a loaded machine may be slow to run us).
        EXPECT_LT(ended - *released_at, 1000) << "ms from the release to the lock";
    } else {
        EXPECT_EQ(*released_at, -1) << "the other process let go before we gave up";
        EXPECT_GE(ended - started, c.timeout_ms) << "gave up before the timeout";
        EXPECT_LT(ended - started, c.timeout_ms + 1500) << "gave up long after the timeout";
        kill(other, SIGKILL);
    }
    int status = 0;
    waitpid(other, &status, 0);
    if (c.had) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // The timer is gone and SIGALRM's handler is ours again.
    sleep_ms(100);
    EXPECT_EQ(static_cast<int>(alarms), 0) << "the timer fired after the wait";
    struct sigaction now {};
    sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, on_alarm);

    // Had, the lock excludes the others until it is let go.
    if (had) {
        const int another = open(path.c_str(), O_RDWR);
        flock whole{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        EXPECT_NE(fcntl(another, F_OFD_SETLK, &whole), 0);
        close(fd);
        EXPECT_EQ(fcntl(another, F_OFD_SETLK, &whole), 0);
        close(another);
    } else {
        close(fd);
    }
}

// Locks and marks on ranges of one file, each open of it as another node:
// a lock on some bytes leaves the others free; marks are shared, seen by
// every other open and never by their own.
TEST(FileLockRanges, ALockOfSomeBytesAndTheMarksOfOthers) {
    ScratchDir dir;
    const std::string path = dir.file("VTR-KENO.BLK");
    write_file(path, "");
    const int a = open(path.c_str(), O_RDWR), b = open(path.c_str(), O_RDWR), c = open(path.c_str(), O_RDWR);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    constexpr off_t LOCK_AT = off_t{1} << 40, MARK_AT = LOCK_AT + 1;

    EXPECT_TRUE(lock_range_waiting(a, LOCK_AT, 1, 100));
    EXPECT_TRUE(lock_range_waiting(b, LOCK_AT + 2, 1, 100)) << "a lock of other bytes hindered";
    EXPECT_TRUE(range_locked_by_another(c, 0, 0)) << "the whole file is free while a's bytes are locked";

    EXPECT_FALSE(range_locked_by_another(a, MARK_AT, 1));
    EXPECT_TRUE(mark_range(b, MARK_AT, 1));
    EXPECT_TRUE(mark_range(c, MARK_AT, 1)) << "marks are shared";
    EXPECT_TRUE(range_locked_by_another(a, MARK_AT, 1));
    EXPECT_TRUE(range_locked_by_another(b, MARK_AT, 1)) << "c's mark";
    unlock_range(c, MARK_AT, 1);
    EXPECT_FALSE(range_locked_by_another(b, MARK_AT, 1)) << "its own mark counted";
    EXPECT_TRUE(range_locked_by_another(c, MARK_AT, 1)) << "b's mark";
    EXPECT_TRUE(range_locked_by_another(c, LOCK_AT, 1)) << "a's lock";

    // Let go, a's bytes are free for the next one; closing lets go of marks.
    unlock_range(a, LOCK_AT, 1);
    EXPECT_TRUE(lock_range_waiting(c, LOCK_AT, 1, 100));
    close(b);
    EXPECT_FALSE(range_locked_by_another(a, MARK_AT, 1));
    close(a);
    close(c);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, FileLock,
    ::testing::Values(HoldCase{"LetGoBeforeTheTimeout", F_OFD_SETLK, 300, 5000, 0, true},
                      HoldCase{"AProcessLockLetGoBeforeTheTimeout", F_SETLK, 300, 5000, 0, true},
                      HoldCase{"LetGoBeforeTheTimeoutWithHangUpsDuringTheWait", F_OFD_SETLK, 400, 5000, 3, true},
                      HoldCase{"HeldPastTheTimeout", F_OFD_SETLK, 5000, 300, 0, false},
                      HoldCase{"HeldPastTheTimeoutWithHangUpsDuringTheWait", F_OFD_SETLK, 5000, 300, 3, false}),
    [](const ::testing::TestParamInfo<HoldCase>& info) { return std::string(info.param.what); });

}  // namespace
