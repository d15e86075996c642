// DOS file services on Linux: DOS paths, DOS sharing modes, DOS text mode.
//
// Paths: a backslash separates directories as a slash does; a drive letter
// ("C:") is dropped, so C:\BBS\ is /BBS/. A name that does not exist as
// written is looked up without regard to case in its folder, as DOS finds
// it; a new file is created under the name as written.
//
// Sharing: the sharing mode given with an open is kept between our
// processes with record locks on bytes far beyond any data, so it also holds
// for nodes on several machines sharing a network folder. An open that the
// sharing of another holder refuses fails with DOS_ACCESS_DENIED, as does a
// file that we may not open for the access asked.
//
// Writing: a file opened for writing is never changed in place. What is
// written is kept until dos_close, which writes a new file beside the old
// one, flushes it to the disk and renames it into place. A full disk or a
// crash in the middle leaves the old contents; a failed write makes
// dos_close report failure.
//
// Text mode: CR LF reads as LF and a Ctrl-Z ends the text; LF is written as
// CR LF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum DosShare {
    DOS_DENY_NONE,        // others may read and write
    DOS_DENY_WRITE,       // others may read, not write
    DOS_DENY_READ_WRITE,  // others may neither read nor write
};

enum DosAccess {
    DOS_READ,           // "r": an existing file, read only
    DOS_WRITE,          // "w": created or emptied, write only
    DOS_APPEND,         // "a": created or appended to, write only
    DOS_UPDATE,         // "r+": an existing file, read and write
    DOS_CREATE_UPDATE,  // "w+": created or emptied, read and write
};

// DOS error numbers returned by dos_open.
constexpr int DOS_FILE_NOT_FOUND = 2;
constexpr int DOS_PATH_NOT_FOUND = 3;
constexpr int DOS_ACCESS_DENIED = 5;
constexpr int DOS_GENERAL_FAILURE = 31;
// Not a DOS number: the path names no regular file (a FIFO, a device, a
// folder). It is refused at once, never waited for: a FIFO would block the
// open, a device such as /dev/zero would never end.
constexpr int DOS_NOT_A_FILE = 1001;
// The most a file the door reads may hold; a larger one is refused.
constexpr size_t DOS_FILE_MAX_BYTES = 16 * 1024 * 1024;

struct DosFile;

// The Linux path of a DOS path, found without regard to case.
std::string dos_resolve_path(std::string_view dos_path);

// The Linux path of a DOS path, absolute: a relative one is taken from the
// current folder.
std::string dos_absolute_path(std::string_view dos_path);

// The folder part of a path, with its trailing slash ("" for a bare name).
std::string dos_folder_of(std::string_view path);

// Make the folder the current one; false when that fails.
bool dos_change_folder(const std::string& folder);

// Open a file. On failure returns nullptr and sets *error (when given).
DosFile* dos_open(std::string_view dos_path, DosAccess access, bool text, DosShare share,
                  int* error);

// A file to read that holds these bytes, read from somewhere already (text
// mode as dos_open gives it); dos_close ends it.
DosFile* dos_from_bytes(std::string_view bytes, bool text);

// Read up to count bytes; returns how many were read.
size_t dos_read(DosFile* file, void* buffer, size_t count);
// Read a line as fgets does: at most size - 1 characters, up to and with the
// line feed. Returns false when nothing could be read.
bool dos_gets(DosFile* file, char* buffer, int size);
// A read has reached the end of the file.
bool dos_eof(const DosFile* file);

bool dos_write(DosFile* file, std::string_view bytes);
long dos_tell(const DosFile* file);
bool dos_seek(DosFile* file, long position);

// Close the file, storing what was written. Returns 0 on success; otherwise
// the file on disk keeps its old contents.
int dos_close(DosFile* file);

// The same, but the folder is not flushed after the rename: a crash leaves
// the old file or the new one whole, as ever, but may undo the rename of a
// new one. For a file made from others (a bulletin) whose maker looks
// afterwards at what is there.
int dos_close_whole(DosFile* file);

// Replace the whole file with these bytes as dos_close stores one (a new
// file beside it, flushed, renamed into place, with the old file's
// permissions), without sharing locks: for a caller that already holds the
// file under a lock of its own (lock_whole_file_waiting), which the sharing
// locks of a dos_open would collide with. Returns 0, or a DOS error number
// with the old file as it was.
int dos_replace_whole(std::string_view dos_path, std::string_view bytes);
