// The door under WWIV, as WWIV leaves a node: its drop files in lower case
// in <bbs>/e/<node>/temp/ (dorinfo1.def with CR LF, door.sys with LF and
// 00:01 on line 37 whatever the host's events), a folder it empties when the
// caller logs off. The log kept in LOG_PATH outlives that folder, and
// BBS_EVENT decides the event in place of the drop file's 00:01.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"

namespace {

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// WWIV's door.sys: COM1 without a colon, the node on line 4, 00:01 on line 37.
std::vector<std::string> wwiv_door_sys(int node, const std::string& minutes = "60") {
    std::vector<std::string> lines(52, "");
    for (size_t i = 0; i < lines.size(); ++i) lines[i] = std::to_string(i + 1);
    lines[0] = "COM1";
    lines[3] = std::to_string(node);
    lines[9] = "John Smith";
    lines[17] = minutes == "60" ? "3600" : minutes;
    lines[18] = minutes;
    lines[19] = "GR";
    lines[36] = "00:01";
    lines[41] = "100";
    return lines;
}

std::vector<std::string> wwiv_dorinfo(const std::string& minutes = "60") {
    return {"WWIV BBS", "SYSOP", "", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "SMITH", "SPRINGFIELD", "1", "10",
            minutes};
}

class Wwiv : public ::testing::Test {
  protected:
    ScratchDir root;
    std::string door_dir = root.file("door");
    std::string temp_dir;  // e/<node>/temp
    DoorProcess door;

    void SetUp() override {
        mkdir(door_dir.c_str(), 0755);
        mkdir((door_dir + "/data").c_str(), 0755);
    }
    void node(int number) {
        temp_dir = root.file("e/" + std::to_string(number) + "/temp");
        std::filesystem::create_directories(temp_dir);
    }
    void configure(const std::vector<std::string>& extra) {
        std::vector<std::string> lines = {"DOOR_PATH " + door_dir + "/data", "LOG_PATH " + door_dir,
                                          "ANSI_SCORE_FILE " + door_dir + "/data/VTR-KENO.ANS",
                                          "ASCII_SCORE_FILE " + door_dir + "/data/VTR-KENO.ASC"};
        lines.insert(lines.end(), extra.begin(), extra.end());
        write_file(door_dir + "/VTR-KENO.CFG", dos_text(lines));
    }
    void drop(const std::string& name, const std::vector<std::string>& lines, const std::string& end) {
        write_file(temp_dir + "/" + name, joined(lines, end));
    }
    void start(const std::string& drop_name, DoorProcess::Options options = {}) {
        options.args = {"-d", temp_dir + "/" + drop_name, door_dir + "/VTR-KENO.CFG"};
        ASSERT_TRUE(door.start(door_dir, options));
    }
    std::string door_log() const { return read_file(door_dir + "/VTR-KENO.LOG"); }
};

// A fatal error's line is in LOG_PATH, naming the node, once WWIV has
// emptied the node's folder.
struct FatalCase {
    const char* label;
    int node;
    std::string drop_name;
    std::vector<std::string> lines;
    const char* end;
    std::vector<std::string> config;
    std::string line;  // what the log's line says after the time stamp; %T stands for the node's folder
};

class WwivFatal : public Wwiv, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(WwivFatal, LeavesItsLineInLogPathAfterTheNodeFolderIsGone) {
    const FatalCase& c = GetParam();
    node(c.node);
    configure(c.config);
    drop(c.drop_name, c.lines, c.end);
    start(c.drop_name);
    EXPECT_EQ(door.wait_exit(), 5);
    std::filesystem::remove_all(root.file("e/" + std::to_string(c.node) + "/temp"));  // the caller logs off

    std::string expected = c.line;
    const size_t folder = expected.find("%T");
    if (folder != std::string::npos) expected.replace(folder, 2, temp_dir);
    const std::string log = door_log();
    ASSERT_EQ(log.size() > 2 ? log.substr(log.size() - 2) : "", "\r\n") << log;
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line: " << log;
    EXPECT_EQ(log.substr(log.find("    ") + 4), expected + "\r\n");
    EXPECT_EQ(door.output, "");  // the caller sees nothing
}

INSTANTIATE_TEST_SUITE_P(
    Faults, WwivFatal,
    ::testing::Values(
        FatalCase{"DoorSysMinutesNotANumber", 3, "door.sys", wwiv_door_sys(3, "lots"), "\n", {},
                  "node 3: Drop file %T/door.sys, line 19: the minutes left are not a number"},
        FatalCase{"DorinfoWithTheWrongTimeReturn", 2, "dorinfo1.def", wwiv_dorinfo(), "\r\n", {"TIME_RETURN DOOR_SYS"},
                  "%T: Configuration Error, TIME_RETURN DOOR_SYS needs a DOOR.SYS drop file"},
        FatalCase{"BadEventSetting", 4, "door.sys", wwiv_door_sys(4), "\n", {"BBS_EVENT 25:00"},
                  "%T: Configuration Error, BBS_EVENT must be DROP_FILE, NONE or a time of day HH:MM"}),
    [](const auto& info) { return std::string(info.param.label); });

// Two nodes, one log: each line names its own node.
TEST_F(Wwiv, NodesShareOneLogAndEachLineNamesItsNode) {
    configure({});
    for (int number : {1, 2}) {
        node(number);
        drop("door.sys", wwiv_door_sys(number, "x"), "\n");
        DoorProcess one;
        DoorProcess::Options options;
        options.args = {"-d", temp_dir + "/door.sys", door_dir + "/VTR-KENO.CFG"};
        ASSERT_TRUE(one.start(door_dir, options));
        EXPECT_EQ(one.wait_exit(), 5);
    }
    const std::string log = door_log();
    EXPECT_NE(log.find("    node 1: Drop file " + root.file("e/1/temp/door.sys")), std::string::npos) << log;
    EXPECT_NE(log.find("    node 2: Drop file " + root.file("e/2/temp/door.sys")), std::string::npos) << log;
}

// The event of the call under each BBS_EVENT, against the drop file's
// 00:01: at 23:58 that event is three minutes away and warned about.
struct EventCase {
    const char* label;
    std::string setting;  // a BBS_EVENT line, or empty
    std::string drop_name;  // what -d names
    const char* clock;
    enum { WARNED, NONE, REACHED } expect;
};

class WwivEvent : public Wwiv, public ::testing::WithParamInterface<EventCase> {};

constexpr const char* EVENT_WARNING = "Less Than 7 Minutes Remaining Until a BBS event.  Press Any Key.";

TEST_P(WwivEvent, FollowsBbsEventOverTheDropFile) {
    if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    const EventCase& c = GetParam();
    node(1);
    configure(c.setting.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.setting});
    drop("door.sys", wwiv_door_sys(1), "\n");  // WWIV writes both before every chain
    drop("dorinfo1.def", wwiv_dorinfo(), "\r\n");
    DoorProcess::Options options;
    options.env = {"TZ=UTC"};
    options.faketime = c.clock;
    start(c.drop_name, options);
    if (c.expect == EventCase::REACHED) {
        ASSERT_EQ(door.wait_for_next({"A BBS Event has been reached."}, 8000), 0) << door.output;
        EXPECT_EQ(door.wait_exit(5000), 1);
        return;
    }
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0) << door.output;
    if (c.expect == EventCase::WARNED) {
        ASSERT_EQ(door.wait_for_next({EVENT_WARNING}), 0) << door.output;
        door.send(" ");
    }
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
    door.send("Y");
    if (c.expect == EventCase::WARNED) {
        ASSERT_EQ(door.wait_for_next({" minutes lost due to BBS event.  Press Any Key."}), 0) << door.output;
        door.send(" ");
    }
    EXPECT_EQ(door.wait_exit(), 1);
    if (c.expect == EventCase::NONE) {
        EXPECT_EQ(door.output.find(EVENT_WARNING), std::string::npos);
        EXPECT_EQ(door.output.find("due to BBS event"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, WwivEvent,
    ::testing::Values(
        EventCase{"DefaultTakesTheDropFiles", "", "door.sys", "@2026-03-02 23:58:00", EventCase::WARNED},
        EventCase{"DropFileTakesTheDropFiles", "BBS_EVENT DROP_FILE", "door.sys", "@2026-03-02 23:58:00",
                  EventCase::WARNED},
        EventCase{"NoneHasNoEvent", "BBS_EVENT NONE", "door.sys", "@2026-03-02 23:58:00", EventCase::NONE},
        EventCase{"ADailyTimeReplacesTheDropFiles", "BBS_EVENT 04:30", "door.sys", "@2026-03-02 23:58:00",
                  EventCase::NONE},
        EventCase{"ADailyTimeComes", "BBS_EVENT 13:59", "door.sys", "@2026-03-02 13:59:30",
                  EventCase::REACHED},
        EventCase{"ADailyTimeComesWithDorinfoToo", "BBS_EVENT 13:59", "dorinfo1.def", "@2026-03-02 13:59:30", EventCase::REACHED}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
