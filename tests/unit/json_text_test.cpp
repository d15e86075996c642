// JSON text from code page 437 bytes: the escaping table, through the
// library's dump and the door's own escapes after it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "platform/json_text.h"
#include "support/json_check.h"

namespace {

struct EscapeCase {
    const char* what;
    std::string bytes;
    std::string quoted;
};

class JsonEscaping : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscaping, QuotedAsValidJsonAndUtf8) {
    const std::string quoted = json_text(JsonValue(json_utf8_of_cp437(GetParam().bytes)));
    EXPECT_EQ(quoted, GetParam().quoted);
    const JsonLeaves read = json_leaves(quoted);
    EXPECT_EQ(read.error, "") << quoted;
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, JsonEscaping,
    ::testing::Values(
        EscapeCase{"plain", "JOHN SMITH", "\"JOHN SMITH\""},
        EscapeCase{"empty", "", "\"\""},
        EscapeCase{"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        EscapeCase{"a zero byte", std::string("a\0b", 3), "\"a\\u0000b\""},
        EscapeCase{"tab, line feed, carriage return", "\t\n\r", "\"\\u0009\\u000A\\u000D\""},
        EscapeCase{"the last control byte and DEL", "\x1f\x7f", "\"\\u001F\\u007F\""},
        EscapeCase{"an ANSI colour sequence", "\x1b[31mRED\x1b[0m", "\"\\u001B[31mRED\\u001B[0m\""},
        EscapeCase{"HTML's specials", "</script>&", "\"\\u003C/script\\u003E\\u0026\""},
        EscapeCase{"CP437 letters", "Jos\x82 M\x81ller", "\"Jos\u00e9 M\u00fcller\""},
        EscapeCase{"CP437 box lines and blocks", "\xc4\xb3\xdb\xb0", "\"\u2500\u2502\u2588\u2591\""},
        EscapeCase{"the top byte", "\xff", "\"\u00a0\""},
        EscapeCase{"bytes that are no UTF-8 as they stand", "\xc3\x28\xe2\x82", "\"\u251c(\u0393\u00e9\""},
        EscapeCase{"a slash stays", "a/b", "\"a/b\""}),
    [](const ::testing::TestParamInfo<EscapeCase>& info) { return std::to_string(info.index); });

TEST(JsonEscaping, EveryByteDecodesToItsCp437Character) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    const JsonLeaves read = json_leaves(json_text(JsonValue(json_utf8_of_cp437(all))));
    ASSERT_EQ(read.error, "");
    const std::string& text = read.values.at("");
    // The controls come back as themselves, printable ASCII as itself.
    EXPECT_EQ(text.substr(0, 31), all.substr(0, 31));
    EXPECT_EQ(text.substr(31, 96), all.substr(31, 96));
    // Then 128 characters of two or three bytes each, after DEL.
    EXPECT_EQ(text.substr(127, 2), "\u00c7");  // 0x80
    EXPECT_EQ(text.substr(text.size() - 2), "\u00a0");  // 0xFF
}

// Keys stay in the order they were set, and the escapes reach keys and
// strings at any depth.
TEST(JsonWriting, KeysKeepTheirOrderAndNestedStringsTheirEscapes) {
    JsonValue json;
    json["z"] = -12;
    json["a"] = JsonValue::array({JsonValue::object(), JsonValue::array(), "x<\n", nullptr, true});
    json["inner"]["b&"] = false;
    EXPECT_EQ(json_text(json), "{\"z\":-12,\"a\":[{},[],\"x\\u003C\\u000A\",null,true],\"inner\":{\"b\\u0026\":false}}");
    EXPECT_EQ(json_leaves(json_text(json)).error, "");
}

// The reader the tests trust must itself refuse what is no JSON.
TEST(JsonCheck, RefusesWhatIsNoJson) {
    for (const std::string bad : {"", "{", "{\"a\":1,}", "[1 2]", "\"a\nb\"", "\"\xc3\"", "\"\xed\xa0\x80\"",
                                  "{\"a\":1,\"a\":2}", "01", "\"\\x\"", "nul", "{} {}", "\"\\ud800\""})
        EXPECT_NE(json_leaves(bad).error, "") << bad;
}

}  // namespace
