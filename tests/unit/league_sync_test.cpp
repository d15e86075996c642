// The league's sync between three boards on scratch folders, the mailer
// played by copying: a member's month goes to the hub, the hub's merged
// standings to every member; refused files go to bad/ with a log line; a
// pass with nothing new sends nothing; two passes at once lose nothing.
#include <gtest/gtest.h>

#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/league_state.h"
#include "league/league_sync.h"
#include "platform/clock.h"
#include "scores/score_file.h"
#include "support/scratch_dir.h"
#include "support/under_memcheck.h"

namespace {

struct Board {
    LeagueSyncSetup setup;
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
};

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

size_t count_files(const std::string& folder) {
    size_t n = 0;
    if (FILE* p = popen(("ls -A '" + folder + "' 2>/dev/null").c_str(), "r")) {
        char line[512];
        while (fgets(line, sizeof line, p)) ++n;
        pclose(p);
    }
    return n;
}

struct LeagueSync : ::testing::Test {
    ScratchDir dir;
    InDirectory here{dir.path};  // the log lands here
    Board hub, alpha, beta;
    int32_t now = platform_time();

    void make_board(Board& b, const std::string& name, uint16_t node, bool is_hub) {
        const std::string root = dir.file(name);
        for (const char* sub : {"", "/door", "/in", "/out"}) mkdir((root + sub).c_str(), 0755);
        b.setup.paths = league_paths(root + "/door/");
        b.setup.league = "KENOLG";
        b.setup.board = name;
        b.setup.self = {21, 1, node, 0, ""};
        b.setup.is_hub = is_hub;
        b.setup.inbound = root + "/in";
        b.setup.outbound = root + "/out";
        crypto_sign_keypair(b.public_key, b.setup.secret_key);
    }
    static void link(Board& from, const Board& to) {
        LeagueSyncSetup::Peer peer;
        peer.address = to.setup.self;
        std::memcpy(peer.public_key, to.public_key, sizeof peer.public_key);
        from.setup.peers.push_back(peer);
    }
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        make_board(hub, "hub", 1, true);
        make_board(alpha, "alpha", 2, false);
        make_board(beta, "beta", 3, false);
        link(hub, alpha);
        link(hub, beta);
        link(alpha, hub);
        link(beta, hub);
    }
    // A board's month: result and sessions, one caller in a table.
    void play(const Board& b, int32_t result, int sessions, const std::string& caller) {
        ScoreFile image{};
        image.version = 1;
        image.reset_time = now;
        image.month = static_cast<int16_t>(platform_local_time(now).month);
        const ScoreFile empty = image;
        image.month_profit = result;
        ScoreTable& table = result >= 0 ? image.top_table : image.worst_table;
        std::snprintf(table.name[0], 40, "%s", caller.c_str());
        table.result[0] = result;
        for (int i = 0; i < sessions; ++i) count_month_session(i == 0 ? empty : image, image, now);
        write_file(b.setup.paths.score, std::string(reinterpret_cast<char*>(&image), sizeof image));
    }
    LeagueSyncResult sync(const Board& b) { return league_sync_pass(b.setup, LeagueSyncBounds{}, now); }
    // The mailer's part: every file on the link's flow file delivered into
    // the receiver's inbound, then the flow file done with.
    size_t carry(const Board& from, const Board& to) {
        const BsoPaths paths = bso_paths(from.setup.outbound, from.setup.self.zone, to.setup.self);
        size_t carried = 0;
        for (const std::string& line : lines_of(paths.flow_file)) {
            EXPECT_EQ(line.substr(0, 1), "^");
            const std::string data = line.substr(1);
            write_file(to.setup.inbound + "/" + data.substr(data.rfind('/') + 1), read_file(data));
            unlink(data.c_str());
            ++carried;
        }
        unlink(paths.flow_file.c_str());
        return carried;
    }
    LeagueStanding standing(const Board& b, int64_t* received = nullptr) {
        LeagueStanding s, p;
        bool has_previous = false;
        int64_t at = 0;
        EXPECT_TRUE(league_current_standing(b.setup.paths, s, has_previous, p, at));
        if (received) *received = at;
        return s;
    }
};

TEST_F(LeagueSync, EveryBoardSeesTheWholeLeague) {
    play(hub, 10, 1, "Hank");
    play(alpha, 50, 3, "Ann");
    play(beta, -20, 2, "Bert");
    LeagueStanding s, p;
    bool has_previous;
    int64_t at;
    EXPECT_FALSE(league_current_standing(alpha.setup.paths, s, has_previous, p, at));  // never heard of the hub

    EXPECT_EQ(sync(alpha).sent, 1);
    EXPECT_EQ(sync(beta).sent, 1);
    EXPECT_EQ(carry(alpha, hub), 1u);
    EXPECT_EQ(carry(beta, hub), 1u);
    const LeagueSyncResult h = sync(hub);
    EXPECT_EQ(h.taken, 2);
    EXPECT_EQ(h.sent, 2);  // one file for each member
    EXPECT_TRUE(h.standings_changed);
    EXPECT_EQ(count_files(hub.setup.inbound), 0u);
    EXPECT_EQ(carry(hub, alpha), 1u);
    EXPECT_EQ(carry(hub, beta), 1u);
    EXPECT_EQ(sync(alpha).taken, 1);
    EXPECT_EQ(sync(beta).taken, 1);

    for (const Board* b : {&hub, &alpha, &beta}) {
        SCOPED_TRACE(b->setup.board);
        int64_t received = 0;
        const LeagueStanding st = standing(*b, &received);
        EXPECT_GT(received, 0);
        ASSERT_EQ(st.boards.size(), 3u);
        EXPECT_EQ(st.boards[0].board, "alpha");
        EXPECT_EQ(st.boards[0].sessions, 3u);
        EXPECT_EQ(st.boards[1].board, "hub");
        EXPECT_EQ(st.boards[2].board, "beta");
        EXPECT_EQ(st.boards[2].result, -20);
        ASSERT_EQ(st.top.size(), 2u);
        EXPECT_EQ(st.top[0].name, "Ann");
        EXPECT_EQ(st.top[0].board, "alpha");
        ASSERT_EQ(st.worst.size(), 1u);
        EXPECT_EQ(st.worst[0].board, "beta");
    }

    // Nothing new: nothing more for the mailer, on any board, and nothing
    // that shows the standings to make anew.
    for (Board* b : {&alpha, &beta, &hub}) {
        const LeagueSyncResult r = sync(*b);
        EXPECT_EQ(r.sent, 0) << b->setup.board;
        EXPECT_FALSE(r.standings_changed) << b->setup.board;
    }
    // The hub's own session changes the standings it shows, though it took nothing.
    play(hub, 15, 2, "Hank");
    const LeagueSyncResult own = sync(hub);
    EXPECT_EQ(own.taken, 0);
    EXPECT_TRUE(own.standings_changed);
    // A new session on a member goes out, and on to the others through the hub.
    play(alpha, 70, 4, "Ann");
    EXPECT_EQ(sync(alpha).sent, 1);
    carry(alpha, hub);
    EXPECT_EQ(sync(hub).sent, 2);
    carry(hub, beta);
    sync(beta);
    EXPECT_EQ(standing(beta).boards[0].result, 70);
}

TEST_F(LeagueSync, AFileDeliveredTwiceOrLateChangesNothing) {
    play(alpha, 50, 1, "Ann");
    sync(alpha);
    const BsoPaths paths = bso_paths(alpha.setup.outbound, 21, hub.setup.self);
    const std::string first = lines_of(paths.flow_file).at(0).substr(1);
    const std::string first_bytes = read_file(first);
    carry(alpha, hub);
    play(alpha, 80, 2, "Ann");
    sync(alpha);
    carry(alpha, hub);
    EXPECT_EQ(sync(hub).taken, 1);  // only the newer of the two counts...
    EXPECT_EQ(standing(hub).boards.at(0).result, 80);
    // ... and the first, delivered again, changes nothing and is removed.
    write_file(hub.setup.inbound + "/AGAIN.KLG", first_bytes);
    const LeagueSyncResult again = sync(hub);
    EXPECT_EQ(again.taken, 0);
    EXPECT_EQ(again.stale, 1);
    EXPECT_EQ(again.sent, 0);
    EXPECT_FALSE(file_exists(hub.setup.inbound + "/AGAIN.KLG"));
    EXPECT_EQ(standing(hub).boards.at(0).result, 80);
    // Each is in the log once, with the sender and both numbers: a board
    // whose state was lost while its clock was behind is seen at the hub.
    LeagueState held;
    std::string why;
    ASSERT_EQ(league_state_read(hub.setup.paths, held, why), LeagueStateRead::OK);
    uint64_t newest = 0;
    for (const LeagueSender& sender : held.senders)
        if (ftn_address_same(sender.address, alpha.setup.self)) newest = sender.latest.file.sequence;
    LeagueFile first_file;
    const LeagueKeyLookup lookup = [&](const FtnAddress&, uint8_t key[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(key, alpha.public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    ASSERT_EQ(league_file_decode(first_bytes, "KENOLG", lookup, first_file), LEAGUE_ACCEPTED);
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    const std::string older = "the file AGAIN.KLG from 21:1/2 (alpha) is older than the one held: sequence " +
                              std::to_string(first_file.sequence) + ", held " + std::to_string(newest);
    EXPECT_EQ(occurrences(log, older), 1u) << log;
    // The file held, delivered once more: a shorter line.
    write_file(hub.setup.inbound + "/SAME.KLG", held.senders.at(0).latest.bytes);
    EXPECT_EQ(sync(hub).stale, 1);
    EXPECT_EQ(occurrences(read_file(dir.file("VTR-KENO.LOG")), "the file SAME.KLG from 21:1/2 (alpha) is a repeat"),
              1u);
}

// A hub whose clock was a year ahead for one pass: its file of that month
// is refused by a member whose clock is right (with a line naming the
// sender and the month), and the hub's next file, with the clock right,
// is what the member shows.
TEST_F(LeagueSync, AHubFileOfAMonthAheadIsRefusedAndNeverSticks) {
    play(hub, 10, 1, "Hank");
    play(alpha, 50, 1, "Ann");
    sync(alpha);
    carry(alpha, hub);
    const int32_t year_ahead = now + 366 * 24 * 3600;
    ASSERT_EQ(league_sync_pass(hub.setup, LeagueSyncBounds{}, year_ahead).sent, 2);
    carry(hub, alpha);
    const LeagueSyncResult refused = sync(alpha);
    EXPECT_EQ(refused.refused, 1);
    EXPECT_EQ(refused.taken, 0);
    uint16_t year;
    uint8_t month;
    league_month_of(year_ahead, year, month);
    char ahead[16];
    std::snprintf(ahead, sizeof ahead, "%04u-%02u", year, month);
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find(std::string("(from 21:1/1: its month ") + ahead + " begins more than two days after this board's clock)"),
              std::string::npos)
        << log;
    EXPECT_EQ(count_files(alpha.setup.inbound + "/bad"), 1u);
    // The hub with its clock right again: its next file is the member's.
    play(hub, 20, 2, "Hank");
    EXPECT_EQ(sync(hub).sent, 2);
    carry(hub, alpha);
    EXPECT_EQ(sync(alpha).taken, 1);
    const LeagueStanding shown = standing(alpha);
    uint16_t this_year;
    uint8_t this_month;
    league_month_of(now, this_year, this_month);
    EXPECT_EQ(shown.year, this_year);
    EXPECT_EQ(shown.month, this_month);
    EXPECT_EQ(shown.boards.size(), 2u);
    // A file of the hub's that a member took while its own clock was
    // ahead (the hub's clock ahead too) is passed by the hub's next one.
    LeagueState state;
    std::string why;
    ASSERT_EQ(league_state_read(alpha.setup.paths, state, why), LeagueStateRead::OK);
    ASSERT_EQ(league_sync_pass(hub.setup, LeagueSyncBounds{}, year_ahead).sent, 2);
    carry(hub, alpha);
    EXPECT_EQ(league_sync_pass(alpha.setup, LeagueSyncBounds{}, year_ahead).taken, 1);
    EXPECT_EQ(standing(alpha).year, year);
    play(hub, 30, 3, "Hank");
    sync(hub);
    carry(hub, alpha);
    EXPECT_EQ(sync(alpha).taken, 1);
    EXPECT_EQ(standing(alpha).year, this_year);
    EXPECT_EQ(standing(alpha).month, this_month);
}

// A member that calls itself by another board's name in the same month is
// refused at the hub, with a line; its callers are never the other's.
TEST_F(LeagueSync, ABoardNameAlreadyAnothersInTheMonthIsRefusedAtTheHub) {
    play(alpha, 50, 1, "Ann");
    sync(alpha);
    carry(alpha, hub);
    EXPECT_EQ(sync(hub).taken, 1);
    for (const char* name : {"alpha", "hub"}) {
        SCOPED_TRACE(name);
        beta.setup.board = name;
        play(beta, 90 + static_cast<int>(std::strlen(name)), 1, "Eve");
        sync(beta);
        carry(beta, hub);
        const LeagueSyncResult r = sync(hub);
        EXPECT_EQ(r.refused, 1);
        EXPECT_EQ(r.taken, 0);
    }
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(log.find("(from 21:1/3: the board name alpha is already that of 21:1/2 in "), std::string::npos) << log;
    EXPECT_NE(log.find("(from 21:1/3: the board name hub is already that of 21:1/1 (this board) in "), std::string::npos) << log;
    const LeagueStanding s = standing(hub);
    ASSERT_EQ(s.boards.size(), 2u);
    for (const LeagueEntry& e : s.top) EXPECT_NE(e.name, "Eve");
    // Under a name of its own it counts.
    beta.setup.board = "beta";
    play(beta, 95, 2, "Eve");
    sync(beta);
    carry(beta, hub);
    EXPECT_EQ(sync(hub).taken, 1);
    EXPECT_EQ(standing(hub).boards.size(), 3u);
}

// Names from outside reach the log with their control bytes escaped, and
// what is no file under a league file's name (a link, a folder, a FIFO, a
// socket) is logged once and moved aside itself, never followed.
TEST_F(LeagueSync, OutsideNamesAreEscapedAndEntriesThatAreNoFileGoToBadOnce) {
    const std::string forged = "EVIL\n01:02:03 01-01-26    League: forged\x1b[2J.KLG";
    write_file(hub.setup.inbound + "/" + forged, "not a league file");
    ASSERT_EQ(symlink("/etc/passwd", (hub.setup.inbound + "/LINK.KLG").c_str()), 0);
    ASSERT_EQ(mkdir((hub.setup.inbound + "/FOLDER.KLG").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((hub.setup.inbound + "/PIPE.KLG").c_str(), 0644), 0);
    const std::string socket_path = hub.setup.inbound + "/SOCK.KLG";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    EXPECT_EQ(sync(hub).refused, 5);
    EXPECT_EQ(sync(hub).refused, 0);  // gone from the inbound: never again
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
    EXPECT_EQ(log.find("\n01:02:03"), std::string::npos) << log;
    EXPECT_NE(log.find("refused the file EVIL\\x0a01:02:03 01-01-26    League: forged\\x1b[2J.KLG (not a league file)"),
              std::string::npos)
        << log;
    for (const char* line : {"refused the file LINK.KLG (a symbolic link, not a file); moved to bad/LINK.KLG",
                             "refused the file FOLDER.KLG (a folder, not a file); moved to bad/FOLDER.KLG",
                             "refused the file PIPE.KLG (a FIFO, not a file); moved to bad/PIPE.KLG",
                             "refused the file SOCK.KLG (a socket, not a file); moved to bad/SOCK.KLG"})
        EXPECT_EQ(occurrences(log, line), 1u) << line << " in\n" << log;
    struct stat st {};
    ASSERT_EQ(lstat((hub.setup.inbound + "/bad/LINK.KLG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was followed";
    EXPECT_EQ(read_file("/etc/passwd").empty(), false);
    ASSERT_EQ(lstat((hub.setup.inbound + "/bad/FOLDER.KLG").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    close(listener);
}

TEST_F(LeagueSync, RefusedFilesGoToBadWithALogLine) {
    play(alpha, 50, 1, "Ann");
    sync(alpha);
    carry(alpha, hub);
    // A board the hub does not know, signing with its own key.
    Board stranger;
    make_board(stranger, "stranger", 9, false);
    link(stranger, hub);
    play(stranger, 999, 1, "Eve");
    sync(stranger);
    carry(stranger, hub);
    // A member's file with a signature by another key.
    Board forger;
    make_board(forger, "forger", 2, false);  // alpha's address
    link(forger, hub);
    play(forger, 777, 1, "Mallory");
    sync(forger);
    const std::string forged = lines_of(bso_paths(forger.setup.outbound, 21, hub.setup.self).flow_file).at(0).substr(1);
    write_file(hub.setup.inbound + "/FORGED.KLG", read_file(forged));
    write_file(hub.setup.inbound + "/JUNK.KLG", "not a league file");
    write_file(hub.setup.inbound + "/HUGE.KLG", std::string(LEAGUE_FILE_MAX + 1, 'x'));

    const LeagueSyncResult r = sync(hub);
    EXPECT_EQ(r.taken, 1);
    EXPECT_EQ(r.refused, 4);
    EXPECT_EQ(count_files(hub.setup.inbound + "/bad"), 4u);
    EXPECT_TRUE(file_exists(hub.setup.inbound + "/bad/FORGED.KLG"));
    const LeagueStanding s = standing(hub);
    ASSERT_EQ(s.boards.size(), 2u);  // alpha and the hub's own (empty) month, nobody else
    EXPECT_EQ(s.boards[0].result, 50);
    EXPECT_EQ(s.boards[1].board, "hub");
    const std::string log = read_file(dir.file("VTR-KENO.LOG"));
    for (const char* expected : {"FORGED.KLG (bad signature)", "JUNK.KLG (not a league file)", "HUGE.KLG (too large)",
                                 "(unknown sender)"})
        EXPECT_NE(log.find(expected), std::string::npos) << expected << " in\n" << log;
    EXPECT_EQ(log.find("Mallory"), std::string::npos);
}

TEST_F(LeagueSync, AMissingMailerFolderIsLoggedNotFatal) {
    play(alpha, 50, 1, "Ann");
    alpha.setup.outbound = dir.file("no-outbound");
    alpha.setup.inbound = dir.file("no-inbound");
    const LeagueSyncResult r = sync(alpha);
    EXPECT_EQ(r.status, LeagueSyncStatus::DONE);
    EXPECT_TRUE(r.inbound_missing);
    EXPECT_EQ(r.not_sent, 1);
    // The file was not sent: the next pass, with the folder there, sends it.
    alpha.setup.outbound = dir.file("alpha/out");
    EXPECT_EQ(sync(alpha).sent, 1);
    EXPECT_NE(read_file(dir.file("VTR-KENO.LOG")).find("no outbound"), std::string::npos);
}

// The score file a pass reads is found once, when the league's paths are,
// as the door finds it: in the door folder, in any case of its name, else in
// the current folder when only that has one. A pass reads that file, even
// when the current folder is another by then.
TEST_F(LeagueSync, TheScoreFileIsFoundOnceWhereTheDoorFindsIt) {
    const std::string door = dir.file("alpha/door/"), elsewhere = dir.file("elsewhere");
    mkdir(elsewhere.c_str(), 0755);
    const struct {
        const char* what;
        std::string in_door, in_current, found;
    } cases[] = {
        {"the door folder's", "VTR-KENO.DAT", "VTR-KENO.DAT", door + "VTR-KENO.DAT"},
        {"the door folder's, in lower case", "vtr-keno.dat", "", door + "vtr-keno.dat"},
        {"the current folder's, when only it has one", "", "VTR-KENO.DAT", dir.file("VTR-KENO.DAT")},
        {"a new board's, when neither has one", "", "", door + "VTR-KENO.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : {door + "VTR-KENO.DAT", door + "vtr-keno.dat", dir.file("VTR-KENO.DAT")})
            unlink(name.c_str());
        play(alpha, 40, 2, "Ann");  // at paths.score, whatever that was
        const std::string month = read_file(alpha.setup.paths.score);
        unlink(alpha.setup.paths.score.c_str());
        if (!c.in_door.empty()) write_file(door + c.in_door, month);
        if (!c.in_current.empty()) write_file(dir.file(c.in_current), month);
        alpha.setup.paths = league_paths(door);
        EXPECT_EQ(alpha.setup.paths.score, c.found);
        {
            InDirectory moved(elsewhere);
            unlink(alpha.setup.paths.state.c_str());
            ASSERT_EQ(sync(alpha).status, LeagueSyncStatus::DONE);
        }
        LeagueState state;
        std::string why;
        ASSERT_EQ(league_state_read(alpha.setup.paths, state, why), LeagueStateRead::OK) << why;
        EXPECT_EQ(state.own.latest.file.sessions, c.in_door.empty() && c.in_current.empty() ? 0u : 2u);
        EXPECT_EQ(state.own.latest.file.result, c.in_door.empty() && c.in_current.empty() ? 0 : 40);
    }
}

TEST_F(LeagueSync, TwoPassesAtOnceLoseNothing) {
    // Many members' files waiting; two processes run the hub's pass at once.
    std::vector<Board> members(12);
    for (size_t i = 0; i < members.size(); ++i) {
        make_board(members[i], "m" + std::to_string(i), static_cast<uint16_t>(10 + i), false);
        link(members[i], hub);
        link(hub, members[i]);
        play(members[i], static_cast<int32_t>(i * 10), 1, "C" + std::to_string(i));
        sync(members[i]);
        carry(members[i], hub);
    }
    pid_t children[2];
    for (pid_t& child : children) {
        child = fork();
        if (child == 0) _exit(sync(hub).status == LeagueSyncStatus::DONE ? 0 : 1);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ", signal "
            << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    EXPECT_EQ(count_files(hub.setup.inbound), 0u);
    const LeagueStanding s = standing(hub);
    EXPECT_EQ(s.boards.size(), members.size() + 1);  // and the hub's own
    // A busy lock: the pass does nothing and says so (its wait's timeout
    // cannot fire under memcheck).
    if (under_memcheck()) return;
    const int held = league_state_lock(hub.setup.paths, 1000);
    ASSERT_GE(held, 0);
    LeagueSyncBounds quick;
    quick.state_lock_wait_ms = 50;
    EXPECT_EQ(league_sync_pass(hub.setup, quick, now).status, LeagueSyncStatus::STATE_BUSY);
    league_state_unlock(held);
}

// A league so large that this month and last month together would pass the
// hub file's bound: the hub still sends this month's standing, without last
// month's, and says so in the log.
TEST_F(LeagueSync, AHubFileTooLargeForTwoMonthsGoesOutWithThisMonthAlone) {
    constexpr uint16_t members = 1500;  // one month of them fits, two do not
    struct Member {
        uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
        uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
    };
    std::vector<Member> keys(members);
    hub.setup.peers.clear();
    for (uint16_t i = 0; i < members; ++i) {
        crypto_sign_keypair(keys[i].public_key, keys[i].secret_key);
        LeagueSyncSetup::Peer peer;
        peer.address = {21, 2, static_cast<uint16_t>(i + 1), 0, ""};
        std::memcpy(peer.public_key, keys[i].public_key, sizeof peer.public_key);
        hub.setup.peers.push_back(peer);
    }
    // Each member's month, its board's name at its bound.
    auto deliver = [&](int32_t at, uint64_t sequence) {
        const LocalTime when = platform_local_time(at);
        for (uint16_t i = 0; i < members; ++i) {
            LeagueFile f;
            f.kind = LEAGUE_KIND_MEMBER;
            f.league = hub.setup.league;
            f.sender = hub.setup.peers[i].address;
            f.board = std::string(LEAGUE_BOARD_NAME_MAX - 5, 'B') + std::to_string(10000 + i);
            f.year = static_cast<uint16_t>(when.year + 1900);
            f.month = static_cast<uint8_t>(when.month + 1);
            f.sequence = sequence;
            if (sequence == 2) {  // this month's: with the month before's figures
                f.has_last_month = true;
                league_month_before(f.year, f.month, f.last_month.year, f.last_month.month);
                f.last_month.sessions = 1;
                f.last_month.result = i;
            }
            f.sessions = 1;
            f.result = i;
            std::string bytes;
            ASSERT_EQ(league_file_encode(f, keys[i].secret_key, bytes), LEAGUE_ACCEPTED);
            write_file(hub.setup.inbound + "/M" + std::to_string(10000 + i) + ".KLG", bytes);
        }
    };
    const int32_t last_month = now - 40 * 24 * 3600;
    deliver(last_month, 1);
    const LeagueSyncResult first = league_sync_pass(hub.setup, LeagueSyncBounds{}, last_month);
    EXPECT_EQ(first.taken, members) << first.refused << " refused, " << first.stale << " stale\n" << read_file(dir.file("VTR-KENO.LOG")).substr(0, 600);
    deliver(now, 2);
    play(hub, 10, 1, "Hank");
    const LeagueSyncResult result = sync(hub);
    EXPECT_EQ(result.taken, members);
    EXPECT_EQ(result.sent, members) << "the hub's file went to no member\n" << read_file(dir.file("VTR-KENO.LOG"));
    EXPECT_NE(read_file(dir.file("VTR-KENO.LOG")).find("last month's standing is left out"), std::string::npos);

    // What a member gets: this month, every board.
    const BsoPaths paths = bso_paths(hub.setup.outbound, hub.setup.self.zone, hub.setup.peers[0].address);
    const std::vector<std::string> flow = lines_of(paths.flow_file);
    ASSERT_FALSE(flow.empty());
    const std::string bytes = read_file(flow.back().substr(1));
    EXPECT_LE(bytes.size(), LEAGUE_HUB_FILE_MAX);
    LeagueFile got;
    const LeagueKeyLookup lookup = [&](const FtnAddress&, uint8_t key[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(key, hub.public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    ASSERT_EQ(league_file_decode(bytes, hub.setup.league, lookup, got), LEAGUE_ACCEPTED);
    EXPECT_FALSE(got.has_previous);
    EXPECT_EQ(got.standing.boards.size(), members + 1u);
}

// A call ends while another pass (the cron's) holds the state, a pass that
// may have read the score file before the call's session was in it: the
// call does not wait, it asks the holder to look again, and the holder's
// pass then reads the board's month anew before it lets go.
TEST_F(LeagueSync, ASessionEndingDuringAnotherPassIsLookedAtBeforeThatPassEnds) {
    if (under_memcheck()) GTEST_SKIP() << "a lock wait's timeout cannot fire under memcheck";
    play(alpha, 10, 1, "Ann");
    ASSERT_EQ(sync(alpha).sent, 1);
    carry(alpha, hub);
    int held[2], go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t holder = fork();
    if (holder == 0) {  // the other pass, in the middle of its work
        const int lock = league_state_lock(alpha.setup.paths, 1000);
        char byte = lock >= 0 ? 'y' : 'n';
        (void)!write(held[1], &byte, 1);
        (void)!read(go[0], &byte, 1);
        league_state_unlock(lock);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    play(alpha, 30, 2, "Ann");  // the call's session, saved
    EXPECT_EQ(league_sync_after_session(alpha.setup, now), LeagueSyncStatus::STATE_BUSY);
    EXPECT_TRUE(file_exists(alpha.setup.paths.redo)) << "the holder was not asked to look again";
    (void)!write(go[1], "x", 1);
    waitpid(holder, nullptr, 0);
    // The holder's pass (played here after the fact): it finds the request.
    EXPECT_EQ(sync(alpha).sent, 1) << "the session's month never went out";
    EXPECT_FALSE(file_exists(alpha.setup.paths.redo));
    carry(alpha, hub);
    sync(hub);
    EXPECT_EQ(standing(hub).boards[0].result, 30);
    for (int fd : {held[0], held[1], go[0], go[1]}) close(fd);
}

}  // namespace
