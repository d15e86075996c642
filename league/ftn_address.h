// FidoNet-style (FTN) addresses: zone:net/node, or zone:net/node.point,
// each part a decimal number, optionally followed by @domain
// ("21:1/100@fsxnet"). The league names its boards by them, and the
// mailer's outbound is laid out by them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t FTN_DOMAIN_MAX = 8;  // letters, digits, '-' and '_'

struct FtnAddress {
    uint16_t zone = 0;    // 1..32767
    uint16_t net = 0;     // 0..65535
    uint16_t node = 0;    // 0..65535
    uint16_t point = 0;   // 0..65535; 0 for a node itself
    std::string domain;   // lower case, or empty
};

// Read an address as a sysop writes it: the whole text, nothing around it.
// False for anything else (a part out of range, a sign, a blank, an empty
// or over-long domain).
bool ftn_address_parse(std::string_view text, FtnAddress& address);

// "21:1/100", "21:1/100.12", with "@domain" when it has one.
std::string ftn_address_text(const FtnAddress& address);

// The same board: zone, net, node and point alike (the domain aside, which
// a sysop may or may not write).
bool ftn_address_same(const FtnAddress& a, const FtnAddress& b);
