/*
 * Reads the score file into an image of the caller's and leaves the shared score_file alone. It is
 * found either through the door folder or by one given path; both ways end in read_opened, which
 * checks the bytes and closes the file. A missing or empty file counts as a new board. On failure
 * the result is false, error holds the reason and image is unchanged.
 */
#include "scores/score_snapshot.h"

#include <sys/stat.h>

#include <cstring>

#include "bbs/data_file.h"
#include "platform/clock.h"
#include "platform/dos_file.h"

namespace {

// What a path holds: nothing, a regular file, or something else.
enum class Found { NOTHING, FILE, OTHER };

Found found_at(const std::string& dos_path) {
    struct stat st {};
    const std::string path = dos_resolve_path(dos_path);
    if (path.empty() || stat(path.c_str(), &st) != 0) return Found::NOTHING;
    return S_ISREG(st.st_mode) ? Found::FILE : Found::OTHER;
}

bool read_opened(DosFile* file, int32_t now, ScoreFile& image, std::string& error);

// Zeroing makes the first byte of each name 0, which marks the slots empty. Month and reset time
// come from the same moment, so year_of_tables can tell the year.
void new_board(int32_t now, ScoreFile& image) {
    std::memset(&image, 0, sizeof image);
    image.version = 1;
    image.month = static_cast<int16_t>(platform_local_time(now).month);
    image.reset_time = now;
}

}  // namespace

bool read_score_snapshot(const std::string& door_path, int32_t now, ScoreFile& image, std::string& error) {
    // Both places are looked at before the open, so a folder under either name ends the call with
    // its own message, even when the other place holds a proper file.
    for (const std::string& name : {door_path + SCORE_FILE_NAME, std::string(SCORE_FILE_NAME)}) {
        if (found_at(name) == Found::OTHER) {
            error = name + " is not a regular file";
            return false;
        }
    }
    DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, door_path, true);
    if (!file) {
        // Only when neither place holds anything is this a new board; a file that is there but
        // won't open must not pass for empty tables.
        if (found_at(door_path + SCORE_FILE_NAME) == Found::NOTHING && found_at(SCORE_FILE_NAME) == Found::NOTHING) {
            new_board(now, image);
            return true;
        }
        error = "can't open the score file " + door_path + SCORE_FILE_NAME;
        return false;
    }
    return read_opened(file, now, image, error);
}

namespace {

// The score file opened, read whole and closed.
bool read_opened(DosFile* file, int32_t now, ScoreFile& image, std::string& error) {
    ScoreFile read{};
    const size_t count = dos_read(file, &read, sizeof read);
    dos_close(file);
    if (count == 0) {
        new_board(now, image);
        return true;
    }
    if (count < sizeof read) {
        error = "the score file is damaged: " + std::to_string(count) + " bytes, not " + std::to_string(sizeof read);
        return false;
    }
    if (read.version != 1) {
        error = "Mangled/Incompatible VTR-KENO.DAT file";
        return false;
    }
    // Users of the image count on 0 to 11: scores_json prints month + 1, so 12 would come out as
    // month 13.
    if (read.month < 0 || read.month > 11) {
        error = "the score file is damaged: its month is " + std::to_string(read.month);
        return false;
    }
    image = read;
    return true;
}

}  // namespace

// When neither file exists the configured path is returned, and read_score_snapshot_file then
// gives a new board for it.
std::string score_snapshot_path(const std::string& door_path) {
    const auto there = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    };
    const std::string configured = dos_absolute_path(door_path + SCORE_FILE_NAME);
    if (there(configured)) return configured;
    const std::string current = dos_absolute_path(SCORE_FILE_NAME);
    return there(current) ? current : configured;
}

bool read_score_snapshot_file(const std::string& path, int32_t now, ScoreFile& image, std::string& error) {
    int dos_error = 0;
    DosFile* file = dos_open(path, DOS_READ, false, DOS_DENY_NONE, &dos_error);
    if (file) return read_opened(file, now, image, error);
    // The error of the open itself decides here, with no look at the path beforehand; a missing
    // folder counts like a missing file.
    if (dos_error == DOS_FILE_NOT_FOUND || dos_error == DOS_PATH_NOT_FOUND) {
        new_board(now, image);
        return true;
    }
    error = dos_error == DOS_NOT_A_FILE ? path + " is not a regular file" : "can't open the score file " + path;
    return false;
}
