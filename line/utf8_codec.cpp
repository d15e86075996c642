// CP437 to UTF-8 and back, for a caller whose terminal speaks UTF-8.
#include "line/line_codec.h"
#include "platform/cp437.h"

namespace {

int utf8_length(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0 && lead < 0xF0) return 3;
    if (lead >= 0xC0 && lead < 0xE0) return 2;
    return 0;  // not a lead byte
}

// Whether a decoded value is a character as UTF-8 allows it: written in the
// fewest bytes it needs (an overlong form is how a filter is slipped past),
// not a surrogate, not past U+10FFFF.
bool well_formed(char32_t code, size_t length) {
    static constexpr char32_t fewest[] = {0, 0, 0x80, 0x800, 0x10000};  // the least value of each length
    if (code < fewest[length]) return false;
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    return code <= 0x10FFFF;
}

struct Utf8Codec : LineCodec {
    std::string pending;  // an unfinished character from the caller

    void encode(std::string_view bytes, std::string& wire) override {
        for (char ch : bytes) {
            const unsigned char byte = static_cast<unsigned char>(ch);
            if (byte < 0x80) {
                wire.push_back(ch);  // ASCII and the control bytes of ANSI pass as they are
                continue;
            }
            char encoded[4];
            wire.append(encoded, static_cast<size_t>(cp437_to_utf8(byte, encoded)));
        }
    }

    void decode(std::string_view in, std::string& data, std::string&) override {
        for (char ch : in) {
            const unsigned char byte = static_cast<unsigned char>(ch);
            if (pending.empty()) {
                if (byte < 0x80) {
                    data.push_back(ch);
                } else if (utf8_length(byte) > 0) {
                    pending.push_back(ch);
                }
                continue;  // a stray continuation byte is dropped
            }
            if ((byte & 0xC0) != 0x80) {  // the character broke off: start again with this byte
                pending.clear();
                std::string rest;
                decode(std::string_view(&ch, 1), data, rest);
                continue;
            }
            pending.push_back(ch);
            const unsigned char lead = static_cast<unsigned char>(pending[0]);
            const size_t length = static_cast<size_t>(utf8_length(lead));
            if (pending.size() < length) continue;
            char32_t code = lead & (0xFF >> (length + 1));
            for (size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(pending[i]) & 0x3F);
            pending.clear();
            if (!well_formed(code, length)) continue;  // dropped, as a character CP437 lacks is
            const int cp437 = cp437_from_unicode(code);
            if (cp437 >= 0) data.push_back(static_cast<char>(cp437));
        }
    }
};

}  // namespace

std::unique_ptr<LineCodec> make_utf8_codec() { return std::make_unique<Utf8Codec>(); }
