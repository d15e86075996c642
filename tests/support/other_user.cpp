/*
 * Sets up a copy of the door that an ordinary user can start, and builds the commands that run it
 * as that user. The constructor goes step by step; a step that fails sets skip_reason and ends it.
 * binary is set last, after a trial start has worked, so a test has to look at skip_reason before
 * it uses either command. The folder may exist even when a later step failed, and the destructor
 * removes it.
 */
#include "other_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close, escape and reopen them: it's becomes 'it'\''s'.
std::string shell_word(const std::string& word) {
    std::string text = "'";
    for (char ch : word) text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return text + "'";
}

std::string setpriv_prefix() {
    const std::string id = std::to_string(OTHER_USER_ID);
    // Without --clear-groups the process would keep root's supplementary groups, and could reach
    // files through them.
    return "setpriv --reuid=" + id + " --regid=" + id + " --clear-groups";
}

// A folder of its own under the first temporary folder others may enter
// ($TMPDIR may well be private, /tmp seldom is), opened to them.
bool make_open_folder(std::string& folder, std::string& why) {
    std::error_code ignored;
    const std::string candidates[] = {std::filesystem::temp_directory_path(ignored).string(), "/tmp"};
    for (const std::string& candidate : candidates) {
        // temp_directory_path gives an empty path when it fails, which leaves /tmp to try.
        if (candidate.empty()) continue;
        char real[PATH_MAX];
        // With links resolved, the check below sees the parents of the real folder and not only
        // those of the link.
        if (!realpath(candidate.c_str(), real)) continue;
        if (!folder_open_to_others(real, why)) continue;
        std::string pattern = std::string(real) + "/vtr-keno-other-user-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            why = "cannot make a folder in " + std::string(real);
            continue;
        }
        // mkdtemp makes the folder with mode 0700, which would keep the other user out.
        if (chmod(pattern.c_str(), 0755) != 0) {
            std::filesystem::remove_all(pattern, ignored);
            why = "cannot open " + pattern + " to others";
            continue;
        }
        folder = pattern;
        return true;
    }
    return false;
}

}  // namespace

// Expects an absolute path and checks each prefix, since one closed parent is enough to bar the
// way. For "/a/b" the slashes at 0 and 2 give "/" and "/a", and the search that finds no more
// gives the whole path.
bool folder_open_to_others(const std::string& path, std::string& why) {
    size_t from = 0;
    while (true) {  // "/", then "/a", "/a/b", ... up to the path itself
        const size_t slash = path.find('/', from);
        const std::string at = slash == std::string::npos ? path : path.substr(0, slash == 0 ? 1 : slash);
        struct stat st {};
        if (stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            why = at + " is not a folder";
            return false;
        }
        // Entering a folder takes the execute bit alone, so one that others cannot list still
        // passes.
        if ((st.st_mode & S_IXOTH) == 0) {
            why = at + " is closed to other users (mode " + std::to_string((st.st_mode >> 6) & 7) +
                  std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) + ")";
            return false;
        }
        if (slash == std::string::npos) return true;
        from = slash + 1;
    }
}

OtherUserDoor::OtherUserDoor() {
    if (geteuid() != 0) {
        skip_reason = "needs root to run the door as another user";
        return;
    }
    if (system("command -v setpriv >/dev/null 2>&1") != 0) {
        skip_reason = "needs setpriv (util-linux) to run the door as another user";
        return;
    }
    std::string why;
    if (!make_open_folder(folder, why)) {
        skip_reason = "no temporary folder other users may enter: " + why;
        return;
    }
    // The door links its own code statically and needs only the system's
    // shared libraries, so the binary alone is enough.
    const std::string copy = folder + "/vtr-keno";
    std::error_code error;
    // With an error_code the copy reports failure instead of throwing, so it ends as a skip.
    std::filesystem::copy_file(VTR_KENO_BINARY, copy, error);
    if (error || chmod(copy.c_str(), 0755) != 0) {
        skip_reason = "cannot copy " + std::string(VTR_KENO_BINARY) + " to " + copy;
        return;
    }
    // Whether the other user can start it at all (a /tmp mounted noexec
    // cannot): otherwise each test would see the shell's 126 and prove nothing.
    const std::string probe =
        "cd " + shell_word(folder) + " && " + setpriv_prefix() + " " + shell_word(copy) + " --version >/dev/null 2>&1";
    const int status = system(probe.c_str());
    // system returns a wait status, not an exit code; a shell that did not exit normally is
    // reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        skip_reason = "user " + std::to_string(OTHER_USER_ID) + " cannot start " + copy + " (exit status " +
                      std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return;
    }
    binary = copy;
}

OtherUserDoor::~OtherUserDoor() {
    // An empty name means no folder was made, so there is nothing to remove.
    if (folder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string OtherUserDoor::shell_command(const std::string& env_settings, const std::string& args) const {
    // env_settings and args go in unquoted, so each can hold several words, and the caller must
    // quote what the shell should not split. env comes after setpriv, so the settings reach the
    // door itself.
    return "cd " + shell_word(folder) + " && " + setpriv_prefix() + " env " + env_settings + " " + shell_word(binary) +
           " " + args;
}

// For starting the door without a shell: one word per argument and a full path to setpriv. Unlike
// shell_command, it neither changes folder nor sets the environment.
std::vector<std::string> OtherUserDoor::command_words() const {
    const std::string id = std::to_string(OTHER_USER_ID);
    const char* setpriv = access("/usr/bin/setpriv", X_OK) == 0 ? "/usr/bin/setpriv" : "/bin/setpriv";
    return {setpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups", binary};
}
