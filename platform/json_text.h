// JSON text for programs outside the door (a BBS's web page): a writer
// that builds one value in a string, objects and arrays nested, commas put
// in for the caller. Strings are taken as code page 437 bytes, the door's
// own text, and come out as UTF-8, so whatever bytes a file holds the text
// is valid JSON and valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct JsonWriter {
    std::string text;
    std::vector<bool> has_member;  // per open object or array: a value is already in it
    bool after_key = false;        // a key was written; its value comes next, with no comma
};

// The bytes as a quoted JSON string: quote and backslash escaped, every
// control character (0x00 to 0x1F and 0x7F; an ESC of an ANSI sequence
// among them) as \u00XX, <, > and & as \u003C, \u003E and \u0026 (so the
// text can stand inside an HTML <script> as it is), and every byte from
// 0x80 up as the UTF-8 of its code page 437 character.
std::string json_quoted_cp437(std::string_view bytes);

void json_begin_object(JsonWriter& json);
void json_end_object(JsonWriter& json);
void json_begin_array(JsonWriter& json);
void json_end_array(JsonWriter& json);
// The name of the next member of an object.
void json_key(JsonWriter& json, std::string_view key);
void json_string(JsonWriter& json, std::string_view cp437_bytes);
void json_number(JsonWriter& json, int64_t number);
void json_bool(JsonWriter& json, bool value);
void json_null(JsonWriter& json);
