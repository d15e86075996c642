// The league's state file and the month's merge: a round trip keeps every
// held file, damage anywhere reads as an empty state, the sequence rule
// keeps a file delivered twice or late from changing anything, and the
// merge ranks boards and tables across boards month by month.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdio>
#include <string>
#include <vector>

#include "league/league_state.h"
#include "platform/clock.h"
#include "support/scratch_dir.h"

namespace {

struct Key {
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];
    Key() { crypto_sign_keypair(public_key, secret_key); }
};

LeagueFile member_file(uint16_t node, uint16_t year, uint8_t month, uint64_t sequence, int32_t result,
                       std::vector<int32_t> top = {}) {
    LeagueFile f;
    f.kind = LEAGUE_KIND_MEMBER;
    f.league = "KENOLG";
    f.sender = {21, 1, node, 0, ""};
    f.board = "Board " + std::to_string(node);
    f.year = year;
    f.month = month;
    f.sequence = sequence;
    f.sessions = static_cast<uint32_t>(top.size());
    f.result = result;
    for (int32_t r : top) {
        LeagueEntry e;
        e.name = "Caller " + std::to_string(r);
        e.result = r;
        e.date = "12:00,  1st";
        (r >= 0 ? f.top : f.worst).push_back(e);
    }
    return f;
}

struct StateFixture : ::testing::Test {
    ScratchDir dir;
    std::string door = dir.path + "/";
    Key key;
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }

    // Offers the file as the sync does: signed bytes, checked key.
    bool offer(LeagueState& state, const LeagueFile& f, int64_t at = 1000) {
        std::string bytes;
        EXPECT_EQ(league_file_encode(f, key.secret_key, bytes), LEAGUE_ACCEPTED);
        return league_state_offer(state, f, bytes, key.public_key, at) == LeagueOffer::TAKEN;
    }
    LeagueState hub_state() {
        LeagueState s;
        s.league = "KENOLG";
        s.board = "The Hub";
        s.self = {21, 1, 1, 0, ""};
        s.is_hub = true;
        return s;
    }
};

TEST_F(StateFixture, RoundTripKeepsEveryHeldFile) {
    LeagueState state = hub_state();
    state.next_sequence = 77;
    state.exported = true;
    state.export_digest[5] = 9;
    ASSERT_TRUE(offer(state, member_file(2, 2024, 4, 10, 50, {30, -5}), 111));
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 11, 60, {40}), 222));  // pushes April aside
    ASSERT_TRUE(offer(state, member_file(3, 2024, 5, 12, -20), 333));
    std::string why;
    ASSERT_TRUE(league_state_write(door, state, why)) << why;

    LeagueState back;
    ASSERT_EQ(league_state_read(door, back, why), LeagueStateRead::OK) << why;
    EXPECT_EQ(back.next_sequence, 77u);
    EXPECT_TRUE(back.exported);
    EXPECT_EQ(back.export_digest[5], 9);
    EXPECT_EQ(back.board, "The Hub");
    EXPECT_TRUE(back.is_hub);
    ASSERT_EQ(back.senders.size(), 2u);
    EXPECT_EQ(back.senders[0].latest.file.month, 5);
    EXPECT_EQ(back.senders[0].latest.received_at, 222);
    ASSERT_TRUE(back.senders[0].has_earlier);
    EXPECT_EQ(back.senders[0].earlier.file.month, 4);
    EXPECT_EQ(back.senders[0].earlier.file.top.size(), 1u);
    EXPECT_EQ(back.senders[1].latest.file.result, -20);
    EXPECT_FALSE(back.senders[1].has_earlier);

    EXPECT_EQ(league_state_read(dir.path + "/none/", back, why), LeagueStateRead::MISSING);
    EXPECT_TRUE(back.senders.empty());
}

TEST_F(StateFixture, DamageAnywhereReadsAsAnEmptyState) {
    LeagueState state = hub_state();
    state.next_sequence = 5;
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 11, 60, {40})));
    std::string why;
    ASSERT_TRUE(league_state_write(door, state, why));
    const std::string path = league_state_path(door);
    const std::string good = read_file(path);
    LeagueState back;
    // Every byte flipped in turn, and the file cut at every length.
    for (size_t at = 0; at < good.size(); ++at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x10);
        write_file(path, bad);
        ASSERT_EQ(league_state_read(door, back, why), LeagueStateRead::DAMAGED) << "byte " << at;
        ASSERT_TRUE(back.senders.empty());
        ASSERT_EQ(back.next_sequence, 0u);
        write_file(path, good.substr(0, at == 0 ? 1 : at));
        ASSERT_EQ(league_state_read(door, back, why), LeagueStateRead::DAMAGED) << "cut at " << at;
    }
    write_file(path, std::string(LEAGUE_STATE_MAX + 1, 'x'));
    EXPECT_EQ(league_state_read(door, back, why), LeagueStateRead::DAMAGED);
}

TEST_F(StateFixture, RepeatsAndLateFilesChangeNothing) {
    LeagueState state = hub_state();
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 20, 60)));
    struct Case {
        const char* what;
        LeagueFile file;
        bool taken;
        int32_t latest_result;
    } cases[] = {
        {"the same file again", member_file(2, 2024, 5, 20, 60), false, 60},
        {"an older one of the month", member_file(2, 2024, 5, 19, 10), false, 60},
        {"an older one of last month", member_file(2, 2024, 4, 3, 10), false, 60},
        {"a newer one of the month", member_file(2, 2024, 5, 21, 70), true, 70},
        {"that one delivered twice", member_file(2, 2024, 5, 21, 70), false, 70},
        {"the next month", member_file(2, 2024, 6, 30, 5), true, 5},
        // Written before the June file, delivered after it: older, whatever its month.
        {"last month's, delivered late", member_file(2, 2024, 5, 25, 80), false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(offer(state, c.file), c.taken);
        ASSERT_EQ(state.senders.size(), 1u);
        EXPECT_EQ(state.senders[0].latest.file.result, c.latest_result);
    }
    ASSERT_TRUE(state.senders[0].has_earlier);
    EXPECT_EQ(state.senders[0].earlier.file.result, 70);
}

TEST_F(StateFixture, SequenceNeverGoesBackEvenAfterALostState) {
    LeagueState state;
    const uint64_t first = league_state_take_sequence(state, 5000);
    EXPECT_EQ(first, 5000u);
    EXPECT_EQ(league_state_take_sequence(state, 5000), 5001u);  // same millisecond
    EXPECT_EQ(league_state_take_sequence(state, 10), 5002u);    // the clock stepped back
    LeagueState lost;                                            // a new state, later
    EXPECT_GT(league_state_take_sequence(lost, 6000), first);
}

TEST(LeagueMerge, RanksBoardsAndTablesAcrossBoardsOfTheMonthOnly) {
    const LeagueFile a = member_file(2, 2024, 5, 1, 100, {50, 20, -30});
    const LeagueFile b = member_file(3, 2024, 5, 1, 300, {60, 10, -40, -10});
    LeagueFile c = member_file(4, 2024, 5, 1, 100, {5, 5, -1});  // ties with a, more sessions
    c.sessions = 9;
    const LeagueFile old = member_file(5, 2024, 4, 1, 999, {999, -999});
    LeagueStanding s;
    ASSERT_TRUE(league_merge({&a, &b, &c, &old}, 2024, 5, s));
    ASSERT_EQ(s.boards.size(), 3u);
    EXPECT_EQ(s.boards[0].board, "Board 3");
    EXPECT_EQ(s.boards[1].board, "Board 4");  // equal result, more sessions
    EXPECT_EQ(s.boards[2].board, "Board 2");
    std::vector<int32_t> top, worst;
    for (const LeagueEntry& e : s.top) top.push_back(e.result);
    for (const LeagueEntry& e : s.worst) worst.push_back(e.result);
    EXPECT_EQ(top, (std::vector<int32_t>{60, 50, 20, 10, 5, 5}));
    EXPECT_EQ(worst, (std::vector<int32_t>{-40, -30, -10, -1}));
    EXPECT_EQ(s.top[0].board, "Board 3");
    EXPECT_EQ(s.worst[1].board, "Board 2");

    // The old month's file fills that month alone.
    ASSERT_TRUE(league_merge({&a, &old}, 2024, 4, s));
    ASSERT_EQ(s.boards.size(), 1u);
    EXPECT_EQ(s.boards[0].result, 999);
    EXPECT_FALSE(league_merge({&a}, 2024, 3, s));

    // At most ten across many boards.
    std::vector<LeagueFile> many;
    for (uint16_t n = 0; n < 5; ++n) many.push_back(member_file(10 + n, 2024, 5, 1, n, {n * 10 + 1, n * 10 + 2, -n - 1}));
    std::vector<const LeagueFile*> pointers;
    for (const LeagueFile& f : many) pointers.push_back(&f);
    ASSERT_TRUE(league_merge(pointers, 2024, 5, s));
    ASSERT_EQ(s.top.size(), 10u);
    EXPECT_EQ(s.top.front().result, 42);
    EXPECT_EQ(s.top.back().result, 1);
    EXPECT_EQ(s.worst.size(), 5u);
}

TEST_F(StateFixture, TheHubsStandingTakesItsOwnMonthAndLastMonth) {
    uint16_t year, before_year;
    uint8_t month, before_month;
    const int32_t now = 1717000000;  // late May 2024
    league_month_of(now, year, month);
    league_month_before(year, month, before_year, before_month);
    LeagueState state = hub_state();
    ASSERT_TRUE(offer(state, member_file(2, before_year, before_month, 1, 40), 500));
    ASSERT_TRUE(offer(state, member_file(2, year, month, 2, 70), 900));
    ASSERT_TRUE(offer(state, member_file(3, before_year, before_month, 3, 10), 700));  // not heard of this month
    // The hub's own file held in the state is replaced by its month as given.
    ASSERT_TRUE(offer(state, member_file(1, year, month, 4, -999), 950));
    LeagueFile own = member_file(1, year, month, 0, 25);
    LeagueStanding s, p;
    bool has_previous = false;
    int64_t received_at = 0;
    ASSERT_TRUE(league_standing_of_state(state, &own, now, s, has_previous, p, received_at));
    EXPECT_EQ(received_at, 900);  // its own file is not "received"
    ASSERT_EQ(s.boards.size(), 2u);
    EXPECT_EQ(s.boards[0].result, 70);
    EXPECT_EQ(s.boards[1].result, 25);
    ASSERT_TRUE(has_previous);
    ASSERT_EQ(p.boards.size(), 2u);
    EXPECT_EQ(p.boards[0].result, 40);
    EXPECT_EQ(p.boards[1].result, 10);
}

TEST(LeagueOwnMonth, TakesTheTablesMonthAndCountedSessions) {
    ScoreFile image{};
    image.version = 1;
    image.reset_time = 1717000000;
    image.month = static_cast<int16_t>(platform_local_time(image.reset_time).month);
    image.month_profit = -12;
    std::snprintf(image.top_table.name[0], 40, "Alice");
    image.top_table.result[0] = 30;
    std::snprintf(image.worst_table.name[0], 40, "Bob");
    image.worst_table.result[0] = -42;
    image.worst_table.game[0] = 200;  // damaged: a game the file cannot carry
    count_month_session(image);
    count_month_session(image);
    const LeagueFile f = league_own_month(image, "KENOLG", "Board", {21, 1, 2, 0, ""});
    uint16_t year;
    uint8_t month;
    league_month_of(image.reset_time, year, month);
    EXPECT_EQ(f.year, year);
    EXPECT_EQ(f.month, month);
    EXPECT_EQ(f.sessions, 2u);
    EXPECT_EQ(f.result, -12);
    ASSERT_EQ(f.top.size(), 1u);
    EXPECT_EQ(f.top[0].name, "Alice");
    ASSERT_EQ(f.worst.size(), 1u);
    EXPECT_EQ(f.worst[0].game, 0);
    // A new month's reset: the count is of another month.
    image.reset_time += 40 * 86400;
    EXPECT_EQ(month_sessions(image), 0u);
}

}  // namespace
