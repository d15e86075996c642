#include "platform/file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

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

// One wait in the kernel for the lock: true when it is held, else false
// with errno (EINTR when a signal ended the wait).
bool wait_in_kernel(int fd, bool& ofd) {
    flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;  // l_start 0, l_len 0: the whole file, however long; l_pid 0 as OFD locks need
#ifdef F_OFD_SETLKW
    if (ofd) {
        if (fcntl(fd, F_OFD_SETLKW, &whole) == 0) return true;
        if (errno != EINVAL) return false;
        ofd = false;  // a kernel without OFD locks
        whole = flock{};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
    }
#else
    ofd = false;
#endif
    return fcntl(fd, F_SETLKW, &whole) == 0;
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

bool lock_whole_file_waiting(int fd, int timeout_ms) {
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
        bool ofd = true;
        // Any other signal (a hang-up, told to stop) ends the wait with EINTR
        // too: go back to waiting, the caller looks at its flags once the
        // lock is had or the time is up.
        while (!timed_out && !reached(deadline)) {
            if (wait_in_kernel(fd, ofd)) {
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
