// Code page 437, the PC's character set, and its Unicode equivalents.
#pragma once

#include <cstdint>

// The character a PC screen shows for a byte (the control range shows its
// glyphs; 0 shows as a blank).
char32_t cp437_to_unicode(uint8_t byte);

// Encode the byte's character as UTF-8 into out (at least 4 bytes); returns
// the number of bytes written.
int cp437_to_utf8(uint8_t byte, char* out);

// The code page 437 byte that shows a Unicode character, or -1 when it has
// none. Printable ASCII maps to itself.
int cp437_from_unicode(char32_t ch);
