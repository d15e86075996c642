// Output to the caller and the local screen. Text goes character by
// character to the modem and to the local console; the ANSI routines send
// their escape sequence to the modem only and do the same on the local
// console with console calls, so the local screen never sees a sequence.
#pragma once

// Format (at most 199 characters) and send to the modem and the local screen.
void door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

void ansi_goto(int column, int row);  // 1-based, column first
void ansi_clear_eol();
void ansi_clear_screen();             // a form feed to the modem without ANSI
void ansi_colour(int code);           // 0, 1, 30..37, 40..47; others do nothing

// The formatted text behind enough spaces to centre it in width columns.
// The result lives in one buffer that the next call reuses.
const char* centre_text(int width, const char* format, ...) __attribute__((format(printf, 2, 3)));
