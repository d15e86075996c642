/*
 * Puts the web page together and in its place. web_page_update calls web_page_write, which checks
 * the folder, takes the lock and has write_locked read the scores and replace the page. The first
 * step that fails ends the run and hands its reason up through why, which web_page_update logs.
 */
#include "web/web_page_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bbs/bbs_state.h"
#include "door/error_log.h"
#include "league/league_view.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "scores/score_snapshot.h"
#include "web/web_page.h"

WebPageState web_page_state;

namespace {

// The folder is there, is a folder and takes a new file; else why.
bool folder_usable(const std::string& folder, std::string& why) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        why = "WEB_PATH " + folder + (errno == ENOENT ? " does not exist" : std::string(": ") + std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "WEB_PATH " + folder + " is not a folder";
        return false;
    }
    // Putting a new file in a folder takes both write and search permission on the folder itself.
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
        why = "WEB_PATH " + folder + " is not writable: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The page's lock, or -1 when the lock file cannot be made (a DOOR_PATH this
// user may only read: the page is then written without it). False when
// another node held it for the whole wait.
bool page_lock(int& fd) {
    const std::string path = dos_absolute_path(bbs.door_path + WEB_PAGE_LOCK_NAME);
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return true;
    // On a timeout the descriptor is closed here, since the caller then returns without closing
    // it.
    if (lock_whole_file_waiting(fd, WEB_PAGE_LOCK_WAIT_MS)) return true;
    close(fd);
    fd = -1;
    return false;
}

bool write_locked(const std::string& folder, std::string& why) {
    const int32_t now = platform_time();
    ScoreFile scores{};
    if (!read_score_snapshot(bbs.door_path, now, scores, why)) return false;
    LeagueView league;
    // Without a current league view the page is still written, just without standings.
    const bool with_league = league_configured() && league_view_current(league);
    WebPageContent content;
    content.board_name = !bbs.board_name.empty() ? bbs.board_name : bbs.league_board;
    content.scores = &scores;
    content.league = with_league ? &league : nullptr;
    content.written_at = now;
    const std::string page = folder + "/" + WEB_PAGE_NAME;
    // Cleared so that a failure which sets no errno is not reported with an earlier call's reason.
    errno = 0;
    if (dos_replace_whole(page, web_page_html(content)) != 0) {
        why = "can't replace " + page + (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

}  // namespace

bool web_page_write(std::string& why) {
    if (bbs.web_path.empty()) return true;
    // Trailing slashes go, so "/www//" becomes "/www" and the joined path has one slash; the size
    // test keeps the root "/" from becoming empty.
    std::string folder = dos_resolve_path(bbs.web_path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!folder_usable(folder, why)) return false;
    int lock = -1;
    if (!page_lock(lock)) {
        why = std::string("another node held ") + WEB_PAGE_LOCK_NAME + " for " +
              std::to_string(WEB_PAGE_LOCK_WAIT_MS / 1000) + " seconds";
        return false;
    }
    const bool written = write_locked(folder, why);
    if (lock >= 0) close(lock);  // lets the lock go
    return written;
}

void web_page_update() {
    std::string why;
    // The write comes first in the test, so the page is tried on each call even after a fault was
    // logged.
    if (web_page_write(why) || web_page_state.fault_logged) return;
    web_page_state.fault_logged = true;
    report_error(ERROR_WARNING, log_file_name, "Can't write the web page: %s", why.c_str());
}
