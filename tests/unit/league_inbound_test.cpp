// The mailer's secure inbound as the league reads it: only whole regular
// files of the league's extension, never a temporary of a transfer or a
// link; a bound on what is read; refused files moved aside into bad/
// without writing over one there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "league/league_inbound.h"
#include "support/scratch_dir.h"

namespace {

// Runs the league's list, read, move and remove calls against a real folder on disk, made afresh
// for each test inside a scratch folder. The calls take the folder and a bare file name
// separately, and a name that holds a path is answered with BAD_NAME. Each test checks the
// returned status together with what is left on disk or in the output arguments. dir must stay
// declared ahead of inbound, whose initialiser uses it, and SetUp has to make the folder because
// inbound is only its path.
struct Inbound : ::testing::Test {
    ScratchDir dir;
    std::string inbound = dir.file("inbound");
    void SetUp() override { ASSERT_EQ(mkdir(inbound.c_str(), 0755), 0); }
    std::string in(const std::string& name) const { return inbound + "/" + name; }
};

// The extension is matched in either case, yet the result is in plain byte order, so
// "ab000003.klg" comes after "ZZ000001.KLG". A name needs something before the dot: "KLG" and
// ".KLG" are both left out.
TEST_F(Inbound, ListsOnlyWholeRegularFilesOfTheLeague) {
    for (const char* name : {"ZZ000001.KLG", "AB000002.KLG", "ab000003.klg", "AB000004.KLG.dt", "AB000004.hr",
                             "6d3a1f2b.dt", ".AB000005.KLG", "AB000006.TXT", "AB000007.KLGX", "KLG", ".KLG"})
        write_file(in(name), "x");
    // One link leads to a good league file and the next to nothing, so a listing that followed
    // links would take the first for a regular file.
    ASSERT_EQ(symlink(in("AB000002.KLG").c_str(), in("AB000008.KLG").c_str()), 0);
    ASSERT_EQ(symlink("/nowhere", in("AB000009.KLG").c_str()), 0);
    ASSERT_EQ(mkdir(in("AB000010.KLG").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(in("AB000011.KLG").c_str(), 0644), 0);
    // The entry put in beforehand must be gone afterwards: the call replaces the list and does not
    // add to it.
    std::vector<std::string> names{"left over"};
    ASSERT_EQ(league_inbound_list(inbound, "KLG", names), InboundStatus::OK);
    EXPECT_EQ(names, (std::vector<std::string>{"AB000002.KLG", "ZZ000001.KLG", "ab000003.klg"}));
    // What bears the name but is no file, told apart, never followed.
    std::vector<InboundOther> others;
    ASSERT_EQ(league_inbound_list(inbound, "KLG", names, nullptr, &others), InboundStatus::OK);
    std::vector<std::string> told;
    for (const InboundOther& other : others) told.push_back(other.name + " " + other.kind);
    EXPECT_EQ(told, (std::vector<std::string>{"AB000008.KLG a symbolic link", "AB000009.KLG a symbolic link",
                                              "AB000010.KLG a folder", "AB000011.KLG a FIFO"}));

    int error = 0;
    // names still holds three files from the call above, so this also shows that a failed listing
    // empties it.
    EXPECT_EQ(league_inbound_list(dir.file("none"), "KLG", names, &error), InboundStatus::NO_FOLDER);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(names.empty());
}

TEST_F(Inbound, ReadsWithinTheBoundAndRefusesTheRestUnread) {
    const std::string bytes(100, 'L');
    write_file(in("A.KLG"), bytes);
    ASSERT_EQ(symlink(in("A.KLG").c_str(), in("LINK.KLG").c_str()), 0);
    ASSERT_EQ(mkfifo(in("FIFO.KLG").c_str(), 0644), 0);  // would hold an open that waits for a writer
    // The bound is inclusive: 100 bytes pass at 100 and are refused at 99, and a bound of 0 means
    // nothing fits, not "no limit". "../inbound/A.KLG" leads back to a file that exists, so only
    // its form can be the reason for BAD_NAME.
    struct Case {
        const char* name;
        size_t bound;
        InboundStatus status;
    } cases[] = {
        {"A.KLG", 100, InboundStatus::OK},           {"A.KLG", 1000, InboundStatus::OK},
        {"A.KLG", 99, InboundStatus::TOO_LARGE},     {"A.KLG", 0, InboundStatus::TOO_LARGE},
        {"LINK.KLG", 1000, InboundStatus::NOT_A_FILE}, {"FIFO.KLG", 1000, InboundStatus::NOT_A_FILE},
        {"GONE.KLG", 1000, InboundStatus::CANNOT_READ}, {"../inbound/A.KLG", 1000, InboundStatus::BAD_NAME},
        {"..", 1000, InboundStatus::BAD_NAME},        {"", 1000, InboundStatus::BAD_NAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.bound));
        // Filled beforehand so that a refusal has to clear it; a caller never finds old bytes
        // after a failed read.
        std::string got = "stale";
        EXPECT_EQ(league_inbound_read(inbound, c.name, c.bound, got), c.status);
        EXPECT_EQ(got, c.status == InboundStatus::OK ? bytes : "");
    }
}

TEST_F(Inbound, RefusedFilesGoToBadUnderTheirNameOrANewOne) {
    write_file(in("AB000001.KLG"), "first");
    std::string moved;
    ASSERT_EQ(league_inbound_move_bad(inbound, "AB000001.KLG", &moved), InboundStatus::OK);
    EXPECT_EQ(moved, "AB000001.KLG");
    struct stat st {};
    ASSERT_EQ(lstat(in("bad").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The same name again (a file delivered twice), then a third time.
    for (const char* content : {"second", "third"}) {
        // Written anew each time because the move before took it out of the inbound.
        write_file(in("AB000001.KLG"), content);
        ASSERT_EQ(league_inbound_move_bad(inbound, "AB000001.KLG", &moved), InboundStatus::OK);
    }
    // The number goes in before the extension and counts up until a name is free: "second" took
    // -1, so "third" gets -2.
    EXPECT_EQ(moved, "AB000001-2.KLG");
    EXPECT_EQ(read_file(in("bad/AB000001.KLG")), "first");
    EXPECT_EQ(read_file(in("bad/AB000001-1.KLG")), "second");
    EXPECT_EQ(read_file(in("bad/AB000001-2.KLG")), "third");
    EXPECT_FALSE(file_exists(in("AB000001.KLG")));
    std::vector<std::string> names;
    ASSERT_EQ(league_inbound_list(inbound, "KLG", names), InboundStatus::OK);
    EXPECT_TRUE(names.empty()) << "bad/ is listed with the inbound";

    write_file(in("NOEXT"), "x");
    // Puts the name in bad/ directly, so the first move already meets a clash; with no extension
    // the number goes at the end.
    write_file(in("bad/NOEXT"), "y");
    ASSERT_EQ(league_inbound_move_bad(inbound, "NOEXT", &moved), InboundStatus::OK);
    EXPECT_EQ(moved, "NOEXT-1");
    EXPECT_EQ(league_inbound_move_bad(inbound, "GONE.KLG"), InboundStatus::CANNOT_MOVE);
    EXPECT_EQ(league_inbound_move_bad(inbound, "../x"), InboundStatus::BAD_NAME);
}

TEST_F(Inbound, BadThatIsNoFolderIsNotWrittenThrough) {
    // The link leads to a real folder, so a move that followed it would succeed and put A.KLG in
    // the scratch folder; the last two checks look at both places.
    ASSERT_EQ(symlink(dir.path.c_str(), in("bad").c_str()), 0);
    write_file(in("A.KLG"), "x");
    EXPECT_EQ(league_inbound_move_bad(inbound, "A.KLG"), InboundStatus::CANNOT_MOVE);
    EXPECT_TRUE(file_exists(in("A.KLG")));
    EXPECT_FALSE(file_exists(dir.file("A.KLG")));
}

TEST_F(Inbound, AnImportedFileIsRemovedAndOneGoneAlreadyCountsAsRemoved) {
    write_file(in("A.KLG"), "x");
    EXPECT_EQ(league_inbound_remove(inbound, "A.KLG"), InboundStatus::OK);
    EXPECT_FALSE(file_exists(in("A.KLG")));
    EXPECT_EQ(league_inbound_remove(inbound, "A.KLG"), InboundStatus::OK);
    // Neither a nor a/b exists, so without the check of the name this would count as gone already
    // and return OK.
    EXPECT_EQ(league_inbound_remove(inbound, "a/b"), InboundStatus::BAD_NAME);
}

}  // namespace
