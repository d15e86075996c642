#include "door/door_output.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "door/door_kit.h"
#include "door/driver_control.h"
#include "door/fossil_call.h"
#include "sysop/console.h"

namespace {

constexpr int WORK_BUFFER = 200;  // one call formats at most 199 characters

// Local foregrounds of the codes 30..37, dim and bright, and backgrounds of 40..47.
constexpr int dim_fg[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int bright_fg[8] = {8, 12, 10, 14, 9, 13, 11, 15};

// The frame of every ANSI routine: while the sequence goes to the modem the
// local screen is switched off; it is put back afterwards.
struct ModemOnly {
    int16_t saved_local_out;
    ModemOnly() : saved_local_out(door_kit.control[DC_LOCAL_OUT]) {
        door_kit.control[DC_LOCAL_OUT] = 0;
    }
    ~ModemOnly() { door_kit.control[DC_LOCAL_OUT] = saved_local_out; }
    bool local() const { return saved_local_out != 0; }
    bool remote() const { return door_kit.control[DC_REMOTE_OUT] != 0; }
};

}  // namespace

void door_printf(const char* format, ...) {
    char text[WORK_BUFFER];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) return;
    if (length > WORK_BUFFER - 1) length = WORK_BUFFER - 1;
    // Character by character, to both screens, the carrier watched after
    // each: the caller's bytes go as a block, which stops after the one that
    // found the carrier gone, and the local screen shows as many.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
    for (int i = 0; i < length;) {
        const int sent = door_kit.control[DC_REMOTE_OUT] ? fossil_transmit_block(bytes + i, length - i) : 1;
        if (door_kit.control[DC_LOCAL_OUT])
            for (int k = 0; k < sent; ++k) console_put(local_console, bytes[i + k]);
        i += sent;
        carrier_watch();
    }
}

void ansi_goto(int column, int row) {
    ModemOnly frame;
    if (!door_kit.control[DC_ANSI]) return;
    if (frame.remote()) door_printf("\x1b[%d;%dH", row, column);
    if (frame.local()) console_goto(local_console, column, row);
}

void ansi_clear_eol() {
    ModemOnly frame;
    if (!door_kit.control[DC_ANSI]) return;
    if (frame.remote()) door_printf("\x1b[K");
    if (frame.local()) console_clear_eol(local_console);
}

void ansi_clear_screen() {
    ModemOnly frame;
    if (frame.remote()) {
        if (door_kit.control[DC_ANSI])
            door_printf("\x1b[H\x1b[J");
        else
            door_printf("\x0c");
    }
    if (frame.local()) console_clear_window(local_console);
}

void ansi_colour(int code) {
    ModemOnly frame;
    if (!door_kit.control[DC_ANSI]) return;
    const bool accepted = code == 0 || code == 1 || (code >= 30 && code <= 37) || (code >= 40 && code <= 47);
    if (!accepted) return;
    if (code == 0) door_kit.ansi_bold = 0;
    if (code == 1) door_kit.ansi_bold = 1;
    if (frame.remote()) door_printf("\x1b[%dm", code);
    if (!frame.local()) return;
    if (code >= 30 && code <= 37)
        console_set_fg(local_console, door_kit.ansi_bold ? bright_fg[code - 30] : dim_fg[code - 30]);
    else if (code >= 40 && code <= 47)
        console_set_bg(local_console, dim_fg[code - 40]);
}

const char* centre_text(int width, const char* format, ...) {
    static char result[WORK_BUFFER];
    char text[WORK_BUFFER];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 0) length = 0;
    if (length > WORK_BUFFER - 1) length = WORK_BUFFER - 1;
    int pad = (width - length) / 2;
    if (pad < 1) pad = 0;
    if (pad > WORK_BUFFER - 1 - length) pad = WORK_BUFFER - 1 - length;
    std::memset(result, ' ', static_cast<size_t>(pad));
    std::memcpy(result + pad, text, static_cast<size_t>(length));
    result[pad + length] = '\0';
    return result;
}
