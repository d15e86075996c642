// Number conversion as the DOS C library's atol does it: leading blanks, an
// optional sign, then the decimal digits up to the first other character; no
// digits give 0. The result is a 32-bit long, wrapping as it would there.
#pragma once

#include <cstdint>
#include <string_view>

inline int32_t dos_atol(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}
