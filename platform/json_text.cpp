#include "platform/json_text.h"

#include <cstdio>

#include "platform/cp437.h"

namespace {

void escape(std::string& out, unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04X", byte);
    out += text;
}

// A comma before every value of an object or array but its first; none
// between a key and its value.
void before_value(JsonWriter& json) {
    if (json.after_key) {
        json.after_key = false;
        return;
    }
    if (json.has_member.empty()) return;
    if (json.has_member.back()) json.text += ',';
    json.has_member.back() = true;
}

void open(JsonWriter& json, char bracket) {
    before_value(json);
    json.text += bracket;
    json.has_member.push_back(false);
}

void close(JsonWriter& json, char bracket) {
    if (!json.has_member.empty()) json.has_member.pop_back();
    json.text += bracket;
}

}  // namespace

std::string json_quoted_cp437(std::string_view bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F || byte == '<' || byte == '>' || byte == '&') {
            escape(out, byte);
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            char utf8[4];
            out.append(utf8, static_cast<size_t>(cp437_to_utf8(byte, utf8)));
        }
    }
    out += '"';
    return out;
}

void json_begin_object(JsonWriter& json) { open(json, '{'); }
void json_end_object(JsonWriter& json) { close(json, '}'); }
void json_begin_array(JsonWriter& json) { open(json, '['); }
void json_end_array(JsonWriter& json) { close(json, ']'); }

void json_key(JsonWriter& json, std::string_view key) {
    before_value(json);
    json.text += json_quoted_cp437(key);
    json.text += ':';
    json.after_key = true;
}

void json_string(JsonWriter& json, std::string_view cp437_bytes) {
    before_value(json);
    json.text += json_quoted_cp437(cp437_bytes);
}

void json_number(JsonWriter& json, int64_t number) {
    before_value(json);
    json.text += std::to_string(number);
}

void json_bool(JsonWriter& json, bool value) {
    before_value(json);
    json.text += value ? "true" : "false";
}

void json_null(JsonWriter& json) {
    before_value(json);
    json.text += "null";
}
