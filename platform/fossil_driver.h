// The stand-in for the PC serial driver: the caller's line and the sysop's
// keyboard behind the eight driver functions the door uses.
//
//   01h transmit a byte     02h receive a byte      03h line status
//   04h initialise          05h close               0Ch peek at the line
//   0Dh peek at keyboard    0Eh read the keyboard
//
// Port -1 is a local call: transmits are dropped and nothing ever waits.
// Any other port is the caller's line. Transmits are queued and sent whenever
// the program would wait: a peek that finds nothing, a delay, closing, exit.
#pragma once

#include <cstdint>

constexpr uint16_t FOSSIL_SIGNATURE = 0x1954;  // answer to 04h
constexpr uint16_t FOSSIL_NOTHING = 0xFFFF;    // answer of a peek that finds nothing
constexpr uint16_t FOSSIL_CARRIER = 0x0080;    // carrier detect bit of the 03h answer

// The caller's line.
struct SerialLine {
    virtual ~SerialLine() = default;
    virtual void transmit(uint8_t byte) = 0;  // queue a byte for the caller
    virtual void flush() = 0;                 // send what is queued
    virtual int peek() = 0;                   // the next byte waiting, or -1
    virtual int receive() = 0;                // take the next byte
    virtual bool carrier() = 0;               // the caller is still there
    virtual int wait_fd() const { return -1; }  // descriptor that shows input
    // A descriptor that shows only a hang-up or an error (the output half,
    // when it is not the one of wait_fd), or -1.
    virtual int hangup_fd() const { return -1; }
    // Read what is waiting into the line's own buffer, so that a wait on
    // wait_fd sleeps again; false when the buffer can take no more.
    virtual bool take_waiting() { return false; }
    virtual void close() {}                   // flush and give the line back
};

// The sysop's keyboard. A key is its character in the low byte and the PC
// scan code in the high byte; extended keys have character 0.
struct LocalKeyboard {
    virtual ~LocalKeyboard() = default;
    virtual int peek() = 0;  // the next key waiting, or -1
    virtual int read() = 0;  // take the next key
    virtual int wait_fd() const { return -1; }
    // A wait must end within this many milliseconds for a key to come out
    // (a lone ESC settling), or -1 when only input can bring one.
    virtual int wake_within_ms() const { return -1; }
    virtual void close() {}
};

struct FossilDriver {
    SerialLine* line = nullptr;          // the caller's line, for ports 0 and up
    LocalKeyboard* keyboard = nullptr;   // the sysop's keyboard, if there is one
    bool attached = false;               // line and keyboard have been chosen
    bool installed = true;               // a driver answers at all
    uint16_t signature = FOSSIL_SIGNATURE;  // what 04h answers
    void (*attach)(int port) = nullptr;  // chooses line and keyboard on first use
};

extern FossilDriver fossil_driver;

// One driver request: the function number in the high byte of the word, its
// argument (the byte to send for 01h) in the low byte.
uint16_t fossil_driver_request(uint16_t function_word, int port);

// Bytes for the caller, each as 01h sends it with a line status (03h) after
// it: how many went, up to and with the first after which the line shows no
// carrier; all of them while it does. Where 03h would show no carrier (no
// driver, port -1, no line) it takes one byte through 01h alone.
int fossil_driver_transmit_block(const uint8_t* bytes, int count, int port);

// Send what is queued for the caller.
void fossil_driver_flush();
