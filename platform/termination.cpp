#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

volatile sig_atomic_t termination = 0;
// The signal also writes a byte here, and every wait watches the read end:
// the flag alone would be seen only when the wait ran out (a key wait may
// sleep a minute).
int termination_pipe[2] = {-1, -1};

void on_termination(int) {
    termination = 1;
    if (termination_pipe[1] >= 0) {
        const int saved = errno;
        const char byte = 1;
        if (write(termination_pipe[1], &byte, 1) < 0) {
            // full: a byte is waiting already
        }
        errno = saved;
    }
}

}  // namespace

void platform_termination_install() {
    if (pipe2(termination_pipe, O_NONBLOCK | O_CLOEXEC) != 0) termination_pipe[0] = termination_pipe[1] = -1;
    struct sigaction stop {};
    stop.sa_handler = on_termination;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGHUP, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
}

bool platform_termination_requested() { return termination != 0; }

int platform_termination_fd() { return termination_pipe[0]; }

void platform_termination_drain() {
    char bytes[64];
    while (termination_pipe[0] >= 0 && read(termination_pipe[0], bytes, sizeof bytes) > 0) {
    }
}
