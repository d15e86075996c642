// keno.html in WEB_PATH: nothing without the keyword, a whole page that
// anyone may read, the board's name in its title, a folder that cannot
// take it logged once, a page that cannot be made left as it was, and a
// node that waits for another's page reading the score file only then.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bbs/bbs_state.h"
#include "door/game_state.h"
#include "scores/record_session.h"
#include "support/door_fixture.h"
#include "support/html_check.h"
#include "support/under_memcheck.h"
#include "web/web_page_file.h"

namespace {

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

class WebPageFile : public NodeTest {
  protected:
    std::string web = dir.file("www");

    void SetUp() override {
        NodeTest::SetUp();
        bbs.door_path = dir.path + "\\";
        bbs.ascii_bulletin_path = dir.file("VTR-KENO.ASC");
        bbs.ansi_bulletin_path = dir.file("VTR-KENO.ANS");
        mkdir(web.c_str(), 0755);
        bbs.web_path = web + "\\";
    }
    void session(const std::string& name, int32_t result) {
        bbs.user_name = name;
        game.session_profit = result;
        game.game_type = GAME_KENO;
        store_session_result();
    }
    std::string page_path() const { return web + "/keno.html"; }
    // The name in the month's first place on the page.
    std::string first_place() const {
        const HtmlPage page = html_parse(read_file(page_path()));
        const HtmlNode* table = html_table_labelled(page.document, "top");
        if (!table || html_table_rows(*table).empty()) return "(no table)";
        return html_table_rows(*table)[0].cells.at(1);
    }
};

TEST_F(WebPageFile, WithoutWebPathNothingIsWritten) {
    bbs.web_path.clear();
    session("JOHN SMITH", 12);
    std::string why;
    EXPECT_TRUE(web_page_write(why));
    web_page_update();
    EXPECT_TRUE(names_in(web).empty());
    EXPECT_FALSE(file_exists(dir.file("VTR-WEB.LCK")));
    EXPECT_EQ(log(), "");
}

TEST_F(WebPageFile, ThePageIsPutInPlaceWholeForAnyoneToRead) {
    const mode_t mask = umask(022);
    session("JOHN SMITH", 12);
    web_page_update();
    EXPECT_EQ(first_place(), "JOHN SMITH");
    session("MARY JONES", 40);
    web_page_update();
    EXPECT_EQ(first_place(), "MARY JONES");
    struct stat st {};
    ASSERT_EQ(stat(page_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);  // a web server of another user reads it
    EXPECT_EQ(names_in(web), std::vector<std::string>{"keno.html"});  // no new file left beside it
    EXPECT_EQ(log(), "");
    umask(mask);
}

TEST_F(WebPageFile, TheTitleNamesTheBoard) {
    struct Case {
        std::string board_name, league_board, title;
    };
    for (const Case& c : {Case{"", "", "VTR-Keno"}, Case{"My BBS", "", "My BBS: VTR-Keno"},
                          Case{"", "The Keno Pit", "The Keno Pit: VTR-Keno"},
                          Case{"My BBS", "The Keno Pit", "My BBS: VTR-Keno"}}) {
        bbs.board_name = c.board_name;
        bbs.league_board = c.league_board;
        std::string why;
        ASSERT_TRUE(web_page_write(why)) << why;
        const HtmlPage page = html_parse(read_file(page_path()));
        ASSERT_EQ(html_elements(page.document, "title").size(), 1u);
        EXPECT_EQ(html_text_of(*html_elements(page.document, "title")[0]), c.title);
    }
}

TEST_F(WebPageFile, AFolderThatCannotTakeThePageIsLoggedOnceAndEndsNothing) {
    write_file(dir.file("a-file"), "not a folder");
    struct Case {
        std::string web_path, said;
    };
    for (const Case& c : {Case{dir.file("missing") + "\\", "does not exist"},
                          Case{dir.file("a-file") + "\\", "is not a folder"}}) {
        SCOPED_TRACE(c.said);
        std::remove(dir.file("VTR-KENO.LOG").c_str());
        web_page_state = WebPageState{};
        bbs.web_path = c.web_path;
        session("JOHN SMITH", 12);
        for (int i = 0; i < 3; ++i) web_page_update();
        EXPECT_EQ(count_of(log(), "Can't write the web page"), 1) << log();
        EXPECT_NE(log().find(c.said), std::string::npos) << log();
        std::string why;
        EXPECT_FALSE(web_page_write(why));
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    EXPECT_FALSE(file_exists(dir.file("missing")));  // nothing made in its place
}

TEST_F(WebPageFile, APageThatCannotBeMadeIsLeftAsItWas) {
    write_file(page_path(), "the page as it was");
    write_file(dir.file("VTR-KENO.DAT"), std::string(100, '\x01'));  // no whole score file
    std::string why;
    EXPECT_FALSE(web_page_write(why));
    EXPECT_NE(why.find("100 bytes"), std::string::npos) << why;
    EXPECT_EQ(read_file(page_path()), "the page as it was");
    EXPECT_EQ(names_in(web), std::vector<std::string>{"keno.html"});
}

// A request for the lock that waits shows in /proc/locks as "->" with the
// file's inode.
bool lock_waited_for(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::string line;
    while (std::getline(locks, line))
        if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    return false;
}

// Two nodes end sessions at once: the one that writes the page last must
// show the newer score file, whichever node read the file first. A node
// reads it only once it holds the page's lock.
TEST_F(WebPageFile, ANodeWaitingForTheLockShowsTheScoresAsTheyAreWhenItGetsIt) {
    // Under memcheck a thread that waits for an OFD lock keeps every other
    // thread of the process from running, this test's own among them.
    if (under_memcheck()) GTEST_SKIP() << "a thread's wait for an OFD lock stops the others under memcheck";
    session("JOHN SMITH", 12);
    const std::string lock_path = dir.file("VTR-WEB.LCK");
    const int held = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &whole), 0);  // another node writing its page

    std::atomic<bool> done{false};
    bool written = false;
    std::string why;
    std::thread writer([&] {
        written = web_page_write(why);
        done = true;
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!lock_waited_for(lock_path) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(lock_waited_for(lock_path));
    EXPECT_FALSE(done);
    session("MARY JONES", 40);  // saved while the writer waits
    close(held);                // the other node is done
    writer.join();
    EXPECT_TRUE(written) << why;
    EXPECT_EQ(first_place(), "MARY JONES");
}

}  // namespace
