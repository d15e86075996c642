// The DORINFO1.DEF drop file: the caller's name, the serial port, whether
// the caller has ANSI graphics, and the minutes left in the call.
#pragma once

#include <string>

// Returns 0 on success, 1 when the file cannot be opened.
int read_dorinfo(const std::string& path);
