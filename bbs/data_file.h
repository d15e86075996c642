// Opening the program's data files, which the BBS, the door on other nodes
// and a time-bank program may be using at the same moment: each mode opens
// under its sharing mode, falls back from the directory to the bare name, and
// the writing modes keep trying for OPEN_RETRY_SECONDS while another process
// holds the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_file.h"

enum OpenMode {
    OPEN_READ,         // "rb", others may read and write; one pass only
    OPEN_WRITE,        // "wb", others may read
    OPEN_WRITE_TEXT,   // "wt", others may neither read nor write
    OPEN_APPEND_TEXT,  // "at", others may neither read nor write
};

constexpr int OPEN_RETRY_SECONDS = 25;
constexpr int OPEN_RETRY_PAUSE_MS = 50;  // sleep between two passes of the retry

// The path is directory, followed by name when join is set (no separator is
// added). Returns the open file, or nullptr. Reports nothing itself, except
// that with folder_keyword (the configuration's keyword for directory, say
// "DOOR_PATH") a file opened by its bare name in the current folder instead
// is named in the log, with both folders and why the configured one was not
// used: a node's own file in its folder is no file the nodes share.
DosFile* open_data_file(OpenMode mode, std::string_view name, std::string_view directory, bool join,
                        const char* folder_keyword = nullptr);

// What keeps a configured folder (a DOS path) from holding the data files:
// "" when it is a folder that can be reached, else "is missing", "is not a
// folder" or "can't be reached (the system's reason)".
std::string data_folder_fault(std::string_view directory);

// The current folder, with its trailing slash, as the log names it.
std::string data_current_folder();
