// The bytes of a league file as they are written: numbers little-endian
// whatever the machine, a text as its length in one byte and then its
// bytes, an FTN address as four 16-bit numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "league/ftn_address.h"

struct LeagueBytes {
    std::string bytes;  // what has been written so far
    void u8(uint8_t v) { bytes.push_back(static_cast<char>(v)); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void text(std::string_view t) {
        u8(static_cast<uint8_t>(t.size()));
        bytes.append(t);
    }
    void address(const FtnAddress& a) {
        u16(a.zone);
        u16(a.net);
        u16(a.node);
        u16(a.point);
    }
};
