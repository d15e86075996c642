// The web page, read back with libxml2's HTML parser: an empty board, a
// full month, fake play's names, a league of 2,001 boards, and names that
// try to be markup. Every page is held to the elements and attributes the
// page itself writes; a page with hostile texts must have the very same
// skeleton as one made with plain ones, so no element, attribute or
// comment came from outside.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "league/league_view.h"
#include "scores/record_session.h"
#include "scores/score_file.h"
#include "scores/score_snapshot.h"
#include "support/door_fixture.h"
#include "support/html_check.h"
#include "support/test_images.h"
#include "web/web_page.h"

namespace {

// A new board's image in March 2026.
ScoreFile new_board() { return new_board_image(static_cast<int32_t>(TEST_START_TIME), 2); }

// Two of these addresses differ in the node alone, so the node by itself tells a test's boards
// apart.
FtnAddress address(uint16_t node) { return ftn(21, 1, node); }

// Without `at` the entry carries a default address, which is not the own board's. Such an entry
// gets no star, whatever board name it is given.
LeagueEntry entry(const std::string& name, const std::string& board, int32_t result, uint8_t game,
                  const FtnAddress& at = {}) {
    return league_entry(name, board, result, game, "14:30, 21st", at);
}

// A March 2026 standing with nodes counted from 100. The own board is node 101, at index 1, so it
// is in the list from two boards up. Callers change the returned view for their case, since each
// call builds a fresh one.
LeagueView league_of(size_t boards) {
    LeagueView view;
    view.league = "KENO21";
    view.own = address(101);
    view.own_board = "The Keno Pit";
    view.has_standing = true;
    view.received_at = TEST_START_TIME;
    view.now.year = 2026;
    view.now.month = 3;
    for (size_t i = 0; i < boards; ++i) {
        // The cast loses nothing here: 2,001 boards end at node 100 + 2000 = 2100.
        const auto node = static_cast<uint16_t>(100 + i);
        const std::string name = node == 101 ? "The Keno Pit" : "Board " + std::to_string(node);
        // Sessions run from 0 to 12 and results from -1000 to 1000, out of order, so that the page
        // has to sort them. Index 0 gives -1000, index 1 gives 7919 % 2001 - 1000 = 916, index 2
        // gives 831. As 7919 and 2001 share no factor, 2,001 boards get 2,001 different results
        // and no order hangs on a tie.
        view.now.boards.push_back(board_line(address(node), name, static_cast<uint32_t>(i % 13),
                                             static_cast<int32_t>((i * 7919) % 2001) - 1000));
    }
    // Only the second entry has the own address, so one table shows both a row with a star and one
    // without.
    view.now.top = {entry("JOHN SMITH", "Board 100", 90, GAME_KENO),
                    entry("MARY JONES", "The Keno Pit", 40, GAME_WILD_BALL, address(101))};
    view.now.worst = {entry("BOB", "Board 102", -50, GAME_EXTRA_BALL)};
    return view;
}

// The content keeps pointers to the scores and the league, so both must live until the page is
// built. A null league leaves the league's part out. The time is fixed, which lets tests compare
// the footer's text exactly.
std::string page_of(const ScoreFile& scores, const LeagueView* league = nullptr, const std::string& board = "") {
    WebPageContent content;
    content.board_name = board;
    content.scores = &scores;
    content.league = league;
    content.written_at = static_cast<int32_t>(TEST_START_TIME);
    return web_page_html(content);
}

// What the page may hold: its own elements and attributes, nothing else.
void expect_only_the_pages_own_markup(const HtmlNode& node) {
    // Static, so the recursion below builds the sets once. An element or attribute newly used by
    // the page has to be added here, or the tests that read a page through read_page() fail. The
    // "#document" entry is there because the walk starts at the root.
    static const std::set<std::string> elements = {
        "#document", "html", "head", "meta", "title", "style", "body", "main", "header", "h1", "h2", "h3", "p",
        "section", "div", "span", "table", "thead", "tbody", "tr", "th", "td", "footer", "time"};
    static const std::set<std::string> attributes = {"lang",  "charset",    "name",  "content",         "class",
                                                      "id",    "aria-hidden", "scope", "aria-labelledby", "colspan",
                                                      "datetime"};
    EXPECT_NE(node.kind, HtmlNode::OTHER) << "a comment or the like: " << node.text;
    // Text has no name, attributes or children to check, so the walk ends there.
    if (node.kind != HtmlNode::ELEMENT) return;
    EXPECT_EQ(elements.count(node.name), 1u) << "<" << node.name << ">";
    for (const auto& a : node.attributes) EXPECT_EQ(attributes.count(a.first), 1u) << node.name << " " << a.first;
    for (const HtmlNode& child : node.children) expect_only_the_pages_own_markup(child);
}

// The bytes stay beside the tree for what the tree can't tell, such as the exact first line and
// the page's size.
struct ReadPage {
    std::string bytes;
    HtmlPage page;
};

// Tests here get their pages through this, so each page is checked for parsing, valid UTF-8 and
// known markup before a test looks at its own subject. The checks are EXPECT and not ASSERT
// because gtest's ASSERT macros need a function that returns void.
ReadPage read_page(const std::string& bytes) {
    ReadPage read{bytes, html_parse(bytes)};
    EXPECT_TRUE(read.page.parsed);
    EXPECT_TRUE(utf8_valid(bytes));
    expect_only_the_pages_own_markup(read.page.document);
    return read;
}

// Finds a table by the id of the heading that labels it. A missing table is recorded as a failure
// without ending the test. The caller then gets no rows, so its own check of the row count fails
// before a row is read.
std::vector<HtmlRow> rows_of(const ReadPage& read, const std::string& id) {
    const HtmlNode* table = html_table_labelled(read.page.document, id);
    if (!table) {
        ADD_FAILURE() << "no table labelled " << id;
        return {};
    }
    return html_table_rows(*table);
}

// A missing id gives a text that names it, so the comparison fails with a readable message and no
// null pointer is followed.
std::string text_of_id(const ReadPage& read, const std::string& id) {
    const HtmlNode* node = html_by_id(read.page.document, id);
    return node ? html_text_of(*node) : "(no #" + id + ")";
}

class WebPage : public DoorTest {};

// With no scores, no league and no board name, what is left is the frame of the page: its head,
// the headings, the notices in the tables and the footer.
TEST_F(WebPage, AnEmptyBoardIsAWholeSelfContainedPage) {
    const ReadPage read = read_page(page_of(new_board()));
    const HtmlNode& doc = read.page.document;
    // Searching backwards from position 0 can match at the very start only, so this tests a
    // prefix: not even a blank may stand before the doctype.
    EXPECT_EQ(read.bytes.rfind("<!DOCTYPE html>\n", 0), 0u);
    ASSERT_EQ(html_elements(doc, "html").size(), 1u);
    EXPECT_EQ(html_attribute(*html_elements(doc, "html")[0], "lang"), "en");
    ASSERT_FALSE(html_elements(doc, "meta").empty());
    EXPECT_EQ(html_attribute(*html_elements(doc, "meta")[0], "charset"), "utf-8");
    ASSERT_EQ(html_elements(doc, "title").size(), 1u);
    EXPECT_EQ(html_text_of(*html_elements(doc, "title")[0]), "VTR-Keno");  // no board named: the door alone
    EXPECT_EQ(html_text_of(*html_elements(doc, "h1")[0]), "VTR-Keno V1.0");
    // Nothing fetched from elsewhere: no script, no link, no image, no url().
    for (const char* outside : {"script", "link", "img", "iframe", "object", "embed", "base"})
        EXPECT_TRUE(html_elements(doc, outside).empty()) << outside;
    // A style sheet can load things without any element of its own, so its text is searched too.
    const std::string style = html_text_of(*html_elements(doc, "style")[0]);
    EXPECT_EQ(style.find("url("), std::string::npos);
    EXPECT_EQ(style.find("@import"), std::string::npos);

    // The same id names the heading and labels the table, so this lookup and the next one together
    // show that the two are joined.
    EXPECT_EQ(text_of_id(read, "top"), "Top 10 Scores for the month of March 2026");
    const HtmlNode* top = html_table_labelled(doc, "top");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(html_table_heads(*top), (std::vector<std::string>{"Position", "Name", "Winnings", "Date", "Game"}));
    // The notice is one cell across all the columns, so an empty table reads as one row with one
    // cell and not five.
    for (const char* table : {"top", "worst"}) {
        const std::vector<HtmlRow> rows = rows_of(read, table);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].cells, std::vector<std::string>{"No scores yet this month."});
    }
    // Unlike the month's tables, this one keeps both rows on an empty board. The blank cells hold
    // the places of winnings, date and game.
    const std::vector<HtmlRow> players = rows_of(read, "players");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].cells, (std::vector<std::string>{"Top", "None yet", "", "", ""}));
    EXPECT_EQ(players[1].cells[0], "Worst");
    const std::vector<HtmlRow> profit = rows_of(read, "profit");
    ASSERT_EQ(profit.size(), 2u);
    // Zero takes the plural: the singular is for 1 and -1.
    EXPECT_EQ(profit[0].cells, (std::vector<std::string>{"March 2026", "0 minutes"}));
    EXPECT_EQ(profit[0].row_class, "c33");  // yellow: neither won nor lost
    EXPECT_EQ(profit[1].cells, (std::vector<std::string>{"All time", "0 minutes"}));
    EXPECT_EQ(html_by_id(doc, "league"), nullptr);  // no league, no league part
    // A league with a known time of receipt would add a second time element. Here the footer's is
    // the only one.
    ASSERT_EQ(html_elements(doc, "time").size(), 1u);
    EXPECT_EQ(html_attribute(*html_elements(doc, "time")[0], "datetime"), "2026-03-02T13:15");
    const std::vector<const HtmlNode*> footer = html_elements(*html_elements(doc, "footer")[0], "p");
    ASSERT_EQ(footer.size(), 1u);
    EXPECT_EQ(html_text_of(*footer[0]), "Written 2 March 2026, 13:15");
}

// Results are chosen so that both tables cross zero at slot 5, which brings out all three colours
// in each of them.
TEST_F(WebPage, AFullMonthShowsTenPlacesEachInTheColourOfItsSign) {
    ScoreFile image = new_board();
    // Fills the spare slot as well as the ten places, to show that the page leaves it out. The top
    // results go 50, 40, down to -40 in slot 9 and -50 in slot 10. The worst go -30, -24, up to 24
    // in slot 9. The games take turns by slot % 3.
    for (int slot = 0; slot < SCORE_SLOTS; ++slot) {
        put_place(image.top_table, slot, "TOP " + std::to_string(slot), 50 - slot * 10, "13:15,  2nd",
                  static_cast<uint8_t>(slot % 3));
        put_place(image.worst_table, slot, "LOW " + std::to_string(slot), -30 + slot * 6, " 9:05,  1st", GAME_KENO);
    }
    put_text(image.best_ever.name, sizeof image.best_ever.name, "JOHN SMITH");
    image.best_ever.result = 90;
    put_text(image.best_ever.date, sizeof image.best_ever.date, "13:15,  2nd");
    // The score file counts months from 0 and years from 1900, so 1 and 126 must read as February
    // 2026 below.
    image.best_ever.month = 1;
    image.best_ever.year = 126;
    image.best_ever.game = GAME_WILD_BALL;
    put_text(image.worst_ever.name, sizeof image.worst_ever.name, "BOB");
    image.worst_ever.result = -77;
    // One loss and one profit of exactly 1, for the minus sign, the two colours and the singular
    // "minute".
    image.month_profit = -17;
    image.total_profit = 1;
    const ReadPage read = read_page(page_of(image));

    const std::vector<HtmlRow> top = rows_of(read, "top");
    ASSERT_EQ(top.size(), 10u);  // slot 10, the one that fell out, is no place
    EXPECT_EQ(top[0].cells, (std::vector<std::string>{"1", "TOP 0", "50", "13:15,  2nd", "Keno"}));
    EXPECT_EQ(top[1].cells[4], "Wild Ball");
    EXPECT_EQ(top[2].cells[4], "Extra Ball");
    EXPECT_EQ(top[9].cells[0], "10");
    // Slots 0 to 4 are above zero, slot 5 is zero and slots 6 to 9 are below.
    const char* top_colours[] = {"c32", "c32", "c32", "c32", "c32", "c33", "c31", "c31", "c31", "c31"};
    for (size_t i = 0; i < top.size(); ++i) EXPECT_EQ(top[i].row_class, top_colours[i]) << i;
    const std::vector<HtmlRow> worst = rows_of(read, "worst");
    ASSERT_EQ(worst.size(), 10u);
    // The blank before 9:05 must survive, as it lines the times up in their column.
    EXPECT_EQ(worst[0].cells, (std::vector<std::string>{"1", "LOW 0", "-30", " 9:05,  1st", "Keno"}));
    // Colour follows the sign and not the table: slot 5 is -30 + 30 = 0, and slot 9 is -30 + 54 =
    // 24, green even among the worst.
    EXPECT_EQ(worst[5].row_class, "c33");
    EXPECT_EQ(worst[9].row_class, "c32");

    const std::vector<HtmlRow> players = rows_of(read, "players");
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[0].cells,
              (std::vector<std::string>{"Top", "JOHN SMITH", "90", "13:15,  2nd February 2026", "Wild Ball"}));
    EXPECT_EQ(players[0].row_class, "c32");
    EXPECT_EQ(players[1].cells[1], "BOB");
    EXPECT_EQ(players[1].row_class, "c31");
    const std::vector<HtmlRow> profit = rows_of(read, "profit");
    EXPECT_EQ(profit[0].cells[1], "-17 minutes");
    EXPECT_EQ(profit[0].row_class, "c31");
    EXPECT_EQ(profit[1].cells[1], "1 minute");
    EXPECT_EQ(profit[1].row_class, "c32");
}

// Sessions recorded as the door records them, fake play among them: its
// names stand with their F- in the month's tables, and it sets no record.
class WebPageOfRecordedSessions : public NodeTest {
  protected:
    // The base fixture is set up first and these paths are laid over it. They keep the score file
    // and both bulletins inside the test's own folder.
    void SetUp() override {
        NodeTest::SetUp();
        bbs.door_path = dir.path + "\\";
        bbs.ascii_bulletin_path = dir.file("VTR-KENO.ASC");
        bbs.ansi_bulletin_path = dir.file("VTR-KENO.ANS");
    }
    // Records a session through the door's globals. The fake flag is set on each call, so a real
    // session after a fake one doesn't inherit it.
    void session(const std::string& name, int32_t result, bool fake) {
        bbs.user_name = name;
        game.session_profit = result;
        game.game_type = GAME_KENO;
        game.fake_mode = fake ? 1 : 0;
        store_session_result();
    }
};

// One real session and two fake ones, chosen so that the fake ones hold both the best and the
// worst result of the month. The records of all time must pass them over.
TEST_F(WebPageOfRecordedSessions, FakePlaysNamesStandWithTheirF) {
    session("JOHN SMITH", 12, false);
    session("PAT", 30, true);
    session("PAT", -40, true);
    ScoreFile image{};
    std::string error;
    // The page is made from the file read back, so the F- has to come from what was stored. The
    // assert stops the test if the file can't be read, as an image of zeros would say nothing.
    ASSERT_TRUE(read_score_snapshot(bbs.door_path, static_cast<int32_t>(TEST_START_TIME), image, error)) << error;
    const ReadPage read = read_page(page_of(image));
    const std::vector<HtmlRow> top = rows_of(read, "top");
    // All three sessions have a place in the top table, the loss too, because ten places are open.
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].cells[1], "F-PAT");
    EXPECT_EQ(top[0].cells[2], "30");
    EXPECT_EQ(top[1].cells[1], "JOHN SMITH");
    EXPECT_EQ(rows_of(read, "worst")[0].cells[1], "F-PAT");
    const std::vector<HtmlRow> players = rows_of(read, "players");
    EXPECT_EQ(players[0].cells[1], "JOHN SMITH");  // fake play sets no record of all time
    EXPECT_EQ(players[1].cells[1], "None yet");    // not F-PAT's -40
    // Fake play does count in the month's profit: 12 + 30 - 40 = 2.
    EXPECT_EQ(rows_of(read, "profit")[0].cells[1], "2 minutes");
}

// Long enough to show that the boards' table is not cut to ten rows as the entries' tables are,
// and that the frame and the page's size keep up with it.
TEST_F(WebPage, ALeagueOfTwoThousandAndOneBoardsRanksEveryOneAndMarksItsOwn) {
    const LeagueView view = league_of(2001);
    const ReadPage read = read_page(page_of(new_board(), &view, "The Keno Pit"));
    EXPECT_EQ(text_of_id(read, "league"), "KENO21 League Standings for March 2026");
    const std::vector<HtmlRow> boards = rows_of(read, "league");
    ASSERT_EQ(boards.size(), 2001u);
    size_t own = 0;
    // Each row's cell count is asserted before its cells are read, since a short row would be read
    // past its end.
    for (size_t i = 0; i < boards.size(); ++i) {
        ASSERT_EQ(boards[i].cells.size(), 5u);
        EXPECT_EQ(boards[i].cells[1], std::to_string(i + 1));
        if (i > 0) {
            // Compared as numbers. As text, "916" would stand above "1000".
            EXPECT_GE(std::stol(boards[i - 1].cells[4]), std::stol(boards[i].cells[4])) << i;
        }
        // The own row is found by its name here, which works because the other names are all
        // "Board" and a number. The star and the colour must then agree with it.
        if (boards[i].cells[2] == "The Keno Pit") {
            ++own;
            EXPECT_EQ(boards[i].cells[0], "*");
            EXPECT_EQ(boards[i].row_class, "c36");
        } else {
            EXPECT_EQ(boards[i].cells[0], "");
            EXPECT_NE(boards[i].row_class, "c36");
        }
    }
    // Without this, a table that had lost the own board would pass the loop above.
    EXPECT_EQ(own, 1u);
    // The frame's side runs the whole table down: at least a line per row.
    const HtmlNode* table = html_table_labelled(read.page.document, "league");
    ASSERT_NE(table, nullptr);
    // The spans are the pieces of the frames, and the longest side belongs to the tallest box,
    // which is the boards' table. So the longest text on the page measures that frame.
    const std::vector<const HtmlNode*> spans = html_elements(read.page.document, "span");
    size_t longest_side = 0;
    for (const HtmlNode* span : spans) {
        const std::string text = html_text_of(*span);
        size_t lines = 0;
        for (char ch : text) lines += ch == '\n';
        if (lines > longest_side) longest_side = lines;
    }
    // The 2,001 rows and 2 lines more are the least that is asked. The page draws about twice that
    // and lets the style cut it off.
    EXPECT_GE(longest_side, 2001u + 2);
    // A limit of one mebibyte, about 524 bytes for each board's row with everything else shared
    // among them.
    EXPECT_LT(read.bytes.size(), 1024u * 1024);

    const std::vector<HtmlRow> top = rows_of(read, "league-top");
    ASSERT_EQ(top.size(), 2u);
    // This entry has no address, so it gets no star.
    EXPECT_EQ(top[0].cells,
              (std::vector<std::string>{"", "1", "JOHN SMITH", "Board 100", "90", "14:30, 21st", "Keno"}));
    EXPECT_EQ(top[1].cells[0], "*");
    // The own colour goes before the sign's: 40 would otherwise be green.
    EXPECT_EQ(top[1].row_class, "c36");
    EXPECT_EQ(rows_of(read, "league-worst")[0].cells[2], "BOB");
    EXPECT_EQ(html_by_id(read.page.document, "previous-boards"), nullptr);  // none came
}

// Goes through the flags a league view can have and checks which heading, line and tables each
// gives.
TEST_F(WebPage, TheLeaguesStandingsAsTheyCame) {
    struct Case {
        const char* what;
        bool has_standing, has_previous;
        int64_t received_at;
        std::string said;  // the line below the heading
    };
    // The last case has standings with a receipt time of 0, which is taken as unknown and not as a
    // date in 1970.
    for (const Case& c : {Case{"none yet", false, false, 0, "No standings received yet."},
                          Case{"this month", true, false, TEST_START_TIME, "Received 2 March 2026, 13:15"},
                          Case{"and last month's", true, true, TEST_START_TIME, "Received 2 March 2026, 13:15"},
                          Case{"no time of receipt", true, false, 0, "Received at an unknown time"}}) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that no flag or cut list carries over from the one before.
        LeagueView view = league_of(3);
        view.has_standing = c.has_standing;
        view.has_previous = c.has_previous;
        view.received_at = c.received_at;
        // Last month's standing starts as a copy, then gets another month and only two boards.
        // With two rows against three, a table filled from the wrong standing would be noticed.
        view.previous = view.now;
        view.previous.month = 2;
        view.previous.boards.resize(2);
        const ReadPage read = read_page(page_of(new_board(), &view));
        const HtmlNode* heading = html_by_id(read.page.document, "league");
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(html_text_of(*heading),
                  c.has_standing ? "KENO21 League Standings for March 2026" : "KENO21 League Standings");
        const std::vector<const HtmlNode*> lines = html_elements(read.page.document, "p");
        // The page has other paragraphs, such as the credit and the footer, so the line is looked
        // for among all of them.
        bool found = false;
        for (const HtmlNode* p : lines) found = found || html_text_of(*p) == c.said;
        EXPECT_TRUE(found) << c.said;
        // Compares presence with the flag, so a table that should not be there fails as surely as
        // one that is missing.
        EXPECT_EQ(html_table_labelled(read.page.document, "league") != nullptr, c.has_standing);
        EXPECT_EQ(html_table_labelled(read.page.document, "previous-boards") != nullptr, c.has_previous);
        if (c.has_previous) {
            EXPECT_EQ(text_of_id(read, "previous-boards"), "Final Standings for February 2026");
            EXPECT_EQ(rows_of(read, "previous-boards").size(), 2u);
            EXPECT_EQ(text_of_id(read, "previous-top"), "Top 10 of the league for February 2026");
        }
    }
}

// ---- texts from outside

struct HostileCase {
    const char* what;
    std::string bytes;
    std::string shown;         // as a name from the score file reads on the page
    std::string league_shown;  // as a text from another board reads there
};

// Takes the parameter through the interface class, because DoorTest already brings gtest's Test
// base and TestWithParam would bring a second one.
class HostileTexts : public DoorTest, public ::testing::WithParamInterface<HostileCase> {};

// Every text that comes from outside the door set to `text`.
std::string page_with_texts(const std::string& text) {
    // The results and the number of rows are the same for every text, so two of these pages can
    // differ in nothing but the texts themselves.
    ScoreFile image = new_board();
    // The results are 10, 0 and -10, and the reverse in the other table, so the texts stand in
    // rows of each colour.
    for (int slot = 0; slot < 3; ++slot) {
        put_place(image.top_table, slot, text, 10 - slot * 10, text, GAME_KENO);
        put_place(image.worst_table, slot, text, -10 + slot * 10, text, GAME_KENO);
    }
    put_text(image.best_ever.name, sizeof image.best_ever.name, text);
    put_text(image.best_ever.date, sizeof image.best_ever.date, text);
    image.best_ever.result = 10;
    put_text(image.worst_ever.name, sizeof image.worst_ever.name, text);
    image.worst_ever.result = -10;
    LeagueView view = league_of(3);
    view.league = text;
    view.own_board = text;
    // The lines keep their addresses, so the own board is still known although all boards now have
    // the same name.
    for (LeagueBoardLine& line : view.now.boards) line.board = text;
    for (auto* table : {&view.now.top, &view.now.worst})
        for (LeagueEntry& e : *table) {
            e.name = text;
            e.board = text;
            e.date = text;
            // Each entry gets the own address, so each must have its star. A star that depended on
            // the names would be lost with some of these texts.
            e.address = view.own;
        }
    view.has_previous = true;
    // Copied only after the texts are in place. Copied earlier, last month's tables would hold the
    // plain names and test nothing.
    view.previous = view.now;
    view.previous.month = 2;
    return page_of(image, &view, text);
}

// Two things are asked of each text: that the page's structure stays as it is with a plain one,
// and that the reader still sees the text in full, with nothing dropped.
TEST_P(HostileTexts, OpenNoTagAttributeOrEntity) {
    const HostileCase& c = GetParam();
    const ReadPage read = read_page(page_with_texts(c.bytes));
    // The yardstick: the same page with a harmless letter. A text that opened or closed anything
    // would make the two skeletons differ.
    const ReadPage plain = read_page(page_with_texts("x"));
    EXPECT_EQ(html_skeleton(read.page.document), html_skeleton(plain.page.document));
    const HtmlNode& doc = read.page.document;
    // A parser reads a title by other rules than a cell: references count there but tags do not.
    // It is therefore checked apart from the tables.
    EXPECT_EQ(html_text_of(*html_elements(doc, "title")[0]), c.shown + ": VTR-Keno");
    EXPECT_EQ(html_text_of(*html_elements(doc, "h1")[0]), c.shown);
    EXPECT_EQ(rows_of(read, "top")[0].cells[1], c.shown);
    EXPECT_EQ(rows_of(read, "worst")[2].cells[1], c.shown);
    EXPECT_EQ(rows_of(read, "players")[1].cells[1], c.shown);
    // League texts have their own expected form, as they pass through the league's printable form
    // before they are escaped.
    EXPECT_EQ(text_of_id(read, "league"), c.league_shown + " League Standings for March 2026");
    EXPECT_EQ(rows_of(read, "league")[1].cells[2], c.league_shown);
    const std::vector<HtmlRow> top = rows_of(read, "league-top");
    EXPECT_EQ(top[0].cells[2], c.league_shown);
    EXPECT_EQ(top[0].cells[3], c.league_shown);
    EXPECT_EQ(top[0].cells[5], c.league_shown);
    EXPECT_EQ(top[0].cells[0], "*");  // this board's own caller, whatever the names hold
    // The last table on the page. A text that broke out further up would leave it wrong or
    // missing.
    EXPECT_EQ(rows_of(read, "previous-worst")[0].cells[2], c.league_shown);
}

// Each byte is read alone as code page 437, so the invalid UTF-8 is five characters and not an
// error. Its last byte, 0xFF, is a no-break space from the score file but '?' from the league. In
// the first case 01, 07 and 1B give three question marks and CR, LF and tab three more. The DEL
// literal is split because \x7fB would be read as one longer escape. Tests are named by index,
// since gtest allows no blanks in a name.
INSTANTIATE_TEST_SUITE_P(
    Bytes, HostileTexts,
    ::testing::Values(
        HostileCase{"control bytes", "A\x01\x07\x1b[2J\r\n\tB", "A???[2J???B", "A???[2J???B"},
        HostileCase{"DEL", "A\x7f" "B", "A?B", "A?B"},
        HostileCase{"a tag", "<script>alert(1)</script>", "<script>alert(1)</script>", "<script>alert(1)</script>"},
        HostileCase{"the cell closed", "</td></tr></table><p id=x>", "</td></tr></table><p id=x>",
                    "</td></tr></table><p id=x>"},
        HostileCase{"entities", "&amp; &lt; &#60; &#x3C &", "&amp; &lt; &#60; &#x3C &", "&amp; &lt; &#60; &#x3C &"},
        HostileCase{"quotes", "\" onmouseover=\"x' onload='y", "\" onmouseover=\"x' onload='y",
                    "\" onmouseover=\"x' onload='y"},
        HostileCase{"a comment", "<!-- x --><![CDATA[y]]>", "<!-- x --><![CDATA[y]]>", "<!-- x --><![CDATA[y]]>"},
        HostileCase{"invalid UTF-8", "\xc3\x28\xe2\x82\xff", "\u251c(\u0393\u00e9\u00a0", "\u251c(\u0393\u00e9?"},
        HostileCase{"C1 bytes", "\x80\x85\x9b\x9f", "\u00c7\u00e0\u00a2\u0192", "\u00c7\u00e0\u00a2\u0192"},
        HostileCase{"box drawing", "\xc9\xcd\xbb\xb3", "\u2554\u2550\u2557\u2502", "\u2554\u2550\u2557\u2502"}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::to_string(info.index); });

}  // namespace
