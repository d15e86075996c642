// Calls on a machine whose wall clock is stepped during the call (a sysop's
// date -s, an NTP client catching up) or stands still. The door's wall clock
// comes from a libfaketime timestamp file that the test rewrites; the
// monotonic clock stays the machine's. Nothing the caller has may move with
// the wall clock: the pauses, the ball reveal, the minutes used and left run
// on the monotonic clock. The BBS event alone stays a time of day on the
// wall clock, as the host's own event is.
//
// And the way out after a hang-up: the exit reason's two seconds are for
// the sysop's screen, so a call that nobody watches frees the node at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"
#include "support/time_scale.h"

namespace {

constexpr int64_t CALL_START = 1772457342;    // 2026-03-02 13:15:42 UTC
constexpr int64_t BEFORE_EVENT = 1772459970;  // 2026-03-02 13:59:30 UTC
constexpr int64_t HOUR = 3600;
const std::string NO_EVENT(5, '\0');  // an EXITINFO event field that holds no time

int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Whether the text reaches the caller before the deadline on the steady
// clock. Not scaled for memcheck: the wall clock's minutes do not stretch.
bool arrives_by(DoorProcess& door, const std::string& text, int64_t deadline) {
    while (now_ms() < deadline) {
        if (door.wait_for_next({text}, 200) == 0) return true;
        if (door.from_door < 0) return false;  // the door has ended
    }
    return false;
}

void need_faketime() {
    if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
}

// Where the minutes of the call go back, each with the drop file its hosts
// write.
enum class Route { EXITINFO, DOOR_SYS, MODUSER };

std::vector<std::string> door_sys_lines() {
    std::vector<std::string> lines(52);
    for (size_t i = 0; i < lines.size(); ++i) lines[i] = "field " + std::to_string(i + 1);
    for (const auto& [line, value] : std::vector<std::pair<size_t, std::string>>{
             {1, "COM1:"}, {10, "John Smith"}, {18, "3600"}, {19, "60"}, {20, "GR"}, {37, "none"}, {42, "100"}})
        lines[line - 1] = value;
    return lines;
}

const std::vector<std::string> DOOR32_LINES = {"2",  "-1", "38400", "Some BBS 1.0", "5", "John Smith",
                                               "kenocaller", "10", "60", "1", "1"};

class WallClockCall : public ::testing::Test, public NodeFiles {
  protected:
    ScratchDir clock_dir;  // apart from the node folder, which the door reads
    WallClockFile wall{clock_dir.file("wall-clock")};
    DoorProcess door;
    Route route = Route::EXITINFO;

    // The node's files for the route; the caller has 60 minutes, no event.
    void prepare(Route how, const std::string& event = NO_EVENT) {
        route = how;
        switch (how) {
            case Route::EXITINFO:
                write_config();
                write_dorinfo("1", "60");
                write_exitinfo(event, 10, 60);
                break;
            case Route::DOOR_SYS:
                write_file(node.file("VTR-KENO.CFG"), dos_text({"DOOR_PATH .", "TIME_RETURN DOOR_SYS"}));
                write_file(node.file("DOOR.SYS"), dos_text(door_sys_lines()));
                break;
            case Route::MODUSER:
                write_file(node.file("VTR-KENO.CFG"), dos_text({"DOOR_PATH .", "TIME_RETURN MODUSER"}));
                write_file(node.file("DOOR32.SYS"), dos_text(DOOR32_LINES));
                break;
        }
    }
    // The door with its wall clock as the file now says.
    void start() {
        DoorProcess::Options options;
        options.env = {"TZ=UTC"};
        options.faketime_file = wall.path;
        if (route == Route::DOOR_SYS) options.args = {"-d", "DOOR.SYS"};
        if (route == Route::MODUSER) options.args = {"-d", "DOOR32.SYS"};
        ASSERT_TRUE(door.start(node.path, options));
    }
    // The last the caller saw, for a failure's message.
    std::string last_seen() const { return door.output.substr(door.output.size() > 300 ? door.output.size() - 300 : 0); }
    void expect_next(const std::string& text, int timeout_ms = 15000) {
        ASSERT_EQ(door.wait_for_next({text}, timeout_ms), 0) << "no \"" << text << "\" after:\n" << last_seen();
    }
    // From the main menu into the game, three spots marked.
    void to_the_marked_board() {
        ASSERT_NO_FATAL_FAILURE(expect_next("Please choose an option : "));
        door.send("P");
        ASSERT_NO_FATAL_FAILURE(expect_next("(Q)uit : "));
        ASSERT_TRUE(caller_marks(door, {7, 14, 21}));
    }
    // At the game prompt after a hand: the session's result, then quit.
    void quit_from_the_game() {
        door.send("Q");
        ASSERT_GE(door.wait_for_next({"Press A Key.", "Press Any Key."}), 0) << "no session result";
        door.send(" ");
        ASSERT_NO_FATAL_FAILURE(quit_from_the_menu());
    }
    void quit_from_the_menu() {
        ASSERT_NO_FATAL_FAILURE(expect_next("Please choose an option : "));
        door.send("Q");
        ASSERT_NO_FATAL_FAILURE(expect_next("Really Quit VTR-Keno [y/N] : "));
        door.send("Y");
        EXPECT_EQ(door.wait_exit(), 1);
    }
    // The winnings of the hand that just ended, read from the game screen.
    int winnings_shown() const { return std::atoi(door.output.c_str() + door.position); }
    // What the door handed back is what a call of this net gives without a
    // step: the hand's net (one minute staked), and in EXITINFO the minutes
    // left, less the minute the call was in.
    void expect_handed_back(int net) {
        switch (route) {
            case Route::EXITINFO: {
                const std::string info = exitinfo();
                const int allowed = int16_at(info, EXITINFO_ALLOWED);
                EXPECT_TRUE(allowed == 60 + net || allowed == 59 + net)
                    << allowed << " minutes left handed back for a net of " << net;
                EXPECT_EQ(int16_at(info, EXITINFO_USED), 10 + 60 - allowed);
                break;
            }
            case Route::DOOR_SYS: {
                std::vector<std::string> lines = door_sys_lines();
                lines[41] = std::to_string(100 + net);
                EXPECT_EQ(read_file(node.file("DOOR.SYS")), dos_text(lines));
                break;
            }
            case Route::MODUSER:
                EXPECT_EQ(read_file(node.file("MODUSER.DAT")),
                          "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + std::to_string(net) + "\r\n");
                break;
        }
    }
};

enum class Step { BACK_IN_THE_REVEAL, BACK_AT_THE_MENU, FORWARD_AT_THE_MENU };

struct StepCase {
    const char* label;
    Route route;
    Step step;
};

class WallClockStep : public WallClockCall, public ::testing::WithParamInterface<StepCase> {};

TEST_P(WallClockStep, ChangesNothingTheCallerHas) {
    need_faketime();
    prepare(GetParam().route);
    ASSERT_TRUE(wall.start_at(CALL_START));
    ASSERT_NO_FATAL_FAILURE(start());
    int net = 0;
    switch (GetParam().step) {
        case Step::BACK_IN_THE_REVEAL: {
            ASSERT_NO_FATAL_FAILURE(to_the_marked_board());
            door.send("P");
            // A few balls in (each stands 400 ms), the clock goes back.
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            ASSERT_EQ(door.output.find("Player's Winnings, ", door.position), std::string::npos)
                << "the hand ended before the step";
            ASSERT_TRUE(wall.step(-HOUR));
            // The rest of the reveal is some seven seconds.
            ASSERT_NO_FATAL_FAILURE(expect_next("Player's Winnings, ", 15000)) << "the reveal stopped at the step";
            net = winnings_shown() - 1;
            ASSERT_NO_FATAL_FAILURE(expect_next("(Q)uit : "));
            ASSERT_NO_FATAL_FAILURE(quit_from_the_game());
            break;
        }
        case Step::BACK_AT_THE_MENU:
        case Step::FORWARD_AT_THE_MENU:
            ASSERT_NO_FATAL_FAILURE(expect_next("Please choose an option : "));
            ASSERT_TRUE(wall.step(GetParam().step == Step::BACK_AT_THE_MENU ? -HOUR : HOUR));
            // A moment first, in which an idle door that looks at its clock
            // every second sees the step; then a key: it is answered, and
            // the call goes on.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            door.send("A");
            if (door.wait_for_next({"Press Any Key To Continue."}, 5000) == 0) {
                door.send(" ");
                ASSERT_NO_FATAL_FAILURE(quit_from_the_menu());
            } else {
                ADD_FAILURE() << "the call ended at the step:\n" << last_seen();
                door.wait_exit();  // and what it handed back is checked all the same
            }
            break;
    }
    expect_handed_back(net);
}

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.label; }

std::string step_label(const ::testing::TestParamInfo<StepCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Routes, WallClockStep,
    ::testing::Values(StepCase{"ExitinfoBackInTheReveal", Route::EXITINFO, Step::BACK_IN_THE_REVEAL},
                      StepCase{"ExitinfoBackAtTheMenu", Route::EXITINFO, Step::BACK_AT_THE_MENU},
                      StepCase{"ExitinfoForwardAtTheMenu", Route::EXITINFO, Step::FORWARD_AT_THE_MENU},
                      StepCase{"DoorSysBackInTheReveal", Route::DOOR_SYS, Step::BACK_IN_THE_REVEAL},
                      StepCase{"DoorSysBackAtTheMenu", Route::DOOR_SYS, Step::BACK_AT_THE_MENU},
                      StepCase{"DoorSysForwardAtTheMenu", Route::DOOR_SYS, Step::FORWARD_AT_THE_MENU},
                      StepCase{"ModuserBackInTheReveal", Route::MODUSER, Step::BACK_IN_THE_REVEAL},
                      StepCase{"ModuserBackAtTheMenu", Route::MODUSER, Step::BACK_AT_THE_MENU},
                      StepCase{"ModuserForwardAtTheMenu", Route::MODUSER, Step::FORWARD_AT_THE_MENU}),
    step_label);

// A wall clock that does not move at all (a broken clock source, a
// container's frozen time): the game does not stop with it.
TEST_F(WallClockCall, AFrozenWallClockStopsNothing) {
    need_faketime();
    prepare(Route::EXITINFO);
    ASSERT_TRUE(wall.freeze("2026-03-02 13:15:42"));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(to_the_marked_board());
    int winnings = 0;
    ASSERT_TRUE(caller_plays_hand(door, winnings)) << "the reveal stopped with the clock after:\n" << last_seen();
    ASSERT_NO_FATAL_FAILURE(quit_from_the_game());
    expect_handed_back(winnings - 1);
}

// Stepped back an hour half a minute before the event: the event is an hour
// away again, on the clock the host keeps its own event by. A minute later,
// when the unstepped clock would have passed it, the call goes on.
TEST_F(WallClockCall, AStepBackMovesTheEventAwayWithTheClock) {
    need_faketime();
    prepare(Route::EXITINFO, "14:00");
    ASSERT_TRUE(wall.start_at(BEFORE_EVENT));
    const int64_t started = now_ms();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(expect_next("Please choose an option : "));
    ASSERT_TRUE(wall.step(-HOUR));
    // Till what would have been 14:00:30.
    EXPECT_FALSE(arrives_by(door, "A BBS Event has been reached.", started + 61 * 1000))
        << "the event came at 14:00 of the clock before the step";
    // A blank for the event's warning (given before the step) if it is up,
    // then a menu key that is answered.
    door.send(" A");
    ASSERT_NO_FATAL_FAILURE(expect_next("Press Any Key To Continue.", 5000));
    door.close_input();
    EXPECT_EQ(door.wait_exit(5000), 1);
}

// Stepped forward past the event: the event is reached. An idle door may
// sleep up to a minute between its looks at the clock.
TEST_F(WallClockCall, AStepForwardPastTheEventReachesIt) {
    need_faketime();
    prepare(Route::EXITINFO, "14:00");
    ASSERT_TRUE(wall.start_at(CALL_START));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(expect_next("Please choose an option : "));
    // To 14:00:42: forty-five minutes, less than the caller's hour, so that
    // only the event can end the call.
    ASSERT_TRUE(wall.step(45 * 60));
    EXPECT_TRUE(arrives_by(door, "A BBS Event has been reached.", now_ms() + 70000 + scaled_ms(5000)))
        << "no event after the step";
    EXPECT_EQ(door.wait_exit(5000), 1);
}

// The caller hangs up at the main menu; how long the door keeps the node.
class HangUpAtTheMenu : public ::testing::Test, public NodeFiles {
  protected:
    DoorProcess door;
    void SetUp() override {
        write_config();
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
};

// Nobody could read the exit reason: the node is free at once, the time
// handed back all the same.
TEST_F(HangUpAtTheMenu, ACallNobodyWatchesEndsAtOnce) {
    ASSERT_TRUE(door.start(node.path, {}));
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    const int64_t hung_up = now_ms();
    door.close_input();
    EXPECT_EQ(door.wait_exit(8000), 1);
    EXPECT_LT(now_ms() - hung_up, scaled_ms(1000)) << "ms from the hang-up to the end";
    const std::string info = exitinfo();
    EXPECT_EQ(info[453], 5);  // the start time: written back
    const int allowed = int16_at(info, EXITINFO_ALLOWED);
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
}

// The sysop's terminal shows why the call ended, for two seconds.
TEST_F(HangUpAtTheMenu, TheSysopsTerminalShowsTheReasonForTwoSeconds) {
    DoorProcess::Options options;
    options.sysop_terminal = true;
    ASSERT_TRUE(door.start(node.path, options));
    ASSERT_TRUE(door.wait_for_sysop("Please choose an option : "));
    const int64_t hung_up = now_ms();
    door.close_input();
    ASSERT_TRUE(door.wait_for_sysop("Exiting - User dropped carrier.", 5000));
    EXPECT_EQ(door.wait_exit(8000), 1);
    EXPECT_GE(now_ms() - hung_up, 1900) << "ms from the hang-up to the end";
    EXPECT_EQ(door.output.find("Exiting"), std::string::npos);  // the reason is the sysop's
}

}  // namespace
