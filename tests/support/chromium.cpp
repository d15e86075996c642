/*
 * Runs headless Chromium through the shell and hands back its exit code and output, and reads the
 * size of the PNG pictures it makes. The constructor looks for the browser; a test should check
 * for a skip reason before running anything. dump_dom and screenshot only build arguments, and run
 * does the work with a fresh profile each time.
 */
#include "chromium.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "scratch_dir.h"

namespace {

// Single quotes keep everything literal except a single quote, which closes the quoting, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_word(const std::string& word) {
    std::string text = "'";
    for (char ch : word) text += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return text + "'";
}

uint32_t big_endian_32(const std::string& bytes, size_t at) {
    uint32_t n = 0;
    // The cast to unsigned stops a byte of 0x80 or more from being sign-extended over the higher
    // bits. Bytes 00 00 05 00 give 1280.
    for (size_t i = 0; i < 4; ++i) n = (n << 8) | static_cast<uint8_t>(bytes[at + i]);
    return n;
}

}  // namespace

Chromium::Chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
        if (access(path, X_OK) == 0) {
            binary = path;
            return;
        }
    skip_reason = "Chromium is not installed (Debian package chromium; .ci/run installs it)";
}

CommandRun Chromium::run(const std::vector<std::string>& args, int timeout_seconds) const {
    const ScratchDir scratch;  // the new empty profile, and the run's output
    std::vector<std::string> words = {"timeout", std::to_string(timeout_seconds), binary, "--headless",
                                      "--disable-gpu", "--disable-quic", "--no-first-run",
                                      "--disable-background-networking", "--disable-component-update",
                                      "--disable-sync", "--user-data-dir=" + scratch.file("profile")};
    // Chromium refuses to start as root with its sandbox on.
    if (geteuid() == 0) words.push_back("--no-sandbox");
    words.insert(words.end(), args.begin(), args.end());
    std::string command;
    for (const std::string& word : words) command += shell_word(word) + " ";
    const std::string out = scratch.file("out"), err = scratch.file("err");
    // The redirections are added outside the quoting, since the shell must act on them; only the
    // file names are quoted.
    command += "</dev/null >" + shell_word(out) + " 2>" + shell_word(err);
    const int status = std::system(command.c_str());
    CommandRun result;
    // The shell passes on the exit code of timeout, which is the browser's own, or 124 when the
    // time ran out.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    return result;
}

CommandRun Chromium::dump_dom(const std::string& url, int width, int height,
                              const std::vector<std::string>& extra) const {
    std::vector<std::string> args = extra;
    args.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    args.push_back("--dump-dom");
    args.push_back(url);
    return run(args);
}

CommandRun Chromium::screenshot(const std::string& url, int width, int height, const std::string& png) const {
    return run({"--hide-scrollbars", "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                "--screenshot=" + png, url});
}

// The path must be absolute, because what follows the two slashes up to the next one is read as a
// host. Nothing is percent-encoded.
std::string file_url(const std::string& path) { return "file://" + path; }

bool png_size(const std::string& path, int& width, int& height) {
    const std::string bytes = read_file(path);
    // 24 bytes reach to the end of the height: signature 8, chunk length 4, "IHDR" 4, width 4,
    // height 4. On false, width and height are left untouched.
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return false;
    width = static_cast<int>(big_endian_32(bytes, 16));
    height = static_cast<int>(big_endian_32(bytes, 20));
    return true;
}
