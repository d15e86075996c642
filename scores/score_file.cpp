#include "scores/score_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "bbs/time_return.h"
#include "door/error_log.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"

ScoreFile score_file;

const char month_names[12][20] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

const char* month_name(int month) { return month >= 0 && month < 12 ? month_names[month] : ""; }

namespace {

int lock_fd = -1;  // the lock file while scores_lock holds it

// A fault of the score file ends the program, but never before the
// caller's time has gone back to the BBS: the minutes of the call are the
// caller's, whatever the shared file holds.
[[noreturn]] void score_file_fatal(const char* message) {
    hand_time_back();
    report_error(ERROR_FATAL, log_file_name, "%s", message);
    __builtin_unreachable();
}

[[noreturn]] void cannot_open() { score_file_fatal("Can't Open VTR-KENO.DAT file"); }

// Something is at the path. Something that is no regular file (a FIFO, a
// device, a folder) is refused at once: it can hold no scores.
bool exists(const std::string& dos_path) {
    struct stat st {};
    const std::string path = dos_resolve_path(dos_path);
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) score_file_fatal("VTR-KENO.DAT is not a regular file");
    return true;
}

// The file is there but cannot be read (another program holds it with
// reading denied): it must never be taken for a missing file, or the next
// save would write a nearly empty image over the stored scores. Wait for it
// as for any busy file.
DosFile* open_existing_scores() {
    const int32_t started = platform_monotonic();
    while (platform_monotonic() - started < OPEN_RETRY_SECONDS) {
        clock_current().sleep_ms(OPEN_RETRY_PAUSE_MS);
        if (DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true)) return file;
    }
    cannot_open();
}

}  // namespace

uint32_t month_sessions(const ScoreFile& image) {
    int32_t stamp = 0;
    uint32_t count = 0;
    std::memcpy(&stamp, image.reserved, sizeof stamp);
    std::memcpy(&count, image.reserved + sizeof stamp, sizeof count);
    return stamp == image.reset_time ? count : 0;
}

void count_month_session(ScoreFile& image) {
    const uint32_t count = month_sessions(image);
    const uint32_t next = count == UINT32_MAX ? count : count + 1;
    std::memcpy(image.reserved, &image.reset_time, sizeof image.reset_time);
    std::memcpy(image.reserved + sizeof image.reset_time, &next, sizeof next);
}

void load_scores() {
    DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true);
    if (!file && (exists(bbs.door_path + SCORE_FILE_NAME) || exists(SCORE_FILE_NAME))) file = open_existing_scores();
    if (!file) {
        reset_month();
        score_file.total_profit = 0;
        score_file.best_ever.name[0] = 0;
        score_file.worst_ever.name[0] = 0;
        score_file.version = 1;
        return;
    }
    // A short file leaves the rest of the image as it was.
    dos_read(file, &score_file, sizeof score_file);
    dos_close(file);
    if (score_file.version != 1) score_file_fatal("Mangled/Incompatible VTR-KENO.DAT file");
}

bool read_scores(ScoreFile& image) {
    DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true);
    if (!file) return false;
    ScoreFile read{};
    const size_t count = dos_read(file, &read, sizeof read);
    dos_close(file);
    if (count != sizeof read || read.version != 1) return false;
    image = read;
    return true;
}

void save_scores() {
    DosFile* file = open_data_file(OPEN_WRITE, SCORE_FILE_NAME, bbs.door_path, true);
    if (!file) cannot_open();
    dos_write(file, std::string_view(reinterpret_cast<const char*>(&score_file), sizeof score_file));
    // A save that cannot be stored leaves the old file whole; it is a failure all the same.
    if (dos_close(file) != 0) cannot_open();
}

void reset_month() {
    const int32_t now = platform_time();
    const LocalTime local = platform_local_time(now);
    score_file.month_profit = 0;
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        score_file.top_table.name[slot][0] = 0;
        score_file.top_table.game[slot] = 0;
        score_file.worst_table.name[slot][0] = 0;
        score_file.worst_table.game[slot] = 0;
    }
    score_file.month = static_cast<int16_t>(local.month);
    score_file.reset_time = now;
    score_file.reserved_reset = 0;
}

int open_beside_scores(const char* name) {
    // Beside the score file, or in the current folder when the door folder
    // cannot be used, as the score file itself falls back to it.
    for (const std::string& dos_name : {bbs.door_path + name, std::string(name)}) {
        const std::string path = dos_resolve_path(dos_name);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
    }
    return -1;
}

void scores_lock() {
    if (lock_fd >= 0) return;
    lock_fd = open_beside_scores(SCORE_LOCK_NAME);
    if (lock_fd < 0) cannot_open();
    // The waiting nodes queue in the kernel, each woken as the one before
    // lets go. Nodes of older versions take the same lock on the same file
    // by trying it every OPEN_RETRY_PAUSE_MS; they still exclude us and we them.
    if (!lock_whole_file_waiting(lock_fd, OPEN_RETRY_SECONDS * 1000)) {
        scores_unlock();
        cannot_open();
    }
}

void scores_unlock() {
    if (lock_fd < 0) return;
    close(lock_fd);  // releases the lock
    lock_fd = -1;
}
