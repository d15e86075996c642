// Every request to the serial driver goes through fossil_call, which sends
// it for the port of the call: DC_COM_PORT - 1, so COM1 is port 0 and a local
// call (DC_COM_PORT 0) uses port -1, which has no line.
#pragma once

#include <cstdint>

constexpr uint16_t FOSSIL_TRANSMIT = 0x0100;  // low byte: the character
constexpr uint16_t FOSSIL_RECEIVE = 0x0200;
constexpr uint16_t FOSSIL_STATUS = 0x0300;
constexpr uint16_t FOSSIL_INIT = 0x0400;
constexpr uint16_t FOSSIL_DEINIT = 0x0500;
constexpr uint16_t FOSSIL_PEEK = 0x0C00;
constexpr uint16_t FOSSIL_KEY_PEEK = 0x0D00;
constexpr uint16_t FOSSIL_KEY_READ = 0x0E00;

// function_word: the function number times 256 plus its argument.
uint16_t fossil_call(uint16_t function_word);

// FOSSIL_TRANSMIT for each byte, and the carrier looked at after each as
// carrier_watch looks at it: how many were sent, the one after which the
// carrier was gone the last (fossil_driver_transmit_block).
int fossil_transmit_block(const uint8_t* bytes, int count);
