/*
 * Routes driver requests to the line or keyboard held in the one shared fossil_driver record.
 * fossil_driver_request answers the close, signature and keyboard functions itself and leaves the
 * others to line_request, while block transmits normally go straight to the line. The attach hook
 * runs once, before the first request that may need a device; close and flush use whatever is
 * already there and never trigger it.
 */
#include "platform/fossil_driver.h"

FossilDriver fossil_driver;

namespace {

void attach_once(int port) {
    if (fossil_driver.attached) return;
    // Set before the hook runs, so a driver request made from inside attach does not call it
    // again.
    fossil_driver.attached = true;
    if (fossil_driver.attach) fossil_driver.attach(port);
}

uint16_t line_request(uint8_t function, uint8_t argument, SerialLine* line) {
    switch (function) {
        case 0x01:
            if (line) line->transmit(argument);
            return 0x6000;  // transmit buffer not full
        case 0x02: {
            int byte = line ? line->receive() : -1;
            // No byte reads as 0, just like a received zero byte; only a peek tells the two apart.
            return byte < 0 ? 0 : static_cast<uint16_t>(byte);
        }
        case 0x03:
            // 0x6088 with a carrier, 0x6008 without one or without a line.
            return static_cast<uint16_t>(0x6008 | (line && line->carrier() ? FOSSIL_CARRIER : 0));
        case 0x0C: {
            int byte = line ? line->peek() : -1;
            if (byte >= 0) return static_cast<uint16_t>(byte);
            if (line) line->flush();
            return FOSSIL_NOTHING;
        }
        default:
            return 0;
    }
}

}  // namespace

int fossil_driver_transmit_block(const uint8_t* bytes, int count, int port) {
    if (count <= 0) return 0;
    if (!fossil_driver.installed || port < 0) {
        fossil_driver_request(static_cast<uint16_t>(0x0100 | bytes[0]), port);
        return 1;
    }
    attach_once(port);
    SerialLine* line = fossil_driver.line;
    if (!line) return 1;
    for (int i = 0; i < count; ++i) {
        line->transmit(bytes[i]);
        // Checked after the byte is queued, so that byte counts: a carrier gone after the third of
        // ten returns 3.
        if (!line->carrier()) return i + 1;
    }
    return count;
}

void fossil_driver_flush() {
    if (fossil_driver.line) fossil_driver.line->flush();
}

uint16_t fossil_driver_request(uint16_t function_word, int port) {
    const uint8_t function = static_cast<uint8_t>(function_word >> 8);
    const uint8_t argument = static_cast<uint8_t>(function_word & 0xFF);
    if (!fossil_driver.installed) return 0;
    // Handled ahead of attach_once, so closing an unused driver chooses no devices.
    if (function == 0x05) {
        if (fossil_driver.line) fossil_driver.line->close();
        if (fossil_driver.keyboard) fossil_driver.keyboard->close();
        return 0;
    }
    attach_once(port);
    switch (function) {
        case 0x04:
            return fossil_driver.signature;
        case 0x0D: {
            int key = fossil_driver.keyboard ? fossil_driver.keyboard->peek() : -1;
            return key < 0 ? FOSSIL_NOTHING : static_cast<uint16_t>(key);
        }
        case 0x0E: {
            int key = fossil_driver.keyboard ? fossil_driver.keyboard->read() : -1;
            return key < 0 ? 0 : static_cast<uint16_t>(key);
        }
        default:
            // Port -1 has no line: what is sent is dropped, nothing waits.
            return line_request(function, argument, port < 0 ? nullptr : fossil_driver.line);
    }
}
