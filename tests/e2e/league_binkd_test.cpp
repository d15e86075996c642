// The league end to end on this machine: three boards (a hub and two
// members), each with its door folder, its configuration, its key pair from
// the real --league-keygen and its own binkd on a free 127.0.0.1 port with
// a password per link. Callers play on every board through the real door;
// --league-sync and real binkd polls carry the months to the hub and the
// merged standings back, and every board ends up showing all three months
// as they were played. A file from an address the hub does not know changes
// nothing; a board that syncs while two nodes record sessions loses none.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <dirent.h>
#include <sodium.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "league/bso_outbound.h"
#include "league/ftn_address.h"
#include "league/league_file.h"
#include "league/league_keys.h"
#include "league/league_state.h"
#include "platform/clock.h"
#include "support/binkd_board.h"
#include "support/league_board.h"
#include "support/caller_play.h"
#include "support/door_process.h"
#include "support/node_files.h"
#include "support/scratch_dir.h"
#include "support/time_scale.h"

namespace {

const char LEAGUE[] = "KENOLG";

// A standing as text, every field of it, to compare boards and to show
// what differed.
std::string standing_text(const LeagueStanding& s) {
    std::string text = std::to_string(s.year) + "-" + std::to_string(s.month) + "\n";
    for (const LeagueBoardLine& b : s.boards)
        text += "board " + ftn_address_text(b.address) + " " + b.board + " sessions " + std::to_string(b.sessions) +
                " result " + std::to_string(b.result) + "\n";
    for (const auto* table : {&s.top, &s.worst}) {
        text += table == &s.top ? "top\n" : "worst\n";
        for (const LeagueEntry& e : *table)
            text += "  " + e.name + " @ " + e.board + " " + std::to_string(e.result) + " game " +
                    std::to_string(e.game) + " " + e.date + "\n";
    }
    return text;
}

struct Shown {
    bool has = false;
    LeagueStanding now, previous;
    bool has_previous = false;
    int64_t received_at = 0;
};

Shown standing_of(const LeagueBoard& board) {
    Shown shown;
    shown.has = league_current_standing(league_paths(board.door_path()), shown.now, shown.has_previous, shown.previous,
                                        shown.received_at);
    return shown;
}

int sum(const std::vector<int>& results) {
    int total = 0;
    for (int r : results) total += r;
    return total;
}

TEST(LeagueOverBinkd, ThreeBoardsSeeEveryBoardsMonthAsPlayedAndAStrangersFileChangesNothing) {
    if (!binkd_installed()) GTEST_SKIP() << "binkd is not installed";
    ASSERT_GE(sodium_init(), 0);
    ScratchDir dir;
    LeagueBoard hub, alpha, beta;
    hub.make(dir, "HUB", "21:1/100");
    alpha.make(dir, "ALPHA", "21:1/101");
    beta.make(dir, "BETA", "21:1/102");
    const int hub_port = free_loopback_port(), alpha_port = free_loopback_port(), beta_port = free_loopback_port();
    ASSERT_GT(hub_port, 0);
    ASSERT_GT(alpha_port, 0);
    ASSERT_GT(beta_port, 0);
    hub.binkd.make(hub.root + "/ftn", "hub", hub.address, hub_port,
                   {{alpha.address, alpha_port, "ALPHAPW"}, {beta.address, beta_port, "BETAPW"}});
    alpha.binkd.make(alpha.root + "/ftn", "alpha", alpha.address, alpha_port, {{hub.address, hub_port, "ALPHAPW"}});
    beta.binkd.make(beta.root + "/ftn", "beta", beta.address, beta_port, {{hub.address, hub_port, "BETAPW"}});

    for (LeagueBoard* b : {&hub, &alpha, &beta}) ASSERT_TRUE(b->make_key());
    hub.write_league_config("LEAGUE_MEMBER", {&alpha, &beta});
    alpha.write_league_config("LEAGUE_HUB", {&hub});
    beta.write_league_config("LEAGUE_HUB", {&hub});
    hub.write_dorinfo(0, "HANNA", "HUBBARD");
    alpha.write_dorinfo(0, "ALAN", "ALDER");
    beta.write_dorinfo(0, "BELLA", "BIRCH");

    // The calls, at once on the three boards: one session on the hub, two
    // in one call on ALPHA (the second on the spots of the first), one on BETA.
    std::vector<int> hub_results, alpha_results, beta_results;
    {
        std::thread h([&] { hub_results = play_call(hub, 0, {{7, 14, 21}}); });
        std::thread a([&] { alpha_results = play_call(alpha, 0, {{1, 2, 3, 4}, {}}); });
        std::thread b([&] { beta_results = play_call(beta, 0, {{79, 80}}); });
        h.join();
        a.join();
        b.join();
    }
    ASSERT_EQ(hub_results.size(), 1u);
    ASSERT_EQ(alpha_results.size(), 2u);
    ASSERT_EQ(beta_results.size(), 1u);

    StartedProcess server{start_binkd_server(hub.binkd, scaled_ms(10000))};
    ASSERT_GT(server.pid, 0) << read_file(hub.binkd.log);

    // The members' months go to the hub.
    for (const LeagueBoard* m : {&alpha, &beta}) {
        const CommandRun run = m->sync();
        ASSERT_EQ(run.code, 0) << m->name << ": " << run.err << m->log();
        ASSERT_EQ(binkd_poll(m->binkd, hub.address), 0) << read_file(m->binkd.log);
    }
    // The hub takes them and sends the merged standings to both.
    {
        const CommandRun run = hub.sync();
        ASSERT_EQ(run.code, 0) << run.err << hub.log();
        EXPECT_EQ(files_in(hub.binkd.inbound), std::vector<std::string>{}) << "the hub left files in its inbound";
    }
    for (const LeagueBoard* m : {&alpha, &beta}) {
        ASSERT_EQ(binkd_poll(m->binkd, hub.address), 0) << read_file(m->binkd.log);
        const CommandRun run = m->sync();
        ASSERT_EQ(run.code, 0) << m->name << ": " << run.err << m->log();
    }

    // Every board shows the three months as they were played.
    const Shown at_hub = standing_of(hub);
    ASSERT_TRUE(at_hub.has) << hub.log();
    struct Expected {
        const LeagueBoard* board;
        const std::vector<int>* results;
    };
    for (const Expected& e : {Expected{&hub, &hub_results}, Expected{&alpha, &alpha_results},
                              Expected{&beta, &beta_results}}) {
        SCOPED_TRACE(e.board->name);
        FtnAddress address;
        ASSERT_TRUE(ftn_address_parse(e.board->address, address));
        int lines = 0;
        for (const LeagueBoardLine& line : at_hub.now.boards) {
            if (!ftn_address_same(line.address, address)) continue;
            ++lines;
            EXPECT_EQ(line.board, e.board->name);
            EXPECT_EQ(line.sessions, e.results->size());
            EXPECT_EQ(line.result, sum(*e.results));
        }
        EXPECT_EQ(lines, 1) << standing_text(at_hub.now);
    }
    EXPECT_EQ(at_hub.now.boards.size(), 3u) << standing_text(at_hub.now);
    // Four sessions in all: each is among the month's best ten and its
    // worst ten, its caller's name under the caller's board.
    std::vector<std::string> sessions_played;
    for (int r : hub_results) sessions_played.push_back("HANNA HUBBARD @ HUB " + std::to_string(r));
    for (int r : alpha_results) sessions_played.push_back("ALAN ALDER @ ALPHA " + std::to_string(r));
    for (int r : beta_results) sessions_played.push_back("BELLA BIRCH @ BETA " + std::to_string(r));
    std::sort(sessions_played.begin(), sessions_played.end());
    for (const auto* table : {&at_hub.now.top, &at_hub.now.worst}) {
        std::vector<std::string> listed;
        for (const LeagueEntry& entry : *table)
            listed.push_back(entry.name + " @ " + entry.board + " " + std::to_string(entry.result));
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, sessions_played) << standing_text(at_hub.now);
    }
    for (const LeagueBoard* m : {&alpha, &beta}) {
        const Shown at_member = standing_of(*m);
        ASSERT_TRUE(at_member.has) << m->name << "\n" << m->log();
        EXPECT_EQ(standing_text(at_member.now), standing_text(at_hub.now)) << m->name;
        EXPECT_EQ(at_member.has_previous, at_hub.has_previous) << m->name;
        EXPECT_GT(at_member.received_at, 0) << m->name;
    }
    // What a web page and a caller get: --league-json on every board gives
    // the same boards and tables (only the "own" marks differ), and a
    // member's League Standings screen names all three boards.
    auto json_of = [](const LeagueBoard& board) {
        const CommandRun run = run_door_command(board.nodes[0], "--league-json VTR-KENO.CFG");
        EXPECT_EQ(run.code, 0) << board.name << ": " << run.err;
        nlohmann::json json = nlohmann::json::parse(run.out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << board.name << ": " << run.out;
        for (const char* table : {"boards", "top", "worst"})
            if (json.is_object() && json.contains(table))
                for (auto& row : json[table]) row.erase("own");
        return json;
    };
    const nlohmann::json hub_json = json_of(hub);
    ASSERT_TRUE(hub_json.is_object());
    EXPECT_EQ(hub_json["boards"].size(), 3u) << hub_json.dump();
    for (const LeagueBoard* m : {&alpha, &beta}) {
        const nlohmann::json member_json = json_of(*m);
        ASSERT_TRUE(member_json.is_object());
        for (const char* table : {"boards", "top", "worst"}) EXPECT_EQ(member_json[table], hub_json[table]) << table;
    }
    {
        DoorProcess door;
        ASSERT_TRUE(door.start(beta.nodes[0], {}));
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
        door.send("L");
        ASSERT_EQ(door.wait_for_next({"Press Any Key"}, scaled_ms(15000)), 0) << door.output;
        for (const LeagueBoard* b : {&hub, &alpha, &beta})
            EXPECT_NE(door.output.find(b->name), std::string::npos) << b->name << " not on the screen";
        EXPECT_EQ(door.output.find("No standings received yet."), std::string::npos);
        door.send(" ");
        door.send(" ");
        door.send(" ");
        ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
        door.send("QY");
        EXPECT_EQ(door.wait_exit(scaled_ms(15000)), 1);
    }

    // A stranger's file: well formed, this league's, signed by its own key,
    // from an address the hub has no key for, where binkd leaves what came
    // over a link with a password.
    uint8_t stranger_public[LEAGUE_PUBLIC_KEY_BYTES], stranger_secret[LEAGUE_SECRET_KEY_BYTES];
    crypto_sign_keypair(stranger_public, stranger_secret);
    LeagueFile forged;
    forged.kind = LEAGUE_KIND_MEMBER;
    forged.league = LEAGUE;
    ASSERT_TRUE(ftn_address_parse("21:1/103", forged.sender));
    forged.board = "STRANGER";
    forged.year = at_hub.now.year;
    forged.month = at_hub.now.month;
    forged.sequence = UINT64_MAX / 2;
    forged.sessions = 999;
    forged.result = 99999;
    LeagueEntry mallory;
    mallory.name = "MALLORY";
    mallory.result = 99999;
    mallory.date = "12:00, 1st";
    forged.top.push_back(mallory);
    std::string bytes;
    ASSERT_EQ(league_file_encode(forged, stranger_secret, bytes), LEAGUE_ACCEPTED);
    write_file(hub.binkd.inbound + "/STRANGER.tmp", bytes);
    ASSERT_EQ(rename((hub.binkd.inbound + "/STRANGER.tmp").c_str(), (hub.binkd.inbound + "/0001FFFF.KLG").c_str()), 0);
    {
        const CommandRun run = hub.sync();
        ASSERT_EQ(run.code, 0) << run.err << hub.log();
    }
    const Shown after = standing_of(hub);
    ASSERT_TRUE(after.has);
    EXPECT_EQ(standing_text(after.now), standing_text(at_hub.now));
    EXPECT_EQ(after.received_at, at_hub.received_at);
    EXPECT_EQ(files_in(hub.binkd.outbound), std::vector<std::string>{}) << "the hub sent something new";
    EXPECT_EQ(files_in(hub.binkd.inbound), std::vector<std::string>{"bad"});
    const std::vector<std::string> bad = files_in(hub.binkd.inbound + "/bad");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(read_file(hub.binkd.inbound + "/bad/" + bad[0]), bytes);
    EXPECT_NE(hub.log().find(std::string("refused the file 0001FFFF.KLG (") +
                             league_refusal_text(LEAGUE_UNKNOWN_SENDER) + ")"),
              std::string::npos)
        << hub.log();
    // The state holds the hub's own months and its two members', nothing else.
    LeagueState state;
    std::string why;
    ASSERT_EQ(league_state_read(league_paths(hub.door_path()), state, why), LeagueStateRead::OK) << why;
    for (const LeagueSender& sender : state.senders)
        EXPECT_NE(ftn_address_text(sender.address), "21:1/103") << "the stranger's file was kept";
    EXPECT_EQ(state.senders.size(), 2u);
    EXPECT_TRUE(state.has_own);

    // Keys never reach a log.
    for (const LeagueBoard* b : {&hub, &alpha, &beta})
        for (const LeagueBoard* k : {&hub, &alpha, &beta})
            EXPECT_EQ(b->log().find(k->public_key), std::string::npos) << b->name;
}

// --league-sync run back to back on a board, as a cron far too eager
// would, until stopped; stopped and joined however the test ends.
struct CronLoop {
    const LeagueBoard& board;
    std::mutex mutex;
    std::condition_variable changed;
    int passes = 0, failed_passes = 0, stop_after = -1;
    std::string failures;
    std::thread thread;

    explicit CronLoop(const LeagueBoard& b) : board(b), thread([this] { run(); }) {}
    ~CronLoop() {
        {
            std::lock_guard<std::mutex> hold(mutex);
            if (stop_after < 0) stop_after = 0;
        }
        if (thread.joinable()) thread.join();
    }
    void run() {
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(mutex);
                if (stop_after >= 0 && passes >= stop_after) return;
            }
            const CommandRun pass = board.sync();
            std::lock_guard<std::mutex> hold(mutex);
            ++passes;
            if (pass.code != 0) {
                ++failed_passes;
                failures += pass.err;
            }
            changed.notify_all();
        }
    }
    // Returns once a whole pass has run that started after this call (the
    // one under way may have read the scores before), then joins.
    void stop_after_next_pass() {
        {
            std::unique_lock<std::mutex> hold(mutex);
            stop_after = passes + 2;
            changed.wait(hold, [&] { return passes >= stop_after; });
        }
        thread.join();
    }
};

// The cron's sync in a loop while two nodes of the board end their calls
// at once: every pass must see the score file whole, and no session the
// nodes recorded may go missing from the board's own month in the state.
TEST(LeagueOverBinkd, ABoardSyncingWhileTwoNodesRecordSessionsLosesNone) {
    ASSERT_GE(sodium_init(), 0);
    ScratchDir dir;
    LeagueBoard hub;
    hub.make(dir, "HUB", "21:1/100");
    hub.binkd.make(hub.root + "/ftn", "hub", hub.address, 0, {});
    ASSERT_TRUE(hub.make_key());
    // A member the hub knows, never heard from here.
    LeagueBoard member;
    member.address = "21:1/101";
    uint8_t member_public[LEAGUE_PUBLIC_KEY_BYTES], member_secret[LEAGUE_SECRET_KEY_BYTES];
    crypto_sign_keypair(member_public, member_secret);
    member.public_key = league_public_key_text(member_public);
    hub.write_league_config("LEAGUE_MEMBER", {&member});
    hub.write_dorinfo(0, "NINA", "NODEONE");
    hub.write_dorinfo(1, "OTTO", "NODETWO");

    CronLoop cron(hub);
    // Both calls play a hand, then both callers leave the game at once, so
    // both nodes record their session and run their end-of-call pass
    // together, while the cron's passes go on.
    std::vector<int> results;
    {
        DoorProcess doors[2];
        for (int n = 0; n < 2; ++n) {
            ASSERT_TRUE(doors[n].start(hub.nodes[n], {}));
            ASSERT_EQ(doors[n].wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
            doors[n].send("P");
            ASSERT_EQ(doors[n].wait_for_next({"(Q)uit : "}, scaled_ms(15000)), 0);
            ASSERT_TRUE(caller_marks(doors[n], {10 + n, 20 + n, 30 + n}));
            doors[n].send("P");
        }
        for (DoorProcess& door : doors) {
            ASSERT_EQ(door.wait_for_next({"Player's Winnings, "}, scaled_ms(20000)), 0);
            ASSERT_EQ(door.wait_for_next({"(Q)uit : "}, scaled_ms(15000)), 0);
        }
        for (DoorProcess& door : doors) door.send("Q");
        for (DoorProcess& door : doors) {
            const int said = door.wait_for_next({"made a profit of ", "made a loss of ", "broke even"}, scaled_ms(15000));
            const size_t number_at = door.position;
            ASSERT_GE(said, 0);
            ASSERT_EQ(door.wait_for_next({"Press"}, scaled_ms(15000)), 0);
            const int minutes = said == 2 ? 0 : std::atoi(door.output.c_str() + number_at);
            results.push_back(said == 1 ? -minutes : minutes);
        }
        for (DoorProcess& door : doors) door.send(" ");
        for (DoorProcess& door : doors) ASSERT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
        for (DoorProcess& door : doors) door.send("QY");
        for (DoorProcess& door : doors) EXPECT_EQ(door.wait_exit(scaled_ms(15000)), 1);
    }
    // The cron's next pass after both calls ended is the last.
    cron.stop_after_next_pass();
    EXPECT_EQ(cron.failed_passes, 0) << cron.failures;
    EXPECT_GE(cron.passes, 3);

    LeagueState state;
    std::string why;
    ASSERT_EQ(league_state_read(league_paths(hub.door_path()), state, why), LeagueStateRead::OK) << why;
    // The hub's own month, as the state keeps it beside its members'.
    ASSERT_TRUE(state.has_own);
    EXPECT_EQ(state.own.latest.file.sessions, 2u);
    EXPECT_EQ(state.own.latest.file.result, results[0] + results[1]);
    const Shown shown = standing_of(hub);
    ASSERT_TRUE(shown.has);
    ASSERT_EQ(shown.now.boards.size(), 1u) << standing_text(shown.now);
    EXPECT_EQ(shown.now.boards[0].sessions, 2u);
    EXPECT_EQ(shown.now.boards[0].result, results[0] + results[1]);
    EXPECT_EQ(hub.log().find("damaged"), std::string::npos) << hub.log();
}

// The README's binkd configurations, as a sysop copies them: binkd 1.1a
// starts with each as written (only the folders moved into a scratch
// folder, the hub's host to this machine, and a free port and a pid file
// added for the test); a member that polls the hub delivers its crash file
// and collects the one the hub holds for it, though the hub's node line
// names no host. A poll with a wrong password exits 0 all the same, and
// the log says it failed, as the README tells.
std::string readme_block(const std::string& readme, const std::string& first_line) {
    const size_t at = readme.find("```\n" + first_line + "\n");
    if (at == std::string::npos) return "";
    const size_t start = at + 4;
    return readme.substr(start, readme.find("```", start) - start);
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(LeagueOverBinkd, TheReadmesConfigurationsStartAndCarryTheLeaguesFlavours) {
    if (!binkd_installed()) GTEST_SKIP() << "binkd is not installed";
    ScratchDir dir;
    const std::string readme = read_file(std::string(VTR_SOURCE_DIR) + "/README.md");
    const std::string member_text = readme_block(readme, "# /etc/binkd/binkd.cfg on a member board");
    const std::string hub_text = readme_block(readme, "# /etc/binkd/binkd.cfg on the hub");
    ASSERT_NE(member_text, "") << "the README has no member's binkd.cfg";
    ASSERT_NE(hub_text, "") << "the README has no hub's binkd.cfg";
    const int port = free_loopback_port();
    ASSERT_GT(port, 0);
    auto board = [&](const std::string& name, const std::string& text, const std::string& more) {
        BinkdBoard b;
        b.root = dir.file(name);
        b.outbound = b.root + "/outb";
        b.inbound = b.root + "/in";
        b.inbound_nonsecure = b.root + "/in.unsecure";
        b.log = b.root + "/binkd.log";
        b.config = b.root + "/binkd.cfg";
        for (const std::string& folder : {b.root, b.outbound, b.inbound, b.inbound_nonsecure}) mkdir(folder.c_str(), 0755);
        write_file(b.config, replaced(replaced(text, "/var/spool/ftn", b.root), "hub.example.org",
                                      "127.0.0.1:" + std::to_string(port)) +
                                 more + "pid-file " + b.root + "/binkd.pid\n");
        return b;
    };
    const BinkdBoard hub = board("hub", hub_text, "iport " + std::to_string(port) + "\n");
    const BinkdBoard member = board("member", member_text, "");

    // Queued before the poll: the member's month crash to the hub, the
    // hub's standings on hold for the member, as the door's defaults make them.
    FtnAddress hub_address, member_address;
    ASSERT_TRUE(ftn_address_parse("21:1/100", hub_address));
    ASSERT_TRUE(ftn_address_parse("21:1/101", member_address));
    const BsoResult month = bso_send_file(member.outbound, 21, hub_address, "KM01", "KLG", "a month", {},
                                          BsoFlavour::CRASH);
    ASSERT_EQ(month.status, BsoStatus::OK);
    const BsoResult standings = bso_send_file(hub.outbound, 21, member_address, "KH01", "KLG", "the standings", {},
                                              BsoFlavour::HOLD);
    ASSERT_EQ(standings.status, BsoStatus::OK);

    StartedProcess server{start_binkd_server(hub, scaled_ms(10000))};
    ASSERT_GT(server.pid, 0) << "binkd did not start with the README's hub configuration:\n"
                             << read_file(hub.config) << read_file(hub.log);
    ASSERT_EQ(binkd_poll(member, "21:1/100"), 0) << read_file(member.log);
    EXPECT_NE(read_file(member.log).find("done (to 21:1/100@fidonet, OK"), std::string::npos) << read_file(member.log);
    const std::string month_name = month.data_file.substr(month.data_file.rfind('/') + 1);
    const std::string standings_name = standings.data_file.substr(standings.data_file.rfind('/') + 1);
    EXPECT_EQ(read_file(hub.inbound + "/" + month_name), "a month") << read_file(hub.log);
    EXPECT_EQ(read_file(member.inbound + "/" + standings_name), "the standings") << read_file(member.log);

    // A wrong password: the poll exits 0, the log says it failed.
    write_file(member.config, replaced(read_file(member.config), " PASSWORD", " WRONG"));
    ASSERT_EQ(binkd_poll(member, "21:1/100"), 0);
    const std::string log = read_file(member.log);
    EXPECT_NE(log.find("done (to 21:1/100@fidonet, failed"), std::string::npos) << log;
    EXPECT_NE(log.find("Bad password"), std::string::npos) << log;
}

}  // namespace
