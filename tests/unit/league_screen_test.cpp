// The League Standings screen, the league bulletins and the league's JSON,
// each from a view built here, and the main menu with and without a league.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "core/main_menu.h"
#include "door/prompt_bar.h"
#include "game/game_rules.h"
#include "league/league_bulletins.h"
#include "league/league_file.h"
#include "league/league_json.h"
#include "league/league_screen.h"
#include "league/league_view.h"
#include "support/door_fixture.h"
#include "support/json_check.h"
#include "support/scratch_dir.h"
#include "support/test_images.h"

namespace {

// Feeds league views to the screen, the bulletins and the JSON, and compares exact rows, bytes or
// values; the main menu is compared byte for byte. Most views start from three_boards(), or from
// hostile_view(), which is the same with control bytes in its texts, and one is filled from a
// decoded hub file. The screen and menu tests begin a call first and then read what was sent,
// which builds up until forget_sent(). The bulletin tests instead write to paths set in the bbs
// state, and the JSON tests need neither.
FtnAddress address(uint16_t node) { return ftn(21, 1, node); }

LeagueBoardLine board(uint16_t node, const std::string& name, uint32_t sessions, int32_t result) {
    LeagueBoardLine line;
    line.address = address(node);
    line.board = name;
    line.sessions = sessions;
    line.result = result;
    return line;
}

// An entry of a board of net 1: Hub Central is node 100, The Keno Pit 101,
// any other 102.
LeagueEntry entry(const std::string& name, const std::string& board_name, int32_t result, uint8_t game) {
    LeagueEntry e;
    e.name = name;
    e.board = board_name;
    e.address = address(board_name == "Hub Central" ? 100 : board_name == "The Keno Pit" ? 101 : 102);
    e.result = result;
    e.game = game;
    e.date = "14:30, 21st";
    return e;
}

// Three boards of KENO21 in March 2026, this board (21:1/101, The Keno Pit)
// second; the hub's file listed them out of order.
LeagueView three_boards() {
    LeagueView view;
    view.league = "KENO21";
    view.own = address(101);
    view.own_board = "The Keno Pit";
    view.has_standing = true;
    view.received_at = TEST_START_TIME;
    view.now.year = 2026;
    view.now.month = 3;
    // Results -30, 120 and 15 in this order: ranking has to turn them into Hub Central, The Keno
    // Pit, Lucky Lounge. Index 0 is therefore the board ranked last, which matters to
    // hostile_view().
    view.now.boards = {board(102, "Lucky Lounge", 4, -30), board(100, "Hub Central", 9, 120),
                       board(101, "The Keno Pit", 7, 15)};
    // Unlike the boards, these entries already stand in the order in which they are shown; the one
    // at index 1 is this board's own caller.
    view.now.top = {entry("JOHN SMITH", "Hub Central", 90, GAME_KENO), entry("MARY JONES", "The Keno Pit", 40, GAME_WILD_BALL)};
    view.now.worst = {entry("BOB", "Lucky Lounge", -50, GAME_EXTRA_BALL)};
    return view;
}

// Another board that calls itself by this board's name: its callers are
// not this board's, on the screen or in the JSON.
TEST(LeagueOwn, IsThisBoardsAddressNotItsName) {
    LeagueView view = three_boards();
    LeagueEntry impostor = entry("EVE", "The Keno Pit", 60, GAME_KENO);
    // entry() gives 101 to anyone from "The Keno Pit", so the address has to be changed by hand to
    // make the name and the address disagree.
    impostor.address = address(102);
    EXPECT_FALSE(league_view_is_own_entry(view, impostor));
    EXPECT_TRUE(league_view_is_own_entry(view, view.now.top[1]));
    LeagueBoardLine line = board(102, "The Keno Pit", 1, 60);
    EXPECT_FALSE(league_view_is_own_board(view, line));
    // Put first, so the real caller from this board moves to index 1 + 1 = 2; the JSON must still
    // tell the two apart.
    view.now.top.insert(view.now.top.begin(), impostor);
    const std::string json = league_json(view);
    EXPECT_NE(json.find("\"name\":\"EVE\",\"board\":\"The Keno Pit\",\"result\":60,\"game\":\"Keno\",\"date\":\"14:30, "
                        "21st\",\"own\":false"),
              std::string::npos)
        << json;
}

// Screen escapes and control bytes in every text another board sends.
const std::string HOSTILE = "EVIL\033[2J\033[5;5HPWN\r\n\x07\x7f";

LeagueView hostile_view() {
    LeagueView view = three_boards();
    // Lucky Lounge, with -30, so this text turns up in the third line of the boards once they are
    // ranked.
    view.now.boards[0].board = HOSTILE;
    view.now.top[0].name = HOSTILE;
    view.now.top[0].board = HOSTILE;
    view.now.top[0].date = "\033[31m9:00";
    // The length is given because a string built from the bare literal would end at the zero byte
    // and hold only "A".
    view.now.worst[0].name = std::string("A\0B", 3);
    return view;
}

class LeagueScreen : public NodeTest {
  protected:
    void SetUp() override {
        // This override stands in for the inherited SetUp, so the fixture's own preparation must
        // be called here, and before the call begins.
        DoorTest::SetUp();
        begin_call();
    }
    // Shows the screen with a key for every page; the screens the caller saw,
    // one per page.
    std::vector<AnsiScreen> shown(const LeagueView& view, size_t pages) {
        // The keys are queued before the screen runs, since each page waits for one. A key left
        // over afterwards means that fewer pages waited than the test expects.
        driver.line.type(std::string(pages, 'k'));
        show_league_standings(view);
        EXPECT_TRUE(driver.line.typed.empty());
        return split(sent());
    }
    // Cuts the output at each clearing of the screen. Bytes that hold no clear give an empty list,
    // which the tests catch by checking the number of pages first.
    static std::vector<AnsiScreen> split(const std::string& bytes) {
        std::vector<AnsiScreen> screens;
        const std::string clear = "\x1b[H\x1b[J";
        size_t at = bytes.find(clear);
        while (at != std::string::npos) {
            const size_t next = bytes.find(clear, at + clear.size());
            AnsiScreen s;
            // Feeds everything from the very start and not just this page's part, so a colour set
            // on an earlier page and still in force shows here as it would for the caller.
            s.feed(bytes.substr(0, next == std::string::npos ? bytes.size() : next));
            screens.push_back(s);
            at = next;
        }
        return screens;
    }
    // Columns count from 1, and an odd space left over goes to the right: "KENO21 League
    // Standings" has 23 characters, (80 - 23) / 2 = 28, so it starts in column 29.
    static int centred(const std::string& text) { return 1 + (80 - static_cast<int>(text.size())) / 2; }
};

TEST_F(LeagueScreen, NoStandingsYet) {
    // has_standing is left as it is by default, and that alone selects the short page.
    LeagueView view;
    view.league = "KENO21";
    view.own = address(101);
    const std::vector<AnsiScreen> pages = shown(view, 1);
    ASSERT_EQ(pages.size(), 1u);
    const AnsiScreen& s = pages[0];
    EXPECT_EQ(s.trimmed(1), "");
    // find() takes a row and gives the column where the text starts, so one comparison checks both
    // the wording and the place.
    EXPECT_EQ(s.find(2, "KENO21 League Standings"), centred("KENO21 League Standings"));
    // at() takes the column first and then the row; fg is the ANSI colour number, here 33 for
    // yellow.
    EXPECT_EQ(s.at(centred("KENO21 League Standings"), 2).fg, 33);
    EXPECT_EQ(s.find(3, "No standings received yet."), centred("No standings received yet."));
    EXPECT_EQ(s.at(centred("No standings received yet."), 3).fg, 34);
    EXPECT_EQ(s.find(5, "Press Any Key To Continue"), centred("Press Any Key To Continue"));
    EXPECT_EQ(s.at(centred("Press Any Key To Continue"), 5).fg, 31);
}

TEST_F(LeagueScreen, BoardsRankedThenTheTopAndWorstTen) {
    const std::vector<AnsiScreen> pages = shown(three_boards(), 3);
    ASSERT_EQ(pages.size(), 3u);
    const AnsiScreen& b = pages[0];
    const std::string head = "KENO21 League Standings for March 2026";
    EXPECT_EQ(b.find(2, head), centred(head));
    // "Received 2 March 2026, 13:15" in the machine's time zone: centred,
    // in blue.
    const std::string received = b.trimmed(3).substr(b.trimmed(3).find_first_not_of(' '));
    EXPECT_EQ(received.rfind("Received ", 0), 0u) << received;
    EXPECT_NE(received.find(" March 2026, "), std::string::npos) << received;
    EXPECT_EQ(b.find(3, received), centred(received));
    EXPECT_EQ(b.at(centred(received), 3).fg, 34);
    EXPECT_EQ(b.trimmed(4), "     Rank   Board                           Sessions     Result");
    EXPECT_EQ(b.at(9, 4).fg, 37);
    EXPECT_EQ(b.trimmed(5), "");
    EXPECT_EQ(b.trimmed(6), "        1   Hub Central                            9        120");
    // A line's colour follows its result, 32 (green) for a gain and 31 (red) for a loss, except on
    // this board's own line, which is cyan either way.
    EXPECT_EQ(b.at(12, 6).fg, 32);
    EXPECT_EQ(b.trimmed(7), "   *    2   The Keno Pit                           7         15");
    EXPECT_EQ(b.at(4, 7).fg, 36);  // this board's own line: marked, in cyan
    EXPECT_EQ(b.at(60, 7).fg, 36);
    EXPECT_EQ(b.trimmed(8), "        3   Lucky Lounge                           4        -30");
    EXPECT_EQ(b.at(12, 8).fg, 31);
    EXPECT_EQ(b.trimmed(9), "");
    EXPECT_EQ(b.find(10, "Press Any Key To Continue"), centred("Press Any Key To Continue"));

    const AnsiScreen& top = pages[1];
    EXPECT_EQ(top.find(2, head), centred(head));
    EXPECT_EQ(top.find(3, "Top 10 of the league for March 2026"), centred("Top 10 of the league for March 2026"));
    EXPECT_EQ(top.trimmed(4), "          Name               Board             Result  Date         Game");
    EXPECT_EQ(top.trimmed(6), "      1   JOHN SMITH         Hub Central           90  14:30, 21st  Keno");
    EXPECT_EQ(top.at(7, 6).fg, 32);
    EXPECT_EQ(top.trimmed(7), "   *  2   MARY JONES         The Keno Pit          40  14:30, 21st  Wild Ball");
    EXPECT_EQ(top.at(4, 7).fg, 36);
    // The prompt comes one empty row after the last entry, so its row moves with the length of the
    // table: two entries in rows 6 and 7 put it in row 9.
    EXPECT_EQ(top.find(9, "Press Any Key To Continue"), centred("Press Any Key To Continue"));

    const AnsiScreen& worst = pages[2];
    EXPECT_EQ(worst.find(3, "Worst 10 of the league for March 2026"), centred("Worst 10 of the league for March 2026"));
    EXPECT_EQ(worst.trimmed(6), "      1   BOB                Lucky Lounge         -50  14:30, 21st  Extra Ball");
    EXPECT_EQ(worst.at(7, 6).fg, 31);
    for (const AnsiScreen& s : pages) EXPECT_EQ(s.unknown, "");
}

// The standings a hub on the door before sent (format 1, its entries
// without their board's address, from tests/fixtures/league_format_1): this
// board's callers are marked as that door marked them.
TEST_F(LeagueScreen, AHubFileOfTheDoorBeforeMarksThisBoardsCallers) {
    // Needed here because this fixture, unlike the one for keys, does not initialise libsodium
    // itself.
    ASSERT_GE(sodium_init(), 0);
    uint8_t seed[crypto_sign_SEEDBYTES], public_key[crypto_sign_PUBLICKEYBYTES], secret_key[crypto_sign_SECRETKEYBYTES];
    // A fixed seed gives the same key pair on every run, which is what lets a file signed long
    // before still verify. The secret half is made only because the call demands it.
    std::memset(seed, 'H', sizeof seed);
    crypto_sign_seed_keypair(public_key, secret_key, seed);
    // Gives the same key for whatever address is asked, so the file's signature is checked against
    // this one key.
    const LeagueKeyLookup hub = [&](const FtnAddress&, uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(pk, public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    LeagueFile file;
    ASSERT_EQ(league_file_decode(read_file(std::string(VTR_SOURCE_DIR) + "/tests/fixtures/league_format_1/hub_april.klg"),
                                 "KENOLG", hub, file),
              LEAGUE_ACCEPTED);
    LeagueView view;
    view.league = "KENOLG";
    view.own = address(101);
    // The entries carry no address, so this name is what their board is compared with; without it
    // CARL would not be marked.
    view.own_board = "The Keno Pit";
    view.has_standing = true;
    view.received_at = TEST_START_TIME;
    view.now = file.standing;
    const std::vector<AnsiScreen> pages = shown(view, 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].trimmed(6), "        1   Hub Central                            1         -3");
    EXPECT_EQ(pages[0].trimmed(7), "   *    2   The Keno Pit                           1         -5");
    EXPECT_EQ(pages[1].trimmed(6), "      1   HUGO               Hub Central           -3  18:45, 10th  Keno");
    EXPECT_EQ(pages[1].trimmed(7), "   *  2   CARL               The Keno Pit          -5  09:30,  2nd  Extra Ball");
    EXPECT_EQ(pages[1].at(4, 7).fg, 36);
    // The same two callers in the opposite order: the worst table starts from the lowest result,
    // -5 before -3, while the top table starts from the highest.
    EXPECT_EQ(pages[2].trimmed(6), "   *  1   CARL               The Keno Pit          -5  09:30,  2nd  Extra Ball");
    EXPECT_EQ(pages[2].trimmed(7), "      2   HUGO               Hub Central           -3  18:45, 10th  Keno");
}

// 2000 boards: one page of them, the first ones, this board's own line with
// its rank, and how many more there are.
TEST_F(LeagueScreen, ManyBoardsFitOnePageWithTheOwnLine) {
    struct Case {
        int own_rank;  // where this board stands among the 2000
        int own_row;   // the row its line is on
        int last_rank_before;  // the rank on the row above the own line
    };
    // Rows 6 to 18 hold 13 boards. Rank 13 falls in row 6 + 12 = 18 by itself; from rank 14 on,
    // the twelve first fill rows 6 to 17 and the own line takes row 18. A last_rank_before of 0
    // means that no board stands above the own line.
    const Case cases[] = {
        {1, 6, 0}, {13, 18, 12},     // among the first: in its place
        {14, 18, 12}, {1500, 18, 12}, {2000, 18, 12},  // below them: after the twelve first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own_rank);
        // Earlier cases sent three pages each; kept, they would come first in the list of pages
        // and upset its count.
        forget_sent();
        LeagueView view = three_boards();
        view.now.boards.clear();
        // The results fall by one from 5000 with no ties, so the board at index i has rank i + 1,
        // the same number as in its name.
        for (int i = 0; i < 2000; ++i)
            view.now.boards.push_back(board(static_cast<uint16_t>(200 + i), "Board " + std::to_string(i + 1), 1, 5000 - i));
        // Ranks count from 1 and nodes from 200, so rank 1500 is node 1699.
        view.own = address(static_cast<uint16_t>(200 + c.own_rank - 1));
        const std::vector<AnsiScreen> pages = shown(view, 3);
        ASSERT_EQ(pages.size(), 3u);
        // All 2000 lines at over 60 characters each would come to more than 120,000 bytes, so this
        // fails if the rest is sent and merely scrolls away.
        EXPECT_LT(sent().size(), 20000u);
        const AnsiScreen& s = pages[0];
        char own[80];
        // The rank is padded to four places as on the screen, so 1 and 2000 end in the same
        // column.
        std::snprintf(own, sizeof own, "   * %4d   Board %d", c.own_rank, c.own_rank);
        EXPECT_EQ(s.text(c.own_row, 1, static_cast<int>(std::strlen(own))), own);
        EXPECT_EQ(s.at(4, c.own_row).fg, 36);
        // The mark may stand only on the own line; a second one would mean that another board was
        // taken for this one.
        for (int row = 6; row < 19; ++row)
            if (row != c.own_row) {
                EXPECT_EQ(s.at(4, row).ch, ' ') << row;
            }
        if (c.last_rank_before > 0) {
            // text() takes row, column and length; columns 6 to 9 are the rank.
            EXPECT_EQ(std::stoi(s.text(c.own_row - 1, 6, 4)), c.last_rank_before);
        }
        EXPECT_EQ(s.text(6, 6, 4), "   1");
        // 2000 - 13 = 1987 whatever the own rank, since 13 lines are shown in either layout.
        EXPECT_EQ(s.trimmed(19), "          ... and 1987 more boards");
        EXPECT_EQ(s.trimmed(20), "");
        EXPECT_EQ(s.find(21, "Press Any Key To Continue"), centred("Press Any Key To Continue"));
    }
}

// Nothing from another board moves the cursor, clears the screen, colours
// text or ends a line: every such byte stands as '?', and the rows stay.
TEST_F(LeagueScreen, HostileNamesReachTheScreenOnlyAsPrintableText) {
    const std::vector<AnsiScreen> pages = shown(hostile_view(), 3);
    ASSERT_EQ(pages.size(), 3u);
    const std::string bytes = sent();
    EXPECT_EQ(bytes.find("\x1b[5;5H"), std::string::npos);
    // The screen clears itself with a different sequence, ending in [J without the 2, so this one
    // could only have come from a name.
    EXPECT_EQ(bytes.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(bytes.find("\x1b[31m9:00"), std::string::npos);
    EXPECT_EQ(bytes.find('\x07'), std::string::npos);
    EXPECT_EQ(bytes.find('\x7f'), std::string::npos);
    EXPECT_EQ(bytes.find(std::string(1, '\0')), std::string::npos);
    const AnsiScreen& b = pages[0];
    // Each bad byte becomes exactly one '?', so the columns after it keep their places: the four
    // at the end are CR, LF, bell and delete.
    EXPECT_EQ(b.trimmed(8), "        3   EVIL?[2J?[5;5HPWN????                  4        -30");
    EXPECT_NE(b.find(6, "Hub Central"), 0);
    EXPECT_EQ(b.at(5, 5).ch, ' ');  // nothing was written where the escape aimed
    const AnsiScreen& top = pages[1];
    // The tables are narrower than the list of boards: the name is cut to 18 characters and the
    // board to 16, which takes off part of the trailing marks.
    EXPECT_EQ(top.trimmed(6), "      1   EVIL?[2J?[5;5HPWN? EVIL?[2J?[5;5HPW      90  ?[31m9:00    Keno");
    EXPECT_EQ(pages[2].trimmed(6).substr(0, 13), "      1   A?B");
    for (const AnsiScreen& s : pages) {
        EXPECT_EQ(s.unknown, "");
        EXPECT_NE(s.find(2, "KENO21 League Standings"), 0);
    }
}

// A caller without ANSI gets the same text with no escape at all.
TEST_F(LeagueScreen, PlainCallerGetsNoEscape) {
    // SetUp has already begun a call with ANSI, so a new one is begun without it, and what the
    // first sent is dropped before counting.
    begin_call(1, false);
    forget_sent();
    driver.line.type("kkk");
    show_league_standings(three_boards());
    const std::string bytes = sent();
    EXPECT_EQ(bytes.find('\x1b'), std::string::npos);
    // Without escapes a form feed clears the screen instead, one for each of the three pages.
    EXPECT_EQ(count_of(bytes, "\f"), 3);
    AnsiScreen s;
    // The search starts at 1 so that the form feed opening the first page is not taken for the
    // start of the second; only page one is fed.
    s.feed(bytes.substr(0, bytes.find('\f', 1)));
    EXPECT_EQ(s.trimmed(7), "   *    2   The Keno Pit                           7         15");
}

// ---- the bulletins

class LeagueBulletins : public NodeTest {
  protected:
    void SetUp() override {
        // No call is begun: the bulletins are files and are written without a caller.
        DoorTest::SetUp();
        bbs.league_name = "KENO21";
        bbs.league_ascii_path = dir.file("LEAGUE.ASC");
        bbs.league_ansi_path = dir.file("LEAGUE.ANS");
    }
};

TEST_F(LeagueBulletins, EveryBoardAndBothTablesInEachFile) {
    // The added boards have results from 0 down to -1999, below the 15 of The Keno Pit, so it
    // keeps rank 2 among 2003.
    LeagueView view = three_boards();
    for (int i = 0; i < 2000; ++i)
        view.now.boards.push_back(board(static_cast<uint16_t>(200 + i), "Board " + std::to_string(i), 1, -i));
    write_league_bulletins(view);
    const std::string ascii = read_file(bbs.league_ascii_path);
    const std::string ansi = read_file(bbs.league_ansi_path);
    EXPECT_EQ(ascii.find('\x1b'), std::string::npos);
    EXPECT_EQ(ascii.substr(0, 1), "\f");
    // Thirteen bytes: seven that reset the colours on a black background, then three each for
    // going home and clearing.
    EXPECT_EQ(ansi.substr(0, 13), "\x1b[0;40m\x1b[H\x1b[J");
    for (const std::string* text : {&ascii, &ansi}) {
        EXPECT_EQ(count_of(*text, "Board "), 2000 + 3);  // the lines, and the headings of the three parts
        EXPECT_NE(text->find("   *    2   The Keno Pit"), std::string::npos);
        EXPECT_NE(text->find("Board 1999"), std::string::npos);
        // The file lists every board, so the cut to one page and the wait for a key belong to the
        // screen alone.
        EXPECT_EQ(text->find("more boards"), std::string::npos);
        EXPECT_EQ(text->find("Press Any Key"), std::string::npos);
        // The screen repeats this heading on each of its pages; a bulletin is one running text and
        // has it once.
        EXPECT_EQ(count_of(*text, "KENO21 League Standings for March 2026"), 1);
        EXPECT_NE(text->find("Top 10 of the league for March 2026"), std::string::npos);
        EXPECT_NE(text->find("Worst 10 of the league for March 2026"), std::string::npos);
        // Written in text mode, as the score bulletins: each "\n\r" as CR LF CR.
        EXPECT_NE(text->find("   Hub Central                            9        120\r\n\r"), std::string::npos);
    }
    // Renamed into place: nothing but the two bulletins is left beside them.
    int files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir.path)) {
        // Other files may be in the folder, but a further name with LEAGUE in it would be a
        // temporary left behind by the writing.
        const std::string name = item.path().filename().string();
        if (name == "LEAGUE.ASC" || name == "LEAGUE.ANS") ++files;
        else EXPECT_EQ(name.find("LEAGUE"), std::string::npos) << name;
    }
    EXPECT_EQ(files, 2);
}

TEST_F(LeagueBulletins, ReplacedWholeAndOnlyWhenSet) {
    write_league_bulletins(three_boards());
    LeagueView none;
    none.league = "KENO21";
    write_league_bulletins(none);
    const std::string ascii = read_file(bbs.league_ascii_path);
    EXPECT_NE(ascii.find("No standings received yet."), std::string::npos);
    EXPECT_EQ(ascii.find("Hub Central"), std::string::npos);  // nothing of the longer old file is left
    // Compared whole, as it is before the file's text mode turns each "\n" into CR LF; the text is
    // indented by 28 and 27 spaces to centre it in 80 columns.
    EXPECT_EQ(league_bulletin_text(none, false), "\f\n\r                            KENO21 League Standings\n\r"
                                                 "                           No standings received yet.\n\r");
    // The file from the writes above has to go first, or its being there would say nothing about
    // the last write.
    std::filesystem::remove(bbs.league_ascii_path);
    // A cleared path turns off that one bulletin; the ANSI one, with its path still set, must be
    // written all the same.
    bbs.league_ascii_path.clear();
    write_league_bulletins(three_boards());
    EXPECT_FALSE(std::filesystem::exists(dir.file("LEAGUE.ASC")));
    EXPECT_TRUE(std::filesystem::exists(bbs.league_ansi_path));
}

TEST_F(LeagueBulletins, HostileNamesOnlyAsPrintableText) {
    const LeagueView view = hostile_view();
    for (bool ansi : {false, true}) {
        const std::string text = league_bulletin_text(view, ansi);
        EXPECT_EQ(text.find("\x1b[5;5H"), std::string::npos);
        EXPECT_EQ(text.find("\x1b[2J"), std::string::npos);
        EXPECT_EQ(text.find('\x07'), std::string::npos);
        EXPECT_EQ(text.find(std::string(1, '\0')), std::string::npos);
        EXPECT_NE(text.find("EVIL?[2J?[5;5HPWN????"), std::string::npos);
        // Only the plain form can be held to having no escape at all, as the ANSI form carries its
        // own colours.
        if (!ansi) {
            EXPECT_EQ(text.find('\x1b'), std::string::npos);
        }
    }
}

// ---- the JSON

TEST(LeagueJson, TheViewWithHostileNamesIsValidJson) {
    LeagueView view = hostile_view();
    // A point of 0 is left out of the address, giving 21:1/101; the next test sets 7 and gets
    // 21:1/101.7.
    view.own.point = 0;
    view.has_previous = true;
    view.previous.year = 2026;
    view.previous.month = 2;
    view.previous.boards = {board(100, "Hub Central", 20, 300)};
    const JsonLeaves json = json_leaves(league_json(view));
    ASSERT_EQ(json.error, "");
    // The values are kept as text under their path, and at() throws for a path that is missing, so
    // a field that was dropped fails the test too.
    const auto& v = json.values;
    EXPECT_EQ(v.at("league"), "KENO21");
    EXPECT_EQ(v.at("address"), "21:1/101");
    EXPECT_EQ(v.at("board"), "The Keno Pit");
    // The JSON gives the time in UTC, so unlike the screen's line it can be compared to the second
    // on any machine.
    EXPECT_EQ(v.at("received_at"), "2026-03-02T13:15:42Z");
    EXPECT_EQ(v.at("received_at_unix"), std::to_string(TEST_START_TIME));
    EXPECT_EQ(v.at("month"), "2026-03");
    EXPECT_EQ(v.at("boards[0].rank"), "1");
    // The view holds Lucky Lounge first, so finding the hub here shows that the JSON ranks the
    // boards as well.
    EXPECT_EQ(v.at("boards[0].address"), "21:1/100");
    EXPECT_EQ(v.at("boards[0].board"), "Hub Central");
    EXPECT_EQ(v.at("boards[0].sessions"), "9");
    EXPECT_EQ(v.at("boards[0].result"), "120");
    EXPECT_EQ(v.at("boards[0].own"), "false");
    EXPECT_EQ(v.at("boards[1].own"), "true");
    // JSON could carry control bytes as escapes, but the text is made printable first, just as on
    // the screen, and is not cut to a column's width.
    EXPECT_EQ(v.at("boards[2].board"), "EVIL?[2J?[5;5HPWN????");
    EXPECT_EQ(v.at("top[0].name"), "EVIL?[2J?[5;5HPWN????");
    EXPECT_EQ(v.at("top[0].date"), "?[31m9:00");
    EXPECT_EQ(v.at("top[0].game"), "Keno");
    EXPECT_EQ(v.at("top[1].own"), "true");
    EXPECT_EQ(v.at("worst[0].name"), "A?B");
    EXPECT_EQ(v.at("worst[0].result"), "-50");
    EXPECT_EQ(v.at("previous.month"), "2026-02");
    EXPECT_EQ(v.at("previous.boards[0].result"), "300");
    // The list ends after the three boards of this month; last month's board stays under
    // "previous".
    EXPECT_EQ(v.count("boards[3].rank"), 0u);
}

TEST(LeagueJson, NoStandingsYet) {
    LeagueView view;
    view.league = "KENO21";
    view.own = address(101);
    view.own.point = 7;
    view.own_board = "The Keno Pit \xb0";  // code page 437: a shade block, U+2591 in UTF-8
    const JsonLeaves json = json_leaves(league_json(view));
    ASSERT_EQ(json.error, "");
    EXPECT_EQ(json.values.at("address"), "21:1/101.7");
    EXPECT_EQ(json.values.at("board"), "The Keno Pit \u2591");
    // With nothing received the fields are still there, as null or an empty list, so a reader of
    // the JSON need not check for missing ones.
    EXPECT_EQ(json.values.at("received_at"), "null");
    EXPECT_EQ(json.values.at("month"), "null");
    EXPECT_EQ(json.values.at("previous"), "null");
    EXPECT_EQ(json.values.at("boards"), "[]");
}

// ---- the main menu

class LeagueMenu : public NodeTest {
  protected:
    void SetUp() override {
        DoorTest::SetUp();
        begin_call();
    }
    std::string menu_bytes() {
        // Drops what was sent before, so that two results can be compared byte for byte; the
        // prompt bar is part of them.
        forget_sent();
        draw_main_menu();
        show_prompt_bar(PROMPT_MENU);
        return sent();
    }
};

// Without a league the menu's bytes are these, as they always were; with
// one, only the empty row below T becomes the L entry.
TEST_F(LeagueMenu, OnlyRowNineChangesWithALeague) {
    // Taken while no league is named, and used below as the base for what the menu with one must
    // be.
    const std::string without = menu_bytes();
    const std::string t_row = "\x1b[34m              T\x1b[36m : \x1b[34mGame Statistics\n\r";
    const std::string f_row = "\x1b[34m              F";
    const size_t t_at = without.find(t_row);
    ASSERT_NE(t_at, std::string::npos) << without;
    // The T row is followed by a bare "\n\r", the two bytes of an empty row, and then by F.
    EXPECT_EQ(without.substr(t_at + t_row.size(), 2 + f_row.size()), "\n\r" + f_row);

    bbs.league_name = "KENO21";
    const std::string with = menu_bytes();
    std::string expected = without;
    // Exactly those two bytes give way to the L entry, which ends in "\n\r" itself, so the number
    // of rows stays the same and F and Q do not move.
    expected.replace(t_at + t_row.size(), 2, "\x1b[34m              L\x1b[36m : \x1b[34mLeague Standings\n\r");
    EXPECT_EQ(with, expected);
    AnsiScreen s;
    s.feed(with);
    EXPECT_EQ(s.at(15, 9).ch, 'L');
    EXPECT_EQ(s.at(15, 9).fg, 34);
    // Here the row comes first, so this reads 19 characters from column 16 of row 9, right after
    // the L in column 15.
    EXPECT_EQ(s.text(9, 16, 19), " : League Standings");
    EXPECT_EQ(s.at(15, 10).ch, 'F');
    EXPECT_EQ(s.at(15, 11).ch, 'Q');
}

}  // namespace
