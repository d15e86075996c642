// The sysop's keyboard: the sysop's terminal in raw mode, its key sequences
// turned into PC keys. Cursor keys and Alt-letters arrive as character 0 with
// the PC scan code in the high byte; a lone ESC is 27; the terminal's DEL
// (its backspace key) is backspace, 8; UTF-8 characters that code page 437
// has arrive as their byte.
//
// When the terminal goes away in a local call (it hangs up, or the door is
// told to stop), the keyboard asks to end the call: Alt-K, the sysop's key
// for returning the caller to the BBS, then Enter for every further key wait.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/fossil_driver.h"

// PC scan codes of the keys the door knows.
constexpr uint8_t SCAN_UP = 0x48, SCAN_DOWN = 0x50, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_HOME = 0x47, SCAN_END = 0x4F, SCAN_PAGE_UP = 0x49, SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_INSERT = 0x52, SCAN_DELETE = 0x53;
constexpr uint8_t SCAN_ALT_C = 0x2E, SCAN_ALT_K = 0x25;

// The scan code of Alt with a letter (either case), or 0 for other bytes.
uint8_t alt_letter_scan(uint8_t letter);

// Turns the terminal's bytes into keys.
struct KeyDecoder {
    std::string pending;     // bytes of an unfinished sequence
    int64_t esc_at_ms = 0;   // when a lone ESC arrived (monotonic clock)
    std::deque<uint16_t> keys;

    void feed(const char* bytes, size_t count, int64_t now_ms);
    // A lone ESC with nothing after it for a moment is the ESC key.
    void settle(int64_t now_ms);
};

struct TtyKeyboard : LocalKeyboard {
    int fd = -1;
    bool hangup_ends_call = false;  // a local call: the sysop's terminal is the call
    bool hung_up = false;
    bool exit_key_sent = false;
    KeyDecoder decoder;

    void open(int tty_fd, bool local_call);
    int peek() override;
    int read() override;
    int wait_fd() const override { return hung_up ? -1 : fd; }
    int wake_within_ms() const override { return decoder.pending.empty() ? -1 : 60; }

  private:
    void read_waiting();
};
