// When a process started, as the kernel counts it: with its number, it names
// one process for good, where a number alone may be given to another
// program once its process has ended.
#pragma once

#include <sys/types.h>

#include <string_view>

// The start time of process pid in clock ticks since boot (field 22 of
// /proc/PID/stat); false when it cannot be read (no such process, no /proc).
bool process_start_time(pid_t pid, unsigned long long& ticks);

// The start time in the text of a /proc/PID/stat, or false when the text
// holds none. The command name in parentheses (field 2) may hold blanks and
// parentheses of its own: the fields are counted from the last ')'.
bool parse_process_start_time(std::string_view stat, unsigned long long& ticks);
