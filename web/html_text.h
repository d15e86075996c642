// Text for a web page from code page 437 bytes, the door's own or from
// outside (a score file, another board's file, the configuration): every
// byte becomes one character of the page's UTF-8 text, so whatever the
// bytes are, none of them can open a tag, an attribute or an entity.
#pragma once

#include <string>
#include <string_view>

// <, >, &, " and ' as their character references; control bytes (0x00
// to 0x1F) and DEL as '?', as the league shows another board's names;
// printable ASCII as itself; every byte from 0x80 up as the UTF-8 of its
// code page 437 character (box drawing among them). Fit for an element's
// text and for a quoted attribute value alike.
std::string html_text(std::string_view cp437_bytes);
