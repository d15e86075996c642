// Whole calls of the real binary, started as a BBS starts a door: a node
// folder with the drop files, the caller's line on standard input and output.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"
#include "sysop/console_server.h"

namespace {

// Shorthands for the positions at which int16_at reads the caller's remaining and used minutes in
// the EXITINFO image.
constexpr size_t ALLOWED = EXITINFO_ALLOWED;
constexpr size_t USED = EXITINFO_USED;

// GoogleTest builds a new fixture object for each test, so node files and door process are not
// shared between tests. SetUp leaves the files of an ordinary call; a test rewrites what it wants
// different and only then calls start(), because the door reads them as it starts.
class Call : public ::testing::Test, public NodeFiles {
  protected:
    DoorProcess door;

    // The defaults the later sums rest on: a caller with ANSI ("1"; "0" means none), 60 minutes
    // left, 10 already used, and an event too far off to interfere.
    void SetUp() override {
        write_config({});
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
    }
    // Braced calls fill the options in order: program arguments, environment, whether the sysop
    // has a terminal, and the libfaketime setting.
    void start(DoorProcess::Options options = {}) { ASSERT_TRUE(door.start(node.path, options)); }
    void need_faketime() {
        if (faketime_library().empty()) GTEST_SKIP() << "libfaketime (Debian package faketime) is not installed";
    }
};

TEST_F(Call, QuittingFromTheMenuWritesTheNewTimeBack) {
    start();
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    EXPECT_NE(door.output.find("Vantrel Games -=- VTR-Keno V1.0"), std::string::npos);
    door.send("Q");
    ASSERT_TRUE(door.wait_for("Really Quit VTR-Keno [y/N] : "));
    door.send("Y");
    EXPECT_EQ(door.wait_exit(), 1);
    const std::string info = exitinfo();
    // Asserted, not just expected, because the fixed offsets below would reach outside a shorter
    // image.
    ASSERT_EQ(info.size(), 1493u);
    const int allowed = int16_at(info, ALLOWED);
    // The call may or may not cross a minute boundary, so both values are right. Used and left
    // must still add up to the 70 of SetUp: 60 left goes with 10 used, 59 with 11.
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
    EXPECT_EQ(int16_at(info, USED), 10 + 60 - allowed);
    EXPECT_EQ(info[453], 5);
    // A call without trouble leaves no log file at all, not even an empty one.
    EXPECT_FALSE(file_exists(node.file("VTR-KENO.LOG")));
}

TEST_F(Call, TheConfigurationFileCanBeNamedOnTheCommandLine) {
    std::string config = read_file(node.file("VTR-KENO.CFG"));
    write_file(node.file("NODE1.CFG"), config);
    // With the default file emptied, only NODE1.CFG can bring the door to its menu. The second
    // argument names a file that was not created, so reading it would show as a failure.
    write_file(node.file("VTR-KENO.CFG"), "");
    start({{"NODE1.CFG", "ignored.cfg"}, {}, false, ""});
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    // Both keys go at once; the Y waits in the input until the door asks for confirmation.
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

struct MissingCase {
    std::string file;     // removed from the node folder
    std::vector<std::string> args;
    std::string message;
};

class MissingFile : public Call, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingFile, IsAFatalErrorInTheLog) {
    // SetUp has written a complete node folder, so the removed file is the only thing wrong with
    // the call.
    std::remove(node.file(GetParam().file).c_str());
    start({GetParam().args, {}, false, ""});
    EXPECT_EQ(door.wait_exit(), 5);
    const std::string text = log();
    // The indent and the line end are part of the search, so the message must stand complete at
    // the end of its line; extra text after it would not match.
    EXPECT_NE(text.find("    " + GetParam().message + "\r\n"), std::string::npos) << text;
    EXPECT_EQ(door.output, "");  // nothing went down the caller's line
}

// The second case has neither the default file nor the named one. Its message must carry the name
// from the command line, which shows which file the door tried.
INSTANTIATE_TEST_SUITE_P(
    Files, MissingFile,
    ::testing::Values(MissingCase{"VTR-KENO.CFG", {}, "Unable to Open/Read Configuration File VTR-KENO.CFG"},
                      MissingCase{"VTR-KENO.CFG", {"OTHER.CFG"}, "Unable to Open/Read Configuration File OTHER.CFG"},
                      MissingCase{"DORINFO1.DEF", {}, "Can't Open DORINFO file DORINFO1.DEF."},
                      MissingCase{"EXITINFO.BBS", {}, "Can't Open EXITINFO file EXITINFO.BBS."}));

// What is no regular file in a file's place is refused at once, with a line
// in the log: a FIFO would block the door for ever, /dev/zero never ends.
struct NotAFileCase {
    std::string fifo;          // made a FIFO in the node folder, or empty
    std::vector<std::string> config_extra;
    std::vector<std::string> args;
    std::string message;
};

class NotAFile : public Call, public ::testing::WithParamInterface<NotAFileCase> {};

TEST_P(NotAFile, IsRefusedAndLogged) {
    if (!GetParam().fifo.empty()) {
        // mkfifo fails if the name exists, so whatever SetUp wrote there goes first. The result is
        // ignored, since the file may not be there.
        std::remove(node.file(GetParam().fifo).c_str());
        ASSERT_EQ(mkfifo(node.file(GetParam().fifo).c_str(), 0600), 0);
    }
    if (!GetParam().config_extra.empty()) write_config(GetParam().config_extra);
    start({GetParam().args, {}, false, ""});
    // The limit turns a door that blocks on the FIFO into a failed check instead of a hung test
    // run.
    EXPECT_EQ(door.wait_exit(5000), 5);
    EXPECT_NE(log().find("    " + GetParam().message + "\r\n"), std::string::npos) << log();
}

// The /dev/zero case makes no FIFO: the device is passed as the configuration file's name on the
// command line.
INSTANTIATE_TEST_SUITE_P(
    Files, NotAFile,
    ::testing::Values(NotAFileCase{"EXITINFO.BBS", {}, {}, "Can't Open EXITINFO file EXITINFO.BBS."},
                      NotAFileCase{"VTR-KENO.DAT", {}, {}, "VTR-KENO.DAT is not a regular file"},
                      NotAFileCase{"", {}, {"/dev/zero"}, "Unable to Open/Read Configuration File /dev/zero"},
                      NotAFileCase{"DORINFO1.DEF", {}, {}, "Can't Open DORINFO file DORINFO1.DEF."}));

TEST_F(Call, ClosingTheCallersLineEndsTheCallAndTellsOnlyTheSysop) {
    start({{}, {}, true, ""});
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    // Both sides must show the menu before the line closes, so that the exit text looked for later
    // can only come from the hang-up.
    ASSERT_TRUE(door.wait_for_sysop("Please choose an option : "));
    door.close_input();
    ASSERT_TRUE(door.wait_for_sysop("Exiting - User dropped carrier.", 5000));
    EXPECT_EQ(door.wait_exit(4000), 1);
    EXPECT_EQ(door.output.find("Exiting"), std::string::npos);
    const int allowed = int16_at(exitinfo(), ALLOWED);
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
}

class HangupSignal : public Call, public ::testing::WithParamInterface<int> {};

TEST_P(HangupSignal, EndsTheCallWithExitinfoWritten) {
    start();
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    door.signal(GetParam());
    // Exit code 1 is the door's own orderly end. A signal left to its default action would kill
    // the process before it could write EXITINFO.
    EXPECT_EQ(door.wait_exit(4000), 1);
    EXPECT_EQ(exitinfo()[453], 5);  // the start time was written
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignal, ::testing::Values(SIGHUP, SIGTERM));

TEST_F(Call, ALocalCallWithoutATerminalStopsWhenTold) {
    write_dorinfo("1", "60", "COM0");
    // Told once it is past start-up, which its console socket shows (a slow
    // start, under a memory checker, would otherwise miss its own handler).
    const std::string runtime = node.file("run");
    // The folder must exist before the door starts, as the door is told of it through its
    // environment and puts its socket below it.
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    DoorProcess::Options options;
    options.env = {"XDG_RUNTIME_DIR=" + runtime};
    start(options);
    const std::string socket = runtime + "/vtr-keno/" + console_socket_name(door.pid);
    // Polls every 20 ms for at most 1500 rounds, about 30 seconds, and leaves as soon as the
    // socket appears.
    for (int i = 0; i < 1500 && access(socket.c_str(), F_OK) != 0; ++i) usleep(20 * 1000);
    door.signal(SIGTERM);
    EXPECT_EQ(door.wait_exit(4000), 1);
    EXPECT_EQ(door.output, "");  // a local call sends nothing down the line
    EXPECT_EQ(exitinfo()[453], 5);
}

TEST_F(Call, NoTimeLeftEndsTheCallAfterTheFirstSecond) {
    // EXITINFO still says 60 minutes from SetUp. A result of 0 or less at the end therefore shows
    // that the figure in DORINFO was the one that counted.
    write_dorinfo("1", "0");
    start();
    ASSERT_TRUE(door.wait_for("Your BBS Time Has Expired.", 6000));
    EXPECT_EQ(door.wait_exit(5000), 1);
    EXPECT_LE(int16_at(exitinfo(), ALLOWED), 0);
}

TEST_F(Call, ACallerWithoutAnsiCanDecline) {
    write_dorinfo("0", "60");
    start();
    ASSERT_TRUE(door.wait_for("Would you like to use them anyway [Y/n]"));
    EXPECT_NE(door.output.find("VTR-Keno V1.0 Requires ANSI colour capabilities\n\r"), std::string::npos);
    // Until the caller agrees, no escape byte may be sent, since this terminal would show it as
    // rubbish.
    EXPECT_EQ(door.output.find('\x1b'), std::string::npos);
    door.send("n");
    ASSERT_TRUE(door.wait_for("Returning you to the BBS..."));
    EXPECT_EQ(door.wait_exit(), 1);
}

TEST_F(Call, ACallerWithoutAnsiCanTakeItAnyway) {
    write_dorinfo("0", "60");
    start();
    ASSERT_TRUE(door.wait_for("Would you like to use them anyway [Y/n]"));
    // A bare Enter takes the default, the capital Y of the prompt. The colour sequence checked
    // below proves that ANSI output then really starts.
    door.send("\r");
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    EXPECT_NE(door.output.find("\x1b[32m"), std::string::npos);
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
}

TEST_F(Call, TheSysopSeesTheStatusRowAndCanSendTheCallerBack) {
    start({{}, {}, true, ""});
    ASSERT_TRUE(door.wait_for_sysop("JOHN SMITH"));
    ASSERT_TRUE(door.wait_for_sysop("Time Left"));
    ASSERT_TRUE(door.wait_for_sysop("VTR-Keno V1.0, Copyright 2026, by Vantrel Games"));
    door.send_sysop("\x1bk");  // Alt-K
    EXPECT_EQ(door.wait_exit(), 1);
    // This sequence leaves the terminal's alternate screen, which brings back what the sysop had
    // on it before.
    EXPECT_NE(door.sysop_output.find("\x1b[?1049l"), std::string::npos);  // the sysop's screen given back
}

TEST_F(Call, TheEventEndsTheCall) {
    need_faketime();
    // The call starts thirty seconds into the event's own minute, so the message must come within
    // seconds, without waiting for a later minute.
    write_exitinfo("13:59", 10, 60);
    start({{}, {"TZ=UTC"}, false, "@2026-03-02 13:59:30"});
    ASSERT_TRUE(door.wait_for("A BBS Event has been reached.", 8000));
    EXPECT_EQ(door.wait_exit(5000), 1);
}

TEST_F(Call, InactivityEndsTheCall) {
    need_faketime();
    // With x60 libfaketime runs the clock sixty times as fast: the 30 seconds allowed below stand
    // for 30 minutes. That is less than the caller's 60, so inactivity has to end the call before
    // the time limit does.
    start({{}, {"TZ=UTC"}, false, "@2026-03-02 10:00:30 x60"});
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    ASSERT_TRUE(door.wait_for("Exiting Due To Inactivity.", 30000));
    EXPECT_EQ(door.wait_exit(5000), 1);
}

TEST_F(Call, QuittingBeforeAnEventBanksTheTimeBeyondIt) {
    need_faketime();
    write_config({"BANK_TYPE VTR", "BANK_PATH ."});
    // From 13:00 to the event are 20 of the caller's 60 minutes. Those stay in EXITINFO and the
    // other 40 go to the bank; a minute passing during the call makes it 19 or 39.
    write_exitinfo("13:20", 10, 60);
    start({{}, {"TZ=UTC"}, false, "@2026-03-02 13:00:00"});
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    door.send("QY");
    ASSERT_TRUE(door.wait_for(" minutes placed in bank due to BBS event.  Press Any Key."));
    door.send(" ");
    EXPECT_EQ(door.wait_exit(), 1);
    const std::string bank = read_file(node.file("VTR-BANK.EXT"));
    ASSERT_EQ(bank.size(), 205u);
    // The explicit length keeps the NUL after the ten letters in the expected string; built from
    // the bare literal it would stop before it.
    EXPECT_EQ(bank.substr(1, 11), std::string("JOHN SMITH\0", 11));
    const int banked = int16_at(bank, 51);
    EXPECT_TRUE(banked == 39 || banked == 40) << banked;
    const int allowed = int16_at(exitinfo(), ALLOWED);
    EXPECT_TRUE(allowed == 19 || allowed == 20) << allowed;
}

}  // namespace
