// A telnet caller on an inherited socket who sends what no client should:
// a subnegotiation far past what libtelnet buffers, and compression the door
// never offered. Neither reaches the menu as keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"

namespace {

constexpr char IAC = '\xff';
constexpr char SB = '\xfa';
constexpr char SE = '\xf0';

class TelnetCaller : public ::testing::Test {
  protected:
    ScratchDir root;
    std::string door_dir = root.file("door");
    std::string node_dir = root.file("node1");
    DoorProcess door;

    void SetUp() override {
        mkdir(door_dir.c_str(), 0755);
        mkdir(node_dir.c_str(), 0755);
        mkdir((door_dir + "/data").c_str(), 0755);
        write_file(door_dir + "/VTR-KENO.CFG", dos_text({"DOOR_PATH " + door_dir + "/data"}));
        // DOOR32.SYS: a socket caller on handle 3, 60 minutes left.
        write_file(node_dir + "/DOOR32.SYS", dos_text({"2", "3", "38400", "Some BBS 1.0", "5", "John Smith", "kenocaller",
                                                       "10", "60", "1", "1"}));
        DoorProcess::Options options;
        options.caller_socket = true;
        options.args = {"-d", node_dir + "/DOOR32.SYS"};
        ASSERT_TRUE(door.start(door_dir, options));
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    }
    // After what was sent, Q is the next key the menu takes: the quit
    // question comes, and no About screen (the menu's O) before it.
    void expect_quit_is_the_next_key() {
        door.send("Q");
        ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : ", "Press Any Key."}), 0);
        door.send("Y");
        EXPECT_EQ(door.wait_exit(), 1);
    }
};

TEST_F(TelnetCaller, ASubnegotiationPastLibtelnetsBufferIsNoKeys) {
    door.send(std::string{IAC, SB, '\x1f'} + std::string(20000, 'O') + std::string{IAC, SE});
    expect_quit_is_the_next_key();
}

TEST_F(TelnetCaller, CompressionItNeverOfferedIsNotStarted) {
    // Compression started regardless: what follows is still plain keys (were
    // it inflated, the Q would be a broken zlib stream and lost).
    door.send(std::string{IAC, SB, '\x56', IAC, SE});
    expect_quit_is_the_next_key();
}

}  // namespace
