// Debian's Chromium as the tests run it, the real browser a page is read
// in: headless, no GPU, nothing fetched for itself (no QUIC, no background
// networking, no component updates, no sync), a new empty profile for each
// run, and no sandbox only when the tests run as root (it refuses to start
// there with one).
#pragma once

#include <string>
#include <vector>

#include "door_process.h"

struct Chromium {
    std::string binary;       // /usr/bin/chromium, or empty when it is not installed
    std::string skip_reason;  // why a test cannot use it

    Chromium();
    bool ready() const { return !binary.empty(); }
    // One run with these arguments after the fixed flags (each a word; the
    // last is the URL), bounded by timeout: exit code, standard output
    // (what --dump-dom prints), standard error.
    CommandRun run(const std::vector<std::string>& args, int timeout_seconds = 90) const;
    // The DOM of the page once it has loaded, as --dump-dom prints it.
    CommandRun dump_dom(const std::string& url, int width, int height,
                        const std::vector<std::string>& extra = {}) const;
    // A screenshot of the window, width x height pixels, to png.
    CommandRun screenshot(const std::string& url, int width, int height, const std::string& png) const;
};

// The file:// URL of an absolute path.
std::string file_url(const std::string& path);

// The width and height a PNG file's header gives; false when it is no PNG.
bool png_size(const std::string& path, int& width, int& height);
