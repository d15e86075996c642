/*
 * Adds the port to each driver request, reading DC_COM_PORT at every call, so a changed port takes
 * effect immediately.
 */
#include "door/fossil_call.h"

#include "door/door_kit.h"
#include "platform/fossil_driver.h"

uint16_t fossil_call(uint16_t function_word) {
    return fossil_driver_request(function_word, door_kit.control[DC_COM_PORT] - 1);
}

int fossil_transmit_block(const uint8_t* bytes, int count) {
    return fossil_driver_transmit_block(bytes, count, door_kit.control[DC_COM_PORT] - 1);
}
