// The program's one way of recording a fault: a time-stamped line appended
// to the error log, and for a fatal fault the message on the sysop's screen
// and the end of the program.
#pragma once

#include <cstdint>
#include <string>

constexpr int16_t ERROR_FATAL = 1;
constexpr int16_t ERROR_WARNING = 2;
constexpr int EXIT_CODE_FATAL = 5;
constexpr int EXIT_CODE_NO_LOG = 10;

extern const char* const log_file_name;  // "VTR-KENO.LOG" in the current directory

// The folder where the log is kept instead of the current one, as a DOS
// path that ends in a backslash (empty: the current folder). Several nodes
// then share one log, so each line starts with the text that node_tag gives
// at the moment the line is written (the node, say "node 3"). A log that
// cannot be opened or written there goes to the current folder, as it does
// without a folder.
void error_log_place(const std::string& folder, std::string (*node_tag)());

// Returns only for ERROR_WARNING, and only when the log could be opened (a
// regular file; anything else in its place, in the log's folder and in the
// current folder, ends the program with EXIT_CODE_NO_LOG). A line the log
// does not take (a full disk) goes to the sysop at exit, with the reason,
// through platform_sysop_message.
void report_error(int16_t level, const char* log_file, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A line on the sysop's side of the console: the local screen, and the
// sysop's terminal once it is given back (never the caller's line).
void sysop_console_line(const char* text);
