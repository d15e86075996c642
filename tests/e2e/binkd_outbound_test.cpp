// What the league hands to the mailer is what the mailer sends: a member
// board's file and flow line, written by the league's outbound code, are
// carried by a real binkd poll to a hub's binkd on this machine, arrive
// whole in the hub's secure inbound, and are gone from the member's
// outbound afterwards (the "^" of the line). Skipped without binkd.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/league_inbound.h"
#include "support/loopback.h"
#include "support/scratch_dir.h"

namespace {

const char* const BINKD = "/usr/sbin/binkd";

int free_port() {
    int port = 0;
    int fd = loopback_listener(port);
    if (fd < 0) return -1;
    close(fd);
    return port;
}

// One board's binkd: its folders and its configuration, linked to one other.
struct Board {
    std::string root, outbound, inbound, log;
    Board(const ScratchDir& dir, const std::string& name, const std::string& address, int port,
          const std::string& other, int other_port)
        : root(dir.file(name)), outbound(root + "/outb"), inbound(root + "/inbound"), log(root + "/binkd.log") {
        for (const std::string& folder : {root, outbound, inbound, root + "/inbound-nonsecure"})
            mkdir(folder.c_str(), 0755);
        write_file(config(), "domain fidonet " + outbound + " 21\n"
                             "address " + address + "@fidonet\n"
                             "sysname \"" + name + "\"\nsysop \"test\"\nlocation \"here\"\n"
                             "nodeinfo 115200,TCP,BINKP\n"
                             "listen 127.0.0.1:" + std::to_string(port) + "\n"
                             "oport " + std::to_string(port) + "\n"
                             "inbound " + inbound + "\n"
                             "inbound-nonsecure " + root + "/inbound-nonsecure\n"
                             "log " + log + "\nloglevel 4\n"
                             "pid-file " + root + "/binkd.pid\n"
                             "node " + other + "@fidonet 127.0.0.1:" + std::to_string(other_port) + " LEAGUE\n");
    }
    std::string config() const { return root + "/binkd.cfg"; }
};

pid_t start(const std::vector<std::string>& words) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Wait, woken by each change in the folder, until the file holds the text.
bool wait_for_text(const std::string& folder, const std::string& file, const std::string& text, int timeout_ms) {
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, folder.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    bool found = false;
    while (!(found = read_file(file).find(text) != std::string::npos)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{watch, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    }
    close(watch);
    return found;
}

struct Running {
    pid_t pid;
    ~Running() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

TEST(BinkdOutbound, AFileAndFlowLineWrittenByTheLeagueAreWhatBinkdSends) {
    if (access(BINKD, X_OK) != 0) GTEST_SKIP() << "binkd is not installed";
    ScratchDir dir;
    const int hub_port = free_port(), member_port = free_port();
    ASSERT_GT(hub_port, 0);
    ASSERT_GT(member_port, 0);
    Board hub(dir, "hub", "21:1/100", hub_port, "21:1/101", member_port);
    Board member(dir, "member", "21:1/101", member_port, "21:1/100", hub_port);

    Running server{start({BINKD, "-s", "-q", hub.config()})};
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(wait_for_text(hub.root, hub.log, "listen on", 10000)) << read_file(hub.log);

    FtnAddress hub_address;
    ASSERT_TRUE(ftn_address_parse("21:1/100@fidonet", hub_address));
    std::string bytes("VTRLEAGUE\0\1\2 the month's standing\n", 35);
    BsoResult sent = bso_send_file(member.outbound, 21, hub_address, bso_board_prefix(hub_address), "KLG", bytes);
    ASSERT_EQ(sent.status, BsoStatus::OK) << bso_status_text(sent.status);
    const std::string flow = member.outbound + "/00010064.flo";
    ASSERT_TRUE(file_exists(flow));

    // The member polls the hub once and quits (bounded, so it cannot hang).
    pid_t poll_pid = start({"/usr/bin/timeout", "60", BINKD, "-p", "-P", "21:1/100@fidonet", member.config()});
    int status = 0;
    ASSERT_EQ(waitpid(poll_pid, &status, 0), poll_pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(member.log);

    const std::string name = sent.data_file.substr(sent.data_file.rfind('/') + 1);
    std::vector<std::string> arrived;
    ASSERT_EQ(league_inbound_list(hub.inbound, "KLG", arrived), InboundStatus::OK);
    EXPECT_EQ(arrived, std::vector<std::string>{name}) << read_file(hub.log);
    std::string got;
    EXPECT_EQ(league_inbound_read(hub.inbound, name, 4096, got), InboundStatus::OK);
    EXPECT_EQ(got, bytes);
    EXPECT_FALSE(file_exists(sent.data_file)) << "the mailer did not delete what it sent";
    EXPECT_FALSE(file_exists(flow)) << "the flow file is still there";
    EXPECT_NE(read_file(member.log).find("sent: " + sent.data_file), std::string::npos) << read_file(member.log);
}

}  // namespace
