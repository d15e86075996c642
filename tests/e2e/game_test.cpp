// A caller plays hands of each variation over the line, then quits; the
// minutes in EXITINFO are what the hands' stakes and wins add up to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/game_rules.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/draw_prediction.h"
#include "support/scratch_dir.h"

namespace {

class Game : public ::testing::Test {
  protected:
    ScratchDir node;
    DoorProcess door;
    int net = 0;  // minutes won minus minutes staked, over the whole call
    int bet_now = 1;  // the bet persists from session to session

    void SetUp() override {
        write_file(node.file("VTR-KENO.CFG"), dos_text({"DORINFO_FILE DORINFO1.DEF", "EXITINFO_FILE EXITINFO.BBS",
                                                        "BBS_VERSION 1", "DOOR_PATH .", "MINIMUM_BET 1",
                                                        "MAXIMUM_BET 10"}));
        write_file(node.file("DORINFO1.DEF"), dos_text({"TEST BOARD", "PAT", "SYSOP", "COM1", "38400", "0", "JOHN",
                                                        "SMITH", "SPRINGFIELD", "1", "100", "60"}));
        std::string image(1493, '\0');
        image.replace(401, 5, "11:00");  // the event lies 23 hours ahead of the faked clock
        image[387] = 10;
        image[435] = 60;
        write_file(node.file("EXITINFO.BBS"), image);
    }

    void expect_next(const std::string& text) {
        ASSERT_EQ(door.wait_for_next({text}), 0) << text << "\n" << door.output.substr(door.position > 300 ? door.position - 300 : 0);
    }

    void mark(const std::vector<int>& numbers) {
        door.send("M");
        for (int n : numbers) {
            expect_next("Enter number to toggle, [return] to exit : ");
            door.send(std::to_string(n) + "\r");
        }
        expect_next("Enter number to toggle, [return] to exit : ");
        door.send("\r");
        expect_next("(Q)uit : ");
    }

    // One hand; every Extra Ball offer is taken. Returns the hand's net.
    int play(int bet) {
        door.send("P");
        int hand = -bet;
        for (;;) {
            const int what = door.wait_for_next(
                {"Player's Winnings, ", "(X)Extra Balls, (C)ontinue, (O)dds : ", "WILD BALL -=- Assigning to "});
            if (what == 0) break;
            if (what < 0) {
                ADD_FAILURE() << "the hand did not end";
                return 0;
            }
            if (what == 1) {
                door.send("X");
                hand -= bet;
            } else {
                door.send(" ");
            }
        }
        door.wait_for_next({"(Q)uit : "});
        const size_t at = door.output.rfind("Player's Winnings, ") + 19;
        hand += std::atoi(door.output.c_str() + at);
        return hand;
    }

    void session(char game_key, int hands, int bet, const std::vector<int>& marks) {
        door.send(std::string(1, game_key));
        expect_next("Please choose an option : ");
        door.send("P");
        expect_next("(Q)uit : ");
        if (bet != bet_now) {
            bet_now = bet;
            door.send("C");
            expect_next("Amount to Wager : ");
            door.send(std::to_string(bet) + "\r");
            expect_next("(Q)uit : ");
        }
        if (!marks.empty()) mark(marks);
        int result = 0;
        for (int i = 0; i < hands; ++i) result += play(bet);
        net += result;
        door.send("Q");
        std::string expected;
        if (result > 0)
            expected = "During this session you made a profit of " + std::to_string(result) + " minutes. Press A Key.";
        else if (result < 0)
            expected = "During this session you made a loss of " + std::to_string(-result) + " minutes. Press A Key.";
        else
            expected = "During this session you broke even. Press Any Key.";
        expect_next(expected);
        door.send(" ");
        expect_next("Please choose an option : ");
    }
};

TEST_F(Game, HandsOfEveryVariationAddUpInExitinfo) {
    DoorProcess::Options options;
    if (!faketime_library().empty()) {
        options.env = {"TZ=UTC"};
        options.faketime = "@2026-03-02 12:00:00 x4";  // the reveals run four times as fast
    }
    ASSERT_TRUE(door.start(node.path, options));
    expect_next("Please choose an option : ");
    session('1', 2, 1, {7, 14, 21, 28, 35, 42, 49, 56});
    session('2', 2, 2, {});
    session('3', 3, 1, {});
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    const std::string info = read_file(node.file("EXITINFO.BBS"));
    ASSERT_EQ(info.size(), 1493u);
    // The call took less than two minutes of the clock: one or two minutes
    // more than the hands went by, as the door counts whole minutes.
    const int allowed = int16_at(info, 435);
    EXPECT_TRUE(allowed == 60 + net - 1 || allowed == 60 + net - 2) << allowed << " for a net of " << net;
    EXPECT_EQ(int16_at(info, 387), 10 + 60 - allowed);
}

// The draw of the first hand of a call whose clock starts at this second
// (the door seeds its generator from the clock), as the hand makes it.
std::array<uint8_t, 22> first_draw(uint32_t start, uint16_t type) {
    game = GameState{};
    game.game_type = type;
    return predict_draw(start);
}

TEST_F(Game, AnExtraBallOfferIsBoughtOverTheLine) {
    if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime) to set the seed";
    const uint32_t start = 1772452800;  // 2026-03-02 12:00:00 UTC
    const auto draw = first_draw(start, GAME_EXTRA_BALL);
    int outside = 1;
    while (std::find(draw.begin(), draw.end(), outside) != draw.end()) ++outside;
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    // At the normal pace: the door must read its clock for the seed within
    // the first second, which a slow machine could miss at a faster one.
    options.faketime = "@2026-03-02 12:00:00";
    ASSERT_TRUE(door.start(node.path, options));
    expect_next("Please choose an option : ");
    door.send("3P");
    expect_next("(Q)uit : ");
    mark({draw[0], draw[1], draw[2], outside});  // three hits of four: the extra balls are offered
    door.send("P");
    expect_next("(X)Extra Balls, (C)ontinue, (O)dds : ");
    door.send("X");
    expect_next("Player's Winnings, 8");
    expect_next("(Q)uit : ");
    door.send("Q");
    expect_next("During this session you made a profit of 6 minutes. Press A Key.");
    door.send(" QY");
    EXPECT_EQ(door.wait_exit(), 1);
    const int allowed = int16_at(read_file(node.file("EXITINFO.BBS")), 435);
    EXPECT_TRUE(allowed == 60 + 6 - 1 || allowed == 60 + 6 - 2) << allowed;
}

}  // namespace
