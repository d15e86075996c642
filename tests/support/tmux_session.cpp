/*
 * Runs a command inside a private tmux server and lets a test type at it and read its screen.
 * Starting, typing, reading the screen and stopping are runs of the tmux client against one
 * socket, and only its standard output is looked at. start must come first, as it sets the socket
 * and exit file the rest relies on. The waits poll every 50 ms, either the screen or the file into
 * which the wrapping shell writes the exit code.
 */
#include "tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "time_scale.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Run a program without a shell and collect its standard output.
std::string capture(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent must close its own write end, or read would never report the end of the output.
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    // After a failed fork pid is -1, which waitpid would take to mean any child of this process.
    if (pid > 0) waitpid(pid, nullptr, 0);
    return text;
}

std::string read_text(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

bool TmuxSession::available() { return system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::~TmuxSession() { stop(); }

std::string TmuxSession::run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"tmux", "-S", socket};
    argv.insert(argv.end(), args.begin(), args.end());
    return capture(argv);
}

bool TmuxSession::start(const std::string& socket_path, const std::string& dir, const std::string& command,
                        int columns, int rows) {
    socket = socket_path;
    exit_file = socket_path + ".exit";
    // The shell notes the command's exit code (tmux does not always learn
    // it), then keeps the window alive so that its last screen can be read.
    const std::string wrapped = command + "; echo $? > '" + exit_file + "'; exec sleep 3600";
    // Reading /dev/null as the configuration keeps the account's own tmux settings out of the
    // test.
    run({"-f", "/dev/null", "new-session", "-d", "-s", "door", "-x", std::to_string(columns), "-y",
         std::to_string(rows), "-c", dir, "-e", "TERM=xterm-256color", "-e", "LANG=C.UTF-8", wrapped});
    run({"set-option", "-t", "door", "remain-on-exit", "on"});
    run({"set-option", "-t", "door", "status", "off"});
    // The client prints a process id only when the session exists, so empty output means the start
    // failed.
    started = run({"list-panes", "-t", "door", "-F", "#{pane_pid}"}).size() > 0;
    return started;
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", "door"};
    args.insert(args.end(), keys.begin(), keys.end());
    run(args);
}

// With -l the text is typed letter by letter; without it, a word such as "Enter" would be taken as
// a key name.
void TmuxSession::send_text(std::string_view text) { run({"send-keys", "-t", "door", "-l", std::string(text)}); }

std::vector<std::string> TmuxSession::rows() const {
    const std::string text = run({"capture-pane", "-p", "-t", "door"});
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is kept as well: "ab\ncd" gives two rows.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool TmuxSession::wait_for(std::string_view text, int timeout_ms) const {
    return wait_for_any({std::string(text)}, timeout_ms);
}

// The screen is read before the clock is checked, so even a timeout of 0 gets one look. Rows are
// searched one at a time, so a text that wraps onto the next row isn't found.
bool TmuxSession::wait_for_any(const std::vector<std::string>& texts, int timeout_ms) const {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    for (;;) {
        for (const std::string& row : rows())
            for (const std::string& text : texts)
                if (row.find(text) != std::string::npos) return true;
        if (now_ms() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool TmuxSession::ended(int& code) const {
    const std::string text = read_text(exit_file);
    // The shell creates the file before echo fills it, so only the closing newline proves that the
    // code is complete. Until then code is left untouched.
    if (text.empty() || text.back() != '\n') return false;
    code = std::atoi(text.c_str());
    return true;
}

bool TmuxSession::wait_end(int& code, int timeout_ms) const {
    const int64_t until = now_ms() + scaled_ms(timeout_ms);
    while (!ended(code)) {
        if (now_ms() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void TmuxSession::stop() {
    if (!started) return;
    run({"kill-server"});
    started = false;
}
