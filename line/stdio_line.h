// The caller's line: standard input and output as a Linux BBS hands a
// caller to a native door, or a connected socket (inherited, or one the
// door made to a host that listens for it). A terminal on standard input is
// put in raw mode for the call.
//
// On the wire there may be telnet (see line_codec.h) and the caller may
// speak UTF-8; without telnet a byte 0xFF is never sent (a telnet client
// behind a host that passes it on would take it for a command): it goes as
// a blank, which is what code page 437 shows for it.
//
// The caller is gone (no carrier) once input ends, a read fails (a
// pseudo-terminal gives EIO when the BBS closes it, a socket a reset),
// either descriptor hangs up (a key wait watches both), a write fails, or
// the BBS sends SIGHUP or SIGTERM. What is queued when input ends is still
// sent while the output side takes it. A write never blocks: output of which the caller takes no
// byte for STALL_LIMIT_MS is a hang-up too (a caller or a host that stopped
// reading must not hold the node), and a stop signal ends that wait at once.
// A reader that is merely slow is no stalled one, although a socket or a
// pipe reports room again only once much of its buffer has drained: while
// the line is full the door tries again every STALL_LOOK_MS and measures
// what it still holds (a socket's send queue, the bytes in a pipe, a
// terminal's output queue), and any byte taken is progress. A UNIX socket
// and a pseudo-terminal free room only by whole writes, so they are written
// in small pieces.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "line/line_codec.h"
#include "platform/fossil_driver.h"

constexpr int STALL_LIMIT_MS = 60000;
constexpr int STALL_LOOK_MS = 1000;

struct StdioLine : SerialLine {
    int in_fd = 0;
    int out_fd = 1;
    std::unique_ptr<LineCodec> telnet;   // telnet on the wire, or none
    std::unique_ptr<LineCodec> charset;  // the caller's UTF-8, or none for CP437
    std::string queued;    // bytes waiting to be sent, as the door wrote them
    std::string wire;      // bytes ready for the wire (telnet answers), sent first
    std::string received;  // bytes read from the caller, not yet taken
    size_t taken = 0;      // how much of received has been taken
    bool input_ended = false;  // nothing more comes from the caller
    bool output_gone = false;  // nothing more reaches the caller

    void open();  // raw mode when the line is a terminal; the telnet greeting
    void transmit(uint8_t byte) override;
    void flush() override;
    int peek() override;
    int receive() override;
    bool carrier() override;
    int wait_fd() const override { return input_ended ? -1 : in_fd; }
    int hangup_fd() const override { return output_gone || out_fd == in_fd ? -1 : out_fd; }
    bool take_waiting() override;
    void close() override;

  private:
    void read_waiting(bool read_input = true);  // false: look for a hang-up alone
    void write_wire(const std::string& bytes);
    ssize_t write_now(const char* data, size_t size);
    long unread_bytes();
    // What out_fd is, found once: how to write to it and to ask what it holds.
    enum class Output { UNKNOWN, UNIX_SOCKET, SOCKET, PIPE, TERMINAL, OTHER };
    Output output_kind();
    int kind_known_fd = -1;  // the out_fd that output was found for
    Output output = Output::UNKNOWN;
};
