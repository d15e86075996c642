/*
 * Lists, reads, sets aside and removes files in one folder, allowing for entries that change or
 * vanish between two calls. Names from the listing can go to the read, and then to the removal or
 * to the move into bad/. No state is kept between calls: the folder and the name are passed each
 * time, and these later steps check the name before joining it to the path. Failures leave through
 * one helper that pairs a status with an errno value.
 */
#include "league/league_inbound.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace {

// Success never comes through here, so on OK *os_error keeps whatever the caller had in it.
InboundStatus fail(InboundStatus status, int error, int* os_error) {
    if (os_error) *os_error = error;
    return status;
}

// tolower is undefined for negative values other than EOF, which a plain char above 127 can
// become; hence the unsigned char.
char lower(char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); }

// The sizes are compared first because the subtraction would wrap for a name shorter than the
// tail.
bool ends_with_nocase(std::string_view name, std::string_view tail) {
    if (name.size() < tail.size()) return false;
    std::string_view end = name.substr(name.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (lower(end[i]) != lower(tail[i])) return false;
    return true;
}

bool plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string inside(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Move without ever writing over a file there: renameat2's no-replace, or
// a hard link and an unlink on a file system that has no such rename.
int move_no_replace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors are taken as "no such rename here". EEXIST must go back to the caller,
    // which answers it with the next name; link fails with EEXIST on a taken target too, so both
    // ways report it alike.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    unlink(from.c_str());
    return 0;
}

// Called only for entries that are not regular files, so what is left after the four tests is a
// device.
const char* entry_kind(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

}  // namespace

const char* inbound_status_text(InboundStatus status) {
    switch (status) {
    case InboundStatus::OK: return "ok";
    case InboundStatus::NO_FOLDER: return "no inbound folder";
    case InboundStatus::NOT_A_FILE: return "not a regular file";
    case InboundStatus::TOO_LARGE: return "too large";
    case InboundStatus::CANNOT_READ: return "cannot be read";
    case InboundStatus::CANNOT_MOVE: return "cannot be moved or removed";
    case InboundStatus::BAD_NAME: return "not a file name of the inbound";
    }
    return "?";
}

InboundStatus league_inbound_list(const std::string& inbound, std::string_view extension,
                                  std::vector<std::string>& names, int* os_error, std::vector<InboundOther>* others) {
    names.clear();
    if (others) others->clear();
    int fd = open(inbound.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(errno == ENOENT || errno == ENOTDIR ? InboundStatus::NO_FOLDER : InboundStatus::CANNOT_READ,
                            errno, os_error);
    // Once this succeeds, closedir also closes fd. When it fails fd must be closed here, with
    // errno saved first because close may change it.
    DIR* dir = fdopendir(fd);
    if (!dir) {
        int error = errno;
        close(fd);
        return fail(InboundStatus::CANNOT_READ, error, os_error);
    }
    // The dot is part of the tail: with extension "abc", "X.ABC" is listed and "xabc" is not.
    const std::string tail = "." + std::string(extension);
    for (;;) {
        errno = 0;  // readdir tells an error only so
        const dirent* entry = readdir(dir);
        if (!entry) break;
        std::string name = entry->d_name;
        // Dot names (our own and others' hidden files), binkd's temporaries.
        if (name.empty() || name[0] == '.') continue;
        if (ends_with_nocase(name, ".dt") || ends_with_nocase(name, ".hr")) continue;
        if (name.size() <= tail.size() || !ends_with_nocase(name, tail)) continue;
        struct stat st {};
        // Looked up through the open folder, so a renamed path cannot lead elsewhere. A link
        // reports itself, not its target, and so never gets into names.
        if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISREG(st.st_mode))
            names.push_back(std::move(name));
        else if (others)
            others->push_back({std::move(name), entry_kind(st.st_mode)});
    }
    // Taken before closedir and the sorts can change errno: 0 is the folder's end, anything else a
    // readdir error. After an error the lists still hold, sorted, what was found before it.
    int error = errno;
    closedir(dir);
    std::sort(names.begin(), names.end());
    if (others)
        std::sort(others->begin(), others->end(),
                  [](const InboundOther& a, const InboundOther& b) { return a.name < b.name; });
    if (error != 0) return fail(InboundStatus::CANNOT_READ, error, os_error);
    return InboundStatus::OK;
}

InboundStatus league_inbound_read(const std::string& inbound, const std::string& name, size_t max_bytes,
                                  std::string& bytes, int* os_error) {
    bytes.clear();
    if (!plain_name(name)) return fail(InboundStatus::BAD_NAME, EINVAL, os_error);
    // O_NONBLOCK: a FIFO put in a file's place must not hold the open.
    int fd = open(inside(inbound, name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(errno == ELOOP ? InboundStatus::NOT_A_FILE : InboundStatus::CANNOT_READ, errno, os_error);
    struct stat st {};
    // Asks the open descriptor, not the path, so the type and size belong to the very file that is
    // read below.
    if (fstat(fd, &st) != 0) {
        int error = errno;
        close(fd);
        return fail(InboundStatus::CANNOT_READ, error, os_error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return fail(InboundStatus::NOT_A_FILE, EINVAL, os_error);
    }
    if (static_cast<unsigned long long>(st.st_size) > max_bytes) {
        close(fd);
        return fail(InboundStatus::TOO_LARGE, EFBIG, os_error);
    }
    // A buffer of the file's size and one byte more, which tells a file
    // that grew meanwhile: it is read on to one byte past the bound, so it
    // is refused too, never read without end.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    // With max_bytes 1000 and a file of 400, the buffer starts at 401. If the file is unchanged,
    // 400 bytes arrive and the next read returns 0. If it grew, the buffer fills and is widened to
    // 1001; byte 1001 ends the loop and the file is refused as too large.
    size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() > max_bytes) break;
            bytes.resize(max_bytes + 1);
        }
        ssize_t n = read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int error = errno;
            close(fd);
            bytes.clear();
            return fail(InboundStatus::CANNOT_READ, error, os_error);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    if (done > max_bytes) {
        bytes.clear();
        return fail(InboundStatus::TOO_LARGE, EFBIG, os_error);
    }
    // Drops the spare byte, and more when the file became shorter after fstat.
    bytes.resize(done);
    bytes.shrink_to_fit();
    return InboundStatus::OK;
}

InboundStatus league_inbound_move_bad(const std::string& inbound, const std::string& name, std::string* moved_to,
                                      int* os_error) {
    if (!plain_name(name)) return fail(InboundStatus::BAD_NAME, EINVAL, os_error);
    const std::string bad = inside(inbound, "bad");
    if (mkdir(bad.c_str(), 0700) != 0 && errno != EEXIST) return fail(InboundStatus::CANNOT_MOVE, errno, os_error);
    struct stat st {};
    // EEXIST says only that something is called bad; lstat refuses a plain file or a link to a
    // folder elsewhere.
    if (lstat(bad.c_str(), &st) != 0) return fail(InboundStatus::CANNOT_MOVE, errno, os_error);
    if (!S_ISDIR(st.st_mode)) return fail(InboundStatus::CANNOT_MOVE, ENOTDIR, os_error);
    // NAME.EXT, then NAME-1.EXT, NAME-2.EXT, ...
    size_t dot = name.rfind('.');
    // "A.B.C" splits into "A.B" and ".C", giving "A.B-1.C". Without a dot, or with only a leading
    // one, the number goes at the end: "README-1".
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    const std::string stem = name.substr(0, dot), ext = name.substr(dot);
    const std::string from = inside(inbound, name);
    for (int n = 0; n < 1000; ++n) {
        std::string target = n == 0 ? name : stem + "-" + std::to_string(n) + ext;
        int error = move_no_replace(from, inside(bad, target));
        if (error == 0) {
            if (moved_to) *moved_to = target;
            return InboundStatus::OK;
        }
        // Only a taken name is worth another try; any other error would meet the next name as
        // well.
        if (error != EEXIST) return fail(InboundStatus::CANNOT_MOVE, error, os_error);
    }
    return fail(InboundStatus::CANNOT_MOVE, EEXIST, os_error);
}

InboundStatus league_inbound_remove(const std::string& inbound, const std::string& name, int* os_error) {
    if (!plain_name(name)) return fail(InboundStatus::BAD_NAME, EINVAL, os_error);
    // unlink removes a link itself, not its target, and refuses a folder, which is reported as
    // CANNOT_MOVE.
    if (unlink(inside(inbound, name).c_str()) != 0 && errno != ENOENT)
        return fail(InboundStatus::CANNOT_MOVE, errno, os_error);
    return InboundStatus::OK;
}
