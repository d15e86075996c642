// The league's state file and the month's merge: a round trip keeps every
// held file, damage anywhere reads as an empty state, the sequence rule
// keeps a file delivered twice or late from changing anything (and a file
// dated in a future month from sticking), the league's month is the year
// and month of the session, and the merge ranks boards and tables across
// boards month by month.
#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "league/league_state.h"
#include "platform/clock.h"
#include "support/league_format_1.h"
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

// Noon (UTC) of a day: the same month in every time zone.
int32_t noon_utc(int year, int month, int day) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    return static_cast<int32_t>(timegm(&t));
}

struct StateFixture : ::testing::Test {
    ScratchDir dir;
    LeaguePaths door = league_paths(dir.path + "/");
    Key key;
    void SetUp() override { ASSERT_GE(sodium_init(), 0); }

    // Offers the file as the sync does: signed bytes, checked key.
    bool offer(LeagueState& state, const LeagueFile& f, int64_t at = 1000) {
        std::string bytes;
        EXPECT_EQ(league_file_encode(f, key.secret_key, bytes), LEAGUE_ACCEPTED);
        return league_state_offer(state, f, bytes, at) == LeagueOffer::TAKEN;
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
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 11, 60, {40}), 222));  // the newer of board 2
    ASSERT_TRUE(offer(state, member_file(3, 2024, 5, 12, -20), 333));
    LeagueFile own = member_file(1, 2024, 5, 0, 7, {3});
    own.has_last_month = true;
    own.last_month = {2024, 4, 2, -4, {}, {}};
    ASSERT_EQ(league_file_encode(own, key.secret_key, state.own.latest.bytes), LEAGUE_ACCEPTED);
    state.has_own = true;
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
    EXPECT_EQ(back.senders[0].latest.file.top.size(), 1u);
    EXPECT_EQ(back.senders[1].latest.file.result, -20);
    ASSERT_TRUE(back.has_own);
    EXPECT_EQ(back.own.latest.file.result, 7);
    ASSERT_TRUE(back.own.latest.file.has_last_month);
    EXPECT_EQ(back.own.latest.file.last_month.sessions, 2u);

    EXPECT_EQ(league_state_read(league_paths(dir.path + "/none/"), back, why), LeagueStateRead::MISSING);
    EXPECT_TRUE(back.senders.empty());
}

TEST_F(StateFixture, DamageAnywhereReadsAsAnEmptyState) {
    LeagueState state = hub_state();
    state.next_sequence = 5;
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 11, 60, {40})));
    std::string why;
    ASSERT_TRUE(league_state_write(door, state, why));
    const std::string path = door.state;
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

// A board's newest file is the one with the highest sequence number,
// whatever month it says: one written with a clock a year ahead is passed
// by the next file written with the clock right.
TEST_F(StateFixture, TheNewestBySequenceCountsWhateverItsMonth) {
    LeagueState state = hub_state();
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 20, 60)));
    struct Case {
        const char* what;
        LeagueFile file;
        LeagueOffer offer;
        int32_t latest_result;
    } cases[] = {
        {"the same file again", member_file(2, 2024, 5, 20, 60), LeagueOffer::REPEAT, 60},
        {"an older one of the month", member_file(2, 2024, 5, 19, 10), LeagueOffer::OLDER, 60},
        {"an older one of last month", member_file(2, 2024, 4, 3, 10), LeagueOffer::OLDER, 60},
        {"a newer one of the month", member_file(2, 2024, 5, 21, 70), LeagueOffer::TAKEN, 70},
        {"that one delivered twice", member_file(2, 2024, 5, 21, 70), LeagueOffer::REPEAT, 70},
        {"one of a month far ahead (its clock was wrong)", member_file(2, 2025, 6, 30, 5), LeagueOffer::TAKEN, 5},
        {"the next with the clock right", member_file(2, 2024, 5, 31, 80), LeagueOffer::TAKEN, 80},
        {"the month ahead's, delivered late", member_file(2, 2025, 6, 29, 5), LeagueOffer::OLDER, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        ASSERT_EQ(league_file_encode(c.file, key.secret_key, bytes), LEAGUE_ACCEPTED);
        uint64_t held = 0;
        EXPECT_EQ(league_state_offer(state, c.file, bytes, 1000, &held), c.offer);
        ASSERT_EQ(state.senders.size(), 1u);
        EXPECT_EQ(state.senders[0].latest.file.result, c.latest_result);
        if (c.offer == LeagueOffer::OLDER) {
            EXPECT_GT(held, c.file.sequence);
        }
    }
    EXPECT_EQ(state.senders[0].latest.file.year, 2024);
}

// A board on the door before sends no month before: its file of that
// month stays beside its newest, and last month's standing keeps its line;
// a file that gives the month before itself needs nothing beside it.
TEST_F(StateFixture, AFileWithoutTheMonthBeforeKeepsTheOneThatGaveItBesideIt) {
    LeagueState state = hub_state();
    const auto format_1 = [&](LeagueFile f) { return league_format_1_file(f, key.secret_key); };
    const auto format_2 = [&](LeagueFile f) {
        std::string bytes;
        EXPECT_EQ(league_file_encode(f, key.secret_key, bytes), LEAGUE_ACCEPTED);
        return bytes;
    };
    LeagueFile august = member_file(2, 2024, 8, 40, 8, {8});
    august.has_last_month = true;
    august.last_month = {2024, 7, 1, 7, {}, {}};
    struct Case {
        const char* what;
        LeagueFile file;
        bool format_1;
        uint8_t latest, before;  // months; before 0: nothing beside it
    } cases[] = {
        {"a first file", member_file(2, 2024, 4, 10, 4, {4}), true, 4, 0},
        {"the next month's", member_file(2, 2024, 5, 20, 5, {5}), true, 5, 4},
        {"that month again", member_file(2, 2024, 5, 21, 6, {5, 1}), true, 5, 4},
        {"two months on", member_file(2, 2024, 7, 30, 7, {7}), true, 7, 0},
        {"one that gives its month before", august, false, 8, 0},
        {"the next month's of the new door without one", member_file(2, 2024, 9, 50, 9), false, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(league_state_offer(state, c.file, c.format_1 ? format_1(c.file) : format_2(c.file), 1000),
                  LeagueOffer::TAKEN);
        std::string why;
        ASSERT_TRUE(league_state_write(door, state, why)) << why;
        LeagueState back;
        ASSERT_EQ(league_state_read(door, back, why), LeagueStateRead::OK) << why;
        ASSERT_EQ(back.senders.size(), 1u);
        EXPECT_EQ(back.senders[0].latest.file.month, c.latest);
        EXPECT_EQ(back.senders[0].has_before, c.before != 0);
        if (c.before) {
            EXPECT_EQ(back.senders[0].before.file.month, c.before);
        }
        // Last month's standing, at the month of the newest file.
        LeagueStanding now, previous;
        bool has_previous = false;
        int64_t received_at = 0;
        league_standing_of_state(back, nullptr, noon_utc(2024, c.latest, 15), now, has_previous, previous,
                                 received_at);
        EXPECT_EQ(has_previous, c.before != 0 || c.file.has_last_month);
        if (c.before) {
            ASSERT_EQ(previous.boards.size(), 1u);
            EXPECT_EQ(previous.boards[0].result, c.before);
        }
    }
}

// The door before's LEAGUE.DAT (version 1), made here from its layout: every
// board's files, the hub's own months, the sequence number and what was
// last sent come over; the next write writes this door's version.
TEST_F(StateFixture, AVersion1StateIsCarriedOverWithNothingLost) {
    LeagueStateV1 old;
    old.next_sequence = 9000000000000ULL;
    old.exported = true;
    for (size_t i = 0; i < sizeof old.export_digest; ++i) old.export_digest[i] = static_cast<uint8_t>(i * 7);
    old.league = "KENOLG";
    old.board = "The Hub";
    old.self = {21, 1, 1, 0, ""};
    old.is_hub = true;
    const auto held = [&](const LeagueFile& f, int64_t at) {
        LeagueStateV1File file;
        file.received_at = at;
        std::memcpy(file.public_key, key.public_key, sizeof file.public_key);
        file.bytes = league_format_1_file(f, key.secret_key);
        return file;
    };
    // Board 2: May, with April beside it.
    old.senders.push_back({{21, 1, 2, 0, ""}, held(member_file(2, 2024, 5, 20, 50, {50}), 500), true,
                           held(member_file(2, 2024, 4, 10, 40, {40}), 400)});
    // Board 3: a file of a month far ahead (its clock was wrong) held as the
    // newest, and the newer one by sequence in the earlier slot.
    old.senders.push_back({{21, 1, 3, 0, ""}, held(member_file(3, 2025, 6, 30, 1), 300), true,
                           held(member_file(3, 2024, 5, 31, 33, {33}), 310)});
    // The hub's own months, under its own address.
    old.senders.push_back({old.self, held(member_file(1, 2024, 5, 41, 15, {15}), 600), true,
                           held(member_file(1, 2024, 4, 35, 14, {14}), 590)});
    write_file(door.state, league_state_v1_bytes(old));

    LeagueState state;
    std::string why;
    ASSERT_EQ(league_state_read(door, state, why), LeagueStateRead::CARRIED_OVER) << why;
    // Board 3's file of the month ahead is passed by its newer one, as a
    // pass of this door would have it: five files are kept of six.
    EXPECT_NE(why.find("(version 1): 5 files of 3 boards, the next sequence number 9000000000000 and what was last sent"),
              std::string::npos)
        << why;
    EXPECT_EQ(state.next_sequence, old.next_sequence);
    EXPECT_TRUE(state.exported);
    EXPECT_EQ(std::memcmp(state.export_digest, old.export_digest, sizeof old.export_digest), 0);
    EXPECT_EQ(state.league, "KENOLG");
    EXPECT_EQ(state.board, "The Hub");
    EXPECT_TRUE(ftn_address_same(state.self, old.self));
    EXPECT_TRUE(state.is_hub);
    ASSERT_EQ(state.senders.size(), 2u);
    const LeagueSender& two = state.senders[0];
    EXPECT_EQ(two.latest.file.month, 5);
    EXPECT_EQ(two.latest.received_at, 500);
    ASSERT_TRUE(two.has_before);
    EXPECT_EQ(two.before.file.month, 4);
    EXPECT_EQ(two.before.received_at, 400);
    const LeagueSender& three = state.senders[1];
    EXPECT_EQ(three.latest.file.sequence, 31u) << "the newest by sequence is the board's newest";
    EXPECT_EQ(three.latest.file.year, 2024);
    ASSERT_TRUE(state.has_own);
    EXPECT_EQ(state.own.latest.file.month, 5);
    ASSERT_TRUE(state.own.has_before);
    EXPECT_EQ(state.own.before.file.result, 14);

    // What the hub shows and sends: April's standing has every board's line.
    LeagueStanding now, previous;
    bool has_previous = false;
    int64_t received_at = 0;
    ASSERT_TRUE(league_standing_of_state(state, nullptr, noon_utc(2024, 5, 20), now, has_previous, previous,
                                         received_at));
    EXPECT_EQ(now.boards.size(), 3u);
    ASSERT_TRUE(has_previous);
    ASSERT_EQ(previous.boards.size(), 2u);
    EXPECT_EQ(previous.boards[0].result, 40);
    EXPECT_EQ(previous.boards[1].result, 14);
    EXPECT_EQ(received_at, 500);

    // Written in this door's version, read back the same.
    ASSERT_TRUE(league_state_write(door, state, why)) << why;
    LeagueState again;
    ASSERT_EQ(league_state_read(door, again, why), LeagueStateRead::OK) << why;
    EXPECT_EQ(again.next_sequence, old.next_sequence);
    ASSERT_EQ(again.senders.size(), 2u);
    EXPECT_TRUE(again.senders[0].has_before);
    EXPECT_TRUE(again.own.has_before);
}

// Versions this door does not know are refused whole, their digest sound;
// so is a version 1 state whose held file does not read back.
TEST_F(StateFixture, AStateOfAnUnknownVersionIsRefused) {
    LeagueStateV1 old;
    old.league = "KENOLG";
    old.board = "The Hub";
    old.self = {21, 1, 1, 0, ""};
    LeagueStateV1File file;
    file.bytes = league_format_1_file(member_file(2, 2024, 5, 20, 50), key.secret_key);
    old.senders.push_back({{21, 1, 2, 0, ""}, file, false, {}});
    LeagueState state;
    std::string why;
    for (uint8_t version : {0, 4, 255}) {
        SCOPED_TRACE(int{version});
        old.version = version;
        write_file(door.state, league_state_v1_bytes(old));
        EXPECT_EQ(league_state_read(door, state, why), LeagueStateRead::DAMAGED);
        EXPECT_NE(why.find("a state version this door does not read (" + std::to_string(version) + ")"),
                  std::string::npos)
            << why;
        EXPECT_TRUE(state.senders.empty());
    }
    old.version = 1;
    old.senders[0].address.node = 3;  // a file held for another board than its sender
    write_file(door.state, league_state_v1_bytes(old));
    EXPECT_EQ(league_state_read(door, state, why), LeagueStateRead::DAMAGED);
    old.senders[0].address.node = 2;
    old.senders[0].latest.bytes[29] = 31;  // a board name past its bound
    write_file(door.state, league_state_v1_bytes(old));
    EXPECT_EQ(league_state_read(door, state, why), LeagueStateRead::DAMAGED);
}

// Version 2 (no file of the month before beside a board's newest) is read
// as it is.
TEST_F(StateFixture, AVersion2StateIsRead) {
    LeagueState state = hub_state();
    state.next_sequence = 12;
    ASSERT_TRUE(offer(state, member_file(2, 2024, 5, 11, 60, {40}), 222));
    std::string why;
    ASSERT_TRUE(league_state_write(door, state, why));
    // This door's layout less the byte after each board's newest file.
    std::string bytes = read_file(door.state);
    bytes.resize(bytes.size() - LEAGUE_DIGEST_BYTES);
    ASSERT_EQ(bytes[8], 3);
    bytes[8] = 2;
    ASSERT_EQ(bytes.back(), 0);
    bytes.pop_back();
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       nullptr, 0);
    write_file(door.state, bytes + std::string(reinterpret_cast<char*>(digest), sizeof digest));
    LeagueState back;
    ASSERT_EQ(league_state_read(door, back, why), LeagueStateRead::CARRIED_OVER) << why;
    EXPECT_EQ(back.next_sequence, 12u);
    ASSERT_EQ(back.senders.size(), 1u);
    EXPECT_EQ(back.senders[0].latest.file.result, 60);
}

// The door before's own LEAGUE.DAT of a hub and of a member, from real
// passes (tests/fixtures/league_format_1): carried over whole.
TEST(LeagueStateOfTheDoorBefore, IsCarriedOverWhole) {
    ASSERT_GE(sodium_init(), 0);
    ScratchDir dir;
    const LeaguePaths paths = league_paths(dir.path + "/");
    const std::string fixtures = std::string(VTR_SOURCE_DIR) + "/tests/fixtures/league_format_1/";
    LeagueState state;
    std::string why;
    write_file(paths.state, read_file(fixtures + "hub_LEAGUE.DAT"));
    ASSERT_EQ(league_state_read(paths, state, why), LeagueStateRead::CARRIED_OVER) << why;
    EXPECT_TRUE(state.is_hub);
    EXPECT_EQ(state.board, "Hub Central");
    EXPECT_TRUE(state.exported);
    EXPECT_GT(state.next_sequence, 1806926400000u);
    ASSERT_EQ(state.senders.size(), 1u);
    EXPECT_EQ(state.senders[0].latest.file.board, "The Keno Pit");
    EXPECT_EQ(state.senders[0].latest.file.month, 4);
    ASSERT_TRUE(state.senders[0].has_before);
    EXPECT_EQ(state.senders[0].before.file.month, 3);
    EXPECT_EQ(state.senders[0].before.file.sessions, 2u);
    ASSERT_TRUE(state.has_own);
    EXPECT_EQ(state.own.latest.file.month, 4);
    ASSERT_TRUE(state.own.has_before);
    EXPECT_EQ(state.own.before.file.result, 12);

    write_file(paths.state, read_file(fixtures + "member_LEAGUE.DAT"));
    ASSERT_EQ(league_state_read(paths, state, why), LeagueStateRead::CARRIED_OVER) << why;
    EXPECT_FALSE(state.is_hub);
    EXPECT_FALSE(state.has_own);
    ASSERT_EQ(state.senders.size(), 1u);
    EXPECT_EQ(state.senders[0].latest.file.kind, LEAGUE_KIND_HUB);
    EXPECT_EQ(state.senders[0].latest.file.month, 4);
    EXPECT_TRUE(state.senders[0].latest.file.has_previous);
    EXPECT_FALSE(state.senders[0].has_before) << "a hub's file carries its last month itself";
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

// The merge's input from member files, as the hub gives it.
struct MonthOf {
    std::vector<LeagueBoardMonth> boards;
    MonthOf(const std::vector<const LeagueFile*>& files, uint16_t year, uint8_t month) {
        for (const LeagueFile* file : files) {
            LeagueBoardMonth b;
            if (league_file_month(*file, year, month, b)) boards.push_back(b);
        }
    }
};

TEST(LeagueMerge, RanksBoardsAndTablesAcrossBoardsOfTheMonthOnly) {
    const LeagueFile a = member_file(2, 2024, 5, 1, 100, {50, 20, -30});
    const LeagueFile b = member_file(3, 2024, 5, 1, 300, {60, 10, -40, -10});
    LeagueFile c = member_file(4, 2024, 5, 1, 100, {5, 5, -1});  // ties with a, more sessions
    c.sessions = 9;
    const LeagueFile old = member_file(5, 2024, 4, 1, 999, {999, -999});
    LeagueStanding s;
    ASSERT_TRUE(league_merge(MonthOf({&a, &b, &c, &old}, 2024, 5).boards, 2024, 5, s));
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
    // Each entry carries its board's address: what tells a board's own callers.
    EXPECT_TRUE(ftn_address_same(s.top[0].address, b.sender));
    EXPECT_TRUE(ftn_address_same(s.worst[1].address, a.sender));

    // The old month's file fills that month alone.
    ASSERT_TRUE(league_merge(MonthOf({&a, &old}, 2024, 4).boards, 2024, 4, s));
    ASSERT_EQ(s.boards.size(), 1u);
    EXPECT_EQ(s.boards[0].result, 999);
    EXPECT_FALSE(league_merge(MonthOf({&a}, 2024, 3).boards, 2024, 3, s));
    // A month before that a file carries counts in its month.
    LeagueFile d = member_file(6, 2024, 5, 1, 1);
    d.has_last_month = true;
    d.last_month = {2024, 4, 3, 44, {}, {}};
    ASSERT_TRUE(league_merge(MonthOf({&old, &d}, 2024, 4).boards, 2024, 4, s));
    ASSERT_EQ(s.boards.size(), 2u);
    EXPECT_EQ(s.boards[1].result, 44);
    EXPECT_EQ(s.boards[1].sessions, 3u);

    // At most ten across many boards.
    std::vector<LeagueFile> many;
    for (uint16_t n = 0; n < 5; ++n) many.push_back(member_file(10 + n, 2024, 5, 1, n, {n * 10 + 1, n * 10 + 2, -n - 1}));
    std::vector<const LeagueFile*> pointers;
    for (const LeagueFile& f : many) pointers.push_back(&f);
    ASSERT_TRUE(league_merge(MonthOf(pointers, 2024, 5).boards, 2024, 5, s));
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
    LeagueFile two = member_file(2, year, month, 2, 70);
    two.has_last_month = true;
    two.last_month = {before_year, before_month, 1, 40, {}, {}};
    ASSERT_TRUE(offer(state, two, 900));
    ASSERT_TRUE(offer(state, member_file(3, before_year, before_month, 3, 10), 700));  // not heard of this month
    ASSERT_TRUE(offer(state, member_file(4, 2024, 1, 3, 10), 950));                   // not heard of for months
    LeagueFile own = member_file(1, year, month, 0, 25);
    LeagueStanding s, p;
    bool has_previous = false;
    int64_t received_at = 0;
    ASSERT_TRUE(league_standing_of_state(state, &own, now, s, has_previous, p, received_at));
    EXPECT_EQ(received_at, 950);
    ASSERT_EQ(s.boards.size(), 2u);
    EXPECT_EQ(s.boards[0].result, 70);
    EXPECT_EQ(s.boards[1].result, 25);
    ASSERT_TRUE(has_previous);
    ASSERT_EQ(p.boards.size(), 2u);
    EXPECT_EQ(p.boards[0].result, 40);
    EXPECT_EQ(p.boards[1].result, 10);
}

// A session as the end of a game session records it: the tables as the
// door keeps them (only the month compared), the league's tally beside.
struct OwnMonthFixture : ::testing::Test {
    SetClock clock;
    ScoreFile image{};
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        clock_use(&clock);
    }
    void TearDown() override { clock_use(nullptr); }
    // The tables begun anew, as the start of a call does when the month
    // differs from the tables' month.
    void start_call(int64_t at) {
        clock.set(at);
        if (image.version == 0 || platform_local_time(platform_time()).month != image.month) {
            image.version = 1;
            image.reset_time = platform_time();
            image.month = static_cast<int16_t>(platform_local_time(platform_time()).month);
            image.month_profit = 0;
            for (ScoreTable* t : {&image.top_table, &image.worst_table})
                for (int k = 0; k < SCORE_PLACES; ++k) t->name[k][0] = 0;
        }
    }
    void session(int64_t at, const std::string& name, int32_t result) {
        clock.set(at);
        const ScoreFile before = image;
        // Into both tables below the entries that beat or equal it.
        for (ScoreTable* t : {&image.top_table, &image.worst_table}) {
            const bool top = t == &image.top_table;
            int k = SCORE_PLACES - 1;
            while (k >= 0 && !(t->name[k][0] && (top ? t->result[k] >= result : t->result[k] <= result))) --k;
            for (int j = SCORE_PLACES - 1; j > k; --j) {
                std::memcpy(t->name[j + 1], t->name[j], 40);
                t->result[j + 1] = t->result[j];
            }
            std::snprintf(t->name[k + 1], 40, "%s", name.c_str());
            t->result[k + 1] = result;
        }
        image.month_profit += result;
        count_month_session(before, image, platform_time());
    }
    LeagueFile own() const { return league_own_month(image, "KENOLG", "Board", {21, 1, 2, 0, ""}); }
};

// A board's files holding only this one, as the state keeps its own.
LeagueSender held_of(const LeagueFile& file) {
    LeagueSender held;
    held.address = file.sender;
    held.latest.file = file;
    return held;
}

std::vector<std::string> names_of(const std::vector<LeagueEntry>& entries) {
    std::vector<std::string> names;
    for (const LeagueEntry& e : entries) names.push_back(e.name);
    return names;
}

constexpr int64_t DAY = 86400;
constexpr int64_t MAY_10_2027 = 1809950400;  // 2027-05-10 12:00 UTC
constexpr int64_t MAY_10_2028 = MAY_10_2027 + 366 * DAY;
constexpr int64_t MAR_31_2027 = 1806494400;  // 2027-03-31 12:00 UTC

// The tables compare only the month; the league's month is the session's
// year and month all the same.
TEST_F(OwnMonthFixture, ABoardIdleForAYearCountsItsSessionInThisYearsMonth) {
    start_call(MAY_10_2027);
    session(MAY_10_2027, "LAST YEAR", 10);
    start_call(MAY_10_2028);  // the same month: the tables are not begun anew
    EXPECT_EQ(+image.reset_time, MAY_10_2027);
    session(MAY_10_2028, "THIS YEAR", -5);
    const LeagueFile f = own();
    EXPECT_EQ(f.year, 2028);
    EXPECT_EQ(f.month, 5);
    EXPECT_EQ(f.sessions, 1u);
    EXPECT_EQ(f.result, -5);
    EXPECT_EQ(names_of(f.top), std::vector<std::string>{"THIS YEAR"});
    EXPECT_EQ(names_of(f.worst), std::vector<std::string>{"THIS YEAR"});
    EXPECT_FALSE(f.has_last_month) << "a year-old month is no last month";
}

// A call across midnight of the 1st records its session in last month's
// tables: it counts in the new month, and the old month's figures stay whole.
TEST_F(OwnMonthFixture, ASessionAfterMidnightOfTheFirstCountsInTheNewMonth) {
    start_call(MAR_31_2027);
    session(MAR_31_2027, "MARCH ONE", 30);
    session(MAR_31_2027 + 11 * 3600, "MARCH TWO", -8);  // 23:00
    start_call(MAR_31_2027 + 11 * 3600 + 1800);        // 23:30, a call that goes on past midnight
    session(MAR_31_2027 + 12 * 3600 + 1800, "APRIL ONE", 12);  // 00:30 on the 1st
    LeagueFile f = own();
    EXPECT_EQ(f.year, 2027);
    EXPECT_EQ(f.month, 4);
    EXPECT_EQ(f.sessions, 1u);
    EXPECT_EQ(f.result, 12);
    EXPECT_EQ(names_of(f.top), std::vector<std::string>{"APRIL ONE"});
    ASSERT_TRUE(f.has_last_month);
    EXPECT_EQ(f.last_month.month, 3);
    EXPECT_EQ(f.last_month.sessions, 2u);
    EXPECT_EQ(f.last_month.result, 22);
    EXPECT_EQ(names_of(f.last_month.top), (std::vector<std::string>{"MARCH ONE", "MARCH TWO"}));
    EXPECT_EQ(names_of(f.last_month.worst), (std::vector<std::string>{"MARCH TWO", "MARCH ONE"}));

    // The next call begins April's tables: March's entries are gone from
    // the score file, its figures are not, and the state's copy of them
    // (as the last pass kept it) gives back the entries.
    const LeagueFile kept = f;
    start_call(MAR_31_2027 + 2 * DAY);
    session(MAR_31_2027 + 2 * DAY, "APRIL TWO", 1);
    f = own();
    EXPECT_EQ(f.month, 4);
    EXPECT_EQ(f.sessions, 2u) << "April's first session, in March's tables, counts on";
    EXPECT_EQ(f.result, 13);
    EXPECT_EQ(names_of(f.top), std::vector<std::string>{"APRIL TWO"});
    ASSERT_TRUE(f.has_last_month);
    EXPECT_EQ(f.last_month.month, 3);
    EXPECT_EQ(f.last_month.sessions, 2u);
    EXPECT_TRUE(f.last_month.top.empty());
    const LeagueSender held = held_of(kept);
    const LeagueFile whole = league_own_months(f, &held);
    ASSERT_TRUE(whole.has_last_month);
    EXPECT_EQ(whole.last_month.sessions, 2u);
    EXPECT_EQ(names_of(whole.last_month.top), (std::vector<std::string>{"MARCH ONE", "MARCH TWO"}));
}

// What the state kept of the month before goes on in every file of the
// month, until the month after; the later of two figures of a month (more
// sessions) wins.
TEST(LeagueOwnMonths, KeepTheMonthBeforesFinalFiguresThroughTheMonth) {
    LeagueFile march = member_file(2, 2027, 3, 0, 40, {40});
    march.sessions = 2;
    LeagueFile april = member_file(2, 2027, 4, 0, 0);
    april.sessions = 0;
    struct Case {
        const char* what;
        LeagueFile fresh;
        const LeagueFile* held;
        bool has_last;
        uint32_t last_sessions;
    };
    LeagueFile april_with_less = april;
    april_with_less.has_last_month = true;
    april_with_less.last_month = {2027, 3, 1, 10, {}, {}};
    LeagueFile april_with_more = april_with_less;
    april_with_more.last_month.sessions = 3;
    LeagueFile april_held = april;
    april_held.has_last_month = true;
    april_held.last_month = {2027, 3, 2, 40, march.top, {}};
    const LeagueFile may = member_file(2, 2027, 5, 0, 0);
    const Case cases[] = {
        {"the new month's first pass", april, &march, true, 2},
        {"a later pass of the month", april, &april_held, true, 2},
        {"the score file tells fewer", april_with_less, &march, true, 2},
        {"the score file tells more", april_with_more, &march, true, 3},
        {"nothing held", april, nullptr, false, 0},
        {"the month after", may, &april_held, true, 0},
        {"two months on", member_file(2, 2027, 6, 0, 0), &april_held, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LeagueSender held = c.held ? held_of(*c.held) : LeagueSender{};
        const LeagueFile got = league_own_months(c.fresh, c.held ? &held : nullptr);
        EXPECT_EQ(got.year, c.fresh.year);
        EXPECT_EQ(got.month, c.fresh.month);
        ASSERT_EQ(got.has_last_month, c.has_last);
        if (c.has_last) {
            EXPECT_EQ(got.last_month.sessions, c.last_sessions);
        }
    }
}

TEST(LeagueOwnMonth, AScoreFileOfBeforeTheTallyGivesTheTablesMonth) {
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
    // The older form of the count: the reset time, then the sessions.
    const int32_t stamp = image.reset_time;
    const uint32_t count = 2;
    std::memcpy(image.reserved, &stamp, 4);
    std::memcpy(image.reserved + 4, &count, 4);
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
