#include "platform/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

struct DosFile {
    std::string path;     // the Linux path as opened
    std::string target;   // the real file a close replaces (symbolic links followed)
    int fd = -1;          // the file held open for its sharing locks; -1 while it does not exist
    DosAccess access = DOS_READ;
    bool text = false;
    std::string data;     // the contents: as read (text translated), then as written
    size_t pos = 0;       // where the next read or write happens
    bool eof = false;     // a read has reached the end
    bool dirty = false;   // something was written
};

namespace {

// Lock bytes far beyond any data. Each holder takes a shared lock on the
// bytes that say what it does; a newcomer looks for conflicting holders.
constexpr off_t SHARE_LOCK_BASE = static_cast<off_t>(1) << 62;
enum ShareByte { ACCESS_READ, ACCESS_WRITE, DENY_READ, DENY_WRITE };

#ifdef F_OFD_SETLK
constexpr int LOCK_SET = F_OFD_SETLK;
constexpr int LOCK_GET = F_OFD_GETLK;
#else
constexpr int LOCK_SET = F_SETLK;
constexpr int LOCK_GET = F_GETLK;
#endif

flock share_byte(ShareByte which, short type) {
    flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = SHARE_LOCK_BASE + which;
    fl.l_len = 1;
    return fl;
}

bool hold(int fd, ShareByte which) {
    flock fl = share_byte(which, F_RDLCK);
    if (fcntl(fd, LOCK_SET, &fl) == 0) return true;
    if (errno == EINVAL) {  // no open file description locks: process locks instead
        fl = share_byte(which, F_RDLCK);
        return fcntl(fd, F_SETLK, &fl) == 0;
    }
    return false;
}

bool held_by_another(int fd, ShareByte which) {
    flock fl = share_byte(which, F_WRLCK);
    if (fcntl(fd, LOCK_GET, &fl) != 0) {
        fl = share_byte(which, F_WRLCK);
        if (fcntl(fd, F_GETLK, &fl) != 0) return false;
    }
    return fl.l_type != F_UNLCK;
}

bool reads(DosAccess access) {
    return access == DOS_READ || access == DOS_UPDATE || access == DOS_CREATE_UPDATE;
}
bool writes(DosAccess access) { return access != DOS_READ; }
bool creates(DosAccess access) {
    return access == DOS_WRITE || access == DOS_APPEND || access == DOS_CREATE_UPDATE;
}
bool empties(DosAccess access) { return access == DOS_WRITE || access == DOS_CREATE_UPDATE; }

// Take the locks of this open and check that nobody holding the file forbids it.
bool share(int fd, DosAccess access, DosShare share_mode) {
    const bool deny_read = share_mode == DOS_DENY_READ_WRITE;
    const bool deny_write = share_mode != DOS_DENY_NONE;
    if (reads(access) && !hold(fd, ACCESS_READ)) return false;
    if (writes(access) && !hold(fd, ACCESS_WRITE)) return false;
    if (deny_read && !hold(fd, DENY_READ)) return false;
    if (deny_write && !hold(fd, DENY_WRITE)) return false;
    if (reads(access) && held_by_another(fd, DENY_READ)) return false;
    if (writes(access) && held_by_another(fd, DENY_WRITE)) return false;
    if (deny_read && held_by_another(fd, ACCESS_READ)) return false;
    if (deny_write && held_by_another(fd, ACCESS_WRITE)) return false;
    return true;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string parent_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The entry of dir that matches name without regard to case; empty if
// none, or if dir cannot be read (no_folder is then set, when given).
std::string find_any_case(const std::string& dir, const std::string& name, bool* no_folder = nullptr) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (no_folder) *no_folder = !d;
    if (!d) return {};
    std::string best;
    while (dirent* entry = readdir(d)) {
        if (strcasecmp(entry->d_name, name.c_str()) != 0) continue;
        if (best.empty() || std::strcmp(entry->d_name, best.c_str()) < 0) best = entry->d_name;
    }
    closedir(d);
    return best;
}

int dos_error_of(int err) {
    switch (err) {
        case ENOENT:
            return DOS_FILE_NOT_FOUND;
        case ENOTDIR:
            return DOS_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
            return DOS_ACCESS_DENIED;
        case EISDIR:
            return DOS_NOT_A_FILE;
        default:
            return DOS_GENERAL_FAILURE;
    }
}

// A regular file: a read that gives less than it was asked for has reached
// the end. Read into data itself, in pieces of one byte more than the size
// the file had when it was opened, so that a file read whole takes one read.
bool read_all(int fd, std::string& data, off_t size) {
    const size_t piece = std::min<size_t>(std::max<off_t>(size, 511) + 1, DOS_FILE_MAX_BYTES + 1);
    for (;;) {
        const size_t at = data.size();
        data.resize(at + piece);
        const ssize_t n = read(fd, &data[at], piece);
        data.resize(at + (n > 0 ? static_cast<size_t>(n) : 0));
        if (data.size() > DOS_FILE_MAX_BYTES)
            return false;  // far more than any file of the door holds
        if (n >= 0 && static_cast<size_t>(n) < piece)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

std::string from_dos_text(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\x1a') break;  // Ctrl-Z ends a DOS text file
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text.push_back(raw[i]);
    }
    return text;
}

// The mode of a new file under the process's umask, which the door never
// changes: read once.
mode_t new_file_mode() {
    static const mode_t mode = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    return mode;
}

// What a call has found once and keeps for the rest of it: the folders of
// absolute paths (their DOS spelling, slashes and no drive, to the folder
// found on disk), the folders it has swept of stale temporary files, and
// the names found without regard to case in a folder given absolutely.
struct FoundNames {
    std::unordered_map<std::string, std::string> folders;  // "/BBS/KENO/" -> "/bbs/keno/"
    std::unordered_map<std::string, std::string> names;    // folder found, '\0', name as written -> name on disk
    std::set<std::string> swept;                            // folders of targets whose stale temps are gone
};

FoundNames found_names;

// Temporary files of saves that were killed before their rename: a later
// save of the same file removes them once they are clearly stale (no save
// takes more than moments, so one this old belongs to no live save).
constexpr time_t STALE_TEMP_SECONDS = 10 * 60;

void remove_stale_temps(const std::string& dir, const std::string& name) {
    // Once a call for each file: a temporary file goes stale only over minutes.
    char cwd[PATH_MAX];
    const std::string where = !dir.empty() && dir[0] == '/' ? dir : getcwd(cwd, sizeof cwd) ? join(cwd, dir) : "";
    if (!where.empty() && !found_names.swept.insert(where + '\0' + name).second) return;
    const std::string prefix = "." + name + ".";
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(folder)) {
        const std::string found = entry->d_name;
        if (found.size() != prefix.size() + 6 || found.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = join(dir, found);
        struct stat st {};
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > STALE_TEMP_SECONDS)
            unlink(path.c_str());
    }
    closedir(folder);
}

// Whether path still names the file held (its status as fstat gave it);
// link tells whether the path itself is a symbolic link.
bool same_file_at(const std::string& path, const struct stat& held, bool& link) {
    struct stat now {};
    if (lstat(path.c_str(), &now) != 0) return false;
    link = S_ISLNK(now.st_mode);
    if (link && stat(path.c_str(), &now) != 0) return false;
    return now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

// The file a close replaces: the path, or where a symbolic link in its place
// leads (the link itself stays).
std::string target_of(const std::string& path, bool link) {
    char real[PATH_MAX];
    return link && realpath(path.c_str(), real) ? std::string(real) : path;
}

// Write the contents to a new file beside the target and rename it into
// place; then flush the folder, so that the new name outlasts a crash, when
// flush_folder is set.
int store(DosFile* file, bool flush_folder = true) {
    const std::string dir = parent_of(file->target);
    remove_stale_temps(dir, name_of(file->target));
    std::string temp = join(dir, "." + name_of(file->target) + ".XXXXXX");
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return dos_error_of(errno);
    temp = name.data();

    struct stat old {};
    const mode_t mode = file->fd >= 0 && fstat(file->fd, &old) == 0 ? old.st_mode & 07777 : new_file_mode();

    int failure = 0;
    size_t done = 0;
    while (!failure && done < file->data.size()) {
        ssize_t n = write(fd, file->data.data() + done, file->data.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            failure = n < 0 ? dos_error_of(errno) : DOS_GENERAL_FAILURE;
    }
    if (!failure && fchmod(fd, mode) != 0) failure = dos_error_of(errno);
    if (!failure && fsync(fd) != 0) failure = dos_error_of(errno);
    if (close(fd) != 0 && !failure) failure = dos_error_of(errno);
    if (!failure && rename(temp.c_str(), file->target.c_str()) != 0) failure = dos_error_of(errno);
    if (failure) {
        unlink(temp.c_str());
        return failure;
    }
    if (!flush_folder) return 0;
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
        fsync(dir_fd);
        close(dir_fd);
    }
    return 0;
}

}  // namespace

namespace {

// Each part of a path taken as written, or as found without regard to case
// when it does not exist so; every_part_found is cleared when one exists in
// neither form.
std::string resolve_parts(const std::string& path, bool& every_part_found) {
    std::string resolved = !path.empty() && path[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        std::string candidate = join(resolved, part);
        struct stat st {};
        if (part != "." && part != ".." && lstat(candidate.c_str(), &st) != 0) {
            std::string found = find_any_case(resolved, part);
            if (!found.empty())
                candidate = join(resolved, found);
            else
                every_part_found = false;
        }
        resolved = candidate;
    }
    return resolved;
}

}  // namespace

namespace {

// The path as written, in Linux spelling: slashes, no drive letter.
std::string as_written(std::string_view dos_path) {
    std::string path(dos_path);
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        path.erase(0, 2);
    return path;
}

}  // namespace

std::string dos_resolve_path(std::string_view dos_path) {
    const std::string path = as_written(dos_path);
    if (path.empty()) return path;
    // Every part as written: the path itself, at one look.
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return path;

    // The folder, found once for an absolute path (a relative one depends on
    // the current folder, and is cheap: its parts are few).
    const size_t slash = path.find_last_of('/');
    const std::string folder_part = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const bool absolute = path[0] == '/';
    std::string folder;
    const auto known = absolute ? found_names.folders.find(folder_part) : found_names.folders.end();
    if (known != found_names.folders.end()) {
        folder = known->second;
    } else {
        bool found = true;
        folder = resolve_parts(folder_part, found);
        if (!folder.empty() && folder.back() != '/') folder += '/';
        if (absolute && found) found_names.folders.emplace(folder_part, folder);
    }
    if (name.empty() || name == "." || name == "..") {
        std::string resolved = join(folder, name);
        if (name.empty() && !resolved.empty() && resolved.back() != '/') resolved += '/';
        return resolved;
    }

    // The name as written wins; else a name found before in this folder,
    // while it is still there; else the folder is searched.
    const std::string written = join(folder, name);
    if (lstat(written.c_str(), &st) == 0) return written;
    const std::string key = folder + '\0' + name;
    const auto before = absolute ? found_names.names.find(key) : found_names.names.end();
    if (before != found_names.names.end()) {
        const std::string again = join(folder, before->second);
        if (lstat(again.c_str(), &st) == 0) return again;
        found_names.names.erase(before);
    }
    bool no_folder = false;
    const std::string found = find_any_case(folder, name, &no_folder);
    if (found.empty()) {
        // A folder kept from before that has gone is looked for again.
        if (no_folder && known != found_names.folders.end()) {
            found_names.folders.erase(known);
            return dos_resolve_path(dos_path);
        }
        return written;
    }
    if (absolute) found_names.names.emplace(key, found);
    return join(folder, found);
}

std::string dos_absolute_path(std::string_view dos_path) {
    std::string path = dos_resolve_path(dos_path);
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return join(cwd, path);
}

std::string dos_folder_of(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool dos_change_folder(const std::string& folder) { return folder.empty() || chdir(folder.c_str()) == 0; }

DosFile* dos_open(std::string_view dos_path, DosAccess access, bool text, DosShare share_mode,
                  int* error) {
    int failure = DOS_FILE_NOT_FOUND;
    // The path as written is tried first; only a name that is not there so
    // is looked for without regard to case.
    std::string path = as_written(dos_path);
    bool resolved = false;
    for (int attempt = 0; !path.empty() && attempt < 20; ++attempt) {
        // Without waiting: a FIFO in a file's place must not block the open.
        const int flags = (writes(access) ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        const int fd = open(path.c_str(), flags);
        if (fd < 0 && (errno == ENOENT || errno == ENOTDIR) && !resolved) {
            const int err = errno;
            resolved = true;
            const std::string found = dos_resolve_path(dos_path);
            if (found != path) {
                path = found;
                --attempt;
                continue;
            }
            errno = err;
        }
        if (fd < 0) {
            failure = dos_error_of(errno);
            if (errno != ENOENT || !creates(access)) break;
            // A new file: it comes into being at close, if its folder lets us.
            struct stat dir {};
            const std::string parent = parent_of(path);
            if (stat(parent.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
                failure = DOS_PATH_NOT_FOUND;
                break;
            }
            if (::access(parent.c_str(), W_OK) != 0) {
                failure = DOS_ACCESS_DENIED;
                break;
            }
            if (error) *error = 0;
            return new DosFile{path, path, -1, access, text, {}, 0, false, false};
        }
        struct stat held {};
        if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            close(fd);
            failure = DOS_NOT_A_FILE;
            break;
        }
        // O_NONBLOCK means nothing to a regular file: it may stay.
        if (!share(fd, access, share_mode)) {
            close(fd);
            failure = DOS_ACCESS_DENIED;
            break;
        }
        // A file to write may have been replaced between the open and the
        // locks (a reader reads what it opened, whole: a file is replaced,
        // never changed in place).
        bool link = false;
        if (writes(access) && !same_file_at(path, held, link)) {
            close(fd);
            continue;
        }
        DosFile* file = new DosFile{path, writes(access) ? target_of(path, link) : path, fd, access, text,
                                    {}, 0, false, false};
        if (!empties(access)) {
            std::string raw;
            if (!read_all(fd, raw, held.st_size)) {
                close(fd);
                delete file;
                failure = DOS_GENERAL_FAILURE;
                break;
            }
            file->data = (text && access == DOS_READ) ? from_dos_text(raw) : std::move(raw);
        }
        if (access == DOS_APPEND) file->pos = file->data.size();
        if (error) *error = 0;
        return file;
    }
    if (error) *error = failure;
    return nullptr;
}

DosFile* dos_from_bytes(std::string_view bytes, bool text) {
    const std::string raw(bytes);
    return new DosFile{"", "", -1, DOS_READ, text, text ? from_dos_text(raw) : raw, 0, false, false};
}

size_t dos_read(DosFile* file, void* buffer, size_t count) {
    if (!reads(file->access)) return 0;
    size_t available = file->pos < file->data.size() ? file->data.size() - file->pos : 0;
    size_t n = count < available ? count : available;
    std::memcpy(buffer, file->data.data() + file->pos, n);
    file->pos += n;
    if (n < count) file->eof = true;
    return n;
}

bool dos_gets(DosFile* file, char* buffer, int size) {
    if (size < 1 || !reads(file->access)) return false;
    int n = 0;
    while (n < size - 1) {
        if (file->pos >= file->data.size()) {
            file->eof = true;
            break;
        }
        const char ch = file->data[file->pos++];
        buffer[n++] = ch;
        if (ch == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0;
}

bool dos_eof(const DosFile* file) { return file->eof; }

bool dos_write(DosFile* file, std::string_view bytes) {
    if (!writes(file->access)) return false;
    std::string out;
    if (file->text) {
        for (char ch : bytes) {
            if (ch == '\n') out.push_back('\r');
            out.push_back(ch);
        }
        bytes = out;
    }
    if (file->access == DOS_APPEND) file->pos = file->data.size();
    if (file->pos > file->data.size()) file->data.resize(file->pos, '\0');
    file->data.replace(file->pos, std::min(bytes.size(), file->data.size() - file->pos), bytes);
    file->pos += bytes.size();
    file->dirty = true;
    return true;
}

long dos_tell(const DosFile* file) { return static_cast<long>(file->pos); }

bool dos_seek(DosFile* file, long position) {
    if (position < 0) return false;
    file->pos = static_cast<size_t>(position);
    file->eof = false;
    return true;
}

namespace {

int close_storing(DosFile* file, bool flush_folder) {
    if (!file) return DOS_GENERAL_FAILURE;
    int result = 0;
    if (writes(file->access) && (file->dirty || empties(file->access))) result = store(file, flush_folder);
    if (file->fd >= 0) close(file->fd);
    delete file;
    return result;
}

}  // namespace

int dos_close(DosFile* file) { return close_storing(file, true); }

int dos_close_whole(DosFile* file) { return close_storing(file, false); }

int dos_replace_whole(std::string_view dos_path, std::string_view bytes) {
    const std::string path = dos_resolve_path(dos_path);
    if (path.empty()) return DOS_FILE_NOT_FOUND;
    // Held open only for its permissions; a FIFO must not block the open.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat held {};
    if (fd >= 0 && (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))) {
        close(fd);
        return DOS_NOT_A_FILE;
    }
    struct stat st {};
    const bool link = fd >= 0 && lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    DosFile file{path, target_of(path, link), fd, DOS_WRITE, false, std::string(bytes), 0, false, true};
    const int result = store(&file);
    if (fd >= 0) close(fd);
    return result;
}
