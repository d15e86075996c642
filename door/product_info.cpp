/*
 * Keeps the product's texts as XOR-scrambled constants and writes them in plain form into
 * product_info. scramble and unscramble share scramble_key, so the two directions match only while
 * both use the same key for each position. Text lengths are checked when the program is built.
 */
#include "door/product_info.h"

#include <array>
#include <cstddef>
#include <cstdint>

ProductInfo product_info;

namespace {

// The key depends on the position, and the cast keeps its low byte: for i = 7, 7 * 37 + 11 is
// 0x10E, XOR 0xA5 gives 0x1AB, and 0xAB is used.
constexpr uint8_t scramble_key(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 37 + 11)); }

template <size_t N>
struct Scrambled {
    std::array<uint8_t, N> bytes{};
};

// N counts the closing NUL, which is scrambled too, so unscramble restores it without a separate
// step.
template <size_t N>
constexpr Scrambled<N> scramble(const char (&text)[N]) {
    Scrambled<N> s;
    for (size_t i = 0; i < N; ++i) s.bytes[i] = static_cast<uint8_t>(text[i]) ^ scramble_key(i);
    return s;
}

template <size_t N, size_t M>
void unscramble(const Scrambled<N>& s, char (&out)[M]) {
    static_assert(N <= M, "text does not fit its field");
    for (size_t i = 0; i < N; ++i) out[i] = static_cast<char>(s.bytes[i] ^ scramble_key(i));
}

#define PRODUCT_TEXT(name, text) constexpr auto name = scramble(text)

PRODUCT_TEXT(name_text, "VTR-Keno");
PRODUCT_TEXT(version_text, "1.0");
PRODUCT_TEXT(label_text, "Copyright");
PRODUCT_TEXT(date_text, "2026");
PRODUCT_TEXT(holder_text, "Vantrel Games");
PRODUCT_TEXT(item_1_text, "Three Keno Games");
// Its 19 characters and the NUL fill the 20-byte field exactly; one more would fail the assertion
// in unscramble.
PRODUCT_TEXT(item_2_text, "Shared Score Tables");
PRODUCT_TEXT(item_3_text, "Sysop Chat");
PRODUCT_TEXT(item_4_text, "Time Bank Deposits");
PRODUCT_TEXT(mail_text, "Vantrel Games, 14 Harbour Row, Port Elling");
PRODUCT_TEXT(bbs_text, "The Vantrel Board, +1 555 0147");
PRODUCT_TEXT(fidonet_text, "9:999/147, 9:999/148");
PRODUCT_TEXT(internet_text, "keno@vantrel.example");

#undef PRODUCT_TEXT

// The status-line title "%s V%s, %s %s, by %s" must fit 49 characters.
constexpr size_t TITLE_FIXED = sizeof " V" - 1 + sizeof ", " - 1 + sizeof " " - 1 + sizeof ", by " - 1;
static_assert(name_text.bytes.size() - 1 <= 19, "product name too long");
// The 5 takes off the five NULs. Here 8 + 3 + 9 + 4 + 13 characters plus 10 fixed ones make 47.
static_assert(name_text.bytes.size() + version_text.bytes.size() + label_text.bytes.size() +
                      date_text.bytes.size() + holder_text.bytes.size() - 5 + TITLE_FIXED <=
                  49,
              "status-line title too long");

}  // namespace

// Must run before anything prints these texts, since the fields are empty strings until then. A
// second run writes the same values again.
void product_info_unscramble() {
    unscramble(name_text, product_info.product_name);
    unscramble(version_text, product_info.product_version);
    unscramble(label_text, product_info.credit_label);
    unscramble(date_text, product_info.credit_date);
    unscramble(holder_text, product_info.credit_holder);
    unscramble(item_1_text, product_info.about_item_1);
    unscramble(item_2_text, product_info.about_item_2);
    unscramble(item_3_text, product_info.about_item_3);
    unscramble(item_4_text, product_info.about_item_4);
    unscramble(mail_text, product_info.contact_mail);
    unscramble(bbs_text, product_info.contact_bbs);
    unscramble(fidonet_text, product_info.contact_fidonet);
    unscramble(internet_text, product_info.contact_internet);
}
