#include "scores/score_publish.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/error_log.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "scores/bulletins.h"
#include "scores/score_file.h"

namespace {

// Where in VTR-KENO.BLK the lock and the marks are (far beyond the stamp,
// which they do not touch): the lock under which the files are made, and
// the marks of the nodes that will make them after a save of theirs.
constexpr off_t MAKING_AT = static_cast<off_t>(1) << 40;
constexpr off_t OWED_AT = MAKING_AT + 1;

struct PublishState {
    int lock_file = -1;               // VTR-KENO.BLK, open from publish_announce until publish_scores is done
    std::vector<std::string> configured;  // the files as the configuration names them
    std::vector<std::string> places;      // where those are, absolute, found once
};

PublishState publish;

// Closing the file lets go of the lock; the mark goes first, while the
// lock is still held, so that the next holder never sees it.
void let_go(int fd) {
    unlock_range(fd, OWED_AT, 1);
    close(fd);
}

// Where the files made from the score file are, as configured. A file made
// from the same tables joins here and in make_files.
const std::vector<std::string>& places() {
    const std::vector<std::string> configured = {bbs.ascii_bulletin_path, bbs.ansi_bulletin_path};
    if (configured != publish.configured) {
        publish.configured = configured;
        publish.places.clear();
        for (const std::string& path : configured) publish.places.push_back(dos_absolute_path(path));
    }
    return publish.places;
}

// What the files are made from and what they are: the score file's bytes,
// and each file's place (nodes whose configurations put them elsewhere make
// their own) with the file found there now. A file whose new name a crash
// undid, or that someone replaced, is another file: the stamp no longer
// matches, and the files are made again.
std::string stamp_of(const ScoreFile& image) {
    std::string stamp(reinterpret_cast<const char*>(&image), sizeof image);
    for (const std::string& place : places()) {
        struct stat st {};
        const bool there = stat(place.c_str(), &st) == 0;
        stamp += '\0' + place + '\0' + (there ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) : "-");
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

// Every file made from the score file, each from the same image; false
// when one could not be written (its line is in the log).
bool make_files(const ScoreFile& image) { return write_bulletins(image); }

}  // namespace

void publish_announce() {
    if (publish.lock_file < 0) publish.lock_file = open_beside_scores(PUBLISH_LOCK_NAME);
    if (publish.lock_file >= 0) mark_range(publish.lock_file, OWED_AT, 1);
}

void publish_scores() {
    // Without the lock file (a folder nobody may write to) the files are
    // still made, from the score file as it is.
    const int lock = publish.lock_file >= 0 ? publish.lock_file : open_beside_scores(PUBLISH_LOCK_NAME);
    publish.lock_file = -1;
    if (lock >= 0 && !lock_range_waiting(lock, MAKING_AT, 1, OPEN_RETRY_SECONDS * 1000)) {
        let_go(lock);
        report_error(ERROR_WARNING, log_file_name, "Can't write the score bulletins: their lock %s stays held",
                     PUBLISH_LOCK_NAME);
        return;
    }
    // Another node will read the score file after this moment and make them.
    if (lock >= 0 && range_locked_by_another(lock, OWED_AT, 1)) {
        let_go(lock);
        return;
    }
    ScoreFile image{};
    if (!read_scores(image)) {
        if (lock >= 0) let_go(lock);
        report_error(ERROR_WARNING, log_file_name, "Can't write the score bulletins: the score file can't be read");
        return;
    }
    if (lock >= 0 && stamp_held(lock, stamp_of(image))) {
        let_go(lock);
        return;
    }
    // Wiped first: a node that stops halfway leaves files that no stamp
    // vouches for. (A stamp that cannot be wiped is not set again.)
    const bool wiped = lock >= 0 && ftruncate(lock, 0) == 0;
    if (make_files(image) && wiped) set_stamp(lock, stamp_of(image));
    if (lock >= 0) let_go(lock);
}
