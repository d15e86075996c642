#include "json_check.h"

#include <cstdint>

namespace {

struct Reader {
    const std::string& text;
    size_t at = 0;
    JsonLeaves& out;

    bool fail(const std::string& why) {
        if (out.error.empty()) out.error = why + " at byte " + std::to_string(at);
        return false;
    }
    void space() {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    bool literal(const char* word) {
        const std::string w = word;
        if (text.compare(at, w.size(), w) != 0) return fail("bad literal");
        at += w.size();
        return true;
    }
    static void put_utf8(std::string& s, uint32_t c) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += static_cast<char>(0xC0 | (c >> 6));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | (c >> 12));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (c >> 18));
            s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    bool hex4(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i, ++at) {
            if (at >= text.size()) return fail("short \\u escape");
            const char h = text[at];
            const int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (digit < 0) return fail("bad \\u escape");
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }
    // One UTF-8 character of a string, checked (no overlong form, no surrogate).
    bool utf8_char(std::string& s) {
        const auto lead = static_cast<uint8_t>(text[at]);
        const int extra = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
        if (extra < 0 || at + static_cast<size_t>(extra) >= text.size()) return fail("invalid UTF-8");
        uint32_t c = lead & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) {
            const auto b = static_cast<uint8_t>(text[at + static_cast<size_t>(i)]);
            if ((b & 0xC0) != 0x80) return fail("invalid UTF-8");
            c = (c << 6) | (b & 0x3F);
        }
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000))
            return fail("invalid UTF-8");
        s.append(text, at, static_cast<size_t>(extra) + 1);
        at += static_cast<size_t>(extra) + 1;
        return true;
    }
    bool string(std::string& s) {
        ++at;  // the opening quote
        for (;;) {
            if (at >= text.size()) return fail("unterminated string");
            const auto c = static_cast<uint8_t>(text[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20) return fail("raw control character in a string");
            if (c >= 0x80) {
                if (!utf8_char(s)) return false;
                continue;
            }
            ++at;
            if (c != '\\') {
                s += static_cast<char>(c);
                continue;
            }
            if (at >= text.size()) return fail("unterminated escape");
            const char e = text[at++];
            switch (e) {
                case '"': s += '"'; break;
                case '\\': s += '\\'; break;
                case '/': s += '/'; break;
                case 'b': s += '\b'; break;
                case 'f': s += '\f'; break;
                case 'n': s += '\n'; break;
                case 'r': s += '\r'; break;
                case 't': s += '\t'; break;
                case 'u': {
                    uint32_t u = 0;
                    if (!hex4(u)) return false;
                    if (u >= 0xD800 && u < 0xDC00) {
                        uint32_t low = 0;
                        if (text.compare(at, 2, "\\u") != 0) return fail("lone surrogate");
                        at += 2;
                        if (!hex4(low) || low < 0xDC00 || low >= 0xE000) return fail("bad surrogate pair");
                        u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
                    } else if (u >= 0xDC00 && u < 0xE000) {
                        return fail("lone surrogate");
                    }
                    put_utf8(s, u);
                    break;
                }
                default: return fail("bad escape");
            }
        }
    }
    bool number(std::string& s) {
        const size_t start = at;
        if (at < text.size() && text[at] == '-') ++at;
        if (at >= text.size() || !isdigit(static_cast<unsigned char>(text[at]))) return fail("bad number");
        if (text[at] == '0') ++at;
        else while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at;
        if (at < text.size() && text[at] == '.') {
            ++at;
            if (at >= text.size() || !isdigit(static_cast<unsigned char>(text[at]))) return fail("bad fraction");
            while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            if (at >= text.size() || !isdigit(static_cast<unsigned char>(text[at]))) return fail("bad exponent");
            while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) ++at;
        }
        s = text.substr(start, at - start);
        return true;
    }
    bool value(const std::string& path, int depth) {
        if (depth > 64) return fail("nested too deep");
        space();
        if (at >= text.size()) return fail("value missing");
        const char c = text[at];
        if (c == '{' || c == '[') {
            const bool object = c == '{';
            ++at;
            space();
            if (at < text.size() && text[at] == (object ? '}' : ']')) {
                ++at;
                out.values[path] = object ? "{}" : "[]";
                return true;
            }
            for (int index = 0;; ++index) {
                std::string member = path + "[" + std::to_string(index) + "]";
                if (object) {
                    space();
                    std::string key;
                    if (at >= text.size() || text[at] != '"' || !string(key)) return fail("key missing");
                    if (out.values.count(path.empty() ? key : path + "." + key)) return fail("repeated key");
                    member = path.empty() ? key : path + "." + key;
                    space();
                    if (at >= text.size() || text[at++] != ':') return fail("colon missing");
                }
                if (!value(member, depth + 1)) return false;
                space();
                if (at < text.size() && text[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < text.size() && text[at] == (object ? '}' : ']')) {
                    ++at;
                    return true;
                }
                return fail("comma or end missing");
            }
        }
        std::string leaf;
        if (c == '"') {
            if (!string(leaf)) return false;
        } else if (c == 't' || c == 'f' || c == 'n') {
            const char* word = c == 't' ? "true" : c == 'f' ? "false" : "null";
            if (!literal(word)) return false;
            leaf = word;
        } else if (!number(leaf)) {
            return false;
        }
        out.values[path] = leaf;
        return true;
    }
};

}  // namespace

JsonLeaves json_leaves(const std::string& text) {
    JsonLeaves out;
    Reader reader{text, 0, out};
    if (reader.value("", 0)) {
        reader.space();
        if (reader.at != text.size()) reader.fail("text after the value");
    }
    if (!out.error.empty()) out.values.clear();
    return out;
}
