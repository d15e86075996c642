/*
 * Turns address text of the form zone:net/node, with optional .point and @domain, into numbers and
 * back, and compares two addresses. Parsing eats one view from the front: each helper drops what
 * it accepted and leaves the view alone on refusal, so the calls must follow the order of the
 * text.
 */
#include "league/ftn_address.h"

namespace {

// A decimal number of at most five digits, no sign, no blank, at most max.
bool take_number(std::string_view& text, uint32_t max, uint16_t& value) {
    size_t digits = 0;
    uint32_t number = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        // A sixth digit is refused, leading zeros included, so number stays within 99999 and
        // cannot overflow.
        if (digits == 5) return false;
        number = number * 10 + static_cast<uint32_t>(text[digits] - '0');
        ++digits;
    }
    // Checked before the narrowing: 65536 would otherwise wrap to 0.
    if (digits == 0 || number > max) return false;
    value = static_cast<uint16_t>(number);
    text.remove_prefix(digits);
    return true;
}

bool take_char(std::string_view& text, char ch) {
    if (text.empty() || text.front() != ch) return false;
    text.remove_prefix(1);
    return true;
}

bool domain_char(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '_';
}

}  // namespace

bool ftn_address_parse(std::string_view text, FtnAddress& address) {
    FtnAddress read;
    if (!take_number(text, 32767, read.zone) || read.zone == 0 || !take_char(text, ':') ||
        !take_number(text, 65535, read.net) || !take_char(text, '/') || !take_number(text, 65535, read.node))
        return false;
    // The point may be absent, but a dot without a number after it fails.
    if (take_char(text, '.') && !take_number(text, 65535, read.point)) return false;
    if (take_char(text, '@')) {
        if (text.empty() || text.size() > FTN_DOMAIN_MAX) return false;
        for (char ch : text) {
            if (!domain_char(ch)) return false;
            read.domain += static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        }
        text = {};
    }
    if (!text.empty()) return false;
    // Assigned only here, so a refused text leaves the caller's address unchanged.
    address = read;
    return true;
}

std::string ftn_address_text(const FtnAddress& address) {
    std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                       std::to_string(address.node);
    if (address.point != 0) text += "." + std::to_string(address.point);
    if (!address.domain.empty()) text += "@" + address.domain;
    return text;
}

// The domain is not compared: 21:1/100@a matches 21:1/100.
bool ftn_address_same(const FtnAddress& a, const FtnAddress& b) {
    return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point;
}
