/*
 * Brings a terminal into step with the Console model by comparing each cell with a stored copy of
 * what was last sent and writing just the differences. renderer_open resets that state and
 * switches the screen, renderer_paint gathers one string of escape sequences and text for send,
 * and renderer_close switches back. They share the one renderer object, whose fd is also the
 * on/off switch: at -1, painting and closing return at once.
 */
#include "sysop/renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace {

constexpr char ENTER_SCREEN[] = "\x1b[?1049h\x1b[0m\x1b[H\x1b[2J";
constexpr char LEAVE_SCREEN[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// PC colour numbers 0..7 in ANSI colour order.
constexpr int ansi_of_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct RendererState {
    int fd = -1;                 // the sysop's terminal, -1 when headless
    std::array<ConsoleCell, CONSOLE_WIDTH * CONSOLE_HEIGHT> shown{};  // what the terminal shows
    unsigned long painted = 0;   // console change count at the last paint
    int attr = -1;               // attribute the terminal writes with, -1 unknown
    int x = -1, y = -1;          // where the terminal's cursor is, -1 unknown
};

RendererState renderer;

// write may take only part of the bytes, so the loop goes on from done until the rest is out.
void send(const std::string& bytes) {
    size_t done = 0;
    while (renderer.fd >= 0 && done < bytes.size()) {
        ssize_t n = write(renderer.fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            renderer.fd = -1;  // the terminal went away: carry on headless
    }
}

// Coordinates count from 1, as the escape sequence does, which takes the row first. The stored
// position must stay true to the terminal, or a needed move is left out.
void move_to(std::string& out, int x, int y) {
    if (renderer.x == x && renderer.y == y) return;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[%d;%dH", y, x);
    out += buffer;
    renderer.x = x;
    renderer.y = y;
}

// Attribute 0x1E is foreground 14 and background 1: 90 + 3 and 40 + 4, so "0;93;44" is sent. Bit 7
// is masked off and does not reach the terminal.
void set_attr(std::string& out, int attr) {
    if (renderer.attr == attr) return;
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "\x1b[0;%d;%dm",
                  (fg >= 8 ? 90 : 30) + ansi_of_pc[fg & 7], 40 + ansi_of_pc[bg]);
    out += buffer;
    renderer.attr = attr;
}

}  // namespace

bool renderer_open(int fd) {
    renderer = RendererState{};
    renderer.fd = fd;
    for (ConsoleCell& cell : renderer.shown) cell = ConsoleCell{0, 0xFF};  // paint everything
    send(ENTER_SCREEN);
    return renderer.fd >= 0;
}

bool renderer_active() { return renderer.fd >= 0; }

void renderer_paint(Console& c) {
    if (renderer.fd < 0) return;
    if (c.changes == renderer.painted && c.bells == 0) return;
    std::string out;
    for (int y = 1; y <= CONSOLE_HEIGHT; ++y) {
        for (int x = 1; x <= CONSOLE_WIDTH; ++x) {
            const ConsoleCell& cell = console_cell(c, x, y);
            // Row 2, column 1 is index 80 on an 80-column screen.
            ConsoleCell& shown = renderer.shown[static_cast<size_t>((y - 1) * CONSOLE_WIDTH + x - 1)];
            if (cell.ch == shown.ch && cell.attr == shown.attr) continue;
            move_to(out, x, y);
            set_attr(out, cell.attr);
            char utf8[4];
            out.append(utf8, static_cast<size_t>(cp437_to_utf8(cell.ch, utf8)));
            shown = cell;
            if (x < CONSOLE_WIDTH)
                ++renderer.x;
            else
                renderer.x = -1;  // the terminal may or may not have wrapped
        }
    }
    for (int i = 0; i < c.bells; ++i) out += '\a';
    c.bells = 0;
    // Painting leaves the cursor behind the last changed cell, so it goes back to the model's
    // place at the end.
    move_to(out, c.x, c.y);
    renderer.painted = c.changes;
    if (!out.empty()) send(out);
}

void renderer_close() {
    if (renderer.fd < 0) return;
    send(LEAVE_SCREEN);
    renderer.fd = -1;
}

void renderer_emergency_restore() {
    if (renderer.fd < 0) return;
    // Writes the constant directly, since building a string for send could allocate memory, which
    // a signal handler must not do.
    ssize_t ignored = write(renderer.fd, LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
    (void)ignored;
}
