#include "league/bso_outbound.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "platform/clock.h"
#include "platform/process_start.h"

namespace {

constexpr char DIGITS36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char FLAG_MARK[] = "vtr-keno";

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

std::string without_trailing_slashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool upper_alnum(std::string_view text, size_t max) {
    if (text.empty() || text.size() > max) return false;
    for (char ch : text)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9'))) return false;
    return true;
}

BsoResult failed(BsoStatus status, int os_error) {
    BsoResult result;
    result.status = status;
    result.os_error = os_error;
    return result;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A folder made when missing, with the given permissions whatever the umask.
bool make_folder(const std::string& path, mode_t mode, int& os_error) {
    if (mkdir(path.c_str(), mode) == 0) {
        if (chmod(path.c_str(), mode) == 0) return true;
        os_error = errno;
        return false;
    }
    os_error = errno;
    struct stat st {};
    if (os_error == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        os_error = 0;
        return true;
    }
    if (os_error == EEXIST) os_error = ENOTDIR;
    return false;
}

// ---- busy flags

// This machine's boot, which tells a process number of this boot from one
// of another machine (a shared outbound) or of before a reboot.
const std::string& boot_id() {
    static const std::string id = [] {
        char text[64] = "";
        if (FILE* f = std::fopen("/proc/sys/kernel/random/boot_id", "r")) {
            if (!std::fgets(text, sizeof text, f)) text[0] = '\0';
            std::fclose(f);
        }
        std::string read(text);
        while (!read.empty() && (read.back() == '\n' || read.back() == ' ')) read.pop_back();
        return read.empty() ? std::string("-") : read;
    }();
    return id;
}

// What this process writes into its flags, made once.
const std::string& own_flag_text() {
    static const std::string text = [] {
        const pid_t pid = getpid();
        unsigned long long start = 0;
        process_start_time(pid, start);
        return std::to_string(pid) + " " + FLAG_MARK + " " + boot_id() + " " + std::to_string(start) + "\n";
    }();
    return text;
}

// A flag of this door, made on this boot, whose process is gone: its pass
// was killed (by the OOM killer, say) while it held the flag.
bool flag_of_a_gone_pass(const std::string& flag) {
    char text[160];
    const int fd = open(flag.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    long long pid = 0;
    char mark[16] = "", boot[64] = "";
    unsigned long long start = 0, now_start = 0;
    if (std::sscanf(text, "%lld %15s %63s %llu", &pid, mark, boot, &start) != 4) return false;
    if (std::strcmp(mark, FLAG_MARK) != 0 || boot_id() != boot || pid <= 0 || pid > INT_MAX) return false;
    return !process_start_time(static_cast<pid_t>(pid), now_start) || now_start != start;
}

// Older than the bound by its modification time (the wall clock: a file's
// times are all it has).
bool flag_is_old(const struct stat& st, int stale_seconds) {
    const int64_t now = clock_current().now_ms() / 1000;
    return now - static_cast<int64_t>(st.st_mtime) > stale_seconds;
}

// Remove a stale flag. It is renamed aside first and checked to be the
// very file judged stale: when another program removed it and made its
// own in the moment between, the rename took that fresh one, and it goes
// back in its place.
void clear_stale_flag(const std::string& flag, const struct stat& old) {
    static unsigned counter = 0;
    const std::string aside =
        folder_of(flag) + "/.bsy-stale." + std::to_string(getpid()) + "." + std::to_string(++counter);
    if (rename(flag.c_str(), aside.c_str()) != 0) return;  // gone already
    struct stat now {};
    const bool same = lstat(aside.c_str(), &now) == 0 && now.st_dev == old.st_dev && now.st_ino == old.st_ino &&
                      now.st_mtime == old.st_mtime;
    if (!same && link(aside.c_str(), flag.c_str()) != 0) {
        // A third flag is there already; the one moved aside is lost to its
        // owner, whose removal will then take the third's. Three programs
        // and a stale flag within microseconds: left as it is.
    }
    unlink(aside.c_str());
}

// One link's flag in a batch.
struct Flag {
    const BsoPaths* paths = nullptr;
    BsoStatus status = BsoStatus::BUSY;  // OK once held
    int os_error = 0;
    bool stale_tried = false;  // once: a stale flag that will not go is waited for as any other
};

// One try at the flag, clearing it first when stale.
void try_flag(Flag& flag, const BsoWait& wait) {
    for (;;) {
        const int fd =
            open(flag.paths->busy_flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const std::string& text = own_flag_text();
            if (write(fd, text.data(), text.size()) < 0) {
                // The flag is its name; what it holds tells a killed pass.
            }
            close(fd);
            flag.status = BsoStatus::OK;
            return;
        }
        if (errno != EEXIST) {
            flag.status = BsoStatus::CANNOT_WRITE;
            flag.os_error = errno;
            return;
        }
        struct stat st {};
        if (flag.stale_tried || lstat(flag.paths->busy_flag.c_str(), &st) != 0 ||
            !(flag_of_a_gone_pass(flag.paths->busy_flag) || flag_is_old(st, wait.stale_flag_seconds))) {
            flag.os_error = EEXIST;
            return;
        }
        flag.stale_tried = true;
        clear_stale_flag(flag.paths->busy_flag, st);
    }
}

// Every flag tried; the busy ones waited for together, woken when a file
// goes in one of their folders, for at most the bound in all. A few tries
// within the bound even where the kernel does not tell of a removal (a
// network folder whose flag another machine removes).
void take_flags(std::vector<Flag>& flags, const BsoWait& wait) {
    auto busy = [&] {
        std::vector<Flag*> waiting;
        for (Flag& f : flags)
            if (f.status == BsoStatus::BUSY) waiting.push_back(&f);
        return waiting;
    };
    for (Flag& f : flags) try_flag(f, wait);
    std::vector<Flag*> waiting = busy();
    if (waiting.empty() || wait.busy_wait_ms <= 0) return;
    Clock& clock = clock_current();
    const int64_t deadline = clock.monotonic_ms() + wait.busy_wait_ms;
    const int slice = wait.busy_wait_ms / 4 > 0 ? wait.busy_wait_ms / 4 : 1;
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    std::set<std::string> watched;
    for (Flag* f : waiting)
        if (watch >= 0 && watched.insert(f->paths->folder).second &&
            inotify_add_watch(watch, f->paths->folder.c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
            close(watch);
            watch = -1;
        }
    // Tried once more now that the watch is on: a flag removed before it
    // began is not waited for.
    for (Flag* f : waiting) try_flag(*f, wait);
    while (!(waiting = busy()).empty()) {
        const int64_t left = deadline - clock.monotonic_ms();
        if (left <= 0) break;
        const int fds[1] = {watch};
        clock.wait_input(fds, 1, static_cast<int>(left < slice ? left : slice));
        char events[4096];
        while (watch >= 0 && read(watch, events, sizeof events) > 0) {
        }
        for (Flag* f : waiting) try_flag(*f, wait);
    }
    if (watch >= 0) close(watch);
}

// The line added to a flow file whose busy flag this process holds.
int append_line_held(const BsoPaths& paths, std::string_view line) {
    std::string text(line);
    text += '\n';
    int os_error = 0;
    const int fd = open(paths.flow_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    // One write: the mailer and the other tools see the whole line or none.
    const ssize_t n = write(fd, text.data(), text.size());
    if (n != static_cast<ssize_t>(text.size())) os_error = n < 0 ? errno : ENOSPC;
    if (close(fd) != 0 && os_error == 0) os_error = errno;
    return os_error;
}

// ---- new names

// The highest counter among the names prefix + counter + "." + extension in
// folder; false when there is none (or the folder cannot be read).
bool highest_counter(const std::string& folder, std::string_view prefix, std::string_view extension, size_t width,
                     uint64_t& highest) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() != prefix.size() + width + 1 + extension.size() || name.substr(0, prefix.size()) != prefix ||
            name[prefix.size() + width] != '.' || name.substr(prefix.size() + width + 1) != extension)
            continue;
        uint64_t value = 0;
        bool digits_only = true;
        for (char ch : name.substr(prefix.size(), width)) {
            const int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10 : -1;
            if (digit < 0) digits_only = false;
            value = value * 36 + static_cast<uint64_t>(digit < 0 ? 0 : digit);
        }
        if (!digits_only) continue;
        if (!found || value > highest) highest = value;
        found = true;
    }
    closedir(dir);
    return found;
}

// A new name in folder, prefix + counter + "." + extension, made by make(path)
// (0, or the errno; EEXIST: taken, the next counter is tried). The counter
// starts from names->next when given and started, else from the wall clock's
// seconds; names->next is left one past the name made.
template <typename Make>
BsoResult make_new_name(const std::string& folder, std::string_view prefix, std::string_view extension,
                        BsoNameCounter* names, Make make) {
    if (!upper_alnum(prefix, 4) || !upper_alnum(extension, 3)) return failed(BsoStatus::BAD_ARGUMENT, EINVAL);
    const size_t width = 8 - prefix.size();
    uint64_t span = 1;
    for (size_t i = 0; i < width; ++i) span *= 36;
    uint64_t counter = names && names->started ? names->next % span
                                                : static_cast<uint64_t>(clock_current().now_ms() / 1000) % span;
    const std::string base = without_trailing_slashes(folder);
    bool jumped = false;
    for (int attempt = 0; attempt < 256; ++attempt, counter = (counter + 1) % span) {
        if (attempt == 16 && !jumped) {
            // A run of names taken: files of earlier passes the mailer has
            // not sent yet (a thousand links' worth, say). Go on past the
            // highest of them instead of one by one.
            jumped = true;
            uint64_t highest = 0;
            if (highest_counter(base, prefix, extension, width, highest)) {
                counter = (highest + 1) % span;
                attempt = 0;
            }
        }
        std::string part(width, '0');
        uint64_t value = counter;
        for (size_t i = width; i-- > 0; value /= 36) part[i] = DIGITS36[value % 36];
        const std::string path = base + "/" + std::string(prefix) + part + "." + std::string(extension);
        const int os_error = make(path);
        if (os_error == EEXIST) continue;
        if (os_error != 0) return failed(BsoStatus::CANNOT_WRITE, os_error);
        if (names) {
            names->started = true;
            names->next = counter + 1;
        }
        BsoResult result;
        result.data_file = path;
        return result;
    }
    return failed(BsoStatus::NO_FREE_NAME, EEXIST);
}

// The outbound as an absolute path, and its permissions for the folders
// made in it; NO_OUTBOUND when it is missing or no folder.
BsoResult outbound_base(const std::string& outbound, std::string& base, mode_t& mode) {
    base = without_trailing_slashes(outbound);
    if (base.empty() || base[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return failed(BsoStatus::NO_OUTBOUND, errno);
        base = std::string(here) + "/" + base;
    }
    struct stat st {};
    if (stat(base.c_str(), &st) != 0) return failed(BsoStatus::NO_OUTBOUND, errno);
    if (!S_ISDIR(st.st_mode)) return failed(BsoStatus::NO_OUTBOUND, ENOTDIR);
    mode = st.st_mode & 07777;
    return {};
}

// The zone folder (when not the outbound itself), then a point's folder in it.
BsoResult make_link_folder(const std::string& base, mode_t mode, const BsoPaths& paths) {
    std::string zone_folder = paths.folder;
    if (zone_folder.size() > 4 && zone_folder.compare(zone_folder.size() - 4, 4, ".pnt") == 0)
        zone_folder = folder_of(zone_folder);
    int os_error = 0;
    if (zone_folder != base && !make_folder(zone_folder, mode, os_error))
        return failed(BsoStatus::CANNOT_WRITE, os_error);
    if (paths.folder != zone_folder && !make_folder(paths.folder, mode, os_error))
        return failed(BsoStatus::CANNOT_WRITE, os_error);
    return {};
}

}  // namespace

const char* bso_status_text(BsoStatus status) {
    switch (status) {
    case BsoStatus::OK: return "sent to the mailer";
    case BsoStatus::BUSY: return "busy";
    case BsoStatus::NO_OUTBOUND: return "no outbound folder";
    case BsoStatus::CANNOT_WRITE: return "cannot write in the outbound";
    case BsoStatus::NO_FREE_NAME: return "no free file name in the outbound";
    case BsoStatus::BAD_ARGUMENT: return "not a file name for the outbound";
    }
    return "?";
}

BsoPaths bso_paths(const std::string& outbound, uint16_t default_zone, const FtnAddress& link, BsoFlavour flavour) {
    BsoPaths paths;
    paths.folder = without_trailing_slashes(outbound);
    if (link.zone != default_zone) paths.folder += "." + hex(link.zone, 3);
    std::string name = hex(link.net, 4) + hex(link.node, 4);
    if (link.point != 0) {
        paths.folder += "/" + name + ".pnt";
        name = hex(link.point, 8);
    }
    static const char* const flow_extensions[] = {".flo", ".clo", ".dlo", ".hlo", ".ilo"};
    paths.flow_file = paths.folder + "/" + name + flow_extensions[static_cast<int>(flavour)];
    paths.busy_flag = paths.folder + "/" + name + ".bsy";
    return paths;
}

BsoResult bso_write_new_file(const std::string& folder, std::string_view prefix, std::string_view extension,
                             std::string_view bytes, BsoNameCounter* names) {
    return make_new_name(folder, prefix, extension, names, [&](const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        size_t done = 0;
        int os_error = 0;
        while (done < bytes.size()) {
            const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                os_error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<size_t>(n);
        }
        if (os_error == 0 && fsync(fd) != 0) os_error = errno;
        if (close(fd) != 0 && os_error == 0) os_error = errno;
        if (os_error != 0) {
            unlink(path.c_str());
            return os_error == EEXIST ? EIO : os_error;
        }
        return 0;
    });
}

BsoResult bso_link_new_file(const std::string& folder, std::string_view prefix, std::string_view extension,
                            const std::string& existing, BsoNameCounter* names) {
    return make_new_name(folder, prefix, extension, names, [&](const std::string& path) {
        return link(existing.c_str(), path.c_str()) == 0 ? 0 : errno;
    });
}

BsoResult bso_append_flow_line(const BsoPaths& paths, std::string_view line, const BsoWait& wait) {
    if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos)
        return failed(BsoStatus::BAD_ARGUMENT, EINVAL);
    std::vector<Flag> flags(1);
    flags[0].paths = &paths;
    take_flags(flags, wait);
    if (flags[0].status != BsoStatus::OK) return failed(flags[0].status, flags[0].os_error);
    const int os_error = append_line_held(paths, line);
    unlink(paths.busy_flag.c_str());
    if (os_error != 0) return failed(BsoStatus::CANNOT_WRITE, os_error);
    return {};
}

BsoResult bso_send_file(const std::string& outbound, uint16_t default_zone, const FtnAddress& link,
                        std::string_view prefix, std::string_view extension, std::string_view bytes,
                        const BsoWait& wait, BsoFlavour flavour) {
    return bso_send_file_to_links(outbound, default_zone, {link}, prefix, extension, bytes, wait, flavour).front();
}

std::string bso_board_prefix(const FtnAddress& board) {
    uint32_t hash = 2166136261u;  // FNV-1a over the four numbers
    const uint16_t parts[] = {board.zone, board.net, board.node, board.point};
    for (uint16_t part : parts) {
        for (int shift = 0; shift < 16; shift += 8) {
            hash ^= static_cast<uint8_t>(part >> shift);
            hash *= 16777619u;
        }
    }
    std::string prefix(4, '0');
    uint32_t value = hash % (36u * 36u * 36u * 36u);
    for (int i = 4; i-- > 0; value /= 36) prefix[static_cast<size_t>(i)] = DIGITS36[value % 36];
    return prefix;
}

std::vector<BsoResult> bso_send_file_to_links(const std::string& outbound, uint16_t default_zone,
                                              const std::vector<FtnAddress>& links, std::string_view prefix,
                                              std::string_view extension, std::string_view bytes,
                                              const BsoWait& wait, BsoFlavour flavour) {
    std::vector<BsoResult> results(links.size());
    std::string base;
    mode_t mode = 0;
    const BsoResult found = outbound_base(outbound, base, mode);
    if (found.status != BsoStatus::OK) {
        for (BsoResult& r : results) r = found;
        return results;
    }
    // Each link's folder made once a batch (a zone's or a point's), then
    // every flag taken before any is removed: the file system then makes
    // the flags and flow files without reusing inodes just freed, which on
    // ext4 costs a search past every one freed in the last seconds.
    std::vector<BsoPaths> paths(links.size());
    std::vector<Flag> flags;
    std::vector<size_t> flag_of(links.size(), SIZE_MAX);
    std::set<std::string> folders_made{base};
    flags.reserve(links.size());
    for (size_t i = 0; i < links.size(); ++i) {
        paths[i] = bso_paths(base, default_zone, links[i], flavour);
        if (!folders_made.count(paths[i].folder)) {
            results[i] = make_link_folder(base, mode, paths[i]);
            if (results[i].status != BsoStatus::OK) continue;
            folders_made.insert(paths[i].folder);
        }
        flag_of[i] = flags.size();
        flags.push_back(Flag{&paths[i]});
    }
    take_flags(flags, wait);
    BsoNameCounter names;
    std::string written;  // the one file the others are hard links of
    for (size_t i = 0; i < links.size(); ++i) {
        if (flag_of[i] == SIZE_MAX) continue;
        const Flag& flag = flags[flag_of[i]];
        if (flag.status != BsoStatus::OK) {
            results[i] = failed(flag.status, flag.os_error);
            continue;
        }
        BsoResult made;
        if (!written.empty()) made = bso_link_new_file(paths[i].folder, prefix, extension, written, &names);
        // A link across file systems, or the file gone meanwhile: written again.
        if (written.empty() || made.status == BsoStatus::CANNOT_WRITE) {
            made = bso_write_new_file(paths[i].folder, prefix, extension, bytes, &names);
            if (made.status == BsoStatus::OK) written = made.data_file;
        }
        if (made.status == BsoStatus::OK) {
            const int os_error = append_line_held(paths[i], "^" + made.data_file);
            if (os_error != 0) {
                unlink(made.data_file.c_str());
                if (made.data_file == written) written.clear();  // the next link writes its own
                made = failed(BsoStatus::CANNOT_WRITE, os_error);
            }
        }
        results[i] = made;
    }
    for (const Flag& flag : flags)
        if (flag.status == BsoStatus::OK) unlink(flag.paths->busy_flag.c_str());
    return results;
}
