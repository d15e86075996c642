// The sysop's console: a remote call in progress (the caller on the real
// binary's standard input and output), watched and steered from another
// terminal (tmux) with vtr-keno --console.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/tmux_session.h"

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
    std::string socket_path;
    for (int i = 0; i < 50 && socket_path.empty(); ++i) {
        const std::string listing = read_file("/proc/net/unix");
        const size_t at = listing.find(folder + "/call-");
        if (at != std::string::npos) socket_path = listing.substr(at, listing.find('\n', at) - at);
    }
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
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a console as another user";
    if (system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_RUNTIME_DIR=" +
                                runtime.path + " " + VTR_KENO_BINARY + " --console 1 </dev/null >/dev/null 2>&1";
    EXPECT_EQ(WEXITSTATUS(system(command.c_str())), 1);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

}  // namespace
