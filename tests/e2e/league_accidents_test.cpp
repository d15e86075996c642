// The league's accidents on the real binary, as a board meets them: a full
// disk under the door folder, a file size limit, a month's end while the
// mailer is busy or missing, a hub whose clock ran ahead, a pass killed
// while it holds its links' busy flags, a board idle for a year. The mailer
// is played by the test: it carries what the flow files name into the
// other board's inbound.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <sodium.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
    // A door under memcheck takes seconds to end whatever it waits for.
    if (!std::getenv("VTR_TEST_DOOR_PREFIX")) {
        EXPECT_LT(took, 1500) << "the call's end waited for each busy link";
    }
    EXPECT_NE(hub.log().find("busy"), std::string::npos) << hub.log();
    for (int i = 0; i < MEMBERS; ++i) EXPECT_EQ(read_file(paths(i).busy_flag), "4242\n");
}

// A hub and a member, both the real door, each with its mailer's folders;
// the test carries what a flow file names into the other's inbound, as the
// mailer would, and the clock is libfaketime's, starting where each step
// says (the machine's local time is UTC for them).
struct MonthsFixture : ::testing::Test {
    ScratchDir dir;
    LeagueBoard hub, member;
    FtnAddress hub_address{21, 1, 100, 0, ""}, member_address{21, 1, 101, 0, ""};

    void SetUp() override {
        if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
        hub.make(dir, "HUB", "21:1/100");
        member.make(dir, "MEMBER", "21:1/101");
        hub.binkd.make(hub.root + "/ftn", "hub", hub.address, 0, {});
        member.binkd.make(member.root + "/ftn", "member", member.address, 0, {});
        ASSERT_TRUE(hub.make_key());
        ASSERT_TRUE(member.make_key());
        hub.write_league_config("LEAGUE_MEMBER", {&member});
        member.write_league_config("LEAGUE_HUB", {&hub});
        member.write_dorinfo(0, "MARY", "MEMBER");
    }
    // The words before a command at a calendar time ("2027-03-31 23:58:00").
    static std::string at(const std::string& when) {
        return "env TZ=UTC LD_PRELOAD=" + faketime_library() + " FAKETIME_DONT_RESET=1 'FAKETIME=@" + when +
               "' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
    }
    static DoorProcess::Options call_at(const std::string& when) {
        DoorProcess::Options options;
        options.faketime = "@" + when;
        options.env = {"TZ=UTC"};
        return options;
    }
    // One session of one hand on the member at that time; its result.
    int member_plays(const std::string& when) {
        const std::vector<int> results = play_call(member, 0, {{3, 33, 63}}, call_at(when));
        EXPECT_EQ(results.size(), 1u) << member.log();
        return results.empty() ? 0 : results[0];
    }
    // The mailer: every file the flow file names goes into the inbound.
    static size_t carry(const std::string& flow_file, const std::string& inbound) {
        size_t carried = 0;
        std::ifstream in(flow_file);
        for (std::string line; std::getline(in, line);) {
            const std::string data = line.substr(1);
            write_file(inbound + "/" + data.substr(data.rfind('/') + 1), read_file(data));
            unlink(data.c_str());
            ++carried;
        }
        unlink(flow_file.c_str());
        return carried;
    }
    size_t carry_to_hub() {
        return carry(bso_paths(member.binkd.outbound, 21, hub_address, BsoFlavour::CRASH).flow_file, hub.binkd.inbound);
    }
    size_t carry_to_member() {
        return carry(bso_paths(hub.binkd.outbound, 21, member_address, BsoFlavour::HOLD).flow_file,
                     member.binkd.inbound);
    }
    // --league-json of a board at a time, read back.
    nlohmann::json json_of(const LeagueBoard& board, const std::string& when) {
        const CommandRun run = run_door_command(board.nodes[0], "--league-json VTR-KENO.CFG", at(when));
        EXPECT_EQ(run.code, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }
    // The member's line in a month's boards, or null.
    static nlohmann::json line_of(const nlohmann::json& month, const std::string& address) {
        if (month.is_object() && month["boards"].is_array())
            for (const nlohmann::json& line : month["boards"])
                if (line["address"] == address) return line;
        return nullptr;
    }
    void sync(const LeagueBoard& board, const std::string& when) {
        const CommandRun run = board.sync(at(when));
        EXPECT_EQ(run.code, 0) << board.name << ": " << run.err << board.log();
    }
};

// The month's last session ends while the mailer holds the link's flag:
// the call's pass cannot hand it over, and the next call, in the new month,
// begins new score tables. The new month's first file carries the month
// before's final figures, and the hub's last month shows both sessions.
TEST_F(MonthsFixture, AMonthsLastSessionReachesTheHubThoughTheMailerWasBusy) {
    const int first = member_plays("2027-03-31 23:40:00");
    EXPECT_EQ(carry_to_hub(), 1u) << member.log();
    const std::string flag = bso_paths(member.binkd.outbound, 21, hub_address).busy_flag;
    write_file(flag, "4242\n");  // binkd is calling the hub
    const int second = member_plays("2027-03-31 23:55:00");
    EXPECT_NE(member.log().find("busy"), std::string::npos) << member.log();
    unlink(flag.c_str());
    const int third = member_plays("2027-04-01 10:00:00");
    EXPECT_EQ(carry_to_hub(), 1u) << member.log();
    sync(hub, "2027-04-01 10:05:00");
    const nlohmann::json shown = json_of(hub, "2027-04-01 10:06:00");
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["month"], "2027-04");
    const nlohmann::json april = line_of(shown, member.address);
    ASSERT_FALSE(april.is_null()) << shown.dump();
    EXPECT_EQ(april["sessions"], 1);
    EXPECT_EQ(april["result"], third);
    ASSERT_TRUE(shown["previous"].is_object()) << shown.dump();
    EXPECT_EQ(shown["previous"]["month"], "2027-03");
    const nlohmann::json march = line_of(shown["previous"], member.address);
    ASSERT_FALSE(march.is_null()) << shown.dump();
    EXPECT_EQ(march["sessions"], 2) << "March's last session was lost";
    EXPECT_EQ(march["result"], first + second);
}

// No mailer at all across the month's end (its outbound not there yet),
// and no pass that could hand anything over until days later: the first
// file that goes carries March's final figures beside April's.
TEST_F(MonthsFixture, AMonthsFiguresReachTheHubWhenNothingWasSentUntilDaysLater) {
    const std::string outbound = member.binkd.outbound;
    ASSERT_EQ(rename(outbound.c_str(), (outbound + ".later").c_str()), 0);
    const int first = member_plays("2027-03-31 20:00:00");
    const int second = member_plays("2027-03-31 23:55:00");
    const int third = member_plays("2027-04-03 12:00:00");
    EXPECT_NE(member.log().find("no outbound"), std::string::npos) << member.log();
    ASSERT_EQ(rename((outbound + ".later").c_str(), outbound.c_str()), 0);
    sync(member, "2027-04-05 09:00:00");
    EXPECT_EQ(carry_to_hub(), 1u) << member.log();
    sync(hub, "2027-04-05 09:05:00");
    const nlohmann::json shown = json_of(hub, "2027-04-05 09:06:00");
    ASSERT_TRUE(shown.is_object());
    const nlohmann::json april = line_of(shown, member.address);
    ASSERT_FALSE(april.is_null()) << shown.dump();
    EXPECT_EQ(april["sessions"], 1);
    EXPECT_EQ(april["result"], third);
    const nlohmann::json march = line_of(shown["previous"], member.address);
    ASSERT_FALSE(march.is_null()) << "March never reached the hub: " << shown.dump();
    EXPECT_EQ(march["sessions"], 2);
    EXPECT_EQ(march["result"], first + second);
}

// One hub pass with the clock a year ahead: its file of that month is
// refused by the member (a line names the hub and the month), and once the
// hub's clock is right the member shows the real month again.
TEST_F(MonthsFixture, AHubPassWithTheClockAYearAheadNeverSticks) {
    member_plays("2027-03-10 12:00:00");
    ASSERT_EQ(carry_to_hub(), 1u);
    sync(hub, "2027-03-10 12:05:00");
    ASSERT_EQ(carry_to_member(), 1u) << hub.log();
    sync(member, "2027-03-10 12:10:00");
    EXPECT_EQ(json_of(member, "2027-03-10 12:11:00")["month"], "2027-03");

    sync(hub, "2028-01-15 12:00:00");
    ASSERT_EQ(carry_to_member(), 1u) << hub.log();
    sync(member, "2027-03-11 08:00:00");
    EXPECT_NE(member.log().find("from 21:1/100: its month 2028-01 begins more than two days after this board's clock"),
              std::string::npos)
        << member.log();
    EXPECT_EQ(json_of(member, "2027-03-11 08:01:00")["month"], "2027-03");

    sync(hub, "2027-03-11 09:00:00");
    ASSERT_EQ(carry_to_member(), 1u) << hub.log();
    sync(member, "2027-03-11 09:05:00");
    const nlohmann::json shown = json_of(member, "2027-03-11 09:06:00");
    EXPECT_EQ(shown["month"], "2027-03") << shown.dump();
    EXPECT_FALSE(line_of(shown, member.address).is_null()) << shown.dump();
}

// A board idle for exactly twelve months: its score tables (which compare
// only the month) are not begun anew, but its session counts in this
// year's month, alone.
TEST_F(MonthsFixture, ABoardIdleForAYearCountsItsSessionInThisYearsMonth) {
    member_plays("2027-05-10 12:00:00");
    ASSERT_EQ(carry_to_hub(), 1u);
    sync(hub, "2027-05-10 12:05:00");
    const int later = member_plays("2028-05-10 12:00:00");
    ASSERT_EQ(carry_to_hub(), 1u) << member.log();
    sync(hub, "2028-05-10 12:05:00");
    const nlohmann::json shown = json_of(hub, "2028-05-10 12:06:00");
    EXPECT_EQ(shown["month"], "2028-05");
    const nlohmann::json line = line_of(shown, member.address);
    ASSERT_FALSE(line.is_null()) << "the board is left out of May 2028: " << shown.dump();
    EXPECT_EQ(line["sessions"], 1);
    EXPECT_EQ(line["result"], later);
    for (const char* table : {"top", "worst"}) {
        ASSERT_EQ(shown[table].size(), 1u) << table << ": " << shown.dump();
    }
}

}  // namespace
