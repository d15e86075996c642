// The league's accidents on the real binary, as a board meets them: a full
// disk under the door folder, a file size limit, a month's end while the
// mailer is busy or missing, a hub whose clock ran ahead, a pass killed
// while it holds its links' busy flags, a board idle for a year. The mailer
// is played by the test: it carries what the flow files name into the
// other board's inbound.
#include <gtest/gtest.h>

#include <signal.h>
#include <sodium.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/ftn_address.h"
#include "league/league_file.h"
#include "league/league_keys.h"
#include "league/league_state.h"
#include "platform/clock.h"
#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/full_disk.h"
#include "support/league_board.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"
#include "support/time_scale.h"

namespace {

// A hub the test plays itself: its address and key pair.
struct TestHub {
    FtnAddress address{21, 1, 100, 0, ""};
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
    std::string key_text;
    TestHub() {
        crypto_sign_keypair(public_key, secret_key);
        key_text = league_public_key_text(public_key);
    }
    // The hub's standings of a month with boards lines, signed.
    std::string file(uint16_t year, uint8_t month, uint64_t sequence, size_t boards) const {
        LeagueFile f;
        f.kind = LEAGUE_KIND_HUB;
        f.league = "KENOLG";
        f.sender = address;
        f.board = "HUB";
        f.year = year;
        f.month = month;
        f.sequence = sequence;
        for (size_t i = 0; i < boards; ++i) {
            LeagueBoardLine line;
            line.address = {21, 2, static_cast<uint16_t>(i + 1), 0, ""};
            line.board = "Board number " + std::to_string(i) + " of the league";
            line.sessions = 1;
            f.standing.boards.push_back(line);
        }
        std::string bytes;
        EXPECT_EQ(league_file_encode(f, secret_key, bytes), LEAGUE_ACCEPTED);
        return bytes;
    }
};

struct LeagueAccidents : ::testing::Test {
    ScratchDir dir;
    TestHub hub;
    LeagueBoard member;

    void SetUp() override { ASSERT_GE(sodium_init(), 0); }
    // The member under root (a folder of the scratch folder, or a disk
    // mounted there), with its key and its league keywords.
    void make_member(const std::string& under) {
        mkdir(dir.file(under).c_str(), 0755);
        member.make(dir, under + "/MEMBER", "21:1/101");
        member.name = "MEMBER";
        member.binkd.make(member.root + "/ftn", "member", member.address, 0, {});
        ASSERT_TRUE(member.make_key());
        member.write_config({"LEAGUE_NAME KENOLG", "LEAGUE_BOARD MEMBER", "LEAGUE_ADDRESS 21:1/101",
                             "LEAGUE_HUB 21:1/100 " + hub.key_text, "LEAGUE_OUTBOUND " + member.binkd.outbound,
                             "LEAGUE_INBOUND " + member.binkd.inbound});
    }
};

// The log is on the full disk too: the reason must reach the sysop on
// standard error, where cron mails it.
TEST_F(LeagueAccidents, AFullDiskUnderTheDoorFolderIsToldOnStandardError) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small tmpfs for a full disk";
    FullDisk full(dir.file("full"));
    if (!full.mounted) GTEST_SKIP() << "could not mount a tmpfs";
    make_member("full");
    full.fill();
    const CommandRun run = member.sync();
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("LEAGUE.DAT"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
}

// A file size limit (a service's LimitFSIZE, a shell's ulimit -f): the
// write past it fails as any write does, the sync is not killed by SIGXFSZ.
TEST_F(LeagueAccidents, AFileSizeLimitFailsTheWriteAndIsTold) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "needs prlimit (Debian package util-linux)";
    make_member("plain");
    // The hub's standings of many boards: the state that holds them is
    // larger than the limit, the member's own file and the log lines are not.
    uint16_t year;
    uint8_t month;
    league_month_of(platform_time(), year, month);
    write_file(member.binkd.inbound + "/HUB00001.KLG", hub.file(year, month, 5, 60));
    const CommandRun run = member.sync("/usr/bin/prlimit --fsize=2048");
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
}

// A hub with many members, their keys made here (they never play).
struct BusyHub : ::testing::Test {
    static constexpr int MEMBERS = 20;
    ScratchDir dir;
    LeagueBoard hub;
    std::vector<FtnAddress> members;

    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        hub.make(dir, "HUB", "21:1/100");
        hub.binkd.make(hub.root + "/ftn", "hub", hub.address, 0, {});
        ASSERT_TRUE(hub.make_key());
        std::vector<LeagueBoard> boards(MEMBERS);
        std::vector<const LeagueBoard*> peers;
        for (int i = 0; i < MEMBERS; ++i) {
            uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], secret_key[LEAGUE_SECRET_KEY_BYTES];
            crypto_sign_keypair(public_key, secret_key);
            boards[static_cast<size_t>(i)].address = "21:2/" + std::to_string(i + 1);
            boards[static_cast<size_t>(i)].public_key = league_public_key_text(public_key);
            peers.push_back(&boards[static_cast<size_t>(i)]);
            members.push_back({21, 2, static_cast<uint16_t>(i + 1), 0, ""});
        }
        hub.write_league_config("LEAGUE_MEMBER", peers);
        hub.write_dorinfo(0, "HANNA", "HUBBARD");
    }
    BsoPaths paths(int member) const {
        return bso_paths(hub.binkd.outbound, 21, members[static_cast<size_t>(member)], BsoFlavour::HOLD);
    }
    int flags() const {
        int n = 0;
        for (int i = 0; i < MEMBERS; ++i) n += file_exists(paths(i).busy_flag) ? 1 : 0;
        return n;
    }
};

int64_t monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// A pass killed while it holds its links' flags (the OOM killer, a sysop's
// kill -9): the next pass finds them its own, of a process that is gone,
// takes them at once and hands every link its file; it waits once, within
// its bound, for the one link a mailer really holds.
TEST_F(BusyHub, APassKilledHoldingItsFlagsLeavesNothingToWaitFor) {
    write_file(paths(MEMBERS - 1).busy_flag, "4242\n");  // the mailer's, on one link
    DoorProcess pass;
    DoorProcess::Options options;
    options.args = {"--league-sync", "VTR-KENO.CFG"};
    ASSERT_TRUE(pass.start(hub.nodes[0], options));
    // It holds every other link's flag while it waits for the held one.
    const int64_t until = monotonic_ms() + scaled_ms(10000);
    while (flags() < MEMBERS && monotonic_ms() < until) usleep(2000);
    ASSERT_EQ(flags(), MEMBERS) << hub.log();
    pass.signal(SIGKILL);
    EXPECT_EQ(pass.wait_exit(), -100 - SIGKILL);
    ASSERT_EQ(flags(), MEMBERS) << "the killed pass left no flag to find";

    const int64_t start = monotonic_ms();
    const CommandRun next = hub.sync();
    const int64_t took = monotonic_ms() - start;
    EXPECT_EQ(next.code, 0) << next.err << hub.log();
    EXPECT_LT(took, scaled_ms(5000)) << "the next pass waited for the killed pass's flags";
    for (int i = 0; i + 1 < MEMBERS; ++i) {
        SCOPED_TRACE(ftn_address_text(members[static_cast<size_t>(i)]));
        EXPECT_FALSE(file_exists(paths(i).busy_flag));
        EXPECT_EQ(read_file(paths(i).flow_file).substr(0, 1), "^") << "the link got nothing";
    }
    EXPECT_EQ(read_file(paths(MEMBERS - 1).busy_flag), "4242\n");
    EXPECT_FALSE(file_exists(paths(MEMBERS - 1).flow_file));
}

// Every link busy when a call at the hub ends: the call's end waits its
// 200 ms for them in all, not 200 ms a link.
TEST_F(BusyHub, ACallsEndWaitsItsBoundInAllHoweverManyLinksAreBusy) {
    for (int i = 0; i < MEMBERS; ++i) write_file(paths(i).busy_flag, "4242\n");
    DoorProcess door;
    ASSERT_TRUE(door.start(hub.nodes[0], {}));
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
    door.send("P");
    ASSERT_EQ(door.wait_for_next({"(Q)uit : "}, scaled_ms(15000)), 0);
    int winnings = 0;
    ASSERT_TRUE(caller_marks(door, {7, 14, 21}));
    ASSERT_TRUE(caller_plays_hand(door, winnings));
    door.send("Q");
    ASSERT_EQ(door.wait_for_next({"Press"}, scaled_ms(15000)), 0);
    door.send(" ");
    ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
    const int64_t start = monotonic_ms();
    door.send("QY");
    EXPECT_EQ(door.wait_exit(scaled_ms(15000)), 1);
    const int64_t took = monotonic_ms() - start;
    EXPECT_LT(took, scaled_ms(1500)) << "the call's end waited for each busy link";
    EXPECT_NE(hub.log().find("busy"), std::string::npos) << hub.log();
    for (int i = 0; i < MEMBERS; ++i) EXPECT_EQ(read_file(paths(i).busy_flag), "4242\n");
}

}  // namespace
