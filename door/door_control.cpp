/*
 * Holds the one door_kit and range-checks outside access to its control words.
 */
#include "door/door_control.h"

DoorKit door_kit;

int16_t door_control(int16_t value, uint8_t index) {
    if (index >= DOOR_CONTROL_WORDS) return 0;
    if (value == DC_QUERY) return door_kit.control[index];
    door_kit.control[index] = value;
    return 0;
}
