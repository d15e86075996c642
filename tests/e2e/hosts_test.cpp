// The door as today's Linux BBS hosts start it: one configuration in the
// door's folder, -d naming the node's drop file (DORINFO, DOOR32.SYS or
// DOOR.SYS, either line end, either case), the time handed back where the
// host takes it (EXITINFO, DOOR.SYS line 42, MODUSER.DAT, or nowhere), the
// caller on standard input and output or on a socket.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "game/game_rules.h"
#include "support/caller_play.h"
#include "support/door_fixture.h"
#include "support/door_process.h"
#include "support/draw_prediction.h"
#include "support/loopback.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"

namespace {

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

std::vector<std::string> door32_lines(const std::string& kind = "2", const std::string& handle = "-1") {
    return {kind, handle, "38400", "Some BBS 1.0", "5", "John Smith", "kenocaller", "10", "60", "1", "1"};
}

std::vector<std::string> door_sys_lines(size_t count = 52, const std::string& event = "none") {
    std::vector<std::string> lines(count, "");
    for (size_t i = 0; i < count; ++i) lines[i] = "field " + std::to_string(i + 1);
    const std::vector<std::pair<size_t, std::string>> fields = {
        {1, "COM1:"}, {10, "John Smith"}, {18, "3600"}, {19, "60"}, {20, "GR"}, {37, event}, {42, "100"}};
    for (const auto& [line, value] : fields)
        if (line <= count) lines[line - 1] = value;
    if (count == 31) lines.resize(52, "");  // some hosts write blank lines after the short form
    return lines;
}

std::vector<std::string> dorinfo_lines(const std::string& port = "COM1") {
    return {"BOARD", "PAT", "SYSOP", port, "38400 BAUD,N,8,1", "0", "kenocaller", "kenocaller", "SPRINGFIELD", "1",
            "100", "60", "-1"};
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// A BBS root with the door's folder (configuration, scores) and a node
// folder (drop files). The door starts in its own folder.
class Host : public ::testing::Test {
  protected:
    ScratchDir root;
    std::string door_dir = root.file("door");
    std::string node_dir = root.file("node1");
    DoorProcess door;

    void SetUp() override {
        mkdir(door_dir.c_str(), 0755);
        mkdir(node_dir.c_str(), 0755);
        mkdir((door_dir + "/data").c_str(), 0755);
    }
    void configure(const std::vector<std::string>& extra) {
        std::vector<std::string> lines = {"DOOR_PATH " + door_dir + "/data",
                                          "ANSI_SCORE_FILE " + door_dir + "/data/VTR-KENO.ANS",
                                          "ASCII_SCORE_FILE " + door_dir + "/data/VTR-KENO.ASC"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        write_file(door_dir + "/VTR-KENO.CFG", dos_text(lines));
    }
    void drop(const std::string& name, const std::vector<std::string>& lines, const std::string& end = "\r\n") {
        write_file(node_dir + "/" + name, joined(lines, end));
    }
    std::string node_file(const std::string& name) const { return read_file(node_dir + "/" + name); }
    void start(std::vector<std::string> args, DoorProcess::Options options = {}) {
        options.args = std::move(args);
        ASSERT_TRUE(door.start(door_dir, options));
    }
    void quit() {
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0) << door.output;
        door.send("Q");
        ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
        door.send("Y");
        EXPECT_EQ(door.wait_exit(), 1);
    }
    // A call of its own, besides the fixture's door: to the menu, then quit.
    void call_and_quit(const std::vector<std::string>& args) {
        DoorProcess call;
        DoorProcess::Options options;
        options.args = args;
        ASSERT_TRUE(call.start(door_dir, options));
        ASSERT_EQ(call.wait_for_next({"Please choose an option : "}), 0) << call.output;
        call.send("QY");
        EXPECT_EQ(call.wait_exit(), 1);
    }
    void need_faketime() {
        if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    }
    // Nothing of the sysop's view reached the caller.
    void expect_no_sysop_view() const {
        EXPECT_EQ(door.output.find("\x1b[?1049"), std::string::npos);
        EXPECT_EQ(door.output.find("Copyright 2026, by Vantrel Games"), std::string::npos);
        EXPECT_EQ(door.output.find("Time Left"), std::string::npos);
    }
};

struct KindCase {
    const char* label;
    std::string name;
    std::vector<std::string> lines;
    const char* end;
};

class DropFileKind : public Host, public ::testing::WithParamInterface<KindCase> {};

TEST_P(DropFileKind, CallsWithOneConfigurationAndNothingHandedBack) {
    configure({});  // no EXITINFO: TIME_RETURN defaults to NONE
    drop(GetParam().name, GetParam().lines, GetParam().end);
    const std::set<std::string> before = names_in(node_dir);
    start({"-d", "../node1/" + GetParam().name});
    quit();
    EXPECT_EQ(names_in(node_dir), before) << "nothing is handed back, nothing logged";
    EXPECT_EQ(node_file(GetParam().name), joined(GetParam().lines, GetParam().end));
    EXPECT_EQ(door.output.find("Time Left"), std::string::npos);
}

std::string kind_label(const ::testing::TestParamInfo<KindCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, DropFileKind,
    ::testing::Values(KindCase{"DorinfoCrLf", "DORINFO1.DEF", dorinfo_lines(), "\r\n"},
                      KindCase{"DorinfoLfLowerCase", "dorinfo1.def", dorinfo_lines(), "\n"},
                      KindCase{"DorinfoOfNodeTen", "DORINFOA.DEF", dorinfo_lines(), "\r\n"},
                      KindCase{"Door32CrLf", "DOOR32.SYS", door32_lines(), "\r\n"},
                      KindCase{"Door32LfLowerCase", "door32.sys", door32_lines("0"), "\n"},
                      KindCase{"DoorSysLong", "DOOR.SYS", door_sys_lines(), "\r\n"},
                      KindCase{"DoorSysShortLf", "door.sys", door_sys_lines(31), "\n"}),
    kind_label);

TEST_F(Host, AMissingDropFileIsLoggedInTheNodeFolder) {
    configure({});
    start({"-d", node_dir + "/DOOR32.SYS"});
    EXPECT_EQ(door.wait_exit(), 5);
    EXPECT_NE(node_file("VTR-KENO.LOG").find("Can't Open drop file " + node_dir + "/DOOR32.SYS."), std::string::npos);
    EXPECT_EQ(door.output, "");
}

TEST_F(Host, ADamagedDropFileNamesItsLine) {
    configure({});
    std::vector<std::string> lines = door32_lines();
    lines[8] = "plenty";
    drop("door32.sys", lines);
    start({"-d", node_dir + "/door32.sys"});
    EXPECT_EQ(door.wait_exit(), 5);
    EXPECT_NE(node_file("VTR-KENO.LOG").find("door32.sys, line 9: the minutes left are not a number"),
              std::string::npos)
        << node_file("VTR-KENO.LOG");
}

// A DOOR_PATH folder that was never made: the score file falls back to the
// node folder, where no other node sees it, and the log says so at start-up
// and at each open of the score file there, naming both folders.
TEST_F(Host, AMissingDoorPathFolderIsNamedInTheLog) {
    rmdir((door_dir + "/data").c_str());
    configure({});
    drop("DOOR32.SYS", door32_lines());
    start({"-d", node_dir + "/DOOR32.SYS"});
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0) << door.output;
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    int winnings = 0;
    ASSERT_TRUE(caller_marks(door, {7, 14, 21}));
    ASSERT_TRUE(caller_plays_hand(door, winnings));
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"During this session you"}), 0);
    door.send(" ");
    quit();
    EXPECT_TRUE(file_exists(node_dir + "/VTR-KENO.DAT")) << "the score file falls back to the current folder";

    ASSERT_NO_FATAL_FAILURE(call_and_quit({"-d", node_dir + "/DOOR32.SYS"}));  // reads the node's score file

    const std::string log = node_file("VTR-KENO.LOG");
    const std::string configured = door_dir + "/data/";
    EXPECT_EQ(count_of(log, "    DOOR_PATH " + configured + " is missing: the score file is kept in the current folder " +
                                node_dir + "/, which no other node shares\r\n"),
              2)
        << log;
    EXPECT_EQ(count_of(log, "    VTR-KENO.DAT opened in the current folder " + node_dir + "/: DOOR_PATH " + configured +
                                " is missing\r\n"),
              2)
        << "the first call's save and the second call's read: " << log;
    EXPECT_FALSE(file_exists(configured)) << "the folder is the sysop's to make";
}

// So is a missing BANK_PATH folder, with what it means for each bank.
TEST_F(Host, AMissingBankFolderIsNamedAtStartUp) {
    const std::vector<std::pair<std::string, std::string>> banks = {
        {"THE_BANK", "THEBANK.EXT is kept in the current folder " + node_dir + "/"},
        {"VTR", "no deposit to VTR-BANK.EXT can be stored"}};
    for (const auto& [type, meaning] : banks) {
        unlink((node_dir + "/VTR-KENO.LOG").c_str());
        configure({"BANK_TYPE " + type, "BANK_PATH " + root.file("bank")});
        drop("DOOR32.SYS", door32_lines());
        ASSERT_NO_FATAL_FAILURE(call_and_quit({"-d", node_dir + "/DOOR32.SYS"}));
        const std::string log = node_file("VTR-KENO.LOG");
        EXPECT_EQ(count_of(log, "    BANK_PATH " + root.file("bank") + "/ is missing: " + meaning + "\r\n"), 1)
            << type << ": " << log;
        EXPECT_EQ(log.find("DOOR_PATH"), std::string::npos) << log;
    }
}

// One host writes a 903-byte EXITINFO beside DORINFO whose event record is
// zero: no event, so a caller quitting at 23:55 loses nothing.
TEST_F(Host, AZeroEventInExitinfoIsNoEvent) {
    need_faketime();
    configure({"EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1"});
    drop("DORINFO1.DEF", dorinfo_lines(), "\n");
    std::string exitinfo(903, '\0');
    exitinfo[435] = 60;
    write_file(node_dir + "/EXITINFO.BBS", exitinfo);
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    options.faketime = "@2026-03-02 23:55:00";
    start({"-d", node_dir + "/DORINFO1.DEF"}, options);
    quit();
    EXPECT_EQ(door.output.find("lost due to BBS event"), std::string::npos);
    const std::string after = node_file("EXITINFO.BBS");
    ASSERT_EQ(after.size(), 903u);  // the host's record keeps its size
    const int allowed = int16_at(after, EXITINFO_ALLOWED);
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
}

// The same host's EXITINFO gives its per-call limit (240) as minutes
// allowed, while DORINFO's minutes (269) count the caller's minute bank as
// well. What goes back is what the door counted: minutes allowed the
// minutes left, minutes used what the door's count fell by, never negative.
class ExitinfoOfAMinuteBank : public Host, public ::testing::WithParamInterface<bool> {};

TEST_P(ExitinfoOfAMinuteBank, HandsBackTheMinutesTheDoorCounted) {
    need_faketime();
    const bool lose_a_hand = GetParam();
    configure({"EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1"});
    std::vector<std::string> lines = dorinfo_lines();
    lines[11] = "269";
    drop("DORINFO1.DEF", lines, "\n");
    std::string exitinfo(903, '\0');
    exitinfo[EXITINFO_ALLOWED] = static_cast<char>(240);
    write_file(node_dir + "/EXITINFO.BBS", exitinfo);
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    options.faketime = "@2026-03-02 12:00:00";
    start({"-d", node_dir + "/DORINFO1.DEF"}, options);
    if (lose_a_hand) {
        game = GameState{};
        game.game_type = GAME_KENO;
        const auto draw = predict_draw(1772452800);
        std::vector<int> marks;
        for (int n = 1; marks.size() < 3; ++n)
            if (std::find(draw.begin(), draw.begin() + 20, n) == draw.begin() + 20) marks.push_back(n);
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        door.send("P");
        ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
        int winnings = -1;
        ASSERT_TRUE(caller_marks(door, marks));
        ASSERT_TRUE(caller_plays_hand(door, winnings));
        ASSERT_EQ(winnings, 0);
        door.send("Q");
        ASSERT_EQ(door.wait_for_next({"Press A Key.", "Press Any Key."}), 0);
        door.send(" ");
    }
    quit();
    const std::string after = node_file("EXITINFO.BBS");
    ASSERT_EQ(after.size(), 903u);
    const int used = int16_at(after, EXITINFO_USED);
    const int allowed = int16_at(after, EXITINFO_ALLOWED);
    const int lost = lose_a_hand ? 1 : 0;
    // The call lasts under a minute or two: the minutes left are 269, less
    // the minute lost, less the minute that may have begun.
    EXPECT_TRUE(allowed == 269 - lost || allowed == 268 - lost) << allowed;
    EXPECT_EQ(used, 269 - allowed) << "what the door's count fell by, not 240 - " << allowed;
}

INSTANTIATE_TEST_SUITE_P(Calls, ExitinfoOfAMinuteBank, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "OneHandLost" : "QuitAtOnce");
                         });

TEST_F(Host, TheDoorSysEventEndsTheCall) {
    need_faketime();
    configure({});
    drop("DOOR.SYS", door_sys_lines(52, "13:59"));
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    options.faketime = "@2026-03-02 13:59:30";
    start({"-d", node_dir + "/DOOR.SYS"}, options);
    ASSERT_EQ(door.wait_for_next({"A BBS Event has been reached."}, 8000), 0);
    EXPECT_EQ(door.wait_exit(5000), 1);
}

// A call that won and one that lost, for every route the time goes back.
struct RouteCase {
    const char* label;
    std::string time_return;  // the keyword's value, or empty for the default
    bool exitinfo;            // EXITINFO_FILE is set
    std::string drop_name;
    bool win;
};

class TimeRoute : public Host, public ::testing::WithParamInterface<RouteCase> {
  protected:
    // Mark three spots of the first hand's draw (a win) or three outside it
    // (a loss), play the hand, quit; returns the session's net.
    int play_one_hand(uint32_t start) {
        game = GameState{};
        game.game_type = GAME_KENO;
        const auto draw = predict_draw(start);
        std::vector<int> marks;
        for (int n = 1; marks.size() < 3; ++n) {
            const bool drawn = std::find(draw.begin(), draw.begin() + 20, n) != draw.begin() + 20;
            if (drawn == GetParam().win) marks.push_back(n);
        }
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
        door.send("P");
        EXPECT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
        int winnings = 0;
        if (!caller_marks(door, marks) || !caller_plays_hand(door, winnings)) return 0;
        door.send("Q");
        EXPECT_EQ(door.wait_for_next({"Press A Key.", "Press Any Key."}), 0);
        door.send(" ");
        return winnings - 1;
    }
};

TEST_P(TimeRoute, HandsBackTheMinutesWonOrLost) {
    need_faketime();
    const RouteCase& c = GetParam();
    std::vector<std::string> config;
    if (c.exitinfo) config = {"EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1"};
    if (!c.time_return.empty()) config.push_back("TIME_RETURN " + c.time_return);
    configure(config);
    std::vector<std::string> lines = c.drop_name == "DOOR.SYS" ? door_sys_lines() : door32_lines();
    drop(c.drop_name, lines);
    if (c.exitinfo) {
        std::string image(1493, '\0');
        image[EXITINFO_USED] = 10;
        image[EXITINFO_ALLOWED] = 60;
        write_file(node_dir + "/EXITINFO.BBS", image);
    }
    const std::set<std::string> before = names_in(node_dir);
    const uint32_t start_time = 1772452800;  // 2026-03-02 12:00:00 UTC
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    options.faketime = "@2026-03-02 12:00:00";
    start({"-d", node_dir + "/" + c.drop_name}, options);
    const int net = play_one_hand(start_time);
    EXPECT_EQ(net > 0, c.win) << net;
    quit();

    std::set<std::string> expected_names = before;
    if (c.time_return == "MODUSER") expected_names.insert("MODUSER.DAT");
    EXPECT_EQ(names_in(node_dir), expected_names);
    if (c.time_return == "DOOR_SYS") {
        lines[41] = std::to_string(100 + net);
        EXPECT_EQ(node_file(c.drop_name), joined(lines, "\r\n"));
    } else {
        EXPECT_EQ(node_file(c.drop_name), joined(lines, "\r\n"));
    }
    if (c.time_return == "MODUSER") {
        EXPECT_EQ(node_file("MODUSER.DAT"), "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n" + std::to_string(net) + "\r\n");
    }
    if (c.exitinfo) {
        const std::string image = node_file("EXITINFO.BBS");
        const int allowed = int16_at(image, EXITINFO_ALLOWED);
        if (c.time_return.empty() || c.time_return == "EXITINFO") {
            EXPECT_TRUE(allowed == 60 + net - 1 || allowed == 60 + net - 2) << allowed;
        } else {
            EXPECT_EQ(allowed, 60) << "EXITINFO is only read when the time goes back elsewhere";
        }
    }
}

std::string route_label(const ::testing::TestParamInfo<RouteCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Routes, TimeRoute,
    ::testing::Values(RouteCase{"DoorSysWon", "DOOR_SYS", false, "DOOR.SYS", true},
                      RouteCase{"DoorSysLost", "DOOR_SYS", false, "DOOR.SYS", false},
                      RouteCase{"ModuserWon", "MODUSER", false, "DOOR32.SYS", true},
                      RouteCase{"ModuserLost", "MODUSER", false, "DOOR32.SYS", false},
                      RouteCase{"ExitinfoWon", "", true, "DOOR32.SYS", true},
                      RouteCase{"ExitinfoLost", "EXITINFO", true, "DOOR32.SYS", false},
                      RouteCase{"NoneWon", "NONE", true, "DOOR.SYS", true},
                      RouteCase{"NoneLost", "", false, "DOOR.SYS", false}),
    route_label);

// Synchronet takes a loss only out of the caller's minute bank, line 42 of
// its 52-line DOOR.SYS (bare LF), and never below 0: the door lets no wager
// lose more than that bank plus the minutes won in the call.
class MinuteBank : public Host {
  protected:
    std::vector<std::string> lines;
    const uint32_t start_time = 1772452800;  // 2026-03-02 12:00:00 UTC

    void start_with_bank(const std::string& bank) {
        configure({"TIME_RETURN DOOR_SYS"});
        lines = door_sys_lines();
        lines[41] = bank;
        drop("DOOR.SYS", lines, "\n");
        DoorProcess::Options options;
        options.env = {"TZ=UTC"};
        options.faketime = "@2026-03-02 12:00:00";
        start({"-d", node_dir + "/DOOR.SYS"}, options);
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0) << door.output;
        door.send("P");
        ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    }
    // Three spots outside the first hand's draw: that hand loses.
    std::vector<int> losing_marks() {
        game = GameState{};
        game.game_type = GAME_KENO;
        const auto draw = predict_draw(start_time);
        std::vector<int> marks;
        for (int n = 1; marks.size() < 3; ++n)
            if (std::find(draw.begin(), draw.begin() + 20, n) == draw.begin() + 20) marks.push_back(n);
        return marks;
    }
    void expect_refused(const std::string& text) {
        ASSERT_EQ(door.wait_for_next({text}), 0) << door.output.substr(door.position);
        door.send(" ");
        ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    }
    // From the game prompt; a session with hands shows its result first.
    void quit_from_the_game(bool played) {
        door.send("Q");
        if (played) {
            ASSERT_EQ(door.wait_for_next({"Press A Key.", "Press Any Key."}), 0);
            door.send(" ");
        }
        quit();
    }
};

TEST_F(MinuteBank, NothingBankedRefusesEveryWager) {
    need_faketime();
    ASSERT_NO_FATAL_FAILURE(start_with_bank("0"));
    ASSERT_TRUE(caller_marks(door, losing_marks()));
    door.send("P");
    ASSERT_NO_FATAL_FAILURE(expect_refused("Bet refused: only 0 minutes left in your minute bank.  Press Any Key."));
    EXPECT_EQ(door.output.find("Player's Winnings"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(quit_from_the_game(false));
    EXPECT_EQ(node_file("DOOR.SYS"), joined(lines, "\n")) << "nothing won, nothing lost";
}

TEST_F(MinuteBank, FiveBankedTakesABetOfFiveAndNoMore) {
    need_faketime();
    ASSERT_NO_FATAL_FAILURE(start_with_bank("5"));
    ASSERT_TRUE(caller_marks(door, losing_marks()));
    door.send("C");
    ASSERT_EQ(door.wait_for_next({"Amount to Wager : minimum 1, maximum 10, [1] "}), 0);
    door.send("6\r");
    ASSERT_NO_FATAL_FAILURE(expect_refused("Bet refused: only 5 minutes left in your minute bank.  Press Any Key."));
    door.send("C");
    ASSERT_EQ(door.wait_for_next({"Amount to Wager : minimum 1, maximum 10, [1] "}), 0);
    door.send("5\r");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
    int winnings = -1;
    ASSERT_TRUE(caller_plays_hand(door, winnings));
    EXPECT_EQ(winnings, 0);
    // The bank is spent: the next hand is refused.
    door.send("P");
    ASSERT_NO_FATAL_FAILURE(expect_refused("Bet refused: only 0 minutes left in your minute bank.  Press Any Key."));
    ASSERT_NO_FATAL_FAILURE(quit_from_the_game(true));
    lines[41] = "0";
    EXPECT_EQ(node_file("DOOR.SYS"), joined(lines, "\n")) << "the five minutes lost, all the host had";
}

// The command line is checked before any file is read or written.
TEST_F(Host, HelpAndVersionPrintAndExitZero) {
    start({"--help"});
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_NE(door.output.find("--drop-file"), std::string::npos);
    DoorProcess version;
    ASSERT_TRUE(version.start(door_dir, {{"-V"}, {}, false, ""}));
    EXPECT_EQ(version.wait_exit(), 0);
    EXPECT_EQ(version.output, "VTR-Keno V1.0\n");
}

TEST_F(Host, AWrongOptionExitsTwoAndTouchesNothing) {
    configure({});
    drop("DOOR32.SYS", door32_lines());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--frobnicate"}, std::vector<std::string>{"-d"},
          std::vector<std::string>{"--line", "serial", "-d", node_dir + "/DOOR32.SYS"},
          std::vector<std::string>{"--charset", "koi8"}}) {
        DoorProcess call;
        ASSERT_TRUE(call.start(door_dir, {args, {}, false, ""}));
        EXPECT_EQ(call.wait_exit(), 2) << args[0];
        EXPECT_EQ(call.output, "");
    }
    EXPECT_EQ(names_in(door_dir), (std::set<std::string>{"VTR-KENO.CFG", "data"}));
    EXPECT_EQ(names_in(node_dir), (std::set<std::string>{"DOOR32.SYS"}));
    EXPECT_TRUE(names_in(door_dir + "/data").empty());
}

// What a sysop trying the command line at a terminal reads: the option named
// as typed, first on the line or after others, then the usage.
TEST_F(Host, AWrongOptionIsNamedOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus", "x"}, "vtr-keno: unknown option '--bogus'"},
        {{"--line"}, "vtr-keno: '--line' needs a value"},
        {{"--telnet", "on", "-x", "--line", "stdio"}, "vtr-keno: unknown option '-x'"},
        {{"--telnet", "on", "-d"}, "vtr-keno: '-d' needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        DoorProcess call;
        DoorProcess::Options options;
        options.args = c.args;
        options.host_terminal = true;  // standard error on the terminal too
        ASSERT_TRUE(call.start(door_dir, options));
        EXPECT_EQ(call.wait_exit(), 2);
        EXPECT_EQ(call.output.rfind(c.message + "\r\nusage: vtr-keno ", 0), 0u) << call.output;
    }
}

// The caller's socket, inherited on descriptor 3 and named by DOOR32.SYS:
// telnet by default, plain bytes with --telnet off.
TEST_F(Host, AnInheritedSocketCarriesTelnet) {
    configure({});
    drop("DOOR32.SYS", door32_lines("2", "3"));
    DoorProcess::Options options;
    options.caller_socket = true;
    start({"-d", node_dir + "/DOOR32.SYS"}, options);
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    EXPECT_EQ(door.output.rfind("\xff\xfb\x01", 0), 0u) << "the door offers to echo first";
    door.send(std::string("\xff\xfd\x01\xff\xfd\x03Q", 7));  // DO ECHO, DO SGA, then Q
    ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
    door.send("Y");
    EXPECT_EQ(door.wait_exit(), 1);
    expect_no_sysop_view();
}

TEST_F(Host, AnInheritedSocketWithTelnetOffIsPlainBytes) {
    configure({});
    drop("DOOR32.SYS", door32_lines("2", "3"));
    DoorProcess::Options options;
    options.caller_socket = true;
    start({"--telnet", "off", "-d", node_dir + "/DOOR32.SYS"}, options);
    quit();
    EXPECT_EQ(door.output.find('\xff'), std::string::npos);
    expect_no_sysop_view();
}

// A host that listens for the door on a port and joins the caller to the
// first connection made to it.
TEST_F(Host, TheDoorConnectsToAHostThatListens) {
    configure({});
    drop("door32.sys", door32_lines("2", "-1"));
    int port = 0;
    const int listener = loopback_listener(port);
    ASSERT_GE(listener, 0);
    start({"-d", node_dir + "/door32.sys", "--line", "connect:127.0.0.1:" + std::to_string(port)});
    const int connection = accept(listener, nullptr, nullptr);
    close(listener);
    ASSERT_GE(connection, 0);
    DoorProcess& d = door;
    close(d.to_door);
    close(d.from_door);
    d.to_door = dup(connection);
    d.from_door = connection;
    quit();
    EXPECT_EQ(door.output.find('\xff'), std::string::npos);  // the host did the telnet
    expect_no_sysop_view();
}

TEST_F(Host, NoHostListeningIsAFatalError) {
    configure({});
    drop("door32.sys", door32_lines("2", "-1"));
    start({"-d", node_dir + "/door32.sys", "--line", "connect:127.0.0.1:1"});
    EXPECT_EQ(door.wait_exit(), 5);
    EXPECT_NE(node_file("VTR-KENO.LOG").find("Can't connect to 127.0.0.1 port 1"), std::string::npos);
}

// Synchronet through the sample wrapper, as the host runs it: in the entry's
// start-up folder (the door's own, with the wrapper and the configurations of
// every way side by side), the node folder in SBBSNODE, the command line's
// words after the script's name. Each way reaches the menu on the drop file
// of that node with the configuration it names (a wrong one would end the
// call at once: TIME_RETURN DOOR_SYS needs a DOOR.SYS), and what the way
// hands back lands beside the drop file.
struct SynchronetWay {
    const char* label;
    std::vector<std::string> command;  // the entry's command line after the script
    std::string drop_name;             // as the host wrote it
    std::vector<std::string> lines;
    bool socket;                        // I/O Method Socket, not Standard
};

class SynchronetWrapper : public Host, public ::testing::WithParamInterface<SynchronetWay> {
  protected:
    void configure_as(const std::string& name, const std::vector<std::string>& extra) {
        configure(extra);
        if (name != "VTR-KENO.CFG") rename((door_dir + "/VTR-KENO.CFG").c_str(), (door_dir + "/" + name).c_str());
    }
};

TEST_P(SynchronetWrapper, StartsTheDoorOnTheNodesDropFile) {
    const SynchronetWay& way = GetParam();
    const std::string script = read_file(std::string(VTR_SOURCE_DIR) + "/examples/sbbs-keno.sh");
    ASSERT_FALSE(script.empty());
    write_file(door_dir + "/sbbs-keno.sh", script);
    ASSERT_EQ(chmod((door_dir + "/sbbs-keno.sh").c_str(), 0755), 0);
    configure_as("SOCKET.CFG", {"TIME_RETURN MODUSER"});
    configure_as("DORINFO.CFG", {"EXITINFO_FILE EXITINFO.BBS", "BBS_VERSION 1", "TIME_RETURN NONE"});
    configure_as("VTR-KENO.CFG", {"TIME_RETURN DOOR_SYS"});
    const std::set<std::string> door_files = names_in(door_dir);
    drop(way.drop_name, way.lines, "\n");
    std::string exitinfo(903, '\0');  // Synchronet's: nothing used, the level's minutes per call
    exitinfo[EXITINFO_ALLOWED] = static_cast<char>(240);
    if (way.drop_name == "DORINFO1.DEF") write_file(node_dir + "/EXITINFO.BBS", exitinfo);

    const std::string binary = VTR_KENO_BINARY;
    DoorProcess::Options options;
    options.command = {"./sbbs-keno.sh"};
    options.env = {"SBBSNODE=" + node_dir + "/", "SBBSNNUM=1",
                   "PATH=" + binary.substr(0, binary.rfind('/')) + ":/usr/bin:/bin"};
    options.host_terminal = !way.socket;
    options.caller_socket = way.socket;
    start(way.command, options);
    quit();
    expect_no_sysop_view();
    const std::set<std::string> names = names_in(node_dir);
    EXPECT_EQ(names.count("VTR-KENO.LOG"), 0u) << node_file("VTR-KENO.LOG");
    EXPECT_EQ(names_in(door_dir), door_files) << "nothing written in the start-up folder";
    EXPECT_EQ(door_files, (std::set<std::string>{"DORINFO.CFG", "SOCKET.CFG", "VTR-KENO.CFG", "data", "sbbs-keno.sh"}));
    if (way.socket) {
        EXPECT_EQ(node_file("MODUSER.DAT"), "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
        EXPECT_EQ(door.output.find('\xff'), std::string::npos) << "the host's socket carries no telnet";
    } else {
        EXPECT_EQ(names.count("MODUSER.DAT"), 0u);
    }
    if (way.drop_name == "DORINFO1.DEF") {
        EXPECT_EQ(node_file("EXITINFO.BBS"), exitinfo) << "Synchronet reads no time from it";
    }
}

std::string synchronet_label(const ::testing::TestParamInfo<SynchronetWay>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Ways, SynchronetWrapper,
    ::testing::Values(
        SynchronetWay{"DoorSysLowerCase", {"DOOR.SYS"}, "door.sys", door_sys_lines(), false},
        SynchronetWay{"DoorSysWithAnOption", {"DOOR.SYS", "--charset", "cp437"}, "DOOR.SYS", door_sys_lines(), false},
        SynchronetWay{"Door32Socket", {"DOOR32.SYS", "SOCKET.CFG", "--telnet", "off"}, "DOOR32.SYS",
                      door32_lines("2", "3"), true},
        SynchronetWay{"DorinfoWithExitinfo", {"DORINFO1.DEF", "DORINFO.CFG"}, "DORINFO1.DEF", dorinfo_lines(), false}),
    synchronet_label);

}  // namespace
