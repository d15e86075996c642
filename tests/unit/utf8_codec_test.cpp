// What the UTF-8 codec takes from the caller: only well-formed UTF-8 is a
// character. Overlong forms, surrogates and values past U+10FFFF are
// dropped as characters CP437 lacks are, and the character after them is
// still read.
#include <gtest/gtest.h>

#include <string>

#include "line/line_codec.h"

namespace {

struct Utf8Case {
    const char* name;
    std::string input;
    std::string cp437;  // what the door gets for it
};

class Utf8Input : public ::testing::TestWithParam<Utf8Case> {};

INSTANTIATE_TEST_SUITE_P(
    Forms, Utf8Input,
    ::testing::Values(
        // Well formed.
        Utf8Case{"Ascii", "O", "O"}, Utf8Case{"TwoBytes", "\xc3\xa9", "\x82"}, Utf8Case{"ThreeBytes", "\xe2\x95\x94", "\xc9"},
        Utf8Case{"NoCp437Byte", "\xe2\x82\xac", ""}, Utf8Case{"Largest", "\xf4\x8f\xbf\xbf", ""},
        // Overlong: the same character in more bytes than it needs.
        Utf8Case{"OverlongTwoBytes", "\xc1\x8f", ""}, Utf8Case{"OverlongNul", "\xc0\x80", ""},
        Utf8Case{"OverlongThreeBytes", "\xe0\x81\x8f", ""}, Utf8Case{"OverlongThreeBytesOfE", "\xe0\x83\xa9", ""},
        Utf8Case{"OverlongThreeBytesLargest", "\xe0\x9f\xbf", ""}, Utf8Case{"OverlongFourBytes", "\xf0\x80\x81\x8f", ""},
        Utf8Case{"OverlongFourBytesOfBox", "\xf0\x82\x95\x94", ""}, Utf8Case{"OverlongFourBytesLargest", "\xf0\x8f\xbf\xbf", ""},
        // Surrogates.
        Utf8Case{"FirstSurrogate", "\xed\xa0\x80", ""}, Utf8Case{"LastSurrogate", "\xed\xbf\xbf", ""},
        // Past U+10FFFF.
        Utf8Case{"PastTheLast", "\xf4\x90\x80\x80", ""}, Utf8Case{"LargestFourBytes", "\xf7\xbf\xbf\xbf", ""},
        // Broken off: the byte that breaks it still counts.
        Utf8Case{"OverlongBrokenOff", "\xe0\x81O", "O"}, Utf8Case{"StrayContinuation", "\x8f", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Utf8Input, IsReadOrDroppedAndTheNextCharacterCounts) {
    const std::string wire = "a" + GetParam().input + "\xc3\xa4";  // a, the case, a umlaut
    const std::string expected = "a" + GetParam().cp437 + "\x84";
    for (size_t piece : {size_t{1}, wire.size()}) {
        auto utf8 = make_utf8_codec();
        std::string data, reply;
        for (size_t at = 0; at < wire.size(); at += piece) utf8->decode(std::string_view(wire).substr(at, piece), data, reply);
        EXPECT_EQ(data, expected) << "in reads of " << piece << " bytes";
    }
}

}  // namespace
