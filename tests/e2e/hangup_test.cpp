// A caller who hangs up anywhere in a call (each prompt, a ball reveal, the
// Extra Ball offer, the session result, the quit question, a chat), on
// either half of the line: the door notices at once, ends within two
// seconds, still hands the time back, and sends what it had queued for the
// caller while the line takes it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/game_rules.h"
#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/draw_prediction.h"
#include "support/node_files.h"
#include "support/time_scale.h"
#include "sysop/console_server.h"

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

// The node of a remote call with an hour left and no event near.
struct CallNode : NodeFiles {
    CallNode() {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
};

class HangUp : public ::testing::TestWithParam<HangupPoint>, public CallNode {
  protected:
    DoorProcess door;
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
    // The reason is shown to the sysop for two seconds; nothing else may wait
    // (a door under memcheck is given the run's longer waits).
    EXPECT_LT(took, scaled_ms(2600)) << "ms from the hang-up to the end";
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

// The other half: the caller's input stays open, but whoever read the door's
// output is gone (the read end of its pipe closed, a relay's socket closed).
// A key wait watches the output too, and the call ends as quickly.
enum class OutputReader { PIPE, SOCKET };

struct OutputGoneCase {
    const char* label;
    HangupPoint point;
    OutputReader reader;
};

class OutputGone : public ::testing::TestWithParam<OutputGoneCase>, public CallNode {
  protected:
    DoorProcess door;
};

TEST_P(OutputGone, EndsTheCallWithinTwoSecondsAndHandsTheTimeBack) {
    DoorProcess::Options options;
    options.output_socket = GetParam().reader == OutputReader::SOCKET;
    ASSERT_TRUE(door.start(node.path, options));
    for (const auto& [text, keys] : GetParam().point.steps) {
        ASSERT_EQ(door.wait_for_next({text}), 0) << text;
        door.send(keys);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam().point.settle_ms + 200));
    const int64_t gone = now_ms();
    close(door.from_door);
    door.from_door = -1;
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_LT(now_ms() - gone, scaled_ms(2600)) << "ms from the reader's end to the call's";
    EXPECT_EQ(exitinfo()[453], 5);  // written back
    EXPECT_GE(int16_at(exitinfo(), EXITINFO_ALLOWED), 55);
}

const HangupPoint AT_MENU{"MainMenu", {MENU}, 0};
const HangupPoint AT_QUIT{"QuitQuestion", {{"Please choose an option : ", "Q"}, {"Really Quit VTR-Keno [y/N] : ", ""}}, 0};
const HangupPoint AT_MARKING{"MarkingPrompt", {GAME, MARK, {"Enter number to toggle, [return] to exit : ", ""}}, 0};
const HangupPoint AT_ODDS{"OddsScreen", {{"Please choose an option : ", "A"}, {"Press Any Key To Continue.", ""}}, 0};

std::string output_label(const ::testing::TestParamInfo<OutputGoneCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(Readers, OutputGone,
                         ::testing::Values(OutputGoneCase{"PipeAtMainMenu", AT_MENU, OutputReader::PIPE},
                                           OutputGoneCase{"PipeAtQuitQuestion", AT_QUIT, OutputReader::PIPE},
                                           OutputGoneCase{"PipeAtMarkingPrompt", AT_MARKING, OutputReader::PIPE},
                                           OutputGoneCase{"PipeAtOddsScreen", AT_ODDS, OutputReader::PIPE},
                                           OutputGoneCase{"RelayAtMainMenu", AT_MENU, OutputReader::SOCKET},
                                           OutputGoneCase{"RelayAtQuitQuestion", AT_QUIT, OutputReader::SOCKET},
                                           OutputGoneCase{"RelayAtMarkingPrompt", AT_MARKING, OutputReader::SOCKET},
                                           OutputGoneCase{"RelayAtOddsScreen", AT_ODDS, OutputReader::SOCKET}),
                         output_label);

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

namespace {

int64_t since(int64_t start) { return now_ms() - start; }

class HangUpAt : public ::testing::Test, public NodeFiles {
  protected:
    DoorProcess door;
    void SetUp() override {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo("11:00", 10, 60);  // far from the faked clock's noon
    }
    void hang_up_and_expect_a_quick_end() {
        const int64_t hung_up = now_ms();
        door.close_input();
        EXPECT_EQ(door.wait_exit(5000), 1);
        EXPECT_LT(since(hung_up), scaled_ms(2600)) << "ms from the hang-up to the end";
        EXPECT_EQ(exitinfo()[453], 5);
    }
};

// In a sysop chat, started from a console over the call's socket.
TEST_F(HangUpAt, AChat) {
    write_exitinfo(event_far_away(), 10, 60);  // on the real clock: no event near, whatever the time of day
    ScratchDir runtime;
    chmod(runtime.path.c_str(), 0700);
    ASSERT_TRUE(door.start(node.path, {{}, {"XDG_RUNTIME_DIR=" + runtime.path}, false, ""}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    ASSERT_TRUE(wait_for_console_step(door.pid, node.file("VTR-KENO.LOG")));
    const std::string socket_path = runtime.path + "/vtr-keno/" + console_socket_name(door.pid);
    const int console = console_connect(socket_path, 2000);
    ASSERT_GE(console, 0);
    const std::string alt_c = "KEY " + std::to_string(0x2E00) + "\n";
    ASSERT_EQ(write(console, alt_c.data(), alt_c.size()), static_cast<ssize_t>(alt_c.size()));
    ASSERT_EQ(door.wait_for_next({"/\\ Sysop "}), 0);
    hang_up_and_expect_a_quick_end();
    close(console);
}

// At the Extra Ball offer: three hits of four marked on the first draw.
TEST_F(HangUpAt, TheExtraBallOffer) {
    if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime) to set the seed";
    game = GameState{};
    game.game_type = GAME_EXTRA_BALL;
    const auto draw = predict_draw(1772452800);  // 2026-03-02 12:00:00 UTC
    int outside = 1;
    while (std::find(draw.begin(), draw.end(), outside) != draw.end()) ++outside;
    ASSERT_TRUE(door.start(node.path, {{}, {"TZ=UTC"}, false, "@2026-03-02 12:00:00"}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    door.send("3P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    ASSERT_TRUE(caller_marks(door, {draw[0], draw[1], draw[2], outside}));
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(X)Extra Balls, (C)ontinue, (O)dds : "}, 20000), 0);
    hang_up_and_expect_a_quick_end();
    // A hang-up at the offer declines it: the hand's win went back with the
    // time (a minute of the call's seconds may be gone from what was left).
    const int won = odds_table[GAME_EXTRA_BALL][4][3] - 1;
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    EXPECT_LE(allowed, 60 + won);
    EXPECT_GE(allowed, 60 + won - 1);
}

}  // namespace
