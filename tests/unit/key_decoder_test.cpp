// The sysop's terminal keys as PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sysop/tty_keyboard.h"

namespace {

// Feeds terminal bytes to a decoder with made-up times in milliseconds and compares the queued
// 16-bit keys. Complete keys appear during the feed, while an unfinished escape sequence waits for
// the settle call, which must come later and carry a later time.
std::vector<uint16_t> decode(const std::string& bytes, int64_t settle_after_ms = 100) {
    KeyDecoder d;
    d.feed(bytes.data(), bytes.size(), 1000);
    d.settle(1000 + settle_after_ms);
    return {d.keys.begin(), d.keys.end()};
}

// An extended key has its scan code in the high byte and zero in the low one: 0x48 becomes 0x4800.
uint16_t ext(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

TEST(KeyDecoder, CursorKeysBecomeScanCodes) {
    EXPECT_EQ(decode("\x1b[A\x1b[B\x1b[C\x1b[D"),
              (std::vector<uint16_t>{ext(0x48), ext(0x50), ext(0x4D), ext(0x4B)}));
    EXPECT_EQ(decode("\x1bOA\x1bOD"), (std::vector<uint16_t>{ext(0x48), ext(0x4B)}));
    // The modifier is dropped, so this is the plain cursor key.
    EXPECT_EQ(decode("\x1b[1;5C"), (std::vector<uint16_t>{ext(0x4D)}));
    EXPECT_EQ(decode("\x1b[5~\x1b[3~\x1b[H"), (std::vector<uint16_t>{ext(0x49), ext(0x53), ext(0x47)}));
}

TEST(KeyDecoder, AltLettersBecomeTheirScanCodes) {
    // The literal is split because C is a hex digit and would otherwise join the \x1b escape.
    EXPECT_EQ(decode("\x1bk\x1b" "C\x1bq"), (std::vector<uint16_t>{ext(0x25), ext(0x2E), ext(0x10)}));
    for (char letter = 'a'; letter <= 'z'; ++letter) EXPECT_NE(alt_letter_scan(static_cast<uint8_t>(letter)), 0);
}

TEST(KeyDecoder, ALoneEscIsTheEscKeyOnceNothingFollows) {
    KeyDecoder d;
    d.feed("\x1b", 1, 1000);
    d.settle(1010);
    EXPECT_TRUE(d.keys.empty());  // it could still be the start of a sequence
    // 10 ms after the Esc was too soon, 60 ms is enough.
    d.settle(1060);
    ASSERT_EQ(d.keys.size(), 1u);
    EXPECT_EQ(d.keys.front(), 27);
    EXPECT_EQ(decode("\x1b\x1b"), (std::vector<uint16_t>{27, 27}));
    EXPECT_EQ(decode("\x1b" "1"), (std::vector<uint16_t>{27, '1'}));
}

TEST(KeyDecoder, ASequenceSplitOverTwoReadsIsOneKey) {
    KeyDecoder d;
    d.feed("\x1b[", 2, 1000);
    EXPECT_TRUE(d.keys.empty());
    d.feed("A", 1, 1005);
    // Finished by its last byte, with no settle needed.
    ASSERT_EQ(d.keys.size(), 1u);
    EXPECT_EQ(d.keys.front(), ext(0x48));
}

TEST(KeyDecoder, PlainKeysDeleteAndUtf8) {
    EXPECT_EQ(decode("aZ\r\x7f"), (std::vector<uint16_t>{'a', 'Z', 13, 8}));
    EXPECT_EQ(decode("\xc3\xa9"), (std::vector<uint16_t>{0x82}));     // é
    EXPECT_EQ(decode("\xe2\x94\x80"), (std::vector<uint16_t>{0xC4})); // box line
    EXPECT_EQ(decode("\xe2\x82\xac" "x"), (std::vector<uint16_t>{'x'})); // euro: no byte, dropped
}

}  // namespace
