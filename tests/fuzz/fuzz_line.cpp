// The caller's byte stream through telnet and UTF-8, as a socket line takes
// it apart, in pieces of any size; and what the door sends back through both.
#include <string>

#include "fuzz_support.h"
#include "line/line_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    auto telnet = make_telnet_codec();
    auto utf8 = make_utf8_codec();
    std::string greeting;
    telnet->greet(greeting);
    const std::string_view all = fuzz_bytes(data + 1, size - 1);
    const size_t piece = 1 + data[0] % 16;
    for (size_t at = 0; at < all.size(); at += piece) {
        std::string decoded, reply, text, unused;
        telnet->decode(all.substr(at, piece), decoded, reply);
        utf8->decode(decoded, text, unused);
        std::string wire, encoded;
        utf8->encode(text, encoded);
        telnet->encode(encoded, wire);
    }
    return 0;
}
