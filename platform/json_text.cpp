#include "platform/json_text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>

#include "platform/cp437.h"

namespace {

void escape(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", byte);
    out += text;
}

// The library escapes what JSON demands and no more, some controls in
// their short forms (\n, \t) and the rest in lower-case hex; the text the
// door prints escapes every control as \u00XX in upper case, and DEL and
// HTML's <, > and & too. Outside its strings a JSON text holds none of
// these characters, and a backslash only starts an escape.
std::string door_escapes(const std::string& dumped) {
    std::string out;
    out.reserve(dumped.size() + dumped.size() / 8);
    for (size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        if (byte == '<' || byte == '>' || byte == '&' || byte == 0x7F) {
            escape(out, byte);
            continue;
        }
        if (byte != '\\' || i + 1 == dumped.size()) {
            out += static_cast<char>(byte);
            continue;
        }
        const char kind = dumped[++i];
        switch (kind) {
            case 'b': escape(out, '\b'); break;
            case 't': escape(out, '\t'); break;
            case 'n': escape(out, '\n'); break;
            case 'f': escape(out, '\f'); break;
            case 'r': escape(out, '\r'); break;
            case 'u':
                out += "\\u";
                for (size_t k = i + 1; k <= i + 4 && k < dumped.size(); ++k)
                    out += static_cast<char>(std::toupper(static_cast<unsigned char>(dumped[k])));
                i += 4;
                break;
            default:  // \" and \\ stay as they are
                out += '\\';
                out += kind;
        }
    }
    return out;
}

}  // namespace

std::string json_utf8_of_cp437(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            char utf8[4];
            out.append(utf8, static_cast<size_t>(cp437_to_utf8(byte, utf8)));
        }
    }
    return out;
}

std::string json_text(const JsonValue& value) {
    // Every string put in is valid UTF-8 (json_utf8_of_cp437); the handler
    // only keeps the dump from ever throwing.
    return door_escapes(value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}
