// A caller with a real telnet client (inetutils-telnet in tmux) on a socket
// that the door inherits: socat accepts the connection and starts the door
// with the socket as its line. The door negotiates character mode, takes
// the client's Enter as one key, and, with --charset utf8, the client's
// UTF-8 terminal shows the board's box drawing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"
#include "support/loopback.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"
#include "support/tmux_session.h"

namespace {

bool have(const char* program) { return system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0; }

// A port nobody listens on now (socat takes it next).
int free_port() {
    int port = 0;
    const int fd = loopback_listener(port);
    if (fd >= 0) close(fd);
    return port;
}

class TelnetClient : public ::testing::Test, public NodeFiles {
  protected:
    pid_t listener = -1;  // socat, then the door it becomes
    TmuxSession tmux;

    void TearDown() override {
        tmux.stop();
        if (listener > 0) {
            kill(listener, SIGKILL);
            waitpid(listener, nullptr, 0);
        }
    }
    // socat listens once, and execs the door on the accepted socket.
    void listen_with_door(int port, const std::vector<std::string>& door_args) {
        // socat reads its own options out of the command (at blanks, commas
        // and colons), so the door's command goes into a script of its own.
        std::string command = "exec " + door_shell_command();
        for (const std::string& a : door_args) command += " " + a;
        const std::string script = node.file("door.sh");
        write_file(script, "#!/bin/sh\n" + command + "\n");
        chmod(script.c_str(), 0755);
        const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
        const std::string exec = "EXEC:" + script + ",nofork";
        listener = fork();
        if (listener == 0) {
            if (chdir(node.path.c_str()) != 0) _exit(127);
            execlp("socat", "socat", listen.c_str(), exec.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 100 && !port_open_quietly(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // socat serves one connection: probing the port would use it up, so
    // wait for its socket to show in /proc instead.
    bool port_open_quietly(int port) {
        char hex[8];
        std::snprintf(hex, sizeof hex, ":%04X", port);
        return read_file("/proc/net/tcp").find(std::string(hex) + " 00000000:0000 0A") != std::string::npos;
    }
    void type(const std::vector<std::string>& keys) { tmux.send_keys(keys); }
};

TEST_F(TelnetClient, PlaysAHandAndQuitsInUtf8) {
    if (!have("socat") || !have("telnet") || !TmuxSession::available())
        GTEST_SKIP() << "needs socat, inetutils-telnet and tmux";
    write_file(node.file("VTR-KENO.CFG"), dos_text({"DOOR_PATH ."}));
    write_file(node.file("DOOR32.SYS"),
               dos_text({"2", "0", "38400", "BBS", "5", "John Smith", "kenocaller", "10", "60", "1", "1"}));
    const int port = free_port();
    listen_with_door(port, {"-d", "DOOR32.SYS", "--charset", "utf8"});
    ASSERT_TRUE(tmux.start(node.file("tmux.sock"), node.path, "telnet 127.0.0.1 " + std::to_string(port)));
    ASSERT_TRUE(tmux.wait_for("Please choose an option :"));
    ASSERT_TRUE(tmux.wait_for("Vantrel Games -=- VTR-Keno V1.0"));
    type({"P"});  // one key, no Enter: the client is in character mode
    ASSERT_TRUE(tmux.wait_for("(P)lay, (M)ark Spots"));
    ASSERT_TRUE(tmux.wait_for("┌──────────────────────────────────────────┐"));
    ASSERT_TRUE(tmux.wait_for("│  01  02  03  04  05  06  07  08  09  10  │"));
    type({"M"});
    ASSERT_TRUE(tmux.wait_for("Enter number to toggle, [return] to exit :"));
    for (const char* n : {"7", "21", "42"}) {
        type({n, "Enter"});  // the client sends CR NUL or CR LF: one Enter
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    type({"Enter"});
    ASSERT_TRUE(tmux.wait_for("Spots Marked  :  3"));
    type({"P"});
    ASSERT_TRUE(tmux.wait_for("Player's Winnings,", 20000));
    ASSERT_TRUE(tmux.wait_for("(P)lay, (M)ark Spots"));
    type({"Q"});
    ASSERT_TRUE(tmux.wait_for("During this session you"));
    type({"Space"});
    ASSERT_TRUE(tmux.wait_for("Please choose an option :"));
    type({"Q"});
    ASSERT_TRUE(tmux.wait_for("Really Quit VTR-Keno [y/N] :"));
    type({"Y"});
    int status = 0;
    for (int i = 0; i < 200 && waitpid(listener, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    listener = -1;
    EXPECT_TRUE(tmux.wait_for("Connection closed by foreign host."));
    EXPECT_FALSE(file_exists(node.file("VTR-KENO.LOG")));
}

}  // namespace
