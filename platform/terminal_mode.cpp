#include "platform/terminal_mode.h"

#include <termios.h>
#include <unistd.h>

namespace {

struct SavedMode {
    int fd;
    termios mode;
};

constexpr int MAX_SAVED = 4;
SavedMode saved[MAX_SAVED];
volatile int saved_count = 0;

}  // namespace

bool terminal_make_raw(int fd) {
    termios mode{};
    if (fd < 0 || tcgetattr(fd, &mode) != 0) return false;
    for (int i = 0; i < saved_count; ++i)
        if (saved[i].fd == fd) return true;  // already raw
    if (saved_count >= MAX_SAVED) return false;
    saved[saved_count].fd = fd;
    saved[saved_count].mode = mode;
    saved_count = saved_count + 1;

    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                           ICRNL | IXON | IXOFF);
    mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    mode.c_cflag |= CS8;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &mode);
    return true;
}

void terminal_restore_all() {
    for (int i = 0; i < saved_count; ++i) tcsetattr(saved[i].fd, TCSANOW, &saved[i].mode);
}
