// The league's files as the mailer leaves them in its secure inbound (the
// folder of files from links whose password matched; never the one for
// links without a password, which is anybody's).
//
// Only complete regular files count: binkd receives into "*.dt" and "*.hr"
// in the inbound and renames the data when it is whole, so those names
// (and any name starting with a dot) are skipped; a symbolic link is never
// followed. A file is read only up to a bound the caller gives; one over it
// is refused before a byte is read. A refused file is moved aside into
// "bad/" under the inbound for the sysop to look at, an imported one is
// removed.
//
// Names are the inbound's own, without a folder; every function takes the
// inbound's path and a name as listed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class InboundStatus {
    OK,
    NO_FOLDER,    // the inbound is missing or no folder
    NOT_A_FILE,   // a link, a folder, a FIFO, a device: refused unread
    TOO_LARGE,    // over the caller's bound: refused unread
    CANNOT_READ,  // the file or the folder could not be read
    CANNOT_MOVE,  // bad/ could not be made, or the file not moved or removed
    BAD_NAME,     // a name with a slash, "." or "..", or empty
};

// A short text for the log: "too large", ...
const char* inbound_status_text(InboundStatus status);

// An entry of the inbound named as a league file that is no regular file:
// a symbolic link, a folder, a FIFO, a socket, a device.
struct InboundOther {
    std::string name;
    const char* kind = "";  // "a symbolic link", "a folder", ...
};

// The names in the inbound that end in "." + extension (letters in any
// case), regular files only, temporaries and dot names skipped, in byte
// order of the names. With others, the entries of such a name that are no
// regular file are listed there (never followed), in the same order.
InboundStatus league_inbound_list(const std::string& inbound, std::string_view extension,
                                  std::vector<std::string>& names, int* os_error = nullptr,
                                  std::vector<InboundOther>* others = nullptr);

// The whole file, when it is a regular file of at most max_bytes.
InboundStatus league_inbound_read(const std::string& inbound, const std::string& name, size_t max_bytes,
                                  std::string& bytes, int* os_error = nullptr);

// Move the file (or any entry: a link is moved itself, never followed) into bad/ under the inbound (made when missing, mode 0700:
// the door's user's to look at), under its own name, or NAME-1.EXT,
// NAME-2.EXT, ... when that is taken there: no file in bad/ is ever written
// over. *moved_to (when given) is the name it has there.
InboundStatus league_inbound_move_bad(const std::string& inbound, const std::string& name,
                                      std::string* moved_to = nullptr, int* os_error = nullptr);

// Remove an imported file. A file already gone counts as removed.
InboundStatus league_inbound_remove(const std::string& inbound, const std::string& name, int* os_error = nullptr);
