#include "bbs/data_file.h"

#include <string>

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

// One pass: the composed path, then the bare name. error is the failure of
// the bare name. An empty name (EXITINFO is opened by its path alone) names
// no file: the failure of the path decides, so a busy EXITINFO is waited
// for like any other busy file.
// A configured file that another holds is waited for: a write never goes to
// the bare name in the current folder because the configured one was busy,
// which would leave the save in another folder's file.
DosFile* one_pass(const OpenStyle& style, const std::string& path, std::string_view name, int& error) {
    if (DosFile* file = dos_open(path, style.access, style.text, style.share, &error)) return file;
    if (name.empty()) return nullptr;
    if (style.access != DOS_READ && error == DOS_ACCESS_DENIED && path != name) return nullptr;
    return dos_open(name, style.access, style.text, style.share, &error);
}

}  // namespace

DosFile* open_data_file(OpenMode mode, std::string_view name, std::string_view directory, bool join) {
    std::string path(directory);
    if (join) path.append(name);
    const OpenStyle style = style_of(mode);
    int error = 0;
    if (mode == OPEN_READ) return one_pass(style, path, name, error);

    const int32_t started = platform_monotonic();
    while (platform_monotonic() - started < OPEN_RETRY_SECONDS) {
        if (DosFile* file = one_pass(style, path, name, error)) return file;
        if (error != DOS_ACCESS_DENIED) return nullptr;  // DOS_NOT_A_FILE is never waited for
        clock_current().sleep_ms(OPEN_RETRY_PAUSE_MS);
    }
    return nullptr;
}
