// The league's keywords: none at all (the league is off), or a complete set
// whose every value is checked; a partial set is a configuration error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "league/ftn_address.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// Both keys are 43 characters long, and the faults further down are cut from KEY_A: substr(1)
// leaves 42 characters, and substr(0, 42) plus one character changes just the last. A key of
// another length here would break those cases.
const std::string KEY_A = "h1VNeBGTv-4o0QYRShY3ZU7Pz2UmDSkHnE3rqBlEZ-0";
const std::string KEY_B = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8";

// load() writes these two lines ahead of the league's, so the lines a test passes concern the
// league alone.
const std::vector<std::string> BASE = {"DORINFO_FILE D", "DOOR_PATH x"};

// A member board's complete set.
const std::vector<std::string> MEMBER = {
    "LEAGUE_NAME KENO21",        "LEAGUE_BOARD The Keno Pit",   "LEAGUE_ADDRESS 21:1/101",
    "LEAGUE_HUB 21:1/100 " + KEY_A, "LEAGUE_OUTBOUND /srv/ftn/outb", "LEAGUE_INBOUND /srv/ftn/inbound",
};

// The set with one line replaced (keyword matched) or, with an empty line,
// removed; a line with a new keyword is added.
std::vector<std::string> with(std::vector<std::string> lines, const std::string& line, bool remove = false) {
    // A line without a blank gives npos here, and substr then takes the whole line. So
    // "LEAGUE_HUB" with remove set finds the hub's line, and "LEAGUE_NAME" without it leaves the
    // keyword with no value behind it.
    const std::string keyword = line.substr(0, line.find(' '));
    // The first line with the keyword is changed and the search ends there, so this cannot add a
    // second LEAGUE_MEMBER; tests that need several use push_back. The return also matters after
    // erase, which leaves the iterator invalid.
    for (auto it = lines.begin(); it != lines.end(); ++it)
        if (it->substr(0, it->find(' ')) == keyword) {
            if (remove)
                lines.erase(it);
            else
                *it = line;
            return lines;
        }
    lines.push_back(line);
    return lines;
}

// Turns a list of league lines into a real configuration file in the scratch directory and runs
// the door's own reader on it. The results are then read from the shared bbs, or from the log when
// the load is fatal.
class LeagueConfiguration : public NodeTest {
  protected:
    void load(const std::vector<std::string>& league) {
        std::string text;
        for (const std::string& line : BASE) text += line + "\r\n";
        for (const std::string& line : league) text += line + "\r\n";
        write_file(dir.file("VTR-KENO.CFG"), text);
        load_configuration();
    }
};

TEST_F(LeagueConfiguration, WithoutAnyLeagueKeywordTheLeagueIsOff) {
    load({});
    EXPECT_FALSE(league_configured());
    EXPECT_EQ(bbs.league_name, "");
    EXPECT_EQ(bbs.league_outbound, "");
    EXPECT_TRUE(bbs.league_members.empty());
    EXPECT_EQ(bbs.league_hub.address, "");
}

TEST_F(LeagueConfiguration, AMemberBoardsSet) {
    load(with(with(MEMBER, "LEAGUE_ANSI_FILE /srv/bbs/text/league.ans  "), "LEAGUE_ASCII_FILE league.asc"));
    EXPECT_TRUE(league_configured());
    EXPECT_EQ(bbs.league_name, "KENO21");
    EXPECT_EQ(bbs.league_board, "The Keno Pit");
    EXPECT_EQ(bbs.league_address, "21:1/101");
    EXPECT_EQ(bbs.league_hub.address, "21:1/100");
    EXPECT_EQ(bbs.league_hub.public_key, KEY_A);
    EXPECT_TRUE(bbs.league_members.empty());
    // A directory comes back with one backslash added to its end, while the two text file paths
    // below come back without one.
    EXPECT_EQ(bbs.league_outbound, "/srv/ftn/outb\\");
    EXPECT_EQ(bbs.league_inbound, "/srv/ftn/inbound\\");
    EXPECT_EQ(bbs.league_ansi_path, "/srv/bbs/text/league.ans");  // trailing blanks dropped
    EXPECT_EQ(bbs.league_ascii_path, "league.asc");
    EXPECT_EQ(bbs.league_flavour, "crash");  // a member's files go to the hub at once
}

// The flow file's flavour: the role's default, or the sysop's word in any case.
TEST_F(LeagueConfiguration, TheFlavourFitsTheRoleUnlessGiven) {
    // The role follows from which keyword is there: taking out LEAGUE_HUB and adding a
    // LEAGUE_MEMBER makes the member's set a hub's.
    std::vector<std::string> hub = with(with(MEMBER, "LEAGUE_HUB", true), "LEAGUE_MEMBER 21:1/102 " + KEY_A);
    struct Case {
        std::vector<std::string> lines;
        const char* flavour;
    } cases[] = {
        {hub, "hold"},  // members collect the hub's files when they poll
        {MEMBER, "crash"},
        {with(MEMBER, "LEAGUE_FLAVOUR normal"), "normal"},
        {with(hub, "LEAGUE_FLAVOUR Direct  "), "direct"},
        {with(hub, "LEAGUE_FLAVOUR CRASH"), "crash"},
        {with(MEMBER, "LEAGUE_FLAVOUR hold"), "hold"},
    };
    for (const Case& c : cases) {
        // All the cases load into the same bbs, so each starts from a fresh state and is not
        // judged by what the one before left there.
        reset_all_state();
        load(c.lines);
        EXPECT_EQ(bbs.league_flavour, c.flavour);
    }
}

TEST_F(LeagueConfiguration, AHubsSetKeepsEveryMemberInOrder) {
    std::vector<std::string> lines = with(MEMBER, "LEAGUE_HUB", true);
    // The set's own address 21:1/101 is about to be listed as a member, so the board moves to
    // 21:1/100 first; a board may not be its own member.
    lines = with(lines, "LEAGUE_ADDRESS 21:1/100@fsxnet");
    lines.push_back("LEAGUE_MEMBER 21:1/101 " + KEY_A);
    // One line tries several freedoms of the syntax: a keyword in small letters, an equals sign, a
    // tab before the key and a blank after it.
    lines.push_back("league_member = 21:1/102.5@fsxnet\t" + KEY_B + " ");
    load(lines);
    ASSERT_EQ(bbs.league_members.size(), 2u);
    EXPECT_EQ(bbs.league_members[0].address, "21:1/101");
    EXPECT_EQ(bbs.league_members[1].address, "21:1/102.5@fsxnet");
    EXPECT_EQ(bbs.league_members[1].public_key, KEY_B);
    EXPECT_EQ(bbs.league_hub.address, "");
}

TEST_F(LeagueConfiguration, AHubTakesTwoThousandMembersAndNoMore) {
    std::vector<std::string> lines = with(with(MEMBER, "LEAGUE_HUB", true), "LEAGUE_ADDRESS 21:1/0");
    // The node number i differs in each line, so no address is given twice: 999 becomes 21:1/999,
    // 1000 becomes 21:2/1000 and 2000 becomes 21:3/2000. The board's own 21:1/0 is not among them,
    // as i starts at 1.
    for (int i = 1; i <= 2000; ++i)
        lines.push_back("LEAGUE_MEMBER 21:" + std::to_string(i / 1000 + 1) + "/" + std::to_string(i) + " " + KEY_A);
    load(lines);
    EXPECT_EQ(bbs.league_members.size(), 2000u);
    // This address is new as well, so the count is the one thing wrong with the set.
    lines.push_back("LEAGUE_MEMBER 21:9/9 " + KEY_A);
    reset_all_state();
    // The load runs in a child process, so whatever it does to bbs is lost when it exits; the log
    // it wrote remains for the next check.
    EXPECT_EXIT(load(lines), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("Configuration Error, more than 2000 LEAGUE_MEMBER lines"), std::string::npos);
}

// A set of lines and the text expected after "Configuration Error, " in the log.
struct Fault {
    std::vector<std::string> lines;
    std::string message;
};

class LeagueFaults : public LeagueConfiguration, public ::testing::WithParamInterface<Fault> {};

TEST_P(LeagueFaults, AreFatalAndLogged) {
    EXPECT_EXIT(load(GetParam().lines), ::testing::ExitedWithCode(5), "");
    // The whole log is compared, so a second message, or another fault found first, fails the test
    // too.
    EXPECT_EQ(log(), "13:15:42 02-03-126    Configuration Error, " + GetParam().message + "\r\n");
}

// The member listed here has the same address as LEAGUE_ADDRESS in MEMBER, so a caller has to
// replace one of the two, unless that clash is what it tests.
std::vector<std::string> hub_set() {
    return with(with(MEMBER, "LEAGUE_HUB", true), "LEAGUE_MEMBER 21:1/101 " + KEY_A);
}

// Where several keywords are missing, the expected message shows the order of the checks:
// LEAGUE_NAME alone is told about LEAGUE_BOARD, not about the address. A bare LEAGUE_INBOUND
// counts as not set, but a bare LEAGUE_NAME, LEAGUE_BOARD or LEAGUE_FLAVOUR is a bad value. The
// last case shows that a domain does not make another board: 21:1/101@fsxnet is still 21:1/101.
INSTANTIATE_TEST_SUITE_P(
    Lines, LeagueFaults,
    ::testing::Values(
        // A partial set.
        Fault{{"LEAGUE_ANSI_FILE league.ans"}, "LEAGUE_NAME not set"},
        Fault{{"LEAGUE_NAME KENO21"}, "LEAGUE_BOARD not set"},
        Fault{with(MEMBER, "LEAGUE_ADDRESS", true), "LEAGUE_ADDRESS not set"},
        Fault{with(MEMBER, "LEAGUE_OUTBOUND", true), "LEAGUE_OUTBOUND not set"},
        Fault{with(MEMBER, "LEAGUE_INBOUND", true), "LEAGUE_INBOUND not set"},
        Fault{with(MEMBER, "LEAGUE_INBOUND"), "LEAGUE_INBOUND not set"},
        Fault{with(MEMBER, "LEAGUE_HUB", true), "LEAGUE_HUB or LEAGUE_MEMBER not set"},
        Fault{with(MEMBER, "LEAGUE_MEMBER 21:1/102 " + KEY_B),
              "LEAGUE_HUB and LEAGUE_MEMBER cannot both be set: a member names its hub, the hub its members"},
        // Bad values.
        Fault{with(MEMBER, "LEAGUE_NAME"), "LEAGUE_NAME must be 1 to 8 letters and digits"},
        Fault{with(MEMBER, "LEAGUE_NAME KENOLEAG9"), "LEAGUE_NAME must be 1 to 8 letters and digits"},
        Fault{with(MEMBER, "LEAGUE_NAME KENO-21"), "LEAGUE_NAME must be 1 to 8 letters and digits"},
        Fault{with(MEMBER, "LEAGUE_NAME KENO 21"), "LEAGUE_NAME must be 1 to 8 letters and digits"},
        Fault{with(MEMBER, "LEAGUE_BOARD " + std::string(31, 'b')),
              "LEAGUE_BOARD must be 1 to 30 printable characters"},
        Fault{with(MEMBER, "LEAGUE_BOARD The \x1b[5mPit"), "LEAGUE_BOARD must be 1 to 30 printable characters"},
        Fault{with(MEMBER, "LEAGUE_BOARD Pit\x7f"), "LEAGUE_BOARD must be 1 to 30 printable characters"},
        Fault{with(MEMBER, "LEAGUE_BOARD"), "LEAGUE_BOARD must be 1 to 30 printable characters"},
        Fault{with(MEMBER, "LEAGUE_ADDRESS 21:1"),
              "LEAGUE_ADDRESS must be an FTN address, zone:net/node or zone:net/node.point"},
        Fault{with(MEMBER, "LEAGUE_ADDRESS 0:1/101"),
              "LEAGUE_ADDRESS must be an FTN address, zone:net/node or zone:net/node.point"},
        Fault{with(MEMBER, "LEAGUE_HUB 21:1/100"), "LEAGUE_HUB must be an FTN address and a public key"},
        Fault{with(MEMBER, "LEAGUE_HUB " + KEY_A), "LEAGUE_HUB must be an FTN address and a public key"},
        Fault{with(MEMBER, "LEAGUE_HUB 21:1/100 " + KEY_A.substr(1)),
              "LEAGUE_HUB must be an FTN address and a public key"},
        Fault{with(MEMBER, "LEAGUE_HUB 21:1/100 " + KEY_A + " extra"),
              "LEAGUE_HUB must be an FTN address and a public key"},
        Fault{with(MEMBER, "LEAGUE_HUB 21:1/100 " + KEY_A.substr(0, 42) + "1"),  // spare bits set
              "LEAGUE_HUB must be an FTN address and a public key"},
        Fault{with(MEMBER, "LEAGUE_HUB 21:1/101 " + KEY_A), "LEAGUE_HUB is this board's own LEAGUE_ADDRESS"},
        Fault{with(MEMBER, "LEAGUE_FLAVOUR immediate"), "LEAGUE_FLAVOUR must be normal, crash, direct or hold"},
        Fault{with(MEMBER, "LEAGUE_FLAVOUR"), "LEAGUE_FLAVOUR must be normal, crash, direct or hold"},
        Fault{{"LEAGUE_FLAVOUR hold"}, "LEAGUE_NAME not set"},
        Fault{with(hub_set(), "LEAGUE_MEMBER 21:1/101 " + KEY_A.substr(0, 42) + "+"),
              "LEAGUE_MEMBER must be an FTN address and a public key"},
        Fault{with(hub_set(), "LEAGUE_MEMBER 21:1/101@fsxnet " + KEY_A),  // the board itself
              "LEAGUE_MEMBER 21:1/101@fsxnet is this board or a member given twice"}));

TEST_F(LeagueConfiguration, AMemberGivenTwiceIsAFault) {
    std::vector<std::string> lines = hub_set();
    lines = with(lines, "LEAGUE_ADDRESS 21:1/100");
    lines.push_back("LEAGUE_MEMBER 21:1/102 " + KEY_B);
    // Point 0 is the node itself, so 21:1/101.0 repeats 21:1/101 although text and key both
    // differ. The message quotes the address as it was written.
    lines.push_back("LEAGUE_MEMBER 21:1/101.0 " + KEY_B);
    EXPECT_EXIT(load(lines), ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(log(), "13:15:42 02-03-126    Configuration Error, LEAGUE_MEMBER 21:1/101.0 is this board or a "
                     "member given twice\r\n");
}

// The configuration checks an address with a reader of its own (the bbs
// layer cannot use the league's); both must take the same texts.
TEST_F(LeagueConfiguration, TakesTheAddressesTheLeagueReads) {
    // No expected answer is written beside these texts: ftn_address_parse gives it, and the
    // configuration has to agree. Many sit on or just past a limit, such as 65535 and 65536.
    const char* texts[] = {"21:1/100",       "21:1/100.12",  "2:5020/1.65535@FidoNet", "32767:65535/65535",
                           "1:0/0",          "00021:00001/00100", "32768:1/1",         "21:1/65536",
                           "21:1/1.65536",   "21:1/1@",      "21:1/1@abcdefghi",       "21:1/1@a.b",
                           "21:1/1.",        "21:/1",        ":1/1",                   "21:1/1x",
                           "000021:1/1",     "21:-1/1",      "21:1/1@fsx-net_2"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        FtnAddress parsed;
        const bool league_takes = ftn_address_parse(text, parsed);
        // The hub moves to 9:9/9 because the first text, 21:1/100, is the hub's address in MEMBER,
        // and a hub equal to the board is a fault of its own.
        const std::vector<std::string> lines =
            with(with(MEMBER, "LEAGUE_HUB 9:9/9 " + KEY_A), std::string("LEAGUE_ADDRESS ") + text);
        if (league_takes) {
            reset_all_state();
            load(lines);
            // The address is kept as the sysop wrote it, leading zeros and domain included, not
            // rebuilt from the parsed numbers.
            EXPECT_EQ(bbs.league_address, text);
        } else {
            EXPECT_EXIT(load(lines), ::testing::ExitedWithCode(5), "");
        }
    }
}

}  // namespace
