// A caller who hangs up anywhere in a call: the door notices at once, even in
// the middle of a ball reveal, ends within two seconds, still hands the time
// back, and sends what it had queued for the caller while the line takes it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/door_process.h"
#include "support/node_files.h"

namespace {

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct HangupPoint {
    const char* label;
    std::vector<std::pair<std::string, std::string>> steps;  // wait for text, then send keys
    int settle_ms;  // after the last step, before the hang-up
};

class HangUp : public ::testing::TestWithParam<HangupPoint>, public NodeFiles {
  protected:
    DoorProcess door;
    void SetUp() override {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
};

TEST_P(HangUp, EndsTheCallWithinTwoSecondsAndHandsTheTimeBack) {
    ASSERT_TRUE(door.start(node.path, {}));
    for (const auto& [text, keys] : GetParam().steps) {
        ASSERT_EQ(door.wait_for_next({text}), 0) << text;
        door.send(keys);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().settle_ms));
    const int64_t hung_up = now_ms();
    door.close_input();
    EXPECT_EQ(door.wait_exit(5000), 1);
    const int64_t took = now_ms() - hung_up;
    // The reason is shown to the sysop for two seconds; nothing else may wait.
    EXPECT_LT(took, 2600) << "ms from the hang-up to the end";
    EXPECT_EQ(exitinfo()[453], 5);  // written back
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    EXPECT_GE(allowed, 55);
}

const std::pair<std::string, std::string> MENU{"Please choose an option : ", ""};
const std::pair<std::string, std::string> GAME{"Please choose an option : ", "P"};
const std::pair<std::string, std::string> MARK{"(Q)uit : ", "M"};
const std::pair<std::string, std::string> MARKED{"Enter number to toggle, [return] to exit : ", "7\r"};
const std::pair<std::string, std::string> MARKED_2{"Enter number to toggle, [return] to exit : ", "14\r"};
const std::pair<std::string, std::string> MARKED_3{"Enter number to toggle, [return] to exit : ", "21\r"};

std::string label(const ::testing::TestParamInfo<HangupPoint>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Points, HangUp,
    ::testing::Values(
        HangupPoint{"MainMenu", {MENU}, 0}, HangupPoint{"GamePrompt", {GAME, {"(Q)uit : ", ""}}, 0},
        HangupPoint{"MarkingPrompt", {GAME, MARK, {"Enter number to toggle, [return] to exit : ", ""}}, 0},
        HangupPoint{"BallReveal",
                    {GAME, MARK, MARKED, MARKED_2, MARKED_3, {"Enter number to toggle, [return] to exit : ", "\r"},
                     {"(Q)uit : ", "P"}},
                    1500},
        HangupPoint{"SessionResult",
                    {GAME, MARK, MARKED, MARKED_2, MARKED_3, {"Enter number to toggle, [return] to exit : ", "\r"},
                     {"(Q)uit : ", "P"}, {"Player's Winnings, ", ""}, {"(Q)uit : ", "Q"}, {"During this session you", ""}},
                    100},
        HangupPoint{"QuitQuestion", {{"Please choose an option : ", "Q"}, {"Really Quit VTR-Keno [y/N] : ", ""}}, 0},
        HangupPoint{"OddsScreen", {{"Please choose an option : ", "A"}, {"Press Any Key To Continue.", ""}}, 0}),
    label);

// What was queued when the input ended still reaches the caller.
TEST(HangUpOutput, WhatWasQueuedIsStillSent) {
    NodeFiles files;
    files.write_config();
    files.write_dorinfo("1", "60");
    files.write_exitinfo(event_far_away(), 10, 60);
    DoorProcess door;
    ASSERT_TRUE(door.start(files.node.path, {}));
    door.send("P");
    door.close_input();
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_NE(door.output.find("Please choose an option : "), std::string::npos);
    EXPECT_NE(door.output.find("(Q)uit : "), std::string::npos) << "the game screen, queued before the end";
    EXPECT_EQ(door.output.find("Exiting"), std::string::npos);  // the reason is the sysop's
}

}  // namespace
