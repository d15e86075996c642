// The sysop's console: a remote call in progress (the caller on the real
// binary's standard input and output), watched and steered from another
// terminal (tmux) with vtr-keno --console.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/other_user.h"
#include "support/time_scale.h"
#include "support/tmux_session.h"
#include "sysop/console_server.h"

namespace {

std::string utf8_of(const std::string& cp437) {
    std::string text;
    for (char ch : cp437) {
        char bytes[4];
        text.append(bytes, static_cast<size_t>(cp437_to_utf8(static_cast<uint8_t>(ch), bytes)));
    }
    return text;
}

std::string rtrim(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

class SysopConsole : public ::testing::Test, public NodeFiles {
  protected:
    ScratchDir runtime;  // XDG_RUNTIME_DIR of the door and its consoles
    DoorProcess door;
    TmuxSession tmux;

    void SetUp() override {
        if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
        chmod(runtime.path.c_str(), 0700);
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
        DoorProcess::Options options;
        options.env = {"XDG_RUNTIME_DIR=" + runtime.path};
        ASSERT_TRUE(door.start(node.path, options));
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        ASSERT_TRUE(wait_for_console_step(door.pid, node.file("VTR-KENO.LOG")));
    }
    std::string console_command(const std::string& args) const {
        return "XDG_RUNTIME_DIR=" + runtime.path + " " + door_shell_command() + " --console " + args;
    }
    void attach() {
        ASSERT_TRUE(tmux.start(node.file("console.sock"), node.path, console_command("1")));
        ASSERT_TRUE(tmux.wait_for("^] detach"));
        ASSERT_TRUE(tmux.wait_for("Please choose an option :"));
    }
    std::string screen_text() const {
        std::string text;
        for (const std::string& row : tmux.rows()) text += row + "\n";
        return text;
    }
};

TEST_F(SysopConsole, ShowsTheCallAndTakesTheSysopsKeys) {
    attach();
    std::vector<std::string> rows = tmux.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_NE(rows[0].find("VTR-Keno V1.0, Copyright 2026, by Vantrel Games"), std::string::npos);
    EXPECT_NE(rows[24].find("JOHN SMITH"), std::string::npos) << rows[24];
    EXPECT_NE(rows[24].find("Time Left"), std::string::npos);
    // Rows 2 to 24 hold what the caller's screen holds on its rows 1 to 23,
    // under the title row.
    AnsiScreen caller;
    caller.feed(door.output);
    for (int row = 1; row <= 23; ++row)
        EXPECT_EQ(rtrim(rows[static_cast<size_t>(row)]), utf8_of(caller.trimmed(row))) << "caller's row " << row;

    tmux.send_keys({"Up"});
    tmux.send_keys({"Right"});  // eleven minutes more
    EXPECT_TRUE(tmux.wait_for_any({"Time Left =   70", "Time Left =   71"})) << screen_text();

    tmux.send_keys({"M-c"});  // chat: it starts at the caller's menu
    ASSERT_EQ(door.wait_for_next({"/\\ Sysop "}), 0);
    ASSERT_TRUE(tmux.wait_for("SYSOP CHAT - ESC to exit chat"));
    tmux.send_text("hello there");
    ASSERT_EQ(door.wait_for_next({"hello there"}), 0);
    tmux.send_keys({"Escape"});  // the chat ends, the menu comes back
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    ASSERT_TRUE(tmux.wait_for_any({" JOHN SMITH"}));

    tmux.send_keys({"M-k"});  // back to the BBS
    EXPECT_EQ(door.wait_exit(), 1);
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    EXPECT_TRUE(allowed == 70 || allowed == 71) << allowed;
    int code = -1;
    ASSERT_TRUE(tmux.wait_end(code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tmux.wait_for("The call on node 1 has ended."));
}

TEST_F(SysopConsole, DetachingLeavesTheCallGoing) {
    attach();
    tmux.send_keys({"C-]"});
    int code = -1;
    ASSERT_TRUE(tmux.wait_end(code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tmux.wait_for("Detached; the call on node 1 goes on."));
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
    door.send("Y");
    EXPECT_EQ(door.wait_exit(), 1);
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
}

TEST_F(SysopConsole, TheListShowsTheCall) {
    ASSERT_TRUE(tmux.start(node.file("console.sock"), node.path, console_command("< /dev/null")));
    int code = -1;
    ASSERT_TRUE(tmux.wait_end(code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(tmux.wait_for("JOHN SMITH")) << screen_text();
    EXPECT_TRUE(tmux.wait_for("menu"));
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

TEST_F(SysopConsole, TheSocketGoesWithTheCall) {
    const std::string folder = runtime.path + "/vtr-keno";
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(system(("test -z \"$(ls -A " + folder + ")\"").c_str()), 0) << "a socket was left behind";
}

// A console that reads nothing: screens for it are dropped, never waited
// for, and the caller's screens come as fast as ever.
TEST_F(SysopConsole, AConsoleThatStopsReadingNeverDelaysTheCaller) {
    const std::string folder = runtime.path + "/vtr-keno";
    const std::string socket_path = listening_unix_socket(folder + "/call-");
    ASSERT_FALSE(socket_path.empty());
    const int stuck = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(connect(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int small = 4096;
    setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_EQ(write(stuck, "WATCH\n", 6), 6);
    for (int i = 0; i < 40; ++i) {  // far more screens than the socket holds
        door.position = door.output.size();
        door.send("A");
        ASSERT_EQ(door.wait_for_next({"Press Any Key To Continue."}, 3000), 0) << "screen " << i;
        door.send(" ");
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, 3000), 0) << "screen " << i;
    }
    char first = 0;
    ASSERT_EQ(recv(stuck, &first, 1, MSG_DONTWAIT), 1);
    EXPECT_EQ(first, 'S');  // it was sent screens all along, as many as it took
    close(stuck);  // a console that dies changes nothing for the caller
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

TEST_F(SysopConsole, AConsoleOfAnotherUserIsRefused) {
    const OtherUserDoor other;  // a copy of the door that user can start, wherever the build is
    if (!other.ready()) GTEST_SKIP() << other.skip_reason;
    const std::string command =
        other.shell_command("XDG_RUNTIME_DIR=" + runtime.path, "--console 1 </dev/null >/dev/null 2>&1");
    EXPECT_EQ(WEXITSTATUS(system(command.c_str())), 1);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// The console's own words and exit code, run without a terminal.
struct ConsoleRun {
    int code = -1;
    std::string output;  // standard output and error together
};

ConsoleRun run_console_command(const std::string& command) {
    ConsoleRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// A second call beside the fixture's, in a node folder of its own.
struct SecondCall : NodeFiles {
    DoorProcess door;
    bool start(const std::vector<std::string>& env, const std::vector<std::string>& config = {}) {
        write_config(config);
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
        DoorProcess::Options options;
        options.env = env;
        return door.start(node.path, options) && door.wait_for_next({"Please choose an option : "}) == 0 &&
               wait_for_console_step(door.pid, node.file("VTR-KENO.LOG"));
    }
    ~SecondCall() {
        if (door.pid > 0 && door.exit_code == -1) {
            door.send("QY");
            door.wait_exit();
        }
    }
};

std::string console_socket_of(const std::string& folder) {
    for (int i = 0; i < 50; ++i) {
        const std::string path = listening_unix_socket(folder + "/call-");
        if (!path.empty()) return path;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

// Every console place of the call taken by consoles that read what they
// are sent: the console says so, rather than that there is no call.
TEST_F(SysopConsole, AFullCallIsToldApartFromNoCall) {
    const std::string socket_path = console_socket_of(runtime.path + "/vtr-keno");
    ASSERT_FALSE(socket_path.empty());
    std::vector<int> held;
    for (int i = 0; i < 8; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(write(fd, "WATCH\n", 6), 6);
        char first = 0;  // taken once its first screen comes
        ASSERT_EQ(recv(fd, &first, 1, 0), 1);
        held.push_back(fd);
    }
    std::atomic<bool> done{false};
    std::thread readers([&] {  // they read every screen, as consoles do
        while (!done) {
            std::vector<pollfd> polled;
            for (int fd : held) polled.push_back({fd, POLLIN, 0});
            poll(polled.data(), polled.size(), 50);
            char buffer[65536];
            for (const pollfd& p : polled)
                if (p.revents & POLLIN) (void)!recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        }
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            thread.join();
        }
    } join{done, readers};
    for (const char* args : {"< /dev/null", "1 < /dev/null"}) {
        SCOPED_TRACE(args);
        const ConsoleRun run = run_console_command(console_command(args));
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.output.find("node 1: the call has 8 consoles attached; try again"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("No calls in progress."), std::string::npos) << run.output;
    }
    for (int fd : held) close(fd);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// Connections of the door's own user to a call's console socket that no
// console of ours makes, kept up by threads of their own until the end.
struct ConsoleAttack {
    enum class Kind {
        SILENT_WATCHERS,  // eight that say WATCH once and never read
        FULL_QUEUE,       // silent ones, reopened as the door drops them: the listen queue stays full
        FLOOD,            // connect and hang up in a loop, from two threads that never wait
    };
    std::string path;
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    static int connect_to(const std::string& path, bool at_once = false) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | (at_once ? SOCK_NONBLOCK : 0), 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        timeval wait{0, 200000};  // a blocked connect looks up now and then, for the end
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // Keep count connections open, each having said first; reopen any the
    // door closes.
    void hold(int count, const char* first) {
        std::vector<int> held;
        while (!stop) {
            while (static_cast<int>(held.size()) < count && !stop) {
                const int fd = connect_to(path);
                if (fd < 0) continue;
                if (*first) (void)!write(fd, first, std::strlen(first));
                held.push_back(fd);
            }
            std::vector<pollfd> polled;
            for (int fd : held) polled.push_back({fd, 0, 0});
            poll(polled.data(), polled.size(), 50);
            std::vector<int> open;
            for (const pollfd& p : polled) {
                if (p.revents & (POLLHUP | POLLERR))
                    close(p.fd);
                else
                    open.push_back(p.fd);
            }
            held = open;
        }
        for (int fd : held) close(fd);
    }
    void start(const std::string& socket_path, Kind kind) {
        path = socket_path;
        switch (kind) {
            case Kind::SILENT_WATCHERS:
                threads.emplace_back([this] { hold(CONSOLE_MAX_PEERS, "WATCH\n"); });
                break;
            case Kind::FULL_QUEUE:
                threads.emplace_back([this] { hold(CONSOLE_MAX_CONNECTIONS + 40, ""); });
                break;
            case Kind::FLOOD:
                for (int i = 0; i < 2; ++i)
                    threads.emplace_back([this] {
                        while (!stop) {  // never waiting: every place in the queue that frees is taken at once
                            const int fd = connect_to(path, true);
                            if (fd >= 0) close(fd);
                        }
                    });
                break;
        }
    }
    ~ConsoleAttack() {
        stop = true;
        for (std::thread& thread : threads) thread.join();
    }
};

struct AttackCase {
    const char* label;
    ConsoleAttack::Kind kind;
};

class ConsoleUnderAttack : public SysopConsole, public ::testing::WithParamInterface<AttackCase> {};

// A real console attaches to the call within ten seconds however its socket
// is attacked, never tells that the call has ended (or is not there) while
// it runs, and the caller is served as ever meanwhile.
TEST_P(ConsoleUnderAttack, ARealConsoleStillAttaches) {
    const std::string socket_path = console_socket_of(runtime.path + "/vtr-keno");
    ASSERT_FALSE(socket_path.empty());
    ConsoleAttack attack;
    attack.start(socket_path, GetParam().kind);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the attack takes hold
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        TmuxSession console;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(console.start(node.file("console" + std::to_string(attempt) + ".sock"), node.path,
                                  console_command("1")));
        const bool attached = console.wait_for("^] detach", 10000);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        std::string text;
        for (const std::string& row : console.rows()) text += row + "\n";
        ASSERT_TRUE(attached) << "not attached after " << took.count() << " ms:\n" << text;
        EXPECT_LT(took.count(), scaled_ms(10000));  // the wait above is scaled so too
        EXPECT_TRUE(console.wait_for("Please choose an option :"));
        door.position = door.output.size();
        door.send("A");  // the caller meanwhile
        EXPECT_EQ(door.wait_for_next({"Press Any Key To Continue."}, 3000), 0);
        door.send(" ");
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}, 3000), 0);
        console.send_keys({"C-]"});
        int code = -1;
        ASSERT_TRUE(console.wait_end(code));
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(console.wait_for("Detached; the call on node 1 goes on."));
        text.clear();
        for (const std::string& row : console.rows()) text += row + "\n";
        for (const char* wrong : {"has ended", "no call in progress", "No calls in progress"})
            EXPECT_EQ(text.find(wrong), std::string::npos) << text;
    }
    // Without a terminal the console still finds the call, busy as it is:
    // listed, or told to be full for the moment, never missing.
    const ConsoleRun listed = run_console_command(console_command("< /dev/null"));
    EXPECT_TRUE(listed.output.find("JOHN SMITH") != std::string::npos ||
                listed.output.find("node 1: the call has 8 consoles attached; try again") != std::string::npos)
        << listed.output;
    EXPECT_EQ(listed.output.find("No calls in progress"), std::string::npos) << listed.output;
    const ConsoleRun picked = run_console_command(console_command("1 < /dev/null"));
    EXPECT_EQ(picked.code, 2) << picked.output;
    EXPECT_NE(picked.output.find("needs a terminal"), std::string::npos) << picked.output;
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

std::string attack_label(const ::testing::TestParamInfo<AttackCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Attacks, ConsoleUnderAttack,
                         ::testing::Values(AttackCase{"EightSilentWatchers", ConsoleAttack::Kind::SILENT_WATCHERS},
                                           AttackCase{"AListenQueueKeptFull", ConsoleAttack::Kind::FULL_QUEUE},
                                           AttackCase{"AFloodOfConnections", ConsoleAttack::Kind::FLOOD}),
                         attack_label);

// Two calls that say they are node 1: the console will not pick one at
// random, and its list tells them apart by their process numbers.
TEST_F(SysopConsole, TwoCallsOfOneNodeAreToldApart) {
    SecondCall second;
    ASSERT_TRUE(second.start({"XDG_RUNTIME_DIR=" + runtime.path}));
    const ConsoleRun pick = run_console_command(console_command("1 < /dev/null"));
    EXPECT_EQ(pick.code, 1);
    EXPECT_NE(pick.output.find("node 1 has two calls: choose by number"), std::string::npos) << pick.output;
    const ConsoleRun list = run_console_command(console_command("< /dev/null"));
    EXPECT_EQ(list.code, 0);
    for (pid_t pid : {door.pid, second.door.pid})
        EXPECT_NE(list.output.find(" 1     " + std::to_string(pid) + " "), std::string::npos) << pid << "\n" << list.output;
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// SYSOP_CONSOLE_PATH names the folder: the door listens there, and the
// console looks there when it is given the configuration (or finds it in
// the folder it is started in), and nowhere else then.
TEST_F(SysopConsole, TheConfiguredFolderServesTheDoorAndItsConsole) {
    ScratchDir consoles_parent;
    chmod(consoles_parent.path.c_str(), 0700);
    const std::string consoles = consoles_parent.path + "/consoles";
    SecondCall second;
    ASSERT_TRUE(second.start({"XDG_RUNTIME_DIR=" + runtime.path}, {"SYSOP_CONSOLE_PATH " + consoles}));
    EXPECT_FALSE(console_socket_of(consoles).empty());
    const std::string config = second.node.file("VTR-KENO.CFG");
    const ConsoleRun named = run_console_command(console_command(config + " < /dev/null"));
    EXPECT_EQ(named.code, 0);
    EXPECT_NE(named.output.find(second.node.path), std::string::npos) << named.output;
    EXPECT_EQ(named.output.find(node.path), std::string::npos) << "a call of the usual folder\n" << named.output;
    const ConsoleRun here =
        run_console_command("cd " + second.node.path + " && " + console_command("< /dev/null"));
    EXPECT_NE(here.output.find(second.node.path), std::string::npos) << here.output;
    const ConsoleRun usual = run_console_command(console_command("< /dev/null"));
    EXPECT_NE(usual.output.find(node.path), std::string::npos) << usual.output;
    EXPECT_EQ(usual.output.find(second.node.path), std::string::npos) << usual.output;
    EXPECT_EQ(run_console_command(console_command("1 /no/such/VTR-KENO.CFG")).code, 1);
    // A folder in a parent others may write is refused, and the log says why.
    SecondCall third;
    chmod(consoles_parent.path.c_str(), 0777);
    ASSERT_TRUE(third.start({"XDG_RUNTIME_DIR=" + runtime.path}, {"SYSOP_CONSOLE_PATH " + consoles + "2"}));
    third.door.send("QY");
    EXPECT_EQ(third.door.wait_exit(), 1);
    EXPECT_NE(third.log().find("No sysop console for this call: The console folder would not be private: others may write " +
                               consoles_parent.path),
              std::string::npos)
        << third.log();
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// An XDG_RUNTIME_DIR others may write is not used: the call goes to
// /tmp/vtr-keno-UID, says so in its log, and the console finds it there.
TEST_F(SysopConsole, AnXdgRuntimeDirOthersMayWriteIsNotUsed) {
    ScratchDir open_runtime;
    chmod(open_runtime.path.c_str(), 0777);
    SecondCall second;
    ASSERT_TRUE(second.start({"XDG_RUNTIME_DIR=" + open_runtime.path}));
    EXPECT_NE(access((open_runtime.path + "/vtr-keno").c_str(), F_OK), 0);
    EXPECT_TRUE(wait_for_text_in_file(second.node.file("VTR-KENO.LOG"),
                                      "Sysop console: XDG_RUNTIME_DIR " + open_runtime.path + " has mode 0777, not 0700"))
        << second.log();
    const ConsoleRun run = run_console_command("XDG_RUNTIME_DIR=" + open_runtime.path + " " + door_shell_command() +
                                               " --console < /dev/null");
    EXPECT_NE(run.output.find(second.node.path), std::string::npos) << run.output;
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// A listener of another user put where a call's socket would be: the
// console neither lists it nor says a word to it.
TEST_F(SysopConsole, AListenerOfAnotherUserIsNeverSpokenTo) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
    if (system("command -v setpriv >/dev/null 2>&1 && command -v socat >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs setpriv (util-linux) and socat";
    ScratchDir theirs;
    chmod(theirs.path.c_str(), 0777);
    std::string why;
    if (!folder_open_to_others(theirs.path, why)) GTEST_SKIP() << why;
    const std::string fake = theirs.path + "/call-1-1.sock", heard = theirs.path + "/heard";
    // The fake call's answer as a script (socat's own parsing of a SYSTEM
    // command would mangle the quotes): a call's INFO line, then whatever it
    // is told goes to the heard file.
    const std::string answer = theirs.path + "/answer.sh";
    write_file(answer, "printf 'I1\\tFAKE CALLER\\tmenu\\t9\\t/fake\\n'\ncat >> '" + heard + "'\n");
    chmod(answer.c_str(), 0755);
    const pid_t listener = fork();
    if (listener == 0) {
        execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "socat",
               ("UNIX-LISTEN:" + fake + ",fork").c_str(), ("SYSTEM:sh " + answer).c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 250 && access(fake.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(rename(fake.c_str(), (runtime.path + "/vtr-keno/call-1-1.sock").c_str()), 0);
    const ConsoleRun run = run_console_command(console_command("< /dev/null"));
    kill(listener, SIGTERM);
    waitpid(listener, nullptr, 0);
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.output.find("JOHN SMITH"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("FAKE CALLER"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(heard), "") << "the console spoke to another user's listener";
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

}  // namespace

// Another user made /tmp/vtr-keno-UID before the door's user did (anyone
// may: /tmp is everyone's, and sticky, so the sysop cannot remove it). The
// door does not use it and says why in its log, and the call goes on
// without a console; SYSOP_CONSOLE_PATH then gives the calls a folder of
// their own, where the console finds them. Run as the other user of the
// tests, whose /tmp entry no other test uses; root plays the one who came
// first.
TEST(ConsoleFolderTaken, TheCallGoesOnAndSysopConsolePathIsTheWayOut) {
    const OtherUserDoor other;
    if (!other.ready()) GTEST_SKIP() << other.skip_reason;
    const std::string taken = "/tmp/vtr-keno-" + std::to_string(OTHER_USER_ID);
    if (mkdir(taken.c_str(), 0700) != 0) GTEST_SKIP() << taken << " is there already: in use on this machine";
    struct Remove {
        std::string path;
        ~Remove() { rmdir(path.c_str()); }
    } remove_taken{taken};
    const std::string consoles = other.folder + "/consoles";  // the other user's own folder to make
    struct Node : NodeFiles {
        DoorProcess door;
        std::string why;
        bool start(const OtherUserDoor& other, const std::vector<std::string>& config) {
            write_config(config);
            write_dorinfo("1", "60");
            write_exitinfo(event_far_away(), 10, 60);
            chmod(node.path.c_str(), 0755);
            if (!folder_open_to_others(node.path, why)) return false;
            const std::string owner = std::to_string(OTHER_USER_ID);
            if (system(("chown -R " + owner + ":" + owner + " '" + node.path + "'").c_str()) != 0) return false;
            DoorProcess::Options options;
            options.command = other.command_words();
            options.env = {"XDG_RUNTIME_DIR="};
            return door.start(node.path, options) && door.wait_for_next({"Please choose an option : "}) == 0 &&
                   wait_for_console_step(door.pid, node.file("VTR-KENO.LOG"));
        }
    };
    Node refused;
    if (!refused.start(other, {})) {
        if (!refused.why.empty()) GTEST_SKIP() << refused.why;
        FAIL() << "the call did not reach the main menu";
    }
    refused.door.send("QY");
    EXPECT_EQ(refused.door.wait_exit(), 1);
    EXPECT_NE(refused.log().find("No sysop console for this call: The console folder " + taken +
                                 " is not private to this user (owner UID 0)"),
              std::string::npos)
        << refused.log();
    struct stat st {};
    ASSERT_EQ(stat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the door took over a folder it does not own";

    chown(other.folder.c_str(), OTHER_USER_ID, OTHER_USER_ID);  // where that user may make a folder
    Node configured;
    ASSERT_TRUE(configured.start(other, {"SYSOP_CONSOLE_PATH " + consoles}));
    const ConsoleRun listed = run_console_command(
        other.shell_command("XDG_RUNTIME_DIR=", "--console '" + configured.node.file("VTR-KENO.CFG") + "' </dev/null"));
    EXPECT_EQ(listed.code, 0) << listed.output;
    EXPECT_NE(listed.output.find(configured.node.path), std::string::npos) << listed.output;
    configured.door.send("QY");
    EXPECT_EQ(configured.door.wait_exit(), 1);
    EXPECT_EQ(configured.log().find("No sysop console"), std::string::npos) << configured.log();
}
