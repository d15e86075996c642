/*
 * Turns code page 437 bytes into escaped UTF-8 in one pass, each byte by itself: markup characters
 * first, then control bytes, plain ASCII and the upper half.
 */
#include "web/html_text.h"

#include <cstdint>

#include "platform/cp437.h"

std::string html_text(std::string_view cp437_bytes) {
    std::string out;
    out.reserve(cp437_bytes.size() + cp437_bytes.size() / 4);
    for (const char c : cp437_bytes) {
        // Where char is signed, 0x80 and up would be negative and pass for control bytes in the
        // comparison below.
        const auto byte = static_cast<uint8_t>(c);
        switch (byte) {
            case '<': out += "&lt;"; continue;
            case '>': out += "&gt;"; continue;
            case '&': out += "&amp;"; continue;
            case '"': out += "&quot;"; continue;
            case '\'': out += "&#39;"; continue;
            default: break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            out += '?';
        } else if (byte < 0x80) {
            out += c;
        } else {
            char utf8[4];
            out.append(utf8, static_cast<size_t>(cp437_to_utf8(byte, utf8)));
        }
    }
    return out;
}
