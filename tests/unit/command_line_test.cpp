// The command line: options before the configuration file's name, and a
// wrong one told apart from a right one before any file is touched.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/command_line.h"

namespace {

// Feeds lists of words to parse_command_line and checks the CommandLine that comes back, by its
// fields or by its error text. Each test goes through parse, which puts a program name in front of
// the words and builds argc and argv as main would get them. Tables of cases cover the kinds of
// line, the console, the wrong options and the commands beside a call. The pointers in argv lead
// into parse's own copy of the words, so the name has to be inserted before they are taken, and
// they end with parse: a result that pointed into them would dangle.
CommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "vtr-keno");
    std::vector<char*> argv;
    // By reference, since a pointer into a loop copy would be dead by the next turn.
    for (std::string& w : words) argv.push_back(w.data());
    // The closing null is not counted in argc: for {"-x"} argc is 2 and argv has three entries.
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(words.size()), argv.data());
}

TEST(CommandLine, NothingMeansTheDefaults) {
    const CommandLine c = parse({});
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.config_file, "");
    EXPECT_EQ(c.drop_file, "");
    EXPECT_EQ(c.line.kind, LineKind::STDIO);
    EXPECT_FALSE(c.line.from_command_line);
    EXPECT_FALSE(c.line.utf8);
}

TEST(CommandLine, TheConfigurationFileComesAfterTheOptionsAndTheRestIsIgnored) {
    // Both ways to give a value are used, the next word and "=". KENO.CFG ends the options, so
    // "--bogus" after it gives no error, though it is one where options are still read.
    const CommandLine c = parse({"-d", "/bbs/node3/door32.sys", "--charset=utf8", "KENO.CFG", "3", "--bogus"});
    EXPECT_EQ(c.error, "");
    EXPECT_EQ(c.drop_file, "/bbs/node3/door32.sys");
    EXPECT_TRUE(c.line.utf8);
    EXPECT_EQ(c.config_file, "KENO.CFG");
}

// The words of one command line and what the parsed line must hold. A field the kind has no use
// for keeps its empty value: fd is -1 except for a socket, host and port are "" except for a
// connection.
struct LineCase {
    std::vector<std::string> words;
    LineKind kind;
    int fd;
    std::string host, port;
    // Asked of line_uses_telnet, not read from a field: without --telnet it is true for socket:4
    // and false for a connect line, and on or off overrides that.
    bool telnet;  // what the line's telnet comes to
};

// A case by its words (the struct's padding is no value to print).
void PrintTo(const LineCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.words); }

class LineOption : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineOption, ChoosesTheLine) {
    const CommandLine c = parse(GetParam().words);
    // An assertion, because the fields below tell nothing once the parse has failed.
    ASSERT_EQ(c.error, "");
    // Must be true for "--line stdio" too: the kind is then the same as the default, and only this
    // flag tells the two apart.
    EXPECT_TRUE(c.line.from_command_line);
    EXPECT_EQ(c.line.kind, GetParam().kind);
    EXPECT_EQ(c.line.socket_fd, GetParam().fd);
    EXPECT_EQ(c.line.host, GetParam().host);
    EXPECT_EQ(c.line.port, GetParam().port);
    EXPECT_EQ(line_uses_telnet(c.line), GetParam().telnet);
}

// The brackets in connect:[::1]:23 keep the address's colons apart from the one before the port,
// and are gone from the host: "::1" and "23".
INSTANTIATE_TEST_SUITE_P(
    Kinds, LineOption,
    ::testing::Values(LineCase{{"--line", "stdio"}, LineKind::STDIO, -1, "", "", false},
                      LineCase{{"--line=local"}, LineKind::LOCAL, -1, "", "", false},
                      LineCase{{"--line", "socket:4"}, LineKind::SOCKET, 4, "", "", true},
                      LineCase{{"--line", "socket:4", "--telnet", "off"}, LineKind::SOCKET, 4, "", "", false},
                      LineCase{{"--line", "connect:127.0.0.1:8023"}, LineKind::CONNECT, -1, "127.0.0.1", "8023", false},
                      LineCase{{"--line", "connect:[::1]:23", "--telnet=on"}, LineKind::CONNECT, -1, "::1", "23", true},
                      LineCase{{"--line", "stdio", "--telnet", "on"}, LineKind::STDIO, -1, "", "", true}));

// --console: a number is the node, a name the configuration that says
// where the calls' folder is; either may stand alone.
TEST(CommandLine, TheConsoleTakesANodeAndAConfigurationFile) {
    struct Case {
        std::vector<std::string> words;
        std::string node, config_file;
    };
    // The first word after --console decides: "3" is taken as the node and the next word as the
    // file, while KENO.CFG leaves the node empty. A word after both, such as "more", is ignored.
    const Case cases[] = {
        {{"--console"}, "", ""},
        {{"--console", "3"}, "3", ""},
        {{"--console", "3", "/srv/bbs/keno/VTR-KENO.CFG"}, "3", "/srv/bbs/keno/VTR-KENO.CFG"},
        {{"--console", "KENO.CFG"}, "", "KENO.CFG"},
        {{"--console", "12", "KENO.CFG", "more"}, "12", "KENO.CFG"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.words);
        // The cases share the lines below, so a failure has to carry its words to be told apart.
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(line.error, "");
        EXPECT_TRUE(line.console);
        EXPECT_EQ(line.console_node, c.node);
        EXPECT_EQ(line.config_file, c.config_file);
    }
    EXPECT_NE(command_line_usage().find("--console [NODE] [CONFIGFILE]"), std::string::npos);
    EXPECT_NE(command_line_help().find("SYSOP_CONSOLE_PATH"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    EXPECT_TRUE(parse({"-h"}).help);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"-V"}).version);
    EXPECT_TRUE(parse({"--version"}).version);
    EXPECT_NE(command_line_help().find("--drop-file"), std::string::npos);
}

// Each parameter is a whole command line. Any error text passes here; the exact wording is checked
// in AWrongOptionIsNamedAsTyped.
class WrongOption : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(WrongOption, IsAnError) { EXPECT_NE(parse(GetParam()).error, "") << ::testing::PrintToString(GetParam()); }

// Ports 0 and 65536 lie just outside 1 to 65535. "socket:4x" starts with a number but is not one
// to its end, "connect::23" has an empty host, and "--help=yes" gives a value to an option that
// takes none.
INSTANTIATE_TEST_SUITE_P(
    Words, WrongOption,
    ::testing::Values(std::vector<std::string>{"-x"}, std::vector<std::string>{"--frobnicate"},
                      std::vector<std::string>{"-d"}, std::vector<std::string>{"--drop-file"},
                      std::vector<std::string>{"--drop-file="}, std::vector<std::string>{"--line"},
                      std::vector<std::string>{"--line", "serial"}, std::vector<std::string>{"--line", "socket:"},
                      std::vector<std::string>{"--line", "socket:-1"}, std::vector<std::string>{"--line", "socket:4x"},
                      std::vector<std::string>{"--line", "connect:host"},
                      std::vector<std::string>{"--line", "connect::23"},
                      std::vector<std::string>{"--line", "connect:host:0"},
                      std::vector<std::string>{"--line", "connect:host:65536"},
                      std::vector<std::string>{"--telnet", "maybe"}, std::vector<std::string>{"--charset", "latin1"},
                      std::vector<std::string>{"--help=yes"}));

// The message names the option as typed, wherever it stands: the first word
// after the program name too (glibc's parse, started afresh at optind 0,
// moves optind to 1 before it reads that word).
TEST(CommandLine, AWrongOptionIsNamedAsTyped) {
    struct Case {
        std::vector<std::string> words;
        std::string error;
    };
    // A value after "=" is left out of the name, so "--bogus=1" is reported as '--bogus'. In a
    // group of letters only the wrong one is named: "-hx" gives '-x', and "-hd" gives '-d' because
    // d finds no value. The short form "--li" is understood as --line but quoted as it was typed.
    const Case cases[] = {
        {{"--bogus", "x"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--line", "stdio", "--bogus", "--telnet", "on"}, "unknown option '--bogus'"},
        {{"-d", "DOOR.SYS", "-x", "KENO.CFG"}, "unknown option '-x'"},
        {{"--telnet", "on", "--bogus"}, "unknown option '--bogus'"},
        {{"-V", "-hx"}, "unknown option '-x'"},
        {{"-xh"}, "unknown option '-x'"},
        {{"--line"}, "'--line' needs a value"},
        {{"-d"}, "'-d' needs a value"},
        {{"--drop-file"}, "'--drop-file' needs a value"},
        {{"--li"}, "'--li' needs a value"},
        {{"-V", "--telnet", "on", "--charset"}, "'--charset' needs a value"},
        {{"--charset", "utf8", "-hd"}, "'-d' needs a value"},
        // In the middle a value-taking option takes the next word, whatever it is.
        {{"--telnet", "on", "--line", "--charset", "utf8"},
         "--line takes stdio, socket:FD, connect:HOST:PORT or local, not '--charset'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.words));
        EXPECT_EQ(parse(c.words).error, c.error);
    }
}

// The commands beside a call (--scores-json and the league's) take the
// configuration file as the door does, a number among them (they name no
// node), and each is in the usage and the help.
TEST(CommandLine, CommandsBesideACallTakeAConfigurationFile) {
    // The pointer to member lets one loop check a different bool of CommandLine for each option.
    struct Command {
        const char* option;
        bool CommandLine::*flag;
    };
    const Command commands[] = {{"--scores-json", &CommandLine::scores_json},
                                {"--league-keygen", &CommandLine::league_keygen},
                                {"--league-sync", &CommandLine::league_sync},
                                {"--league-json", &CommandLine::league_json},
                                {"--web-page", &CommandLine::web_page}};
    for (const Command& command : commands) {
        struct Case {
            std::vector<std::string> words;
            std::string config_file;
        };
        // Built anew for each command, as its option is the first word. "3" must come out as the
        // file here, where --console would take it as the node.
        const Case cases[] = {
            {{command.option}, ""},
            {{command.option, "/srv/bbs/keno/VTR-KENO.CFG"}, "/srv/bbs/keno/VTR-KENO.CFG"},
            {{command.option, "3", "more"}, "3"},
        };
        for (const Case& c : cases) {
            const CommandLine line = parse(c.words);
            SCOPED_TRACE(::testing::PrintToString(c.words));
            EXPECT_EQ(line.error, "");
            EXPECT_TRUE(line.*command.flag);
            EXPECT_FALSE(line.console);
            EXPECT_EQ(line.config_file, c.config_file);
        }
        // Without the option the flag stays false, so the true seen above comes from the option
        // and not from a default.
        EXPECT_FALSE(parse({"KENO.CFG"}).*command.flag);
        EXPECT_NE(command_line_usage().find(std::string(command.option) + " [CONFIGFILE]"), std::string::npos);
        EXPECT_NE(command_line_help().find(std::string(command.option) + " [CONFIGFILE]"), std::string::npos);
        // No command may set another's flag: each of the five is parsed against the other four,
        // and its own flag is skipped because it is rightly true.
        for (const Command& other : commands)
            if (other.flag != command.flag) {
                // The message names the flag that was wrongly set, not the option that was parsed.
                EXPECT_FALSE(parse({command.option}).*other.flag) << other.option;
            }
    }
}

}  // namespace
