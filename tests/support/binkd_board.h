// A board's binkd on this machine, as the mailer tests run it: its folders
// and configuration in a scratch folder, listening on a free 127.0.0.1
// port, linked to other boards with a password per link; started as a
// server (binkd -s) or polling one link and quitting (binkd -p -P).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where Debian installs binkd; the tests skip when it is not there.
extern const char* const BINKD_PATH;
bool binkd_installed();

// A port on 127.0.0.1 that was free a moment ago (the system picked it), or -1.
int free_loopback_port();

// Another board this one exchanges mail with.
struct BinkdLink {
    std::string address;   // zone:net/node, without the domain
    int port = 0;          // where its binkd listens
    std::string password;  // the link's session password, the same on both sides
};

// One board's mailer: the outbound of domain fidonet (default zone 21, so
// zone 21's flow files lie directly in it), the secure and the non-secure
// inbound, the log and the configuration, all under root.
struct BinkdBoard {
    std::string root, outbound, inbound, inbound_nonsecure, log, config;

    // Makes the folders and writes binkd.cfg for address listening on port.
    void make(const std::string& root_folder, const std::string& name, const std::string& address, int port,
              const std::vector<BinkdLink>& links);
};

// A program started with its standard streams on /dev/null; the child's pid.
pid_t start_quiet(const std::vector<std::string>& words);

// A process the test started, stopped with SIGTERM and reaped when the
// test ends however it ends.
struct StartedProcess {
    pid_t pid = -1;
    StartedProcess() = default;
    explicit StartedProcess(pid_t p) : pid(p) {}
    StartedProcess(const StartedProcess&) = delete;
    StartedProcess& operator=(const StartedProcess&) = delete;
    ~StartedProcess();
};

// Starts binkd -s on the board and waits until its log says it listens;
// pid -1 when it did not within timeout_ms (the process is then stopped).
pid_t start_binkd_server(const BinkdBoard& board, int timeout_ms);

// One poll of a link (binkd -p -P ADDRESS@fidonet), bounded by the timeout
// command so it cannot hang; its exit code, or -1 when it did not exit.
int binkd_poll(const BinkdBoard& board, const std::string& address, int timeout_seconds = 60);

// Waits, woken by each change in the folder, until the file holds the text.
bool wait_for_text_in(const std::string& folder, const std::string& file, const std::string& text,
                      int timeout_ms);
