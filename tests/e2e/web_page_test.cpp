// The web page on the real binary: written at the end of a session and
// after a league sync that took new standings, by --web-page at once, never
// ending a call or a sync when WEB_PATH cannot take it; and read in a real
// browser, headless Chromium, from a real call's score file and a real
// league state: its tables' text as rendered, screenshots at 1280 and 390
// pixels wide, and no sideways scroll of the page at 390 (measured by a
// page of the test's own that holds the page in frames).
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/caller_play.h"
#include "support/chromium.h"
#include "support/door_fixture.h"
#include "support/door_process.h"
#include "support/html_check.h"
#include "support/node_files.h"
#include "support/other_user.h"
#include "support/scratch_dir.h"
#include "support/time_scale.h"

namespace {

// One board: its door folder, a node folder, its log, the mailer's
// outbound and inbound, and the folder its web server serves.
struct Board {
    std::string name, address, root, door, node, outbound, inbound, web;
    std::string public_key;  // as --league-keygen printed it

    void make(const ScratchDir& dir, const std::string& board_name, const std::string& board_address) {
        name = board_name;
        address = board_address;
        root = dir.file(board_address.substr(board_address.find('/') + 1));
        door = root + "/door";
        node = root + "/node1";
        outbound = root + "/outbound";
        inbound = root + "/inbound";
        web = root + "/www";
        for (const std::string& folder : {root, door, node, outbound, inbound, web}) mkdir(folder.c_str(), 0755);
    }
    std::string log() const { return read_file(root + "/VTR-KENO.LOG"); }
    std::string page() const { return read_file(web + "/keno.html"); }
    void write_dorinfo(const std::string& first, const std::string& last) const {
        write_file(node + "/DORINFO1.DEF", dos_text({name, "PAT", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first,
                                                     last, "SPRINGFIELD", "1", "100", "60"}));
    }
    void write_config(const std::vector<std::string>& extra) const {
        std::vector<std::string> lines = {"DORINFO_FILE DORINFO1.DEF", "DOOR_PATH " + door, "LOG_PATH " + root};
        lines.insert(lines.end(), extra.begin(), extra.end());
        write_file(node + "/VTR-KENO.CFG", dos_text(lines));
    }
    std::vector<std::string> league_lines(const std::string& peer_keyword, const Board& peer) const {
        return {"LEAGUE_NAME KENO21",         "LEAGUE_BOARD " + name,
                "LEAGUE_ADDRESS " + address,  "LEAGUE_OUTBOUND " + outbound,
                "LEAGUE_INBOUND " + inbound,  peer_keyword + " " + peer.address + " " + peer.public_key};
    }
    bool make_key() {
        write_config({});
        const CommandRun run = command("--league-keygen");
        public_key = run.out.substr(0, run.out.find('\n'));
        return run.code == 0 && !public_key.empty();
    }
    CommandRun command(const std::string& option) const { return run_door_command(node, option + " VTR-KENO.CFG"); }
};

// What the mailer does: every file a flow file in the outbound lists goes
// to the other board's inbound, and the flow file is done.
int carry(const Board& from, const Board& to) {
    int carried = 0;
    for (const std::string& flow : files_in(from.outbound)) {
        if (flow.size() < 4 || flow.compare(flow.size() - 2, 2, "lo") != 0) continue;
        std::istringstream lines(read_file(from.outbound + "/" + flow));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && (line[0] == '^' || line[0] == '#' || line[0] == '-')) line.erase(0, 1);
            if (line.empty()) continue;
            const std::string base = line.substr(line.rfind('/') + 1);
            write_file(to.inbound + "/" + base, read_file(line));
            std::remove(line.c_str());
            ++carried;
        }
        std::remove((from.outbound + "/" + flow).c_str());
    }
    return carried;
}

// A call on the board's node: one session of one hand on three spots; the
// page as it stands when the caller is back at the menu; the session's
// result as the caller was told it.
struct Call {
    int result = 0;
    std::string page_after_session;
};

Call play_one_session(const Board& board) {
    Call call;
    DoorProcess door;
    if (!door.start(board.node, {})) {
        ADD_FAILURE() << board.name << ": the door did not start";
        return call;
    }
    EXPECT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
    door.send("P");
    EXPECT_EQ(door.wait_for_next({"(Q)uit : "}, scaled_ms(15000)), 0);
    int winnings = 0;
    EXPECT_TRUE(caller_marks(door, {7, 14, 21}));
    EXPECT_TRUE(caller_plays_hand(door, winnings));
    door.send("Q");
    const int said = door.wait_for_next({"made a profit of ", "made a loss of ", "broke even"}, scaled_ms(15000));
    const size_t number_at = door.position;
    EXPECT_EQ(door.wait_for_next({"Press"}, scaled_ms(15000)), 0);
    EXPECT_GE(said, 0);
    const int minutes = said == 2 ? 0 : std::atoi(door.output.c_str() + number_at);
    call.result = said == 1 ? -minutes : minutes;
    door.send(" ");
    EXPECT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
    call.page_after_session = board.page();
    door.send("QY");
    EXPECT_EQ(door.wait_exit(scaled_ms(15000)), 1);
    return call;
}

std::vector<HtmlRow> rows_of(const HtmlPage& page, const std::string& id) {
    const HtmlNode* table = html_table_labelled(page.document, id);
    if (!table) {
        ADD_FAILURE() << "no table labelled " << id;
        return {};
    }
    return html_table_rows(*table);
}

std::string text_of_id(const HtmlPage& page, const std::string& id) {
    const HtmlNode* node = html_by_id(page.document, id);
    return node ? html_text_of(*node) : "(no #" + id + ")";
}

// The test's own page: the board's page in a frame 390 and one 1280 pixels
// wide, and a script that writes what it measured into the DOM, for
// --dump-dom to read back: per frame, the page's scroll width and its
// width, how many table boxes there are, how many scroll inside, how many
// reach past the page's right edge.
constexpr char MEASURING_PAGE[] = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>measure</title></head><body>
<iframe id="narrow" src="keno.html" style="width:390px;height:900px;border:0"></iframe>
<iframe id="wide" src="keno.html" style="width:1280px;height:900px;border:0"></iframe>
<pre id="measured">not measured</pre>
<script>
window.addEventListener('load', function () {
  var out = [];
  ['narrow', 'wide'].forEach(function (id) {
    var d = document.getElementById(id).contentDocument, e = d.documentElement, inside = 0, beyond = 0;
    var boxes = d.querySelectorAll('.in');
    boxes.forEach(function (b) {
      if (b.scrollWidth > b.clientWidth) inside++;
      if (b.getBoundingClientRect().right > e.clientWidth) beyond++;
    });
    out.push([id, e.scrollWidth, e.clientWidth, boxes.length, inside, beyond].join(' '));
  });
  document.getElementById('measured').textContent = out.join('\n');
});
</script></body></html>
)";

struct Measured {
    int scroll_width = -1, width = -1, boxes = -1, scrolling_inside = -1, beyond = -1;
};

bool measured_of(const std::string& dom, const std::string& frame, Measured& m) {
    const HtmlPage page = html_parse(dom);
    const HtmlNode* pre = html_by_id(page.document, "measured");
    if (!pre) return false;
    std::istringstream lines(html_text_of(*pre));
    std::string id;
    while (lines >> id >> m.scroll_width >> m.width >> m.boxes >> m.scrolling_inside >> m.beyond)
        if (id == frame) return true;
    return false;
}

TEST(WebPageInABrowser, AMembersPageShowsItsCallAndTheLeaguesStandings) {
    const Chromium chromium;
    if (!chromium.ready()) GTEST_SKIP() << chromium.skip_reason;
    ScratchDir dir;
    Board hub, member;
    hub.make(dir, "Hub Central", "21:1/100");
    member.make(dir, "The Keno Pit", "21:1/101");
    ASSERT_TRUE(hub.make_key()) << hub.log();
    ASSERT_TRUE(member.make_key()) << member.log();
    // The hub's WEB_PATH is missing: its sync must go on all the same.
    std::vector<std::string> hub_lines = hub.league_lines("LEAGUE_MEMBER", member);
    hub_lines.push_back("WEB_PATH " + hub.root + "/no-such-folder");
    hub.write_config(hub_lines);
    std::vector<std::string> member_lines = member.league_lines("LEAGUE_HUB", hub);
    member_lines.push_back("WEB_PATH " + member.web);
    member.write_config(member_lines);
    member.write_dorinfo("JOHN", "SMITH");

    // A call on the member: the page stands at the end of its session.
    const Call call = play_one_session(member);
    {
        const HtmlPage page = html_parse(call.page_after_session);
        ASSERT_TRUE(page.parsed) << "no page after the session";
        const std::vector<HtmlRow> top = rows_of(page, "top");
        ASSERT_EQ(top.size(), 1u);
        EXPECT_EQ(top[0].cells[1], "JOHN SMITH");
        EXPECT_EQ(top[0].cells[2], std::to_string(call.result));
        EXPECT_EQ(html_table_labelled(page.document, "league"), nullptr);  // nothing from the hub yet
    }
    // The month to the hub, the standings back, as the mailer would carry them.
    ASSERT_EQ(member.command("--league-sync").code, 0) << member.log();
    ASSERT_EQ(carry(member, hub), 1);
    const CommandRun hub_sync = hub.command("--league-sync");
    EXPECT_EQ(hub_sync.code, 0) << hub_sync.err << hub.log();
    EXPECT_EQ(count_of(hub.log(), "Can't write the web page"), 1) << hub.log();
    EXPECT_NE(hub.log().find("no-such-folder does not exist"), std::string::npos) << hub.log();
    ASSERT_EQ(carry(hub, member), 1);
    const std::string before_sync = member.page();
    ASSERT_EQ(member.command("--league-sync").code, 0) << member.log();
    ASSERT_NE(member.page(), before_sync) << "the sync that took the standings did not write the page";

    // The page in the browser, as it rendered.
    const std::string url = file_url(member.web + "/keno.html");
    const CommandRun dom = chromium.dump_dom(url, 1280, 1000);
    ASSERT_EQ(dom.code, 0) << dom.err;
    const HtmlPage page = html_parse(dom.out);
    ASSERT_TRUE(page.parsed) << dom.out;
    ASSERT_EQ(html_elements(page.document, "title").size(), 1u);
    EXPECT_EQ(html_text_of(*html_elements(page.document, "title")[0]), "The Keno Pit: VTR-Keno");
    const std::vector<HtmlRow> top = rows_of(page, "top");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].cells[0], "1");
    EXPECT_EQ(top[0].cells[1], "JOHN SMITH");
    EXPECT_EQ(top[0].cells[2], std::to_string(call.result));
    EXPECT_EQ(top[0].cells[4], "Keno");
    EXPECT_EQ(top[0].row_class, call.result > 0 ? "c32" : call.result == 0 ? "c33" : "c31");
    const std::vector<HtmlRow> profit = rows_of(page, "profit");
    ASSERT_EQ(profit.size(), 2u);
    EXPECT_EQ(profit[0].cells[1].substr(0, profit[0].cells[1].find(' ')), std::to_string(call.result));
    EXPECT_EQ(text_of_id(page, "league").rfind("KENO21 League Standings for ", 0), 0u);
    const std::vector<HtmlRow> boards = rows_of(page, "league");
    ASSERT_EQ(boards.size(), 2u);  // the hub, which played nothing, and this board
    size_t own = 0;
    for (const HtmlRow& row : boards) {
        ASSERT_EQ(row.cells.size(), 5u);
        if (row.cells[2] == "The Keno Pit") {
            ++own;
            EXPECT_EQ(row.cells[0], "*");
            EXPECT_EQ(row.cells[3], "1");
            EXPECT_EQ(row.cells[4], std::to_string(call.result));
            EXPECT_EQ(row.row_class, "c36");
        } else {
            EXPECT_EQ(row.cells[2], "Hub Central");
            EXPECT_EQ(row.cells[3], "0");
        }
    }
    EXPECT_EQ(own, 1u);
    const std::vector<HtmlRow> league_top = rows_of(page, "league-top");
    ASSERT_FALSE(league_top.empty());
    EXPECT_EQ(league_top[0].cells[2], "JOHN SMITH");
    EXPECT_EQ(league_top[0].cells[3], "The Keno Pit");

    // No sideways scroll of the page at 390 pixels (the tables may scroll
    // inside their boxes), nor at 1280.
    write_file(member.web + "/measure.html", MEASURING_PAGE);
    const CommandRun measuring = chromium.dump_dom(file_url(member.web + "/measure.html"), 1800, 1000,
                                                   {"--allow-file-access-from-files", "--virtual-time-budget=10000"});
    ASSERT_EQ(measuring.code, 0) << measuring.err;
    Measured narrow, wide;
    ASSERT_TRUE(measured_of(measuring.out, "narrow", narrow)) << measuring.out;
    ASSERT_TRUE(measured_of(measuring.out, "wide", wide)) << measuring.out;
    EXPECT_GT(narrow.width, 300);
    EXPECT_LE(narrow.scroll_width, narrow.width) << "the page scrolls sideways at 390 pixels";
    EXPECT_EQ(narrow.beyond, 0);
    EXPECT_GT(narrow.scrolling_inside, 0);  // the wide tables scroll in their boxes
    EXPECT_EQ(narrow.boxes, 7);             // four score tables, three of the league
    EXPECT_LE(wide.scroll_width, wide.width);
    EXPECT_EQ(wide.scrolling_inside, 0);
    EXPECT_EQ(wide.beyond, 0);

    // Screenshots at both widths, kept beside the test binary for a look.
    const std::string beside = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    for (const int width : {1280, 390}) {
        const std::string png = "web-page-" + std::to_string(width) + ".png";
        const CommandRun shot = chromium.screenshot(url, width, 2000, dir.file(png));
        ASSERT_EQ(shot.code, 0) << shot.err;
        int w = 0, h = 0;
        ASSERT_TRUE(png_size(dir.file(png), w, h)) << png;
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, 2000);
        write_file(beside + "/" + png, read_file(dir.file(png)));
    }
}

// --web-page, and a call whose WEB_PATH cannot take the page.
class WebPageCommand : public ::testing::Test, public NodeFiles {
  protected:
    std::string web = node.file("www");
    void SetUp() override {
        write_dorinfo("1", "60");
        write_exitinfo(event_far_away(), 10, 60);
        mkdir(web.c_str(), 0755);
    }
    CommandRun web_page() { return run_door_command(node.path, "--web-page"); }
};

TEST_F(WebPageCommand, WritesThePageAtOnceOrSaysWhyNot) {
    write_config();
    CommandRun run = web_page();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("sets no WEB_PATH"), std::string::npos) << run.err;
    EXPECT_TRUE(files_in(web).empty());

    write_config({"WEB_PATH " + web, "BOARD_NAME The Keno Den"});
    run = web_page();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    const HtmlPage page = html_parse(read_file(web + "/keno.html"));
    ASSERT_TRUE(page.parsed);
    EXPECT_EQ(html_text_of(*html_elements(page.document, "title")[0]), "The Keno Den: VTR-Keno");
    EXPECT_EQ(rows_of(page, "top")[0].cells[0], "No scores yet this month.");

    write_config({"WEB_PATH " + node.file("gone")});
    run = web_page();
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("gone does not exist"), std::string::npos) << run.err;
    EXPECT_NE(log().find("Can't write the web page: WEB_PATH " + node.file("gone") + " does not exist"),
              std::string::npos)
        << log();
}

// Run as a user who may not write the web folder (cron of another
// account), the page stays as it was and the command says why.
TEST_F(WebPageCommand, AFolderThisUserMayNotWriteLeavesThePageAsItWas) {
    const OtherUserDoor other;
    if (!other.ready()) GTEST_SKIP() << other.skip_reason;
    const std::string board = other.folder + "/board", www = board + "/www", log_folder = board + "/log";
    for (const std::string& folder : {board, www, log_folder}) mkdir(folder.c_str(), 0755);
    chmod(log_folder.c_str(), 0777);
    write_file(www + "/keno.html", "the page as it was");
    write_file(board + "/VTR-KENO.CFG",
               dos_text({"DOOR_PATH " + board, "LOG_PATH " + log_folder, "WEB_PATH " + www}));
    const std::string command = other.shell_command("", "--web-page " + board + "/VTR-KENO.CFG 2>" + board + "/err");
    chmod(board.c_str(), 0777);  // for the error's file
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(board + "/err").find("is not writable"), std::string::npos) << read_file(board + "/err");
    EXPECT_EQ(read_file(www + "/keno.html"), "the page as it was");
    EXPECT_NE(read_file(log_folder + "/VTR-KENO.LOG").find("is not writable"), std::string::npos);
}

TEST_F(WebPageCommand, ACallWhoseWebPathIsMissingPlaysOnAndLogsItOnce) {
    write_config({"WEB_PATH " + node.file("gone")});
    DoorProcess door;
    ASSERT_TRUE(door.start(node.path, {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    for (int session = 0; session < 2; ++session) {
        door.send("P");
        ASSERT_EQ(door.wait_for_next({"(Q)uit : "}), 0);
        int winnings = 0;
        if (session == 0) {
            EXPECT_TRUE(caller_marks(door, {7, 14, 21}));
        }
        EXPECT_TRUE(caller_plays_hand(door, winnings));
        door.send("Q");
        ASSERT_EQ(door.wait_for_next({"During this session you"}), 0);
        door.send(" ");
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}), 0);
    }
    door.send("QY");
    EXPECT_EQ(door.wait_exit(), 1);  // the call's normal end
    EXPECT_EQ(count_of(log(), "Can't write the web page"), 1) << log();
    EXPECT_FALSE(file_exists(node.file("gone")));
}

}  // namespace
