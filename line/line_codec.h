// What stands between the door's bytes and the caller's wire: telnet
// (commands taken out of what the caller sends, 0xFF doubled in what is
// sent) and the caller's character set (CP437 as the door speaks it, or
// UTF-8). Encoding works on whole screens, so a screen still leaves in one
// write.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct LineCodec {
    virtual ~LineCodec() = default;
    // Bytes for the caller: what the door sends, made ready for the wire.
    virtual void encode(std::string_view bytes, std::string& wire) = 0;
    // Bytes from the caller: data for the door into data; anything the codec
    // must answer on the wire (telnet negotiation) into reply.
    virtual void decode(std::string_view wire, std::string& data, std::string& reply) = 0;
    // What to send when the line opens (telnet: the options the door wants).
    virtual void greet(std::string&) {}
};

// Telnet with libtelnet: the door offers to echo and to suppress go-ahead
// (a caller's client then sends each key at once), accepts binary both
// ways, and refuses everything else. A caller's Enter (CR LF, CR NUL) is
// one CR. None of those options has a subnegotiation: every one the caller
// sends is dropped whole, whatever its length, so no option the door did
// not agree to (compression among them) can take effect.
std::unique_ptr<LineCodec> make_telnet_codec();

// UTF-8 for a caller's terminal: every CP437 character out (box drawing
// included; control bytes pass as they are), and UTF-8 in, taken to CP437
// where it has the character and dropped where not (so are overlong forms,
// surrogates and values past U+10FFFF).
std::unique_ptr<LineCodec> make_utf8_codec();
