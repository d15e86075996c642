#include "platform/terminal_mode.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// What a terminal is, whichever descriptor reaches it.
struct TerminalIdentity {
    bool controlling = false;  // the door's controlling terminal
    dev_t device = 0;          // otherwise its device number
};

// A terminal's identity, and its modes as they are (a descriptor whose modes
// cannot be read is no terminal).
bool identify(int fd, TerminalIdentity& id, termios& mode) {
    if (fd < 0 || tcgetattr(fd, &mode) != 0) return false;
    id = {};
    if (terminal_is_controlling(fd)) {
        id.controlling = true;
        return true;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    id.device = st.st_rdev;
    return true;
}

bool same_identity(const TerminalIdentity& a, const TerminalIdentity& b) {
    return a.controlling == b.controlling && (a.controlling || a.device == b.device);
}

struct SavedMode {
    int fd;                   // the descriptor the mode was read through
    TerminalIdentity id;      // the terminal itself
    termios mode;             // its modes before the door changed them
};

constexpr int MAX_SAVED = 4;
SavedMode saved[MAX_SAVED];
volatile int saved_count = 0;

}  // namespace

bool terminal_is_controlling(int fd) {
    if (fd < 0) return false;
    // tcgetsid itself, with the answer's variable set beforehand: memory
    // checkers that do not know this request then still see a defined value.
    // Anything but a terminal fails it (ENOTTY).
    pid_t terminal_session = -1;
    if (ioctl(fd, TIOCGSID, &terminal_session) != 0) return false;  // it controls no session of ours
    return terminal_session >= 0 && terminal_session == getsid(0);
}

bool terminal_same(int a, int b) {
    TerminalIdentity ia, ib;
    termios mode{};
    return identify(a, ia, mode) && identify(b, ib, mode) && same_identity(ia, ib);
}

bool terminal_make_raw(int fd) {
    termios mode{};
    TerminalIdentity id;
    if (!identify(fd, id, mode)) return false;
    for (int i = 0; i < saved_count; ++i)
        if (same_identity(saved[i].id, id)) return true;  // already raw
    if (saved_count >= MAX_SAVED) return false;
    saved[saved_count].fd = fd;
    saved[saved_count].id = id;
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
    for (int i = saved_count - 1; i >= 0; --i) tcsetattr(saved[i].fd, TCSANOW, &saved[i].mode);
}
