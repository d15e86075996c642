/*
 * Runs real binkd processes for tests and learns from their log when they are ready. A board's
 * make must come first, because the server and the poll both read the configuration it writes.
 * Both start through start_quiet; the server's start then waits on the log with wait_for_text_in,
 * while a poll waits for its process to end. A server's pid belongs to the caller, who must stop
 * and reap it, as StartedProcess does.
 */
#include "binkd_board.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "loopback.h"
#include "scratch_dir.h"

const char* const BINKD_PATH = "/usr/sbin/binkd";

bool binkd_installed() { return access(BINKD_PATH, X_OK) == 0; }

int free_loopback_port() {
    int port = 0;
    // The listener is opened only to have the system choose a port, and closed so that binkd can
    // bind it.
    const int fd = loopback_listener(port);
    if (fd < 0) return -1;
    close(fd);
    return port;
}

void BinkdBoard::make(const std::string& root_folder, const std::string& name, const std::string& address,
                      int port, const std::vector<BinkdLink>& links) {
    root = root_folder;
    outbound = root + "/outb";
    inbound = root + "/inbound";
    inbound_nonsecure = root + "/inbound-nonsecure";
    log = root + "/binkd.log";
    config = root + "/binkd.cfg";
    // root comes first because the other folders lie inside it.
    for (const std::string& folder : {root, outbound, inbound, inbound_nonsecure}) mkdir(folder.c_str(), 0755);
    std::string text = "domain fidonet " + outbound + " 21\n"
                       "address " + address + "@fidonet\n"
                       "sysname \"" + name + "\"\nsysop \"test\"\nlocation \"here\"\n"
                       "nodeinfo 115200,TCP,BINKP\n"
                       "listen 127.0.0.1:" + std::to_string(port) + "\n"
                       "oport " + std::to_string(port) + "\n"
                       "inbound " + inbound + "\n"
                       "inbound-nonsecure " + inbound_nonsecure + "\n"
                       "log " + log + "\nloglevel 4\n"
                       "pid-file " + root + "/binkd.pid\n";
    for (const BinkdLink& link : links)
        text += "node " + link.address + "@fidonet 127.0.0.1:" + std::to_string(link.port) + " " + link.password + "\n";
    write_file(config, text);
}

pid_t start_quiet(const std::vector<std::string>& words) {
    // fork returns twice: the child turns into the program and the parent gets its pid, or -1 when
    // no child was made.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so the first word must be a full path.
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied
        // from the test process; a caller that waits sees code 127.
        _exit(127);
    }
    return pid;
}

StartedProcess::~StartedProcess() {
    // The test for a positive pid matters: kill with -1 would signal every process the user may
    // signal, and with 0 the test's own group.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

pid_t start_binkd_server(const BinkdBoard& board, int timeout_ms) {
    const pid_t pid = start_quiet({BINKD_PATH, "-s", "-q", board.config});
    if (pid <= 0) return -1;
    // The watch covers root itself and not its subfolders, which works because the log lies
    // directly in root.
    if (!wait_for_text_in(board.root, board.log, "listen on", timeout_ms)) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

int binkd_poll(const BinkdBoard& board, const std::string& address, int timeout_seconds) {
    const pid_t pid = start_quiet({"/usr/bin/timeout", std::to_string(timeout_seconds), BINKD_PATH, "-p", "-P",
                                   address + "@fidonet", board.config});
    if (pid <= 0) return -1;
    int status = 0;
    // The wait has no limit of its own and relies on the timeout command, which exits with 124
    // when time runs out. Death by a signal gives -1.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

bool wait_for_text_in(const std::string& folder, const std::string& file, const std::string& text,
                      int timeout_ms) {
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0) return false;
    // The watch is set before the first read, so text written between a read and the poll still
    // wakes the poll.
    if (inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
        close(watch);
        return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool found = false;
    // The whole file is searched each time, so text already there counts at once, even with a
    // timeout of 0.
    while (!(found = read_file(file).find(text) != std::string::npos)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
        char events[4096];
        // Empties the queue so that the next poll sleeps until a new change; the non-blocking
        // descriptor ends the loop when nothing is left.
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    close(watch);
    return found;
}
