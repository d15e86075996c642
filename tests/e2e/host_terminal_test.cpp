// A remote call as today's Linux BBS hosts start a door: the caller's line is
// a new pseudo-terminal that is the door's controlling terminal, handed over
// cooked with echo. That terminal is the caller's, never a sysop console:
// the caller gets no sysop view and no sysop keys, and the host gets its
// terminal back with the modes it handed over.
#include <gtest/gtest.h>

#include <termios.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/ansi_screen.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/stderr_note.h"
#include "support/tmux_session.h"

namespace {

using Wrapper = DoorProcess::Options::Wrapper;

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string wrapper_name(const ::testing::TestParamInfo<Wrapper>& info) {
    switch (info.param) {
        case Wrapper::NONE: return "Direct";
        case Wrapper::SHELL_EXEC: return "ShellThatExecs";
        case Wrapper::SHELL_CHILD: return "ShellParent";
    }
    return "Unknown";
}

// The caller's cursor keys as a terminal sends them, at the main menu: on
// the caller's line ESC [ A, B and C are plain keys, the odds screens of the
// A, B and C games, each left with a key.
void press_cursor_keys(DoorProcess& door, const std::vector<const char*>& keys) {
    for (const char* key : keys) {
        door.position = door.output.size();
        door.send(key);
        ASSERT_EQ(door.wait_for_next({"Press Any Key To Continue."}), 0) << key;
        door.send(" ");
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0) << key;
    }
}

class HostTerminal : public ::testing::TestWithParam<Wrapper>, public NodeFiles {
  protected:
    DoorProcess door;

    void SetUp() override {
        write_config();
        write_dorinfo("1", "60", "COM1");
        write_exitinfo(event_far_away(), 10, 60);
    }
    void start() {
        DoorProcess::Options options;
        options.host_terminal = true;
        options.wrapper = GetParam();
        ASSERT_TRUE(door.start(node.path, options));
    }
    void expect_modes_given_back() {
        termios now{};
        ASSERT_TRUE(door.host_terminal_modes(now));
        EXPECT_TRUE(same_modes(now, door.host_modes_at_start)) << "the host's terminal was not given back as it was";
        EXPECT_TRUE(now.c_lflag & ECHO);
        EXPECT_TRUE(now.c_lflag & ICANON);
    }
    void expect_no_sysop_view() {
        const std::string& seen = door.output;
        EXPECT_EQ(seen.find("\x1b[?1049"), std::string::npos) << "alternate screen switch";
        EXPECT_EQ(seen.find("Copyright 2026, by Vantrel Games"), std::string::npos) << "title row";
        EXPECT_EQ(seen.find("Time Left"), std::string::npos) << "status row";
        for (const char* utf8 : {"\xe2\x94", "\xe2\x95", "\xe2\x96"})
            EXPECT_EQ(seen.find(utf8), std::string::npos) << "UTF-8 box drawing";
    }
    int minutes_allowed() const { return int16_at(exitinfo(), EXITINFO_ALLOWED); }
};

TEST_P(HostTerminal, TheCallersSysopKeysChangeNothing) {
    start();
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    ASSERT_NO_FATAL_FAILURE(press_cursor_keys(door, {"\x1b[A", "\x1b[B", "\x1b[C"}));
    door.send("\x1b[D");
    door.send("\x1bk");  // the sysop's Alt-K, typed by the caller
    door.send("\x1bK");
    door.position = door.output.size();
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
    // The quit question stands on row 22 alone, where the caller's screen puts it.
    AnsiScreen caller;
    caller.feed(door.output);
    EXPECT_NE(caller.find(22, "Really Quit VTR-Keno [y/N] : "), 0);
    EXPECT_EQ(caller.find(23, "Really Quit"), 0);
    EXPECT_NE(caller.find(2, "Vantrel Games -=- VTR-Keno V1.0"), 0);
    door.send("Y");
    EXPECT_EQ(door.wait_exit(), 1);

    const int allowed = minutes_allowed();
    EXPECT_TRUE(allowed == 59 || allowed == 60) << allowed;
    expect_no_sysop_view();
    expect_modes_given_back();

}

// However the call ends, the host's terminal is given back as it was.
struct Ending {
    const char* name;
    int signal;       // sent at the main menu, or 0
    bool bad_scores;  // a score file the door refuses once the line is raw
    int exit_code;
};

class HostTerminalEnding : public HostTerminal {};

TEST_P(HostTerminalEnding, GivesTheTerminalBack) {
    for (const Ending& ending : {Ending{"SIGHUP", SIGHUP, false, 1}, Ending{"SIGTERM", SIGTERM, false, 1},
                                 Ending{"fatal error", 0, true, 5}}) {
        SCOPED_TRACE(ending.name);
        DoorProcess call;
        if (ending.bad_scores) write_file(node.file("VTR-KENO.DAT"), std::string(2425, '\0'));
        DoorProcess::Options options;
        options.host_terminal = true;
        options.wrapper = GetParam();
        ASSERT_TRUE(call.start(node.path, options));
        if (ending.signal) {
            ASSERT_TRUE(call.wait_for("Please choose an option : "));
            call.signal(ending.signal);
        }
        const int code = call.wait_exit(5000);
        // A shell that runs the door as its child dies of the signal itself.
        if (GetParam() != Wrapper::SHELL_CHILD || !ending.signal) {
            EXPECT_EQ(code, ending.exit_code);
        }
        if (ending.signal) {
            EXPECT_EQ(exitinfo()[453], 5);
        }  // written back by the door's normal end
        termios now{};
        ASSERT_TRUE(call.host_terminal_modes(now));
        EXPECT_TRUE(same_modes(now, call.host_modes_at_start));
        if (ending.bad_scores) {
            EXPECT_NE(log().find("Mangled/Incompatible VTR-KENO.DAT file"), std::string::npos);
            EXPECT_EQ(call.output.find("Mangled"), std::string::npos);  // the sysop's message, not the caller's
            std::remove(node.file("VTR-KENO.DAT").c_str());
        }
    }
}

// Standard error is the caller's terminal too: what a library or a checker's
// runtime writes there (here a line as the door ends) never reaches the
// caller.
TEST_P(HostTerminal, WhatIsWrittenOnStandardErrorNeverReachesTheCaller) {
    DoorProcess::Options options;
    options.host_terminal = true;
    options.wrapper = GetParam();
    options.env = stderr_note_env();
    ASSERT_TRUE(door.start(node.path, options));
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(door.output.find(STDERR_NOTE), std::string::npos) << door.output;
    expect_modes_given_back();
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostTerminal,
                         ::testing::Values(Wrapper::NONE, Wrapper::SHELL_EXEC, Wrapper::SHELL_CHILD), wrapper_name);
INSTANTIATE_TEST_SUITE_P(Hosts, HostTerminalEnding,
                         ::testing::Values(Wrapper::NONE, Wrapper::SHELL_EXEC, Wrapper::SHELL_CHILD), wrapper_name);

std::string screen_text(const TmuxSession& tmux) {
    std::string text;
    for (const std::string& row : tmux.rows()) text += row + "\n";
    return text;
}

// No host's drop file makes a remote caller on the host's terminal a local
// one: whatever the file says of the line, the caller's cursor keys and
// ESC k are plain keys, and no minute goes back that the caller did not win.
struct HostDrop {
    const char* label;
    const char* name;
    std::vector<std::string> lines;
};

class HostDropFileOnTerminal : public ::testing::TestWithParam<HostDrop>, public NodeFiles {};

TEST_P(HostDropFileOnTerminal, GivesTheCallerNoSysopKeys) {
    write_file(node.file("VTR-KENO.CFG"), dos_text({"DOOR_PATH .", "TIME_RETURN MODUSER"}));
    write_file(node.file(GetParam().name), dos_text(GetParam().lines));
    DoorProcess door;
    DoorProcess::Options options;
    options.host_terminal = true;
    options.args = {"-d", GetParam().name};
    ASSERT_TRUE(door.start(node.path, options));
    ASSERT_TRUE(door.wait_for("Please choose an option : "));
    ASSERT_NO_FATAL_FAILURE(press_cursor_keys(door, {"\x1b[A", "\x1b[C"}));
    door.send("\x1bk");
    door.position = door.output.size();
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"Really Quit VTR-Keno [y/N] : "}), 0);
    door.send("Y");
    EXPECT_EQ(door.wait_exit(), 1);
    EXPECT_EQ(read_file(node.file("MODUSER.DAT")), "0\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
    EXPECT_EQ(door.output.find("\x1b[?1049"), std::string::npos);
    EXPECT_EQ(door.output.find("Time Left"), std::string::npos);
}

std::vector<std::string> door32_of(const char* kind, const char* handle) {
    return {kind, handle, "38400", "BBS", "5", "John Smith", "kenocaller", "10", "60", "1", "1"};
}

std::vector<std::string> door_sys_of(const char* port) {
    std::vector<std::string> lines(52, "");
    lines[0] = port;
    lines[9] = "John Smith";
    lines[18] = "60";
    lines[19] = "GR";
    return lines;
}

std::string host_drop_label(const ::testing::TestParamInfo<HostDrop>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Drops, HostDropFileOnTerminal,
    ::testing::Values(HostDrop{"Dorinfo", "DORINFO1.DEF",
                               {"B", "P", "S", "COM1", "38400", "0", "kenocaller", "kenocaller", "X", "1", "100", "60"}},
                      HostDrop{"Door32KindZero", "DOOR32.SYS", door32_of("0", "-1")},
                      HostDrop{"Door32KindTwo", "door32.sys", door32_of("2", "-1")},
                      HostDrop{"Door32NamesASocketOnATerminal", "door32.sys", door32_of("2", "4")},
                      HostDrop{"DoorSys", "DOOR.SYS", door_sys_of("COM1:")}),
    host_drop_label);

// A local call on the sysop's own terminal, in a real terminal (tmux): the
// title and status rows are there and the sysop's keys work.
class LocalCallInTmux : public ::testing::Test, public NodeFiles {};

TEST_F(LocalCallInTmux, ShowsTheSysopsRowsAndTakesTheSysopsKeys) {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    write_config();
    write_dorinfo("1", "60", "COM0");
    write_exitinfo(event_far_away(), 10, 60);
    TmuxSession tmux;
    ASSERT_TRUE(tmux.start(node.file("tmux.sock"), node.path, door_shell_command()));
    ASSERT_TRUE(tmux.wait_for("Please choose an option :")) << screen_text(tmux);
    ASSERT_TRUE(tmux.wait_for("VTR-Keno V1.0, Copyright 2026, by Vantrel Games"));
    std::vector<std::string> rows = tmux.rows();
    ASSERT_GE(rows.size(), 25u);
    EXPECT_NE(rows[0].find("VTR-Keno V1.0, Copyright 2026, by Vantrel Games"), std::string::npos) << rows[0];
    EXPECT_NE(rows[24].find("JOHN SMITH"), std::string::npos) << rows[24];
    EXPECT_NE(rows[24].find("Time Left"), std::string::npos) << rows[24];
    tmux.send_keys({"Right"});  // ten minutes more
    ASSERT_TRUE(tmux.wait_for_any({"Time Left =   69", "Time Left =   70"})) << tmux.rows()[24];
    tmux.send_keys({"M-k"});  // Alt-K: back to the BBS
    int code = -1;
    ASSERT_TRUE(tmux.wait_end(code));
    EXPECT_EQ(code, 1);
    const int allowed = int16_at(exitinfo(), EXITINFO_ALLOWED);
    EXPECT_TRUE(allowed == 69 || allowed == 70) << allowed;
}

}  // namespace
