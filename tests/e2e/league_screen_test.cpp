// The league as a caller and a web page meet it on the real binary: the L
// entry of the main menu and its screen, the league bulletins at the end of
// a session, and vtr-keno --league-json.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ansi_screen.h"
#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/json_check.h"
#include "support/node_files.h"

namespace {

// The tests compare against the league name, board, address and bulletin file names set here, so
// changing one means changing the expectations below. Tests that call write_config() without these
// lines get a board that is in no league.
const std::vector<std::string> LEAGUE = {
    "LEAGUE_NAME KENO21",
    "LEAGUE_BOARD The Keno Pit",
    "LEAGUE_ADDRESS 21:1/101",
    "LEAGUE_HUB 21:1/100 h1VNeBGTv-4o0QYRShY3ZU7Pz2UmDSkHnE3rqBlEZ-0",
    "LEAGUE_OUTBOUND outbound",
    "LEAGUE_INBOUND inbound",
    "LEAGUE_ANSI_FILE LEAGUE.ANS",
    "LEAGUE_ASCII_FILE LEAGUE.ASC",
};

class LeagueCaller : public ::testing::Test, public NodeFiles {
  protected:
    // The configuration is left to each test, because whether it names a league is what the tests
    // vary. It must be written before the door or the command starts.
    void SetUp() override {
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
    CommandRun league_json() { return run_door_command(node.path, "--league-json"); }
};

TEST_F(LeagueCaller, TheMenuOffersLAndTheScreenSaysNothingReceivedYet) {
    write_config(LEAGUE);
    DoorProcess door;
    ASSERT_TRUE(door.start(node.path, {}));
    // The result is the index of the text that was met, so 0 means the only one listed; a failed
    // wait gives a negative number.
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    AnsiScreen menu;
    menu.feed(door.output);
    EXPECT_EQ(menu.text(9, 15, 20), "L : League Standings");
    EXPECT_EQ(menu.at(15, 10).ch, 'F');
    door.send("L");
    ASSERT_EQ(door.wait_for_next({"Press Any Key To Continue"}), 0);
    // A blank screen is fed the output from the start, menu included, so rows 2 and 3 hold what
    // the caller sees once the league screen has been drawn over the menu.
    AnsiScreen s;
    s.feed(door.output);
    EXPECT_NE(s.find(2, "KENO21 League Standings"), 0);
    EXPECT_NE(s.find(3, "No standings received yet."), 0);
    door.send(" ");
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    // Q leaves and Y confirms it; the door's exit code for a normal leave is 1, not 0.
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

// Without the league L is no key of the menu and the menu names no league.
TEST_F(LeagueCaller, WithoutALeagueLIsNoKey) {
    write_config();
    DoorProcess door;
    ASSERT_TRUE(door.start(node.path, {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    EXPECT_EQ(door.output.find("League"), std::string::npos);
    // All three keys go at once: if L opened a screen, its title would land in the output, which
    // is searched again after the exit.
    door.send("LQY");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(door.output.find("League"), std::string::npos);
}

TEST_F(LeagueCaller, ASessionWritesTheLeagueBulletins) {
    write_config(LEAGUE);
    DoorProcess door;
    ASSERT_TRUE(door.start(node.path, {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    int winnings = 0;
    EXPECT_TRUE(caller_marks(door, {7, 14, 21}));
    EXPECT_TRUE(caller_plays_hand(door, winnings));
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"During this session you"}), 0);
    door.send(" ");
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    // The bulletins are read only after the door has exited, so they are complete.
    const std::string ascii = read_file(node.file("LEAGUE.ASC"));
    EXPECT_NE(ascii.find("KENO21 League Standings"), std::string::npos);
    EXPECT_NE(ascii.find("No standings received yet."), std::string::npos);
    EXPECT_EQ(ascii.find('\x1b'), std::string::npos);
    // A result of 0 from rfind at position 0 means the file begins with this sequence: reset to a
    // black background, cursor home, clear the screen.
    EXPECT_EQ(read_file(node.file("LEAGUE.ANS")).rfind("\x1b[0;40m\x1b[H\x1b[J", 0), 0u);
}

TEST_F(LeagueCaller, LeagueJsonPrintsTheViewOrRefusesWithoutALeague) {
    write_config();
    CommandRun run = league_json();
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("names no league"), std::string::npos) << run.err;

    write_config(LEAGUE);
    run = league_json();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const JsonLeaves json = json_leaves(run.out);
    // This must stop the test, since at() below throws on a missing key. Leaves are compared as
    // text, so a JSON null reads "null".
    ASSERT_EQ(json.error, "") << run.out;
    EXPECT_EQ(json.values.at("league"), "KENO21");
    EXPECT_EQ(json.values.at("address"), "21:1/101");
    EXPECT_EQ(json.values.at("board"), "The Keno Pit");
    EXPECT_EQ(json.values.at("received_at"), "null");
    EXPECT_EQ(json.values.at("previous"), "null");
}

}  // namespace
