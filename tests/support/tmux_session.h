// A real terminal for end-to-end tests: a tmux server of the test's own
// (its socket in a scratch folder) running one command in an 80 x 25 window,
// typed at with send-keys and read with capture-pane, as a person would.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct TmuxSession {
    std::string socket;     // the server's socket path; empty until started
    std::string exit_file;  // where the command's exit code is written when it ends
    bool started = false;

    // tmux is on PATH.
    static bool available();

    ~TmuxSession();
    // Start the command (run by /bin/sh, not exec'd: the shell notes its
    // exit code) in folder dir; the window keeps its last screen after the
    // command ends.
    bool start(const std::string& socket_path, const std::string& dir, const std::string& command,
               int columns = 80, int rows = 25);
    // tmux key names ("Up", "M-k", "Enter") or literal text.
    void send_keys(const std::vector<std::string>& keys);
    void send_text(std::string_view text);
    // The rows of the screen, top first, as text (UTF-8).
    std::vector<std::string> rows() const;
    // Wait until some row holds the text; false on timeout.
    bool wait_for(std::string_view text, int timeout_ms = 10000) const;
    bool wait_for_any(const std::vector<std::string>& texts, int timeout_ms = 10000) const;
    // The command has ended; its exit code through code (or -1).
    bool ended(int& code) const;
    bool wait_end(int& code, int timeout_ms = 10000) const;
    void stop();

  private:
    std::string run(const std::vector<std::string>& args) const;
};
