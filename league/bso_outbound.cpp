#include "league/bso_outbound.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "platform/clock.h"

namespace {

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

// A folder made when missing, with the given permissions whatever the umask.
bool make_folder(const std::string& path, mode_t mode, int& os_error) {
    if (mkdir(path.c_str(), mode) == 0) {
        if (chmod(path.c_str(), mode) != 0) {
            os_error = errno;
            return false;
        }
        return true;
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

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The flag is older than the bound by its modification time (the wall
// clock: a file's times are all it has).
bool flag_is_stale(const std::string& flag, int stale_seconds, struct stat& st) {
    if (lstat(flag.c_str(), &st) != 0) return false;
    int64_t now = clock_current().now_ms() / 1000;
    return now - static_cast<int64_t>(st.st_mtime) > stale_seconds;
}

// Remove a flag left by a crash. It is renamed aside first and checked to
// be the very file judged old: when another program removed the old flag
// and made its own in the moment between, the rename took that fresh one,
// and it goes back in its place.
void clear_stale_flag(const std::string& flag, const struct stat& old) {
    static unsigned counter = 0;
    std::string aside = folder_of(flag) + "/.bsy-stale." + std::to_string(getpid()) + "." + std::to_string(++counter);
    if (rename(flag.c_str(), aside.c_str()) != 0) return;  // gone already
    struct stat now {};
    bool same = lstat(aside.c_str(), &now) == 0 && now.st_dev == old.st_dev && now.st_ino == old.st_ino &&
                now.st_mtime == old.st_mtime;
    if (!same && link(aside.c_str(), flag.c_str()) != 0) {
        // A third flag is there already; the one moved aside is lost to its
        // owner, whose removal will then take the third's. Three programs
        // and a crashed one's flag within microseconds: left as it is.
    }
    unlink(aside.c_str());
}

// Make the busy flag, waiting for it as the header says.
BsoStatus take_flag(const BsoPaths& paths, const BsoWait& wait, int& os_error) {
    Clock& clock = clock_current();
    const int64_t deadline = clock.monotonic_ms() + (wait.busy_wait_ms > 0 ? wait.busy_wait_ms : 0);
    // A few tries within the bound even where the kernel does not tell of
    // a removal (a network folder whose flag another machine removes).
    const int slice = wait.busy_wait_ms / 4 > 0 ? wait.busy_wait_ms / 4 : 1;
    int watch = -1;
    bool watch_tried = false;
    bool stale_cleared = false;  // once a call: a flag that will not go is waited for as any other
    BsoStatus status = BsoStatus::BUSY;
    for (;;) {
        int fd = open(paths.busy_flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            std::string pid = std::to_string(getpid()) + "\n";
            if (write(fd, pid.data(), pid.size()) < 0) {
                // The flag is its name; the number inside is for the sysop.
            }
            close(fd);
            status = BsoStatus::OK;
            break;
        }
        if (errno != EEXIST) {
            os_error = errno;
            status = BsoStatus::CANNOT_WRITE;
            break;
        }
        struct stat st {};
        if (!stale_cleared && flag_is_stale(paths.busy_flag, wait.stale_flag_seconds, st)) {
            stale_cleared = true;
            clear_stale_flag(paths.busy_flag, st);
            continue;
        }
        int64_t left = deadline - clock.monotonic_ms();
        if (left <= 0) break;
        if (!watch_tried) {
            // Watched from now on; tried once more at once, so that a flag
            // removed before the watch began is not waited for. Without a
            // watch the slices are slept through.
            watch_tried = true;
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (watch >= 0 && inotify_add_watch(watch, paths.folder.c_str(), IN_DELETE | IN_MOVED_FROM) < 0) {
                close(watch);
                watch = -1;
            }
            continue;
        }
        int fds[1] = {watch};
        clock.wait_input(fds, 1, static_cast<int>(left < slice ? left : slice));
        if (watch >= 0) {
            char events[4096];
            while (read(watch, events, sizeof events) > 0) {
            }
        }
    }
    if (watch >= 0) close(watch);
    if (status == BsoStatus::BUSY) os_error = EEXIST;
    return status;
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

BsoResult bso_make_folder(const std::string& outbound, const BsoPaths& paths) {
    std::string base = without_trailing_slashes(outbound);
    struct stat st {};
    if (stat(base.c_str(), &st) != 0) return failed(BsoStatus::NO_OUTBOUND, errno);
    if (!S_ISDIR(st.st_mode)) return failed(BsoStatus::NO_OUTBOUND, ENOTDIR);
    const mode_t mode = st.st_mode & 07777;
    // The zone folder (when not the outbound), then a point's folder in it.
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

namespace {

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
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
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
        std::string name(prefix);
        std::string part(width, '0');
        uint64_t value = counter;
        for (size_t i = width; i-- > 0; value /= 36) part[i] = digits[value % 36];
        name += part + "." + std::string(extension);
        std::string path = base + "/" + name;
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

}  // namespace

BsoResult bso_write_new_file(const std::string& folder, std::string_view prefix, std::string_view extension,
                             std::string_view bytes, BsoNameCounter* names) {
    return make_new_name(folder, prefix, extension, names, [&](const std::string& path) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) return errno;
        size_t done = 0;
        int os_error = 0;
        while (done < bytes.size()) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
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

namespace {

// The line added to a flow file whose busy flag this process holds.
int append_line_held(const BsoPaths& paths, std::string_view line) {
    std::string text(line);
    text += '\n';
    int os_error = 0;
    int fd = open(paths.flow_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        os_error = errno;
    } else {
        // One write: the mailer and the other tools see the whole line or none.
        ssize_t n = write(fd, text.data(), text.size());
        if (n != static_cast<ssize_t>(text.size())) os_error = n < 0 ? errno : ENOSPC;
        if (close(fd) != 0 && os_error == 0) os_error = errno;
    }
    return os_error;
}

bool line_ok(std::string_view line) {
    return !line.empty() && line.find_first_of("\r\n", 0) == std::string_view::npos;
}

}  // namespace

BsoResult bso_append_flow_line(const BsoPaths& paths, std::string_view line, const BsoWait& wait) {
    if (!line_ok(line)) return failed(BsoStatus::BAD_ARGUMENT, EINVAL);
    int os_error = 0;
    BsoStatus status = take_flag(paths, wait, os_error);
    if (status != BsoStatus::OK) return failed(status, os_error);
    os_error = append_line_held(paths, line);
    unlink(paths.busy_flag.c_str());
    if (os_error != 0) return failed(BsoStatus::CANNOT_WRITE, os_error);
    return {};
}

namespace {

// The absolute outbound, the link's paths and its folder made.
BsoResult link_folder(const std::string& outbound, uint16_t default_zone, const FtnAddress& link, BsoPaths& paths) {
    std::string absolute = outbound;
    if (absolute.empty() || absolute[0] != '/') {
        char here[PATH_MAX];
        if (!getcwd(here, sizeof here)) return failed(BsoStatus::NO_OUTBOUND, errno);
        absolute = std::string(here) + "/" + absolute;
    }
    paths = bso_paths(absolute, default_zone, link);
    return bso_make_folder(absolute, paths);
}

BsoResult add_flow_line_or_remove(const BsoPaths& paths, const std::string& data_file, const BsoWait& wait) {
    BsoResult result = bso_append_flow_line(paths, "^" + data_file, wait);
    if (result.status != BsoStatus::OK) {
        unlink(data_file.c_str());
        return result;
    }
    result.data_file = data_file;
    return result;
}

}  // namespace

BsoResult bso_send_file(const std::string& outbound, uint16_t default_zone, const FtnAddress& link,
                        std::string_view prefix, std::string_view extension, std::string_view bytes,
                        const BsoWait& wait) {
    BsoPaths paths;
    BsoResult result = link_folder(outbound, default_zone, link, paths);
    if (result.status != BsoStatus::OK) return result;
    result = bso_write_new_file(paths.folder, prefix, extension, bytes);
    if (result.status != BsoStatus::OK) return result;
    return add_flow_line_or_remove(paths, result.data_file, wait);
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
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string prefix(4, '0');
    uint32_t value = hash % (36u * 36u * 36u * 36u);
    for (int i = 4; i-- > 0; value /= 36) prefix[static_cast<size_t>(i)] = digits[value % 36];
    return prefix;
}

std::vector<BsoResult> bso_send_file_to_links(const std::string& outbound, uint16_t default_zone,
                                              const std::vector<FtnAddress>& links, std::string_view prefix,
                                              std::string_view extension, std::string_view bytes,
                                              const BsoWait& wait) {
    std::vector<BsoResult> results(links.size());
    std::vector<BsoPaths> paths(links.size());
    std::vector<bool> held(links.size(), false);
    // Every flag taken before any is removed: the file system then makes
    // the flags and flow files without reusing inodes just freed, which on
    // ext4 costs a search past every one freed in the last seconds.
    for (size_t i = 0; i < links.size(); ++i) {
        results[i] = link_folder(outbound, default_zone, links[i], paths[i]);
        if (results[i].status != BsoStatus::OK) continue;
        int os_error = 0;
        const BsoStatus status = take_flag(paths[i], wait, os_error);
        if (status != BsoStatus::OK) {
            results[i] = failed(status, os_error);
            continue;
        }
        held[i] = true;
    }
    BsoNameCounter names;
    std::string written;  // the one file the others are hard links of
    for (size_t i = 0; i < links.size(); ++i) {
        if (!held[i]) continue;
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
    for (size_t i = 0; i < links.size(); ++i)
        if (held[i]) unlink(paths[i].busy_flag.c_str());
    return results;
}
