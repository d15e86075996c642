// The caller's line on the process's standard input and output, as a Linux
// BBS hands a caller to a native door. Raw bytes both ways: the BBS does any
// telnet work. A terminal on standard input is put in raw mode for the call.
//
// The caller is gone (no carrier) once input ends, a read fails (a
// pseudo-terminal gives EIO when the BBS closes it), either descriptor hangs
// up, a write fails, or the BBS sends SIGHUP or SIGTERM.
#pragma once

#include <string>

#include "platform/fossil_driver.h"

struct StdioLine : SerialLine {
    int in_fd = 0;
    int out_fd = 1;
    std::string queued;    // bytes waiting to be sent
    std::string received;  // bytes read from the caller, not yet taken
    size_t taken = 0;      // how much of received has been taken
    bool gone = false;     // the caller has left

    void open();  // raw mode when standard input is a terminal
    void transmit(uint8_t byte) override;
    void flush() override;
    int peek() override;
    int receive() override;
    bool carrier() override;
    int wait_fd() const override { return gone ? -1 : in_fd; }
    void close() override;

  private:
    void read_waiting();
};
