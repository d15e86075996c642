// vtr-keno --scores-json run as a web page's script would run it, on the
// node folder a real call has just recorded a session in.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/node_files.h"

namespace {

class ScoresJsonCommand : public ::testing::Test, public NodeFiles {
  protected:
    // The binary with --scores-json and the arguments, in the node folder.
    CommandRun scores_json(const std::string& args = "") {
        return run_door_command(node.path, "--scores-json " + args);
    }
    bool python_reads_json(const std::string& text) {
        write_file(node.file("printed.json"), text);
        const std::string command = "python3 -c 'import json,sys; json.load(sys.stdin)' <'" + node.file("printed.json") + "'";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // One hand on three spots; the session's result (winnings less the stake).
    int play_a_session() {
        DoorProcess door;
        EXPECT_TRUE(door.start(node.path, {}));
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        door.send("P");
        EXPECT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
        int winnings = 0;
        EXPECT_TRUE(caller_marks(door, {7, 14, 21}));
        EXPECT_TRUE(caller_plays_hand(door, winnings));
        door.send("Q");
        EXPECT_EQ(door.wait_for_next({"During this session you"}), 0);
        door.send(" ");
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        door.send("QY");
        EXPECT_EQ(door.wait_exit(), 1);
        return winnings - 1;
    }
};

TEST_F(ScoresJsonCommand, PrintsTheSessionOfARealCallAsValidJson) {
    if (std::system("python3 -c '' 2>/dev/null") != 0) GTEST_SKIP() << "needs python3";
    write_config();
    write_dorinfo("1", "60");
    write_exitinfo(event_far_away(), 10, 60);
    const int result = play_a_session();

    CommandRun run = scores_json();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(python_reads_json(run.out)) << run.out;
    EXPECT_NE(run.out.find("\"name\":\"JOHN SMITH\",\"result\":" + std::to_string(result) + ","), std::string::npos)
        << run.out;
    // The configuration named on the command line says the same.
    const std::string default_out = run.out;
    run = scores_json("VTR-KENO.CFG");
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, default_out);
}

TEST_F(ScoresJsonCommand, ANewBoardPrintsEmptyTables) {
    write_config();
    const CommandRun run = scores_json();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("\"top\":[],\"worst\":[]"), std::string::npos) << run.out;
    if (std::system("python3 -c '' 2>/dev/null") == 0) {
        EXPECT_TRUE(python_reads_json(run.out));
    }
}

TEST_F(ScoresJsonCommand, ADamagedScoreFileGivesAnErrorAndNoJson) {
    write_config();
    write_file(node.file("VTR-KENO.DAT"), std::string(100, '\1'));
    CommandRun run = scores_json();
    EXPECT_NE(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("damaged"), std::string::npos) << run.err;
    EXPECT_EQ(read_file(node.file("VTR-KENO.DAT")), std::string(100, '\1'));
    // And a configuration that is not there.
    run = scores_json("NO-SUCH.CFG");
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("NO-SUCH.CFG"), std::string::npos);
}

}  // namespace
