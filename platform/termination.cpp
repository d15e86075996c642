#include "platform/termination.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

namespace {

volatile sig_atomic_t termination = 0;
// The signal also counts up an event counter, and every wait watches it:
// the flag alone would be seen only when the wait ran out (a key wait may
// sleep a minute).
int termination_fd = -1;

void on_termination(int) {
    termination = 1;
    if (termination_fd >= 0) {
        const int saved = errno;
        const uint64_t one = 1;
        if (write(termination_fd, &one, sizeof one) < 0) {
            // at its limit: it is readable already
        }
        errno = saved;
    }
}

}  // namespace

void platform_termination_install() {
    termination_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    struct sigaction stop {};
    stop.sa_handler = on_termination;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGHUP, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
}

bool platform_termination_requested() { return termination != 0; }

int platform_termination_fd() { return termination_fd; }

void platform_termination_drain() {
    uint64_t count = 0;
    if (termination_fd >= 0 && read(termination_fd, &count, sizeof count) < 0) {
        // nothing was counted
    }
}
