// The console socket from the door's side: who may connect, what a console
// may say, and screens for a console that does not keep up.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/process_start.h"
#include "support/other_user.h"
#include "support/scratch_dir.h"
#include "sysop/console.h"
#include "sysop/console_server.h"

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
        while (console_server_read_key() >= 0) {
        }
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
        bool ready[CONSOLE_MAX_CONNECTIONS + 1];
        for (bool& r : ready) r = true;
        int fds[CONSOLE_MAX_CONNECTIONS + 1];
        console_server_fds(fds, CONSOLE_MAX_CONNECTIONS + 1);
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
    // Closed by the door once what it answered first is read.
    static bool dropped_by_door(int fd) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buffer[65536];
            const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        }
        return false;
    }
    // Send bytes as fast as the socket takes them, the door serving between
    // pieces, until no more than `left` connections remain (or a generous
    // number of passes, so that a door that never cuts it off fails, not hangs).
    void flood(const std::vector<int>& fds, const std::vector<std::string>& sent, int left) {
        std::vector<size_t> at(fds.size(), 0);
        for (int pass = 0; pass < 5000 && console_server_peers() > left; ++pass) {
            for (size_t i = 0; i < fds.size(); ++i) {
                const std::string& bytes = sent[i % sent.size()];
                if (at[i] >= bytes.size()) continue;
                const size_t piece = std::min<size_t>(65536, bytes.size() - at[i]);
                const ssize_t n = send(fds[i], bytes.data() + at[i], piece, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) at[i] += static_cast<size_t>(n);
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) at[i] = bytes.size();  // dropped already
            }
            serve();
        }
    }
    // A console of ours goes on being served: its key comes, and screens.
    void expect_served(int console, int key) {
        while (console_server_read_key() >= 0) {
        }
        const std::string line = "KEY " + std::to_string(key) + "\n";
        ASSERT_EQ(write(console, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        serve();
        EXPECT_EQ(console_server_read_key(), key);
        console_write(screen, "*");
        console_server_update(screen);
        const std::string got = take(console, CONSOLE_FRAME_SIZE);
        ASSERT_GE(got.size(), CONSOLE_FRAME_SIZE);
        EXPECT_EQ(got[got.size() - CONSOLE_FRAME_SIZE], 'S');
    }
    static std::string repeated(const std::string& unit, size_t size) {
        std::string bytes;
        while (bytes.size() < size) bytes += unit;
        return bytes;
    }
};

TEST_F(ConsoleServer, TheSocketIsPrivateAndGoesAtTheEnd) {
    struct stat st {};
    ASSERT_EQ(stat((runtime.path + "/vtr-keno").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(socket_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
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
    const std::string said = "WATCH\nKEY 18432\n";
    ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    serve();
    serve();
    const std::string first = take(fd, CONSOLE_FRAME_SIZE);
    ASSERT_EQ(first.size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(first[0], 'S');
    EXPECT_EQ(console_server_read_key(), 18432);  // Up
    EXPECT_EQ(console_server_read_key(), -1);
    console_write(screen, "hello");
    console_server_update(screen);
    const std::string second = take(fd, CONSOLE_FRAME_SIZE);
    ASSERT_EQ(second.size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(second[1], 'h');
    EXPECT_EQ(console_server_peers(), 1);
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
    const int half = connect_console();  // half a command is no command
    ASSERT_EQ(write(half, "KEY 6", 5), 5);
    const int typist = connect_console();  // keys, but no WATCH: it holds no place either
    ASSERT_EQ(write(typist, "KEY 65\n", 7), 7);
    const int watcher = connect_console();
    ASSERT_EQ(write(watcher, "WATCH\nKEY 66\n", 13), 13);
    serve();
    EXPECT_EQ(console_server_peers(), 4);
    ASSERT_EQ(take(watcher, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    const int wake = console_server_wake_within_ms();  // the wait ends for the silence limit
    EXPECT_GT(wake, 0);
    EXPECT_LE(wake, 5001);
    std::this_thread::sleep_for(std::chrono::seconds(6));
    serve();
    EXPECT_TRUE(closed_by_door(silent));
    EXPECT_TRUE(closed_by_door(half));
    EXPECT_TRUE(closed_by_door(typist));
    EXPECT_EQ(console_server_peers(), 1) << "a console that watches, and reads, stays";
    EXPECT_EQ(console_server_watchers(), 1);
    EXPECT_EQ(console_server_wake_within_ms(), -1);
    for (int fd : {silent, half, typist, watcher}) close(fd);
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
    // The one too many hears why, then the door closes: a console can tell a
    // full call from no call.
    EXPECT_EQ(take(fds[CONSOLE_MAX_PEERS], 33), "F3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    EXPECT_TRUE(closed_by_door(fds[CONSOLE_MAX_PEERS]));
    for (int fd : fds) close(fd);
}

// What console_client sends: INFO on a connection of its own for the list
// of calls, then WATCH and a KEY line for every key, in bursts as the sysop
// types fast in a chat, and INFO now and then.
TEST_F(ConsoleServer, AConsolesWholeSessionIsServed) {
    const int asker = connect_console();
    ASSERT_EQ(write(asker, "INFO\n", 5), 5);
    serve();
    EXPECT_EQ(take(asker, 33), "I3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    close(asker);

    const int fd = connect_console();
    ASSERT_EQ(write(fd, "WATCH\n", 6), 6);
    serve();
    ASSERT_EQ(take(fd, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    auto burst = [&](int count, int first) {
        std::string said;
        for (int i = 0; i < count; ++i) said += "KEY " + std::to_string(first + i % 26) + "\n";
        ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
        for (int i = 0; i < 40; ++i) serve();  // a few lines a pass: several passes
        for (int i = 0; i < count; ++i) ASSERT_EQ(console_server_read_key(), first + i % 26) << i;
        EXPECT_EQ(console_server_read_key(), -1);
    };
    burst(60, 'a');
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(write(fd, "INFO\n", 5), 5);
    serve();
    EXPECT_EQ(take(fd, 33), "I3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    burst(20, 'A');
    EXPECT_EQ(console_server_peers(), 1);
    EXPECT_EQ(console_server_watchers(), 1);
    close(fd);
}

// A connection that says more than a console needs is cut off, and the
// console beside it goes on as before.
TEST_F(ConsoleServer, AFloodIsCutOffAndTheConsoleBesideItServed) {
    std::string noise(1 << 20, '\0');
    unsigned state = 12345;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"a key that is no key", repeated("KEY 0\n", 65536)},
        {"a key too large", repeated("KEY 70000\n", 65536)},
        {"a key that is no number", repeated("KEY 12x\n", 65536)},
        {"a key below zero", repeated("KEY -1\n", 65536)},
        {"INFO again and again", repeated("INFO\n", 65536)},
        {"WATCH again and again", repeated("WATCH\n", 65536)},
        {"lines it cannot use", repeated("HELLO\n", 65536)},
        {"empty lines", repeated("\r\n", 65536)},
        {"a MiB of noise", noise},
        {"a MiB without a line end", std::string(1 << 20, 'x')},
    };
    const int console = connect_console();
    ASSERT_EQ(write(console, "WATCH\n", 6), 6);
    serve();
    ASSERT_EQ(take(console, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int attacker = connect_console();
        ASSERT_GE(attacker, 0);
        serve();
        ASSERT_EQ(console_server_peers(), 2);
        flood({attacker}, {c.bytes}, 1);
        EXPECT_EQ(console_server_peers(), 1);
        EXPECT_TRUE(dropped_by_door(attacker));
        close(attacker);
        expect_served(console, 'k');
    }
    close(console);
}

TEST_F(ConsoleServer, EveryPlaceFloodedAtOnceIsCutOff) {
    const std::vector<std::string> kinds = {repeated("KEY 0\n", 65536), repeated("INFO\n", 65536),
                                            repeated("HELLO\n", 65536), repeated("WATCH\n", 65536),
                                            std::string(1 << 20, 'x')};
    std::vector<int> attackers;
    for (int i = 0; i < CONSOLE_MAX_PEERS; ++i) {
        attackers.push_back(connect_console());
        ASSERT_GE(attackers.back(), 0);
    }
    serve();
    ASSERT_EQ(console_server_peers(), CONSOLE_MAX_PEERS);
    flood(attackers, kinds, 0);  // a kind of flood each
    EXPECT_EQ(console_server_peers(), 0);
    for (int fd : attackers) {
        EXPECT_TRUE(dropped_by_door(fd));
        close(fd);
    }
    const int console = connect_console();  // and a console finds its place again
    ASSERT_EQ(write(console, "WATCH\n", 6), 6);
    serve();
    ASSERT_EQ(take(console, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    expect_served(console, 'k');
    close(console);
}

// Keys faster than anyone types (a paste, a key held down) are slowed to a
// typist's pace, never lost and never a reason to drop the console; while
// the connection waits for its next command, its socket is not waited on
// (it would wake the door at once, again and again).
TEST_F(ConsoleServer, KeysFasterThanAnyoneTypesAreSlowedNotRefused) {
    const int fd = connect_console();
    ASSERT_EQ(write(fd, "WATCH\n", 6), 6);
    serve();
    ASSERT_EQ(take(fd, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    constexpr int sent = 100;
    std::string said;
    for (int i = 0; i < sent; ++i) said += "KEY " + std::to_string('a' + i % 26) + "\n";
    ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    std::vector<int> keys;
    bool slowed = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (static_cast<int>(keys.size()) < sent && std::chrono::steady_clock::now() < until) {
        int fds[CONSOLE_MAX_PEERS + 1];
        const int count = console_server_fds(fds, CONSOLE_MAX_PEERS + 1);
        ASSERT_EQ(count, 2);
        const int wake = console_server_wake_within_ms();
        if (fds[1] < 0) {
            slowed = true;
            EXPECT_GT(wake, 0) << "a console that must wait makes the door wait too";
            EXPECT_LE(wake, 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::max(wake, 1)));
        }
        bool ready[CONSOLE_MAX_PEERS + 1] = {true, true};
        console_server_service(ready);
        for (int key; (key = console_server_read_key()) >= 0;) keys.push_back(key);
    }
    EXPECT_TRUE(slowed) << "a hundred keys at once were taken as fast as they came";
    ASSERT_EQ(keys.size(), static_cast<size_t>(sent));
    for (int i = 0; i < sent; ++i) EXPECT_EQ(keys[i], 'a' + i % 26) << i;
    EXPECT_EQ(console_server_peers(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its pace: a few more keys earned
    expect_served(fd, 'k');
    close(fd);
}

// The door takes a few lines of a connection per wake-up, never all it
// sent; the rest makes the next wait end at once rather than waiting for
// input that is already there.
TEST_F(ConsoleServer, AFewLinesAWakeUpAndTheRestOnTheNext) {
    const int fd = connect_console();
    std::string said;
    for (int i = 0; i < 30; ++i) said += "KEY 65\n";
    ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    serve();
    int keys = 0;
    while (console_server_read_key() >= 0) ++keys;
    EXPECT_GT(keys, 0);
    EXPECT_LT(keys, 30);
    EXPECT_EQ(console_server_wake_within_ms(), 0);
    for (int i = 0; i < 30; ++i) serve();
    while (console_server_read_key() >= 0) ++keys;
    EXPECT_EQ(keys, 30);
    // All taken: the wait may sleep (until the connection, which does not
    // watch, has been silent too long).
    EXPECT_GT(console_server_wake_within_ms(), 1000);
    close(fd);
}

TEST_F(ConsoleServer, AConsoleOfAnotherUserIsRefusedOnItsCredentials) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    // Open the way to the socket, so that only the credentials stand between.
    chmod((runtime.path + "/vtr-keno").c_str(), 0755);
    chmod(runtime.path.c_str(), 0755);
    chmod(socket_path.c_str(), 0777);
    std::string why;
    if (!folder_open_to_others(runtime.path, why)) GTEST_SKIP() << "the other user cannot reach the socket: " << why;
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

// Every place taken: a WATCH, and an INFO from a connection that does not
// watch, hear that the call is full, rather than nothing.
TEST_F(ConsoleServer, AFullCallSaysSoToWatchAndToInfo) {
    std::vector<int> watchers;
    for (int i = 0; i < CONSOLE_MAX_PEERS; ++i) {
        watchers.push_back(connect_console());
        ASSERT_EQ(write(watchers.back(), "WATCH\n", 6), 6);
        serve();
        ASSERT_EQ(take(watchers.back(), CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    }
    for (const char* said : {"INFO\n", "WATCH\n"}) {
        SCOPED_TRACE(said);
        const int late = connect_console();
        ASSERT_EQ(write(late, said, std::strlen(said)), static_cast<ssize_t>(std::strlen(said)));
        serve();
        EXPECT_EQ(take(late, 33), "F3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
        EXPECT_TRUE(closed_by_door(late));
        close(late);
    }
    EXPECT_EQ(console_server_watchers(), CONSOLE_MAX_PEERS);
    for (int fd : watchers) close(fd);
}

// A console that goes away while its keys wait for their turn is let go at
// once: the door is woken by its hang-up alone (not by what waits in its
// socket), and its place is free for the next console.
TEST_F(ConsoleServer, AConsoleThatHangsUpWithKeysWaitingIsLetGoAtOnce) {
    const int fd = connect_console();
    std::string said = "WATCH\n";
    for (int i = 0; i < 300; ++i) said += "KEY 65\n";
    ASSERT_EQ(write(fd, said.data(), said.size()), static_cast<ssize_t>(said.size()));
    for (int i = 0; i < 40; ++i) serve();  // its burst taken: the rest waits for its pace
    int fds[CONSOLE_MAX_CONNECTIONS + 1];
    bool hangup_only[CONSOLE_MAX_CONNECTIONS + 1] = {};
    ASSERT_EQ(console_server_fds(fds, CONSOLE_MAX_CONNECTIONS + 1, hangup_only), 2);
    EXPECT_TRUE(hangup_only[1]) << "a console waiting for its turn is watched for its hang-up alone";
    EXPECT_EQ(fds[1] >= 0, true);
    pollfd before{fds[1], 0, 0};
    EXPECT_EQ(poll(&before, 1, 0), 0) << "its waiting keys would wake the door";
    close(fd);
    pollfd after{fds[1], 0, 0};
    ASSERT_EQ(poll(&after, 1, 0), 1) << "its hang-up wakes the door";
    bool ready[CONSOLE_MAX_CONNECTIONS + 1] = {false, true};
    console_server_service(ready);
    EXPECT_EQ(console_server_peers(), 0);
}

// The door's monotonic clock set by the test: a watcher that reads nothing
// of its screen gives its place up a few seconds later, one that reads keeps
// it, however long the screen stays the same.
class ConsoleServerOnASetClock : public ConsoleServer {
  protected:
    SetClock clock;
    void SetUp() override {
        clock_use(&clock);
        ConsoleServer::SetUp();
    }
    void TearDown() override {
        ConsoleServer::TearDown();
        clock_use(nullptr);
    }
};

TEST_F(ConsoleServerOnASetClock, AWatcherThatTakesNothingGivesItsPlaceUp) {
    std::vector<int> stuck;  // every place taken by watchers that never read
    for (int i = 0; i < CONSOLE_MAX_PEERS; ++i) {
        stuck.push_back(connect_console());
        ASSERT_EQ(write(stuck.back(), "WATCH\n", 6), 6);
        serve();
    }
    EXPECT_EQ(console_server_watchers(), CONSOLE_MAX_PEERS);
    const int wake = console_server_wake_within_ms();  // the door looks again in a few seconds
    EXPECT_GT(wake, 0);
    EXPECT_LE(wake, 5000);
    clock.pass(4000);
    serve();
    EXPECT_EQ(console_server_watchers(), CONSOLE_MAX_PEERS) << "dropped before its time";
    clock.pass(1001);
    serve();
    EXPECT_EQ(console_server_watchers(), 0);
    for (int fd : stuck) EXPECT_TRUE(dropped_by_door(fd));

    const int reader = connect_console();  // a console that reads keeps its place
    ASSERT_EQ(write(reader, "WATCH\n", 6), 6);
    serve();
    for (int minute = 0; minute < 3; ++minute) {
        ASSERT_EQ(take(reader, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE) << minute;
        clock.pass(60000);
        serve();
        EXPECT_EQ(console_server_watchers(), 1) << minute;
        EXPECT_EQ(console_server_wake_within_ms(), -1) << "a screen it has read needs no look";
        console_write(screen, "x");  // the clock on the status row changes
        console_server_update(screen);
    }
    for (int fd : stuck) close(fd);
    close(reader);
}

// The call's places are its watchers': connections that say nothing, or
// only ask INFO, wait beside them, a few at a time, the oldest giving way to
// a newcomer; none of them keeps a console of ours out.
TEST_F(ConsoleServerOnASetClock, SilentConnectionsTakeNoPlace) {
    std::vector<int> silent;
    for (int i = 0; i < CONSOLE_MAX_CONNECTIONS + 4; ++i) {  // more than wait beside the places
        silent.push_back(connect_console());
        ASSERT_GE(silent.back(), 0);
        clock.pass(150);  // at the pace connections are taken
        serve();
    }
    EXPECT_EQ(console_server_peers(), CONSOLE_MAX_WAITING) << "no more wait than that";
    EXPECT_TRUE(dropped_by_door(silent.front())) << "the oldest silent one gave way";
    const int console = connect_console();
    ASSERT_EQ(write(console, "WATCH\n", 6), 6);
    clock.pass(150);
    serve();
    ASSERT_EQ(take(console, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(console_server_watchers(), 1);
    expect_served(console, 'k');
    const int asker = connect_console();  // INFO takes no place, and is answered
    ASSERT_EQ(write(asker, "INFO\n", 5), 5);
    clock.pass(150);
    serve();
    EXPECT_EQ(take(asker, 33), "I3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    EXPECT_EQ(console_server_watchers(), 1);
    for (int fd : silent) close(fd);
    close(asker);
    close(console);
}

// Every place held by watchers that read nothing: a console that comes for
// one is not told the call is full once they have left a screen unread for
// a second; one of them gives way.
TEST_F(ConsoleServerOnASetClock, AConsoleThatComesTakesThePlaceOfOneThatDoesNotRead) {
    std::vector<int> stuck;
    for (int i = 0; i < CONSOLE_MAX_PEERS; ++i) {
        stuck.push_back(connect_console());
        ASSERT_EQ(write(stuck.back(), "WATCH\n", 6), 6);
        clock.pass(10);
        serve();
    }
    const int early = connect_console();  // too soon: they may yet read
    ASSERT_EQ(write(early, "WATCH\n", 6), 6);
    clock.pass(100);
    serve();
    EXPECT_EQ(take(early, 33), "F3\tJOHN SMITH\tmenu\t42\t/srv/node3\n");
    clock.pass(1000);
    const int asker = connect_console();
    ASSERT_EQ(write(asker, "INFO\n", 5), 5);
    serve();
    EXPECT_EQ(take(asker, 33), "I3\tJOHN SMITH\tmenu\t42\t/srv/node3\n") << "a place is to be had";
    const int console = connect_console();
    ASSERT_EQ(write(console, "WATCH\n", 6), 6);
    clock.pass(100);
    serve();
    ASSERT_EQ(take(console, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    EXPECT_EQ(console_server_watchers(), CONSOLE_MAX_PEERS);
    EXPECT_TRUE(dropped_by_door(stuck.front())) << "the one that came first gave way";
    for (int fd : stuck) close(fd);
    for (int fd : {early, asker, console}) close(fd);
}

// Connections that come and go in a loop are taken a burst at once, then at
// a steady rate: the listener is not waited on meanwhile, and a console that
// comes in the middle of them still gets its place a moment later. (On the
// set clock: however slowly the loop runs, no time passes in it.)
TEST_F(ConsoleServerOnASetClock, ConnectionsAreTakenAtABoundedRate) {
    int taken = 0;
    for (; taken < 64; ++taken) {
        int fds[CONSOLE_MAX_CONNECTIONS + 1];
        console_server_fds(fds, CONSOLE_MAX_CONNECTIONS + 1);
        if (fds[0] < 0) break;  // the listener rests
        const int fd = connect_console();
        ASSERT_GE(fd, 0);
        close(fd);  // and comes again at once
        serve();
    }
    EXPECT_GE(taken, 8) << "a few consoles at once must always be taken";
    EXPECT_LT(taken, 64) << "connections in a loop were taken without bound";
    const int console = connect_console();  // waits in the listener's queue
    ASSERT_GE(console, 0);
    ASSERT_EQ(write(console, "WATCH\n", 6), 6);
    serve();
    EXPECT_EQ(console_server_peers(), 0) << "taken while the listener rests";
    const int wake = console_server_wake_within_ms();
    EXPECT_GT(wake, 0);
    EXPECT_LE(wake, 1000);
    clock.pass(wake);
    serve();
    EXPECT_EQ(console_server_peers(), 1);
    ASSERT_EQ(take(console, CONSOLE_FRAME_SIZE).size(), CONSOLE_FRAME_SIZE);
    close(console);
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
// them by their names alone, one look at each process: it never connects to
// a live call's socket, which would wake that call. A socket whose number
// another process has taken since is left to a console that finds nobody
// listening there, which looks at the process's start time too.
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
        bool kept;          // by the start-up
        bool kept_by_console;  // by a console that finds nobody listening
    };
    const Case cases[] = {
        {console_socket_name(live), true, true},                      // a live call
        {"call-" + live_pid + ".sock", true, true},                   // a live call of an older version
        {"call-" + live_pid + "-" + std::to_string(start + 1) + ".sock", true, false},  // its number is another program's now
        {"call-" + dead_pid + "-" + std::to_string(start) + ".sock", false, false},      // a killed call
        {"call-" + dead_pid + ".sock", false, false},                 // a killed call of an older version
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
    const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    for (size_t i = 0; i < listeners.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        pollfd p{listeners[i], POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "start-up connected to the socket";
        EXPECT_EQ(access((folder + "/" + cases[i].name).c_str(), F_OK) == 0, cases[i].kept);
        close(listeners[i]);
        console_remove_stale_socket(folder_fd, cases[i].name);
        EXPECT_EQ(access((folder + "/" + cases[i].name).c_str(), F_OK) == 0, cases[i].kept_by_console);
    }
    close(folder_fd);
    EXPECT_EQ(access((folder + "/" + console_socket_name(getpid())).c_str(), F_OK), 0) << "our own socket";
    console_server_close();
    unsetenv("XDG_RUNTIME_DIR");
}

// A listener in a folder, as a call's.
int listen_at(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool has_caller(int listener) {
    pollfd p{listener, POLLIN, 0};
    return poll(&p, 1, 0) == 1;
}

// Who may write the folder a console folder lies in decides whether it can
// stay private: whoever may write it may swap the folder for their own.
TEST(ConsoleFolder, TheParentMustBeWritableByNoOneElseUnlessStickyAndRoots) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;  // -1: this user
        bool safe;
    };
    const uid_t me = static_cast<uid_t>(-1);
    const Case cases[] = {
        {"private", 0700, me, true},
        {"others may read", 0755, me, true},
        {"others may write", 0777, me, false},
        {"its group may write", 0770, me, false},
        {"sticky, others may write, not root's", 01777, 65534, false},
        {"another user's, nobody else may write", 0755, 65534, false},
        {"sticky and root's, as /tmp", 01777, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uid_t owner = c.owner == me ? geteuid() : c.owner;
        if (owner != geteuid() && geteuid() != 0) continue;  // only root can give a folder away
        if (owner == 0 && geteuid() != 0 && c.safe) continue;
        ScratchDir parent;
        ASSERT_EQ(chown(parent.path.c_str(), owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(parent.path.c_str(), c.mode), 0);
        std::string error;
        EXPECT_EQ(console_parent_safe(parent.path, error), c.safe) << error;
        // The folder named in such a parent is refused with it, and the door says why.
        console_configure_folder(parent.path + "/consoles");
        std::string folder;
        std::string why;
        EXPECT_EQ(console_socket_folder(folder, why), c.safe) << why;
        EXPECT_EQ(folder, parent.path + "/consoles");
        if (!c.safe) {
            EXPECT_NE(why.find("others may write " + parent.path), std::string::npos) << why;
        }
        std::string open_error;
        EXPECT_EQ(console_server_open(open_error), c.safe) << open_error;
        console_server_close();
        console_configure_folder("");
        chown(parent.path.c_str(), geteuid(), static_cast<gid_t>(-1));
    }
    std::string tmp_error;
    EXPECT_TRUE(console_parent_safe("/tmp", tmp_error)) << tmp_error;
}

TEST(ConsoleFolder, TheConfiguredFolderIsUsedAndMustBeAbsolute) {
    ScratchDir parent;
    chmod(parent.path.c_str(), 0700);
    console_configure_folder(parent.path + "/consoles/");
    std::string folder, error;
    ASSERT_TRUE(console_socket_folder(folder, error)) << error;
    EXPECT_EQ(folder, parent.path + "/consoles");
    ASSERT_TRUE(console_server_open(error)) << error;
    struct stat st {};
    EXPECT_EQ(stat((folder + "/" + console_socket_name(getpid())).c_str(), &st), 0);
    EXPECT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    console_server_close();
    console_configure_folder("consoles");
    EXPECT_FALSE(console_socket_folder(folder, error));
    EXPECT_NE(error.find("absolute"), std::string::npos) << error;
    console_configure_folder("");
}

// XDG_RUNTIME_DIR is taken only when it is the user's own, mode 0700; else
// the folder is /tmp/vtr-keno-UID, and the door has a line for the log.
TEST(ConsoleFolder, XdgRuntimeDirIsTakenOnlyWhenItIsPrivate) {
    struct Case {
        const char* what;
        mode_t mode;
        bool another_owner;
        bool taken;
    };
    const Case cases[] = {
        {"private", 0700, false, true},
        {"others may write", 0777, false, false},
        {"others may enter", 0755, false, false},
        {"another user's", 0700, true, false},
    };
    const std::string fallback = "/tmp/vtr-keno-" + std::to_string(geteuid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.another_owner && geteuid() != 0) continue;
        ScratchDir runtime;
        ASSERT_EQ(chmod(runtime.path.c_str(), c.mode), 0);
        if (c.another_owner) {
            ASSERT_EQ(chown(runtime.path.c_str(), 65534, 65534), 0);
        }
        setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
        std::string folder, error, note = "stale";
        console_socket_folder(folder, error, &note);  // /tmp's folder may be refused: only its name counts here
        EXPECT_EQ(folder, c.taken ? runtime.path + "/vtr-keno" : fallback);
        if (c.taken) {
            EXPECT_EQ(note, "");
        } else {
            EXPECT_EQ(note.rfind("XDG_RUNTIME_DIR " + runtime.path + " ", 0), 0u) << note;
            EXPECT_NE(access((runtime.path + "/vtr-keno").c_str(), F_OK), 0) << "made in a folder not ours";
        }
        chown(runtime.path.c_str(), geteuid(), getegid());
        unsetenv("XDG_RUNTIME_DIR");
    }
    std::string folder, error, note = "stale";
    console_socket_folder(folder, error, &note);
    EXPECT_EQ(folder, fallback);
    EXPECT_EQ(note, "") << "no XDG_RUNTIME_DIR is nothing to tell";
}

// A console holds the folder it checked: a folder swapped in at its name
// afterwards, with a listener of the same name, is never reached.
TEST(ConsoleFolder, AConsoleConnectsThroughTheFolderItCheckedNotItsName) {
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    const std::string folder = runtime.path + "/vtr-keno";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string name = "call-42-42.sock";
    const int checked = listen_at(folder + "/" + name);
    ASSERT_GE(checked, 0);
    std::string error;
    const int folder_fd = console_folder_open(folder, error);
    ASSERT_GE(folder_fd, 0) << error;
    ASSERT_EQ(rename(folder.c_str(), (folder + ".old").c_str()), 0);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const int swapped = listen_at(folder + "/" + name);
    ASSERT_GE(swapped, 0);
    const int fd = console_connect_in(folder_fd, name, 500);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EXPECT_TRUE(has_caller(checked));
    EXPECT_FALSE(has_caller(swapped)) << "connected by the name, to the folder swapped in";
    close(fd);
    close(swapped);
    close(checked);
    close(folder_fd);
    // A link, or a folder others may enter, is not opened at all.
    ASSERT_EQ(symlink((folder + ".old").c_str(), (runtime.path + "/link").c_str()), 0);
    EXPECT_LT(console_folder_open(runtime.path + "/link", error), 0);
    EXPECT_NE(error.find("not private"), std::string::npos) << error;
    chmod(folder.c_str(), 0755);
    EXPECT_LT(console_folder_open(folder, error), 0);
    EXPECT_NE(error.find("not private"), std::string::npos) << error;
}

// A listener of another user, put where a call's socket would be, is left
// before a word is said to it.
TEST(ConsoleFolder, AConsoleTalksOnlyToAListenerOfItsOwnUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    const std::string folder = runtime.path + "/vtr-keno";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ScratchDir theirs;
    chmod(theirs.path.c_str(), 0777);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        const int listener = listen_at(theirs.path + "/call-1-1.sock");
        if (listener < 0) _exit(91);
        (void)!write(ready[1], "x", 1);
        const int fd = accept(listener, nullptr, nullptr);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) != 1) _exit(92);
        char byte;
        _exit(recv(fd, &byte, 1, 0) == 0 ? 0 : 93);  // the console left without a byte
    }
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(rename((theirs.path + "/call-1-1.sock").c_str(), (folder + "/call-1-1.sock").c_str()), 0);
    std::string error;
    const int folder_fd = console_folder_open(folder, error);
    ASSERT_GE(folder_fd, 0) << error;
    EXPECT_LT(console_connect_in(folder_fd, "call-1-1.sock", 500), 0);
    EXPECT_EQ(errno, EPERM);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(folder_fd);
    close(ready[0]);
    close(ready[1]);
}

}  // namespace
