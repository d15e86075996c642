#include "scores/score_publish.h"

#include <unistd.h>

#include <string>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/error_log.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "scores/bulletins.h"
#include "scores/score_file.h"
#include "scores/score_snapshot.h"

namespace {

// What the files are made from: the score file's bytes, and the place of
// each file (nodes whose configurations put them elsewhere make their own).
std::string stamp_of(const ScoreFile& image) {
    std::string stamp(reinterpret_cast<const char*>(&image), sizeof image);
    for (const std::string* path : {&bbs.ascii_bulletin_path, &bbs.ansi_bulletin_path}) {
        stamp += '\0';
        stamp += dos_absolute_path(*path);
    }
    return stamp;
}

bool stamp_held(int fd, const std::string& stamp) {
    std::string held(stamp.size() + 1, '\0');
    const ssize_t n = pread(fd, held.data(), held.size(), 0);
    return n == static_cast<ssize_t>(stamp.size()) && held.compare(0, stamp.size(), stamp) == 0;
}

// A stamp that cannot be written whole is wiped: it then matches nothing,
// and the next node makes the files again.
void set_stamp(int fd, const std::string& stamp) {
    const ssize_t n = pwrite(fd, stamp.data(), stamp.size(), 0);
    if (n != static_cast<ssize_t>(stamp.size()) && ftruncate(fd, 0) != 0) return;
}

}  // namespace

void publish_scores() {
    // Without the lock file (a folder nobody may write to) the files are
    // still made, from the score file as it is.
    const int lock = open_beside_scores(PUBLISH_LOCK_NAME);
    if (lock >= 0 && !lock_whole_file_waiting(lock, OPEN_RETRY_SECONDS * 1000)) {
        close(lock);
        report_error(ERROR_WARNING, log_file_name, "Can't write the score bulletins: their lock %s stays held",
                     PUBLISH_LOCK_NAME);
        return;
    }
    ScoreFile image{};
    std::string why;
    if (!read_score_snapshot(bbs.door_path, platform_time(), image, why)) {
        if (lock >= 0) close(lock);
        report_error(ERROR_WARNING, log_file_name, "Can't write the score bulletins: %s", why.c_str());
        return;
    }
    const std::string stamp = stamp_of(image);
    if (lock >= 0 && stamp_held(lock, stamp)) {
        close(lock);
        return;
    }
    // Wiped first: a node that stops halfway leaves files that no stamp
    // vouches for. (A stamp that cannot be wiped is not set again.)
    const bool wiped = lock >= 0 && ftruncate(lock, 0) == 0;
    if (write_bulletins(image) && wiped) set_stamp(lock, stamp);
    if (lock >= 0) close(lock);  // releases the lock
}
