// JSON text for programs outside the door (a BBS's web page), built with
// nlohmann-json and printed as the door has always printed it: one line,
// no blanks, keys in the order they were set. Strings are taken as code
// page 437 bytes, the door's own text, and come out as UTF-8, so whatever
// bytes a file holds the text is valid JSON and valid UTF-8.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>

using JsonValue = nlohmann::ordered_json;

// The bytes as a JSON string's value: control bytes (0x00 to 0x1F) and DEL
// as they are, for json_text to escape; every byte from 0x80 up as the
// UTF-8 of its code page 437 character.
std::string json_utf8_of_cp437(std::string_view bytes);

// The value as one line of JSON text: quote and backslash escaped, every
// control character (0x00 to 0x1F and 0x7F; an ESC of an ANSI sequence
// among them) as \u00XX in upper-case hex, <, > and & as \u003C, \u003E
// and \u0026 (so the text can stand inside an HTML <script> as it is).
std::string json_text(const JsonValue& value);
