// A league upgraded board by board: a board whose door folder holds what
// the door before left (its LEAGUE.DAT of version 1 and its score file,
// from real passes of that door: tests/fixtures/league_format_1) starts the
// real binary. It shows the standings as the door before showed them, its
// first sync carries the state over (and says so) with nothing lost, and it
// takes the format 1 files the boards still on the door before go on
// sending. The mailer is played by the test, and the clock is libfaketime's.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "league/bso_outbound.h"
#include "league/league_file.h"
#include "league/league_keys.h"
#include "league/league_state.h"
#include "support/door_process.h"
#include "support/league_board.h"
#include "support/league_format_1.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"

namespace {

const std::string FIXTURES = std::string(VTR_SOURCE_DIR) + "/tests/fixtures/league_format_1/";

// A board's key pair as the fixtures' boards made theirs: from a seed of
// one byte, 'H' the hub's and 'M' the member's.
struct SeedKey {
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
    explicit SeedKey(char seed_byte) {
        uint8_t seed[crypto_sign_SEEDBYTES];
        std::memset(seed, seed_byte, sizeof seed);
        crypto_sign_seed_keypair(public_key, secret_key, seed);
    }
    std::string text() const { return league_public_key_text(public_key); }
};

struct LeagueUpgrade : ::testing::Test {
    ScratchDir dir;
    LeagueBoard hub, member;
    SeedKey hub_key{'H'}, member_key{'M'};
    FtnAddress hub_address{21, 1, 100, 0, ""}, member_address{21, 1, 101, 0, ""};

    void SetUp() override {
        if (faketime_library().empty()) GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
        ASSERT_GE(sodium_init(), 0);
        hub.make(dir, "HUB", "21:1/100");
        member.make(dir, "MEMBER", "21:1/101");
        hub.binkd.make(hub.root + "/ftn", "hub", hub.address, 0, {});
        member.binkd.make(member.root + "/ftn", "member", member.address, 0, {});
        set_up(hub, "Hub Central", "LEAGUE_MEMBER 21:1/101 " + member_key.text(), hub_key);
        set_up(member, "The Keno Pit", "LEAGUE_HUB 21:1/100 " + hub_key.text(), member_key);
    }
    static void set_up(const LeagueBoard& board, const std::string& name, const std::string& peer,
                       const SeedKey& key) {
        board.write_config({"LEAGUE_NAME KENOLG", "LEAGUE_BOARD " + name, "LEAGUE_ADDRESS " + board.address, peer,
                            "LEAGUE_OUTBOUND " + board.binkd.outbound, "LEAGUE_INBOUND " + board.binkd.inbound});
        const std::string key_file = board.door + "/LEAGUE.KEY";
        write_file(key_file, std::string(reinterpret_cast<const char*>(key.secret_key), LEAGUE_SECRET_KEY_BYTES));
        chmod(key_file.c_str(), 0600);
    }
    // What the door before left in a board's door folder.
    static void the_door_before_left(const LeagueBoard& board, const std::string& which) {
        write_file(board.door + "/LEAGUE.DAT", read_file(FIXTURES + which + "_LEAGUE.DAT"));
        if (which == "hub") write_file(board.door + "/VTR-KENO.DAT", read_file(FIXTURES + "hub_VTR-KENO.DAT"));
    }
    static std::string at(const std::string& when) {
        return "env TZ=UTC LD_PRELOAD=" + faketime_library() + " FAKETIME_DONT_RESET=1 'FAKETIME=@" + when +
               "' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0";
    }
    static nlohmann::json json_of(const LeagueBoard& board, const std::string& when) {
        const CommandRun run = run_door_command(board.nodes[0], "--league-json VTR-KENO.CFG", at(when));
        EXPECT_EQ(run.code, 0) << run.err;
        return nlohmann::json::parse(run.out, nullptr, false);
    }
    static void sync(const LeagueBoard& board, const std::string& when) {
        const CommandRun run = board.sync(at(when));
        EXPECT_EQ(run.code, 0) << board.name << ": " << run.err << board.log();
    }
    // The files a flow file names, taken out of the outbound.
    static std::vector<std::string> sent(const std::string& flow_file) {
        std::vector<std::string> files;
        std::ifstream in(flow_file);
        for (std::string line; std::getline(in, line);) {
            files.push_back(read_file(line.substr(1)));
            unlink(line.substr(1).c_str());
        }
        unlink(flow_file.c_str());
        return files;
    }
    static LeagueState state_of(const LeagueBoard& board) {
        LeagueState state;
        std::string why;
        EXPECT_EQ(league_state_read(league_paths(board.door_path()), state, why), LeagueStateRead::OK) << why;
        return state;
    }
};

// The hub upgrades first. Before and after its first sync it shows what
// the door before showed; the sync carries the state over, says so, and
// sends its standings in format 2 to the member, under a sequence number
// above every one it sent before. Then the member, still on the door
// before, sends its next month in format 1: the hub takes it, and last
// month's standing keeps the member's line.
TEST_F(LeagueUpgrade, TheHubCarriesOverItsStateAndTakesTheMembersFormat1Files) {
    the_door_before_left(hub, "hub");
    const nlohmann::json before = nlohmann::json::parse(read_file(FIXTURES + "hub.json"));
    EXPECT_EQ(json_of(hub, "2027-04-05 12:20:00"), before);

    sync(hub, "2027-04-05 12:30:00");
    const std::string log = hub.log();
    EXPECT_NE(log.find("League: the state of the door before is carried over: "), std::string::npos) << log;
    EXPECT_NE(log.find("LEAGUE.DAT (version 1): 4 files of 2 boards"), std::string::npos) << log;
    EXPECT_EQ(log.find("damaged"), std::string::npos) << log;
    EXPECT_EQ(json_of(hub, "2027-04-05 12:40:00"), before);
    const LeagueState state = state_of(hub);
    ASSERT_EQ(state.senders.size(), 1u);
    EXPECT_TRUE(state.senders[0].has_before);

    const std::vector<std::string> files =
        sent(bso_paths(hub.binkd.outbound, 21, member_address, BsoFlavour::HOLD).flow_file);
    ASSERT_EQ(files.size(), 1u) << hub.log();
    ASSERT_GT(files[0].size(), 8u);
    EXPECT_EQ(files[0][8], 2) << "the hub writes format 2 only";
    const LeagueKeyLookup hub_only = [&](const FtnAddress& a, uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(pk, hub_key.public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return ftn_address_same(a, hub_address);
    };
    LeagueFile standings;
    ASSERT_EQ(league_file_decode(files[0], "KENOLG", hub_only, standings), LEAGUE_ACCEPTED);
    LeagueFile march_standings;
    ASSERT_EQ(league_file_decode(read_file(FIXTURES + "hub_april.klg"), "KENOLG", hub_only, march_standings),
              LEAGUE_ACCEPTED);
    EXPECT_GT(standings.sequence, march_standings.sequence);
    ASSERT_TRUE(standings.has_previous);
    EXPECT_EQ(standings.previous.boards.size(), 2u) << "last month lost a board's line";

    // May, from the member on the door before.
    LeagueFile may;
    may.kind = LEAGUE_KIND_MEMBER;
    may.league = "KENOLG";
    may.sender = member_address;
    may.board = "The Keno Pit";
    may.year = 2027;
    may.month = 5;
    may.sequence = 1809000000000ULL;
    may.sessions = 1;
    may.result = 7;
    LeagueEntry dora;
    dora.name = "DORA";
    dora.result = 7;
    dora.date = "20:00,  2nd";
    may.top = {dora};
    may.worst = {dora};
    write_file(hub.binkd.inbound + "/OLDDOOR1.KLG", league_format_1_file(may, member_key.secret_key));
    sync(hub, "2027-05-02 21:00:00");
    EXPECT_EQ(files_in(hub.binkd.inbound).size(), 0u) << hub.log();
    EXPECT_EQ(hub.log().find("refused"), std::string::npos) << hub.log();
    const nlohmann::json shown = json_of(hub, "2027-05-02 21:05:00");
    ASSERT_TRUE(shown.is_object());
    EXPECT_EQ(shown["month"], "2027-05");
    bool may_line = false;
    for (const nlohmann::json& line : shown["boards"])
        if (line["address"] == "21:1/101") may_line = line["sessions"] == 1 && line["result"] == 7;
    EXPECT_TRUE(may_line) << shown.dump();
    EXPECT_EQ(shown["top"][0]["name"], "DORA") << shown.dump();
    EXPECT_EQ(shown["top"][0]["own"], false);
    ASSERT_TRUE(shown["previous"].is_object()) << shown.dump();
    EXPECT_EQ(shown["previous"]["month"], "2027-04");
    EXPECT_EQ(shown["previous"]["boards"], before["boards"]) << "April lost a line: " << shown.dump();
    EXPECT_EQ(shown["previous"]["top"], before["top"]);
}

// A member upgrades while its hub is still on the door before. It shows
// what the door before showed (its own callers marked by their board's
// line), its first sync carries the state over with what was last sent
// (no mailer yet: nothing goes, the record stays), then sends its month in
// format 2; the hub's next format 1 file is taken and shown the same way.
TEST_F(LeagueUpgrade, AMemberCarriesOverItsStateAndTakesTheHubsFormat1Files) {
    the_door_before_left(member, "member");
    const nlohmann::json before = nlohmann::json::parse(read_file(FIXTURES + "member.json"));
    EXPECT_EQ(json_of(member, "2027-04-05 12:20:00"), before);

    const std::string outbound = member.binkd.outbound;
    ASSERT_EQ(rename(outbound.c_str(), (outbound + ".later").c_str()), 0);
    sync(member, "2027-04-05 12:30:00");
    EXPECT_NE(member.log().find("League: the state of the door before is carried over: "), std::string::npos)
        << member.log();
    EXPECT_NE(member.log().find("LEAGUE.DAT (version 1): 1 file of 1 board, the next sequence number "),
              std::string::npos)
        << member.log();
    EXPECT_EQ(member.log().find("damaged"), std::string::npos) << member.log();
    const std::string old_state = read_file(FIXTURES + "member_LEAGUE.DAT");
    LeagueState state = state_of(member);
    EXPECT_TRUE(state.exported);
    EXPECT_EQ(std::memcmp(state.export_digest, old_state.data() + 18, LEAGUE_DIGEST_BYTES), 0)
        << "what was last sent is forgotten";
    uint64_t old_sequence = 0;
    std::memcpy(&old_sequence, old_state.data() + 9, sizeof old_sequence);
    EXPECT_GE(state.next_sequence, old_sequence);
    EXPECT_EQ(json_of(member, "2027-04-05 12:40:00"), before);

    ASSERT_EQ(rename((outbound + ".later").c_str(), outbound.c_str()), 0);
    sync(member, "2027-04-05 12:50:00");
    const std::vector<std::string> files =
        sent(bso_paths(member.binkd.outbound, 21, hub_address, BsoFlavour::CRASH).flow_file);
    ASSERT_EQ(files.size(), 1u) << member.log();
    EXPECT_EQ(files[0][8], 2);
    state = state_of(member);
    EXPECT_GE(state.next_sequence, old_sequence + 1);

    // The hub on the door before sends its standings of the 6th.
    LeagueFile hub_file;
    const LeagueKeyLookup hub_only = [&](const FtnAddress& a, uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(pk, hub_key.public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return ftn_address_same(a, hub_address);
    };
    ASSERT_EQ(league_file_decode(read_file(FIXTURES + "hub_april.klg"), "KENOLG", hub_only, hub_file),
              LEAGUE_ACCEPTED);
    hub_file.sequence += 86400000;
    hub_file.standing.boards[1].sessions = 2;
    hub_file.standing.boards[1].result = 4;
    LeagueEntry eve;
    eve.name = "EVE";
    eve.board = "The Keno Pit";
    eve.result = 9;
    eve.date = "10:00,  6th";
    hub_file.standing.top.insert(hub_file.standing.top.begin(), eve);
    write_file(member.binkd.inbound + "/OLDHUB01.KLG", league_format_1_file(hub_file, hub_key.secret_key));
    sync(member, "2027-04-06 11:00:00");
    EXPECT_EQ(member.log().find("refused"), std::string::npos) << member.log();
    const nlohmann::json shown = json_of(member, "2027-04-06 11:05:00");
    ASSERT_TRUE(shown.is_object());
    bool taken = false;
    for (const nlohmann::json& line : shown["boards"])
        if (line["address"] == "21:1/101") taken = line["sessions"] == 2 && line["result"] == 4 && line["own"] == true;
    EXPECT_TRUE(taken) << shown.dump();
    EXPECT_EQ(shown["top"][0]["name"], "EVE");
    EXPECT_EQ(shown["top"][0]["own"], true) << "a caller of this board, told by the board line of its name";
    EXPECT_EQ(shown["top"][1]["own"], false);
    EXPECT_EQ(shown["previous"], before["previous"]);
}

}  // namespace
