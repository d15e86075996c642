// The DORINFO1.DEF drop file: the caller's name, the serial port, whether
// the caller has ANSI graphics, and the minutes left in the call.
#pragma once

#include <string>
#include <string_view>

// Returns 0 on success, 1 when the file cannot be opened.
int read_dorinfo(const std::string& path);

// The same from the file's bytes, read once already (the drop file's reader
// has them).
void read_dorinfo_bytes(std::string_view bytes);
