// What the telnet codec lets through from the caller: a subnegotiation is
// never keys, however long it is and however it is split across reads, and
// an option the door never offered or accepted (compression above all)
// never takes effect.
#include <gtest/gtest.h>

#include <string>

#include "line/line_codec.h"

namespace {

constexpr char IAC = '\xff';
constexpr char SB = '\xfa';
constexpr char SE = '\xf0';
constexpr char WILL = '\xfb';
constexpr char WONT = '\xfc';
constexpr char DO = '\xfd';
constexpr char DONT = '\xfe';
constexpr char NAWS = '\x1f';
constexpr char COMPRESS2 = '\x56';

struct Decoded {
    std::string data;
    std::string reply;
};

// The caller's bytes through one codec, in reads of piece bytes.
Decoded decode_in_pieces(const std::string& wire, size_t piece) {
    auto telnet = make_telnet_codec();
    Decoded out;
    for (size_t at = 0; at < wire.size(); at += piece) telnet->decode(std::string_view(wire).substr(at, piece), out.data, out.reply);
    return out;
}

std::string subnegotiation(char option, const std::string& body) { return std::string{IAC, SB, option} + body + std::string{IAC, SE}; }

struct SubnegotiationCase {
    const char* name;
    std::string body;
};

class TelnetSubnegotiation : public ::testing::TestWithParam<SubnegotiationCase> {};

// libtelnet keeps 16 KB of a subnegotiation; the lengths around that and far
// past it, and bodies that hold what looks like commands.
INSTANTIATE_TEST_SUITE_P(
    Bodies, TelnetSubnegotiation,
    ::testing::Values(SubnegotiationCase{"Empty", ""}, SubnegotiationCase{"WindowSize", std::string("\x00\x50\x00\x18", 4)},
                      SubnegotiationCase{"JustBelowTheBuffer", std::string(16383, 'O')},
                      SubnegotiationCase{"TheBuffer", std::string(16384, 'O')},
                      SubnegotiationCase{"JustPastTheBuffer", std::string(16385, 'O')},
                      SubnegotiationCase{"TenMegabytes", std::string(10 << 20, 'O')},
                      SubnegotiationCase{"EscapedIacs", std::string(20000, 'O') + std::string{IAC, IAC, 'O', IAC, IAC, SE}},
                      SubnegotiationCase{"CommandBytesInside", std::string{WILL, DO, SB, '\r', '\n', 'O'} + std::string(17000, '\xfa')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(TelnetSubnegotiation, IsDroppedWholeAndTheKeysAfterItCount) {
    const std::string wire = "A" + subnegotiation(NAWS, GetParam().body) + "K";
    for (size_t piece : {size_t{1}, size_t{7}, size_t{512}, wire.size()}) {
        const Decoded got = decode_in_pieces(wire, piece);
        EXPECT_EQ(got.data.size(), 2u) << "in reads of " << piece << " bytes";
        EXPECT_EQ(got.data.substr(0, 32), "AK") << "in reads of " << piece << " bytes";
        EXPECT_EQ(got.reply, "") << "in reads of " << piece << " bytes";
    }
}

TEST(TelnetCodec, ASubnegotiationBrokenOffByACommandEndsThereAndTheCommandCounts) {
    // IAC WILL NAWS inside a subnegotiation ends it: the door refuses NAWS,
    // and what follows is keys.
    const std::string wire = std::string{IAC, SB, NAWS, 'x', 'y', IAC, WILL, NAWS} + "K";
    for (size_t piece : {size_t{1}, wire.size()}) {
        const Decoded got = decode_in_pieces(wire, piece);
        EXPECT_EQ(got.data, "K");
        EXPECT_EQ(got.reply, std::string({IAC, DONT, NAWS}));
    }
}

TEST(TelnetCodec, CompressionNeverOfferedStaysOff) {
    // A caller offers and asks for compression (both refused), then starts
    // it anyway and sends the zlib stream of "O": the stream is plain bytes
    // to the door, never inflated into a key.
    const std::string zlib_of_o("\x78\x9c\xf3\x07\x00\x00\x50\x00\x50", 9);
    const std::string wire = std::string{IAC, WILL, COMPRESS2, IAC, DO, COMPRESS2} + subnegotiation(COMPRESS2, "") + zlib_of_o;
    for (size_t piece : {size_t{1}, size_t{3}, wire.size()}) {
        const Decoded got = decode_in_pieces(wire, piece);
        EXPECT_EQ(got.data, zlib_of_o) << "in reads of " << piece << " bytes";
        EXPECT_EQ(got.reply, std::string({IAC, DONT, COMPRESS2, IAC, WONT, COMPRESS2}));
    }
}

TEST(TelnetCodec, CommandsAroundASubnegotiationAreStillAnswered) {
    // A client's usual opening: its terminal type in a subnegotiation between
    // answers to the door's offers.
    const std::string wire = std::string{IAC, DO, '\x01'} + subnegotiation('\x18', std::string("\x00xterm", 6)) +
                             std::string{IAC, WILL, NAWS, 'P', IAC, IAC, '\r', '\0', 'Q'};
    const Decoded got = decode_in_pieces(wire, 1);
    EXPECT_EQ(got.data, "P\xff\rQ");
    EXPECT_EQ(got.reply, std::string({IAC, WILL, '\x01', IAC, DONT, NAWS}));
}

}  // namespace
