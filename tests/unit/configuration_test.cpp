// The sysop's keyword file: what each line sets, and every fault it reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "door/door_kit.h"
#include "game/game_rules.h"
#include "support/door_fixture.h"
#include "support/scratch_dir.h"

namespace {

// The lines of a DOS text file.
std::string dos_lines(const std::vector<std::string>& lines) {
    std::string text;
    // Every line gets its CR LF, the last one too: the reader ignores a line without its end, so
    // joining the lines with separators would lose the final keyword.
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The fewest lines that load without a fault once EXITINFO_FILE is given, which is what makes
// BBS_VERSION necessary. DOOR_PATH has no closing backslash here, so the tests can see the loader
// add one.
const std::vector<std::string> REQUIRED = {
    "DORINFO_FILE DORINFO1.DEF",
    "EXITINFO_FILE EXITINFO.BBS",
    "BBS_VERSION 2",
    "DOOR_PATH c:\\doors\\keno",
};

// Runs the real loader on a real file in the test's own folder. load_configuration takes no
// arguments and returns nothing: its results are read from the globals bbs, game and door_kit, and
// its faults from the log.
class Configuration : public NodeTest {
  protected:

    // Resets nothing itself, so a test that loads twice starts the second time from what the first
    // left, unless it calls reset_all_state between them.
    void load(const std::vector<std::string>& lines) {
        write_file(dir.file("VTR-KENO.CFG"), dos_lines(lines));
        load_configuration();
    }
    // The extra lines follow the required ones. As the last occurrence of a keyword wins, a test
    // can replace a required value, such as DOOR_PATH, just by giving it again.
    void load_with_required(const std::vector<std::string>& extra) {
        std::vector<std::string> lines = REQUIRED;
        lines.insert(lines.end(), extra.begin(), extra.end());
        load(lines);
    }
};

TEST_F(Configuration, RequiredKeywordsAndDefaults) {
    load(REQUIRED);
    EXPECT_EQ(bbs.dorinfo_path, "DORINFO1.DEF");
    EXPECT_EQ(bbs.exitinfo_path, "EXITINFO.BBS");
    EXPECT_EQ(door_kit.control[DC_EXITINFO_KIND], 172);
    // The loader closes a folder with a backslash. An empty BANK_PATH gets one as well, which is
    // how the default below becomes a lone backslash.
    EXPECT_EQ(bbs.door_path, "c:\\doors\\keno\\");
    EXPECT_EQ(bbs.ansi_bulletin_path, "VTR-KENO.ANS");
    EXPECT_EQ(bbs.ascii_bulletin_path, "VTR-KENO.ASC");
    EXPECT_EQ(bbs.bank_type, BANK_OFF);
    EXPECT_EQ(bbs.bank_path, "\\");  // the root of the current drive
    EXPECT_EQ(game.minimum_bet, 1);
    EXPECT_EQ(game.maximum_bet, 10);
    EXPECT_EQ(game.fake_play_allowed, 1);
    // A load without faults writes no log at all.
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.LOG")));
}

TEST_F(Configuration, VersionOneSelectsTheShortLayout) {
    load({"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 1", "DOOR_PATH x"});
    // Version 1 gives 171 where version 2 gives 172, so this entry shows which version the loader
    // took.
    EXPECT_EQ(door_kit.control[DC_EXITINFO_KIND], 171);
}

// One line, as the reader takes it.
struct LineCase {
    std::string line;     // without its line end
    // Empty when the line should change nothing: no entry has an empty name, so each one is then
    // checked to be untouched.
    std::string keyword;  // the entry expected to change
    std::string text;     // its text value
    int32_t number;       // or its number
};

// A case by its line (the struct's padding is no value to print).
void PrintTo(const LineCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.line); }

// Needs no node or file, since config_parse_line works only on the list of entries handed to it.
class ConfigLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigLine, SetsTheEntry) {
    const LineCase& c = GetParam();
    // A small table of the test's own, each entry starting with empty text and zero, so that any
    // change comes from the one line parsed. The kind decides which of the two values a line
    // fills.
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0},   {"BANK_TYPE", CONFIG_TEXT, "", 0},
                                         {"MINIMUM_BET", CONFIG_NUMBER, "", 0}, {"FAKE_PLAY", CONFIG_TEXT, "", 0},
                                         {"ANSI_SCORE_FILE", CONFIG_TEXT, "", 0}};
    config_parse_line(keywords, c.line + "\r\n");
    for (const ConfigEntry& e : keywords) {
        if (e.name == c.keyword) {
            EXPECT_EQ(e.text, c.text);
            EXPECT_EQ(e.number, c.number);
        } else {
            // A line may set its own keyword and nothing else.
            EXPECT_EQ(e.text, "") << e.name;
            EXPECT_EQ(e.number, 0) << e.name;
        }
    }
}

// Punctuation and blanks before the keyword are skipped, as are the separators after it. A
// backslash that begins the value goes with them (\BBS\KENO.ANS becomes BBS\KENO.ANS), while a
// slash or a dot stays. Trailing blanks are kept. A number ends at its first non-digit, loses its
// minus sign, and is 0 when there are no digits. Text is cut at 79 characters, so 120 letters come
// back as 79.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigLine,
    ::testing::Values(
        LineCase{"door_path = c:\\doors\\keno", "DOOR_PATH", "c:\\doors\\keno", 0},
        LineCase{"ANSI_SCORE_FILE \\BBS\\KENO.ANS", "ANSI_SCORE_FILE", "BBS\\KENO.ANS", 0},
        LineCase{"DOOR_PATH C:\\BBS\\", "DOOR_PATH", "C:\\BBS\\", 0},
        LineCase{"MINIMUM_BET -5", "MINIMUM_BET", "", 5},
        LineCase{"MINIMUM_BET 7 minutes", "MINIMUM_BET", "", 7},
        LineCase{"MINIMUM_BET lots", "MINIMUM_BET", "", 0},
        LineCase{"FAKE_PLAY OFF ", "FAKE_PLAY", "OFF ", 0},
        LineCase{"=== BANK_TYPE VTR", "BANK_TYPE", "VTR", 0},
        LineCase{"  #DOOR_PATH x", "DOOR_PATH", "x", 0},
        LineCase{"DOOR_PATH: d:\\games\\keno data ", "DOOR_PATH", "d:\\games\\keno data ", 0},
        LineCase{"DOOR_PATH", "DOOR_PATH", "", 0},
        LineCase{"UNKNOWN_WORD value", "", "", 0},
        LineCase{"", "", "", 0},
        // Unix paths may begin with a slash or a dot.
        LineCase{"DOOR_PATH /srv/bbs/keno", "DOOR_PATH", "/srv/bbs/keno", 0},
        LineCase{"DOOR_PATH=./data", "DOOR_PATH", "./data", 0},
        LineCase{"DOOR_PATH ../shared/keno", "DOOR_PATH", "../shared/keno", 0},
        LineCase{"DOOR_PATH " + std::string(120, 'k'), "DOOR_PATH", std::string(79, 'k'), 0}));

// A bare LF ends the value just as CR LF does in the cases above.
TEST(ConfigLineEnds, AUnixLineEndIsNotPartOfTheValue) {
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0}};
    config_parse_line(keywords, "DOOR_PATH /srv/keno\n");
    EXPECT_EQ(keywords[0].text, "/srv/keno");
}

// A # or ; in the first column makes the line a comment. With a blank before it, the # is skipped
// like other punctuation, so the third line does set the maximum bet to 20.
TEST_F(Configuration, CommentsOnlyWhenTheFirstCharacterSaysSo) {
    load_with_required({"#DOOR_PATH commented", ";BANK_TYPE VTR", " #MAXIMUM_BET 20"});
    EXPECT_EQ(bbs.door_path, "c:\\doors\\keno\\");
    EXPECT_EQ(bbs.bank_type, BANK_OFF);
    EXPECT_EQ(game.maximum_bet, 20);
}

TEST_F(Configuration, TheLastOccurrenceWins) {
    // With the one in REQUIRED the file holds three DOOR_PATH lines.
    load_with_required({"DOOR_PATH first", "DOOR_PATH second"});
    EXPECT_EQ(bbs.door_path, "second\\");
}

// The blank is part of the value: the backslash is added after it, and "OFF " is not the word OFF,
// so fake play stays allowed.
TEST_F(Configuration, TrailingBlanksStayInTheValue) {
    load_with_required({"DOOR_PATH d:\\keno ", "FAKE_PLAY OFF "});
    EXPECT_EQ(bbs.door_path, "d:\\keno \\");
    EXPECT_EQ(game.fake_play_allowed, 1);
}

TEST_F(Configuration, FakePlayOffInAnyCase) {
    load_with_required({"fake_play off"});
    EXPECT_EQ(game.fake_play_allowed, 0);
}

TEST_F(Configuration, BulletinNamesAndBankPath) {
    // Score files are file names and get no backslash added; BANK_PATH is a folder and does.
    load_with_required({"ANSI_SCORE_FILE C:\\BBS\\KENO.ANS", "ASCII_SCORE_FILE", "BANK_PATH c:\\bank"});
    EXPECT_EQ(bbs.ansi_bulletin_path, "C:\\BBS\\KENO.ANS");
    EXPECT_EQ(bbs.ascii_bulletin_path, "VTR-KENO.ASC");  // empty keeps the default
    EXPECT_EQ(bbs.bank_path, "c:\\bank\\");
}

// The web page's keywords are optional; the door takes their values
// without the blanks an editor leaves after them.
TEST_F(Configuration, WebPathAndBoardName) {
    load(REQUIRED);
    // Unlike BANK_PATH, an empty WEB_PATH stays empty rather than turning into a lone backslash.
    EXPECT_EQ(bbs.web_path, "");
    EXPECT_EQ(bbs.board_name, "");
    load_with_required({"WEB_PATH /var/www/bbs  ", "BOARD_NAME The Keno Den \xb0 "});
    // The blanks are cut before the backslash is added; for DOOR_PATH they would have stayed in
    // front of it.
    EXPECT_EQ(bbs.web_path, "/var/www/bbs\\");
    EXPECT_EQ(bbs.board_name, "The Keno Den \xb0");
}

TEST_F(Configuration, APathThatAlreadyEndsInABackslashKeepsIt) {
    load_with_required({"DOOR_PATH c:\\doors\\", "BANK_PATH /var/bank\\"});
    EXPECT_EQ(bbs.door_path, "c:\\doors\\");
    EXPECT_EQ(bbs.bank_path, "/var/bank\\");
}

struct BankCase {
    std::string line;
    uint8_t type;
};

// Uses WithParamInterface because the Configuration fixture already brings in the test base class,
// which TestWithParam would bring in a second time. The parameterised fixtures below do the same.
class BankTypes : public Configuration, public ::testing::WithParamInterface<BankCase> {};

TEST_P(BankTypes, SelectTheBank) {
    load_with_required({GetParam().line});
    EXPECT_EQ(bbs.bank_type, GetParam().type);
}

// Case does not matter in the bank's name. The last case is a comment line, so it checks the
// default.
INSTANTIATE_TEST_SUITE_P(Types, BankTypes,
                         ::testing::Values(BankCase{"BANK_TYPE vtr", BANK_VTR}, BankCase{"BANK_TYPE VTR", BANK_VTR},
                                           BankCase{"BANK_TYPE the_bank", BANK_THE_BANK},
                                           BankCase{"BANK_TYPE OFF", BANK_OFF}, BankCase{"BANK_TYPE NONE", BANK_OFF},
                                           BankCase{"# no bank", BANK_OFF}));

struct BetCase {
    std::vector<std::string> lines;
    int minimum;
    int maximum;
};

class BetLimits : public Configuration, public ::testing::WithParamInterface<BetCase> {};

// A limit out of range falls back to its default, not to the nearest bound: a maximum of 200 gives
// 10, not 100.
TEST_P(BetLimits, AreKeptWithinOneToAHundred) {
    load_with_required(GetParam().lines);
    EXPECT_EQ(game.minimum_bet, GetParam().minimum);
    EXPECT_EQ(game.maximum_bet, GetParam().maximum);
}

// Values are cut to 16 bits before the range check. 65537 becomes 1, which is also the default and
// so proves little; 65538 becomes 2, which only the cut explains. A minimum above the maximum, 20
// against 10, gives the defaults 1 and 10. Equal limits are accepted, and 100 is still in range.
INSTANTIATE_TEST_SUITE_P(
    Limits, BetLimits,
    ::testing::Values(BetCase{{}, 1, 10}, BetCase{{"MINIMUM_BET 0"}, 1, 10}, BetCase{{"MAXIMUM_BET 200"}, 1, 10},
                      BetCase{{"MINIMUM_BET 20", "MAXIMUM_BET 10"}, 1, 10},
                      BetCase{{"MINIMUM_BET 5", "MAXIMUM_BET 50"}, 5, 50},
                      BetCase{{"MINIMUM_BET 100", "MAXIMUM_BET 100"}, 100, 100},
                      BetCase{{"MINIMUM_BET 101", "MAXIMUM_BET 0"}, 1, 10},
                      BetCase{{"MINIMUM_BET 65537"}, 1, 10},  // the low 16 bits: 1
                      BetCase{{"MINIMUM_BET 65538", "MAXIMUM_BET 65546"}, 2, 10},
                      BetCase{{"MINIMUM_BET -5"}, 5, 10}));

struct FaultCase {
    // The whole file, loaded without REQUIRED, since most cases depend on a keyword being absent.
    std::vector<std::string> lines;
    std::string message;
};

class ConfigurationFaults : public Configuration, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ConfigurationFaults, AreFatalAndLogged) {
    // The load runs in a child process that must exit with code 5. The globals it changes are lost
    // with it, but the log it wrote is on disk for the next check.
    EXPECT_EXIT(load(GetParam().lines), ::testing::ExitedWithCode(5), "");
    // Compares the entire log, so a fault must leave exactly one line. The time is fixed, which
    // lets it be spelled out.
    EXPECT_EQ(log(), "13:15:42 02-03-126    " + GetParam().message + "\r\n");
}

// Only the first fault found is reported, so these cases also fix the order of the checks. A
// version of 0 or one without digits counts as not set. 257 is refused, though its low byte is 1:
// the version is not cut to a byte before it is checked.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigurationFaults,
    ::testing::Values(
        FaultCase{{"EXITINFO_FILE E", "BBS_VERSION 1", "DOOR_PATH x"}, "Configuration Error, DORINFO_FILE not set"},
        FaultCase{{"DORINFO_FILE D", "BBS_VERSION 1", "DOOR_PATH x", "TIME_RETURN EXITINFO"},
                  "Configuration Error, TIME_RETURN EXITINFO needs EXITINFO_FILE"},
        FaultCase{{"DORINFO_FILE D", "DOOR_PATH x", "TIME_RETURN DOOR32"},
                  "Configuration Error, TIME_RETURN must be EXITINFO, DOOR_SYS, MODUSER or NONE"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "DOOR_PATH x"}, "Configuration Error, BBS_VERSION not set"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION two", "DOOR_PATH x"},
                  "Configuration Error, BBS_VERSION not set"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 0", "DOOR_PATH x"},
                  "Configuration Error, BBS_VERSION not set"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 1", "DOOR_PATH"},
                  "Configuration Error, DOOR_PATH not set"},
        // "must be 1 or 2" comes after the DOOR_PATH check.
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 3"}, "Configuration Error, DOOR_PATH not set"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 3", "DOOR_PATH x"},
                  "Configuration Error, BBS_VERSION must be 1 or 2"},
        FaultCase{{"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 257", "DOOR_PATH x"},
                  "Configuration Error, BBS_VERSION must be 1 or 2"},
        FaultCase{{"BBS_VERSION 1", "DOOR_PATH x"}, "Configuration Error, DORINFO_FILE not set"}));

// Without EXITINFO_FILE the door runs on the drop file alone: BBS_VERSION
// is not needed, and the time goes back as TIME_RETURN says.
struct TimeReturnCase {
    std::vector<std::string> lines;
    bool exitinfo_used;
    uint8_t time_return;
};

class TimeReturnSetting : public Configuration, public ::testing::WithParamInterface<TimeReturnCase> {};

TEST_P(TimeReturnSetting, FollowsTheKeywordOrItsDefault) {
    // Not REQUIRED, which names EXITINFO_FILE: a later line could not take that away again.
    std::vector<std::string> lines = {"DORINFO_FILE D", "DOOR_PATH x"};
    lines.insert(lines.end(), GetParam().lines.begin(), GetParam().lines.end());
    load(lines);
    EXPECT_EQ(bbs.exitinfo_used, GetParam().exitinfo_used);
    EXPECT_EQ(bbs.time_return, GetParam().time_return);
}

// Without TIME_RETURN the default follows EXITINFO_FILE: EXITINFO when it is given, NONE when it
// is not. A TIME_RETURN line overrides either.
INSTANTIATE_TEST_SUITE_P(
    Settings, TimeReturnSetting,
    ::testing::Values(TimeReturnCase{{"EXITINFO_FILE E", "BBS_VERSION 1"}, true, TIME_RETURN_EXITINFO},
                      TimeReturnCase{{}, false, TIME_RETURN_NONE},
                      TimeReturnCase{{"BBS_VERSION 7"}, false, TIME_RETURN_NONE},  // no EXITINFO: not looked at
                      TimeReturnCase{{"TIME_RETURN door_sys"}, false, TIME_RETURN_DOOR_SYS},
                      TimeReturnCase{{"TIME_RETURN MODUSER"}, false, TIME_RETURN_MODUSER},
                      TimeReturnCase{{"EXITINFO_FILE E", "BBS_VERSION 2", "TIME_RETURN NONE"}, true,
                                     TIME_RETURN_NONE},
                      TimeReturnCase{{"EXITINFO_FILE E", "BBS_VERSION 1", "TIME_RETURN MODUSER"}, true,
                                     TIME_RETURN_MODUSER}));

TEST_F(Configuration, ALastLineWithoutItsLineEndIsIgnored) {
    // DOOR_PATH is added outside dos_lines so that it has no line end. The loader then reports it
    // as not set, although the file names it.
    write_file(dir.file("VTR-KENO.CFG"), dos_lines({"DORINFO_FILE D", "EXITINFO_FILE E", "BBS_VERSION 1"}) +
                                             "DOOR_PATH x");
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("Configuration Error, DOOR_PATH not set"), std::string::npos);
}

TEST_F(Configuration, AMissingFileIsNamedInTheMessage) {
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("    Unable to Open/Read Configuration File VTR-KENO.CFG\r\n"), std::string::npos);
    // Set in the parent, so the child process of the second check starts with the new name.
    bbs.config_file_name = "other.cfg";
    EXPECT_EXIT(load_configuration(), ::testing::ExitedWithCode(5), "");
    EXPECT_NE(log().find("    Unable to Open/Read Configuration File other.cfg\r\n"), std::string::npos);
}

TEST_F(Configuration, TheFileIsFoundWithoutRegardToCase) {
    write_file(dir.file("vtr-keno.cfg"), dos_lines(REQUIRED));
    load_configuration();
    // 172 comes from the file's BBS_VERSION 2, so it shows that the lower-case file was read.
    EXPECT_EQ(door_kit.control[DC_EXITINFO_KIND], 172);
}

// BBS_EVENT: where the next event comes from. Any case for the words; a time
// of day is exactly HH:MM on the 24-hour clock.
struct EventCase {
    std::string value;  // empty: the keyword is not given
    uint8_t source;
    int hour, minute;
};

class EventSetting : public Configuration, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventSetting, TakesTheGoodValues) {
    const EventCase& c = GetParam();
    // An empty value leaves the whole line out, which tests the default rather than a BBS_EVENT
    // with nothing after it.
    load_with_required(c.value.empty() ? std::vector<std::string>{} : std::vector<std::string>{"BBS_EVENT " + c.value});
    EXPECT_EQ(bbs.event_source, c.source);
    // Hour and minute are checked for a daily event alone; the zeros in the other cases are
    // fillers.
    if (c.source == EVENT_DAILY) {
        EXPECT_EQ(bbs.event_hour, c.hour);
        EXPECT_EQ(bbs.event_minute, c.minute);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, EventSetting,
                         ::testing::Values(EventCase{"", EVENT_FROM_DROP_FILE, 0, 0},
                                           EventCase{"DROP_FILE", EVENT_FROM_DROP_FILE, 0, 0},
                                           EventCase{"drop_file", EVENT_FROM_DROP_FILE, 0, 0},
                                           EventCase{"NONE", EVENT_NONE, 0, 0},
                                           EventCase{"None", EVENT_NONE, 0, 0},
                                           EventCase{"00:00", EVENT_DAILY, 0, 0},
                                           EventCase{"05:30", EVENT_DAILY, 5, 30},
                                           EventCase{"23:59", EVENT_DAILY, 23, 59}));

class BadEventSetting : public Configuration, public ::testing::WithParamInterface<std::string> {};

TEST_P(BadEventSetting, IsAFatalConfigurationError) {
    EXPECT_EXIT(load_with_required({"BBS_EVENT " + GetParam()}), ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(log(), "13:15:42 02-03-126    Configuration Error, BBS_EVENT must be DROP_FILE, NONE or a time of "
                     "day HH:MM\r\n");
}

// Near misses of each accepted form: hour and minute one past their limits, a missing digit, a
// wrong or missing colon, seconds added, and words that almost match.
INSTANTIATE_TEST_SUITE_P(Values, BadEventSetting,
                         ::testing::Values("24:00", "12:60", "5:30", " 5:30", "12:5", "12.30", "1230", "12:30:00",
                                           "1a:30", "noon", "NONE_", "DROPFILE", "-1:00"));

// LOG_PATH: the log's folder, a DOS folder like DOOR_PATH. A configuration
// fault found after it is read is already logged there; no drop file has
// told the node yet, so the line names the node's folder.
TEST_F(Configuration, LogPathIsAFolderAndTakesTheFaultsAfterIt) {
    load_with_required({"LOG_PATH c:\\bbs\\logs"});
    EXPECT_EQ(bbs.log_path, "c:\\bbs\\logs\\");
    EXPECT_EQ(bbs.event_source, EVENT_FROM_DROP_FILE);

    // Clears the LOG_PATH of the first load, so that the second can only log where its own line
    // says.
    reset_all_state();
    std::filesystem::create_directory(dir.file("logs"));
    // The file has two faults. The missing DOOR_PATH is the one logged, so it is checked before
    // BBS_EVENT.
    EXPECT_EXIT(load({"LOG_PATH " + dir.file("logs"), "DORINFO_FILE D", "BBS_EVENT later"}),
                ::testing::ExitedWithCode(5), "");
    EXPECT_FALSE(file_exists(dir.file("VTR-KENO.LOG")));
    // With LOG_PATH set the message begins with the node's folder and a colon; the next test shows
    // the same fault without them.
    EXPECT_EQ(read_file(dir.file("logs/VTR-KENO.LOG")),
              "13:15:42 02-03-126    " + std::filesystem::current_path().string() +
                  ": Configuration Error, DOOR_PATH not set\r\n");
}

TEST_F(Configuration, WithoutLogPathTheLogStaysInTheCurrentFolder) {
    load_with_required({});
    // An unset log folder stays empty and gets no backslash, which would have made it the root.
    EXPECT_EQ(bbs.log_path, "");
    EXPECT_EXIT(load({"DORINFO_FILE D"}), ::testing::ExitedWithCode(5), "");
    EXPECT_EQ(log(), "13:15:42 02-03-126    Configuration Error, DOOR_PATH not set\r\n");
}

}  // namespace
