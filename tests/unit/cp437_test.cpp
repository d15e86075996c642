// Code page 437 as the sysop's terminal shows it.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace {

// Checks the conversion of code page 437 bytes to Unicode and back. The helper builds its string
// from the length the converter returns, so the tests compare exact UTF-8 sequences without
// needing a terminator.
std::string utf8(uint8_t byte) {
    char out[4];
    return std::string(out, static_cast<size_t>(cp437_to_utf8(byte, out)));
}

TEST(Cp437, BoxAndBlockCharactersAreTheirUnicodeEquivalents) {
    EXPECT_EQ(utf8(0xC4), "\u2500");  // horizontal line
    EXPECT_EQ(utf8(0xB3), "\u2502");  // vertical line
    EXPECT_EQ(utf8(0xDA), "\u250C");
    EXPECT_EQ(utf8(0xBF), "\u2510");
    EXPECT_EQ(utf8(0xC0), "\u2514");
    EXPECT_EQ(utf8(0xD9), "\u2518");
    EXPECT_EQ(utf8(0xDB), "\u2588");
    EXPECT_EQ(utf8(0xB0), "\u2591");
    EXPECT_EQ(utf8(0x82), "\u00E9");
    EXPECT_EQ(utf8(0xE1), "\u00DF");
    EXPECT_EQ(utf8(0xFF), "\u00A0");
    EXPECT_EQ(utf8(0x01), "\u263A");
    EXPECT_EQ(utf8(0x00), " ");
    EXPECT_EQ(utf8('A'), "A");
}

TEST(Cp437, EveryByteHasOneCharacterAndMapsBack) {
    // Starts at 0x20 because byte 0x00 also shows as a space, and a space can map back to only one
    // byte. The counter is an int since a uint8_t would wrap after 0xFF and never end the loop.
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        const char32_t u = cp437_to_unicode(static_cast<uint8_t>(byte));
        EXPECT_EQ(cp437_from_unicode(u), byte) << byte;
    }
    EXPECT_EQ(cp437_from_unicode(U'\u20AC'), -1);  // the euro sign has no byte
}

}  // namespace
