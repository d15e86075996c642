#include "platform/file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

// Where the kernel has no OFD locks, process locks stand in for them.
#ifndef F_OFD_SETLK
#define F_OFD_SETLK F_SETLK
#define F_OFD_SETLKW F_SETLKW
#define F_OFD_GETLK F_GETLK
#endif

namespace {

// Set by the timer's signal; the wait looks at it each time the kernel
// hands control back.
volatile sig_atomic_t timed_out = 0;

void on_timeout(int) { timed_out = 1; }

// Once the time is up the timer goes on firing at this pace: should its
// first signal come just before the process goes to sleep in fcntl, the
// next one still wakes it.
constexpr long REFIRE_NS = 20L * 1000 * 1000;

timespec monotonic_now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

bool reached(const timespec& deadline) {
    const timespec now = monotonic_now();
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

flock range_of(short type, off_t start, off_t length) {
    flock range{};  // l_pid 0, as OFD locks need
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = length;
    return range;
}

// One fcntl of a lock on the range, as an OFD lock, or as a process lock
// on a kernel that has none (ofd is then cleared): true when it succeeded,
// else false with errno (EINTR when a signal ended a wait).
bool range_fcntl(int fd, int ofd_command, int process_command, short type, off_t start, off_t length, bool& ofd) {
    flock range = range_of(type, start, length);
    if (ofd) {
        if (fcntl(fd, ofd_command, &range) == 0) return true;
        if (errno != EINVAL) return false;
        ofd = false;  // a kernel without OFD locks
        range = range_of(type, start, length);
    }
    return fcntl(fd, process_command, &range) == 0;
}


// The timer that ends the wait, aimed at this thread alone where the
// kernel can (another thread must not take the signal and leave this one
// asleep).
bool arm_timer(timer_t& timer, int timeout_ms) {
    sigevent event{};
    event.sigev_signo = SIGALRM;
#if defined(SIGEV_THREAD_ID) && defined(SYS_gettid)
    event.sigev_notify = SIGEV_THREAD_ID;
    event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));  // glibc names no accessor for it
#else
    event.sigev_notify = SIGEV_SIGNAL;
#endif
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
    itimerspec when{};
    when.it_value.tv_sec = timeout_ms / 1000;
    when.it_value.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000 * 1000;
    when.it_interval.tv_nsec = REFIRE_NS;
    if (timer_settime(timer, 0, &when, nullptr) != 0) {
        timer_delete(timer);
        return false;
    }
    return true;
}

}  // namespace

bool lock_whole_file_waiting(int fd, int timeout_ms) { return lock_range_waiting(fd, 0, 0, timeout_ms); }

bool lock_range_waiting(int fd, off_t start, off_t length, int timeout_ms) {
    // A lock nobody holds is had at once, without the timer.
    bool ofd = true;
    if (range_fcntl(fd, F_OFD_SETLK, F_SETLK, F_WRLCK, start, length, ofd)) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (timeout_ms < 1) timeout_ms = 1;
    timespec deadline = monotonic_now();
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000 * 1000;
    if (deadline.tv_nsec >= 1000L * 1000 * 1000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000L * 1000 * 1000;
    }

    // No SA_RESTART: the signal must end the fcntl with EINTR, not resume it.
    struct sigaction alarm {}, previous_alarm {};
    alarm.sa_handler = on_timeout;
    sigemptyset(&alarm.sa_mask);
    sigaction(SIGALRM, &alarm, &previous_alarm);
    sigset_t only_alarm, previous_mask;
    sigemptyset(&only_alarm);
    sigaddset(&only_alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &only_alarm, &previous_mask);
    timed_out = 0;

    bool locked = false;
    timer_t timer{};
    if (arm_timer(timer, timeout_ms)) {
        // Any other signal (a hang-up, told to stop) ends the wait with EINTR
        // too: go back to waiting, the caller looks at its flags once the
        // lock is had or the time is up.
        while (!timed_out && !reached(deadline)) {
            if (range_fcntl(fd, F_OFD_SETLKW, F_SETLKW, F_WRLCK, start, length, ofd)) {
                locked = true;
                break;
            }
            if (errno != EINTR) break;
        }
        timer_delete(timer);  // disarmed before SIGALRM's handler goes back
    }

    pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
    sigaction(SIGALRM, &previous_alarm, nullptr);
    return locked;
}

bool mark_range(int fd, off_t start, off_t length) {
    bool ofd = true;
    return range_fcntl(fd, F_OFD_SETLK, F_SETLK, F_RDLCK, start, length, ofd);
}

bool range_locked_by_another(int fd, off_t start, off_t length) {
    flock range = range_of(F_WRLCK, start, length);
    if (fcntl(fd, F_OFD_GETLK, &range) != 0) {
        range = range_of(F_WRLCK, start, length);
        if (fcntl(fd, F_GETLK, &range) != 0) return false;
    }
    return range.l_type != F_UNLCK;
}

void unlock_range(int fd, off_t start, off_t length) {
    bool ofd = true;
    range_fcntl(fd, F_OFD_SETLK, F_SETLK, F_UNLCK, start, length, ofd);
}
