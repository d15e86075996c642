// The console socket from the door's side: who may connect, what a console
// may say, and screens for a console that does not keep up.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/console_server.h"
#include "platform/process_start.h"
#include "support/scratch_dir.h"

namespace {

class ConsoleServer : public ::testing::Test {
  protected:
    ScratchDir runtime;
    std::string socket_path;
    Console screen{};

    void SetUp() override {
        chmod(runtime.path.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        console_server_info = [] { return std::string("3\tJOHN SMITH\tmenu\t42\t/srv/node3"); };
        std::string error;
        ASSERT_TRUE(console_server_open(error)) << error;
        socket_path = runtime.path + "/vtr-keno/" + console_socket_name(getpid());
        console_reset(screen);
        console_server_update(screen);
    }
    void TearDown() override {
        console_server_close();
        console_server_info = nullptr;
        unsetenv("XDG_RUNTIME_DIR");
    }
    int connect_console() const {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // A pass of the door's idle loop: everything counts as ready.
    void serve() {
        bool ready[CONSOLE_MAX_PEERS + 1];
        for (bool& r : ready) r = true;
        int fds[CONSOLE_MAX_PEERS + 1];
        console_server_fds(fds, CONSOLE_MAX_PEERS + 1);
        console_server_service(ready);
    }
    static std::string take(int fd, size_t at_least, int timeout_ms = 1000) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (got.size() < at_least && std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    static bool closed_by_door(int fd) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 500) <= 0) return false;
        char byte;
        const ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno == ECONNRESET);  // a reset when it left our bytes unread
    }
};

TEST_F(ConsoleServer, TheSocketIsPrivateAndGoesAtTheEnd) {
    struct stat st {};
    ASSERT_EQ(stat((runtime.path + "/vtr-keno").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(socket_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    console_server_close();
    EXPECT_NE(stat(socket_path.c_str(), &st), 0);
}

TEST_F(ConsoleServer, InfoAnswersOneLine) {
    const int fd = connect_console();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "INFO\n", 5), 5);
    serve();
    serve();
    EXPECT_EQ(take(fd, 33), "I3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    close(fd);
}

TEST_F(ConsoleServer, AWatcherGetsWholeScreensAndItsKeysCount) {
    const int fd = connect_console();
    const std::string said = "WATCH\nKEY 18432\nKEY 0\nKEY 70000\nKEY 12x\nBOGUS\n";
    ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    serve();
    serve();
    const std::string first = take(fd, CONSOLE_FRAME_SIZE);
    ASSERT_EQ(first.size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(first[0], 'S');
    EXPECT_EQ(console_server_read_key(), 18432);  // Up; the keys that are no keys are dropped
    EXPECT_EQ(console_server_read_key(), -1);
    console_write(screen, "hello");
    console_server_update(screen);
    const std::string second = take(fd, CONSOLE_FRAME_SIZE);
    ASSERT_EQ(second.size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(second[1], 'h');
    EXPECT_EQ(console_server_peers(), 1);  // an unknown command is ignored
    close(fd);
}

// A console that does not read gets no backlog, only the newest screen, whole, once it reads again.
TEST_F(ConsoleServer, AConsoleThatFallsBehindGetsTheNewestScreen) {
    const int fd = connect_console();
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(write(fd, "WATCH\n", 6), 6);
    serve();
    for (int i = 0; i < 300; ++i) {
        console_goto(screen, 1, 1);
        console_write(screen, std::to_string(i).c_str());
        console_server_update(screen);  // never blocks
    }
    std::string got;
    for (int i = 0; i < 100; ++i) {
        got += take(fd, 1, 20);
        serve();
    }
    ASSERT_GE(got.size(), CONSOLE_FRAME_SIZE);
    ASSERT_EQ(got.size() % CONSOLE_FRAME_SIZE, 0u) << "screens arrive whole";
    const std::string last = got.substr(got.size() - CONSOLE_FRAME_SIZE);
    EXPECT_EQ(last.substr(1, 6), std::string("2\x07" "9\x07" "9\x07", 6));  // "299": the newest screen
    EXPECT_LT(got.size(), 50 * CONSOLE_FRAME_SIZE) << "screens were dropped, not queued";
    close(fd);
}

TEST_F(ConsoleServer, GarbageAndSilenceEndTheConnection) {
    const int garbage = connect_console();
    const std::string junk(1000, 'x');  // a line far too long
    ASSERT_EQ(write(garbage, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
    serve();
    serve();
    EXPECT_TRUE(closed_by_door(garbage));
    close(garbage);
    const int silent = connect_console();
    serve();
    EXPECT_EQ(console_server_peers(), 1);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    serve();
    EXPECT_TRUE(closed_by_door(silent));
    EXPECT_EQ(console_server_peers(), 0);
    close(silent);
}

TEST_F(ConsoleServer, NoMoreThanItsShareOfConsoles) {
    int fds[CONSOLE_MAX_PEERS + 1];
    for (int& fd : fds) {
        fd = connect_console();
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "WATCH\n", 6), 6);
        serve();  // the door takes them as they come
    }
    EXPECT_EQ(console_server_peers(), CONSOLE_MAX_PEERS);
    EXPECT_TRUE(closed_by_door(fds[CONSOLE_MAX_PEERS]));
    for (int fd : fds) close(fd);
}

TEST_F(ConsoleServer, AConsoleOfAnotherUserIsRefusedOnItsCredentials) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Open the way to the socket, so that only the credentials stand between.
    chmod((runtime.path + "/vtr-keno").c_str(), 0755);
    chmod(runtime.path.c_str(), 0755);
    chmod(socket_path.c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        const int fd = connect_console();
        if (fd < 0) _exit(91);
        if (write(fd, "INFO\n", 5) != 5) _exit(92);
        _exit(closed_by_door(fd) ? 0 : 93);
    }
    for (int i = 0; i < 50; ++i) {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ConsoleFolder, AFolderOthersMayEnterIsRefused) {
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    mkdir((runtime.path + "/vtr-keno").c_str(), 0777);
    chmod((runtime.path + "/vtr-keno").c_str(), 0777);
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::string folder, error;
    EXPECT_FALSE(console_socket_folder(folder, error));
    EXPECT_NE(error.find("not private"), std::string::npos);
    std::string open_error;
    EXPECT_FALSE(console_server_open(open_error));
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(ConsoleFolder, AStaleSocketIsRemovedByTheNextCall) {
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::string folder, error;
    ASSERT_TRUE(console_socket_folder(folder, error));
    // A socket nobody listens on any more, as a killed call leaves it.
    const std::string stale = folder + "/call-999999.sock";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, stale.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
    ASSERT_TRUE(console_server_open(error)) << error;
    struct stat st {};
    EXPECT_NE(stat(stale.c_str(), &st), 0);
    console_server_close();
    unsetenv("XDG_RUNTIME_DIR");
}

// At start-up a call clears away the sockets of calls that are gone, telling
// them by their names alone: it never connects to a live call's socket,
// which would wake that call.
TEST(ConsoleFolder, StartUpTellsStaleSocketsByTheirNamesWithoutConnecting) {
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
    std::string folder, error;
    ASSERT_TRUE(console_socket_folder(folder, error));
    // Another call in progress, and the number of one that has ended.
    struct Sleeper {
        pid_t pid = fork();
        ~Sleeper() {
            if (pid <= 0) return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } sleeper;
    if (sleeper.pid == 0) {
        pause();
        _exit(0);
    }
    const pid_t live = sleeper.pid;
    ASSERT_GT(live, 0);
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    unsigned long long start = 0;
    ASSERT_TRUE(process_start_time(live, start));
    const std::string live_pid = std::to_string(live), dead_pid = std::to_string(dead);

    struct Case {
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {console_socket_name(live), true},                            // a live call
        {"call-" + live_pid + ".sock", true},                         // a live call of an older version
        {"call-" + live_pid + "-" + std::to_string(start + 1) + ".sock", false},  // its number is another program's now
        {"call-" + dead_pid + "-" + std::to_string(start) + ".sock", false},      // a killed call
        {"call-" + dead_pid + ".sock", false},                        // a killed call of an older version
    };
    // Each listens, as its call would, and never takes a connection.
    std::vector<int> listeners;
    for (const Case& c : cases) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, (folder + "/" + c.name).c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << c.name;
        ASSERT_EQ(listen(fd, 4), 0);
        listeners.push_back(fd);
    }

    ASSERT_TRUE(console_server_open(error)) << error;
    for (size_t i = 0; i < listeners.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        pollfd p{listeners[i], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "start-up connected to the socket";
        EXPECT_EQ(access((folder + "/" + cases[i].name).c_str(), F_OK) == 0, cases[i].kept);
        close(listeners[i]);
    }
    EXPECT_EQ(access((folder + "/" + console_socket_name(getpid())).c_str(), F_OK), 0) << "our own socket";
    console_server_close();
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
