// The accessor to the door control words for the rest of the program.
#pragma once

#include <cstdint>

#include "door/door_kit.h"

// value DC_QUERY returns the word at index and changes nothing; any other
// value is stored there (and 0 returned). Indexes of 50 and above are ignored.
int16_t door_control(int16_t value, uint8_t index);
