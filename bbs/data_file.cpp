#include "bbs/data_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "door/error_log.h"
#include "platform/clock.h"

namespace {

struct OpenStyle {
    DosAccess access;
    bool text;
    DosShare share;
};

OpenStyle style_of(OpenMode mode) {
    switch (mode) {
        case OPEN_READ: return {DOS_READ, false, DOS_DENY_NONE};
        case OPEN_WRITE: return {DOS_WRITE, false, DOS_DENY_WRITE};
        case OPEN_WRITE_TEXT: return {DOS_WRITE, true, DOS_DENY_READ_WRITE};
        case OPEN_APPEND_TEXT: return {DOS_APPEND, true, DOS_DENY_READ_WRITE};
    }
    return {DOS_READ, false, DOS_DENY_NONE};
}

// Why the file was not opened in its configured folder, as the log says it.
std::string why_not_in(std::string_view directory, std::string_view name, int error) {
    const std::string fault = data_folder_fault(directory);
    if (!fault.empty()) return fault;
    switch (error) {
        case DOS_FILE_NOT_FOUND: return "holds no " + std::string(name);
        case DOS_ACCESS_DENIED: return "denied access to " + std::string(name);
        case DOS_NOT_A_FILE: return "holds no regular file " + std::string(name);
    }
    return "could not open " + std::string(name) + " (error " + std::to_string(error) + ")";
}

// The file was opened by its bare name: say so, unless the configured folder
// is the current one anyway.
void log_fallback(const char* keyword, std::string_view directory, std::string_view name, int error) {
    const std::string configured = dos_absolute_path(directory);
    const std::string current = data_current_folder();
    if (configured == current) return;
    report_error(ERROR_WARNING, log_file_name, "%s opened in the current folder %s: %s %s %s",
                 std::string(name).c_str(), current.c_str(), keyword, configured.c_str(),
                 why_not_in(directory, name, error).c_str());
}

// One pass: the composed path, then the bare name. error is the failure of
// the bare name. An empty name (EXITINFO is opened by its path alone) names
// no file: the failure of the path decides, so a busy EXITINFO is waited
// for like any other busy file.
// A configured file that another holds is waited for: a write never goes to
// the bare name in the current folder because the configured one was busy,
// which would leave the save in another folder's file.
DosFile* one_pass(const OpenStyle& style, std::string_view directory, const std::string& path, std::string_view name,
                  const char* keyword, int& error) {
    if (DosFile* file = dos_open(path, style.access, style.text, style.share, &error)) return file;
    if (name.empty()) return nullptr;
    if (style.access != DOS_READ && error == DOS_ACCESS_DENIED && path != name) return nullptr;
    const int configured_error = error;
    DosFile* file = dos_open(name, style.access, style.text, style.share, &error);
    if (file && keyword && path != name) log_fallback(keyword, directory, name, configured_error);
    return file;
}

}  // namespace

DosFile* open_data_file(OpenMode mode, std::string_view name, std::string_view directory, bool join,
                        const char* folder_keyword) {
    std::string path(directory);
    if (join) path.append(name);
    const OpenStyle style = style_of(mode);
    int error = 0;
    if (mode == OPEN_READ) return one_pass(style, directory, path, name, folder_keyword, error);

    const int32_t started = platform_monotonic();
    while (platform_monotonic() - started < OPEN_RETRY_SECONDS) {
        if (DosFile* file = one_pass(style, directory, path, name, folder_keyword, error)) return file;
        if (error != DOS_ACCESS_DENIED) return nullptr;  // DOS_NOT_A_FILE is never waited for
        clock_current().sleep_ms(OPEN_RETRY_PAUSE_MS);
    }
    return nullptr;
}

std::string data_folder_fault(std::string_view directory) {
    const std::string folder = dos_resolve_path(directory);
    if (folder.empty()) return "";  // the current folder
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT) return "is missing";
        if (errno == ENOTDIR) return "is not a folder";
        return std::string("can't be reached (") + std::strerror(errno) + ")";
    }
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    if (access(folder.c_str(), X_OK) != 0) return std::string("can't be reached (") + std::strerror(errno) + ")";
    return "";
}

std::string data_current_folder() {
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder)) return "./";
    std::string text(folder);
    if (text.back() != '/') text += '/';
    return text;
}
