// The league file: what one board sends another, and every kind of damage
// or forgery the reader must refuse.
#include <gtest/gtest.h>
#include <sodium.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "league/league_file.h"
#include "league/league_keys.h"
#include "support/league_format_1.h"
#include "support/scratch_dir.h"
#include "support/test_images.h"

namespace {

// A key pair made from a seed of one repeated byte, so KeyPair{1} is the same pair in each run and
// two different bytes give two different signers. libsodium has to be initialised before one is
// built.
struct KeyPair {
    uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES];
    uint8_t sk[LEAGUE_SECRET_KEY_BYTES];
    explicit KeyPair(uint8_t seed_byte) {
        uint8_t seed[crypto_sign_SEEDBYTES];
        for (uint8_t& b : seed) b = seed_byte;
        crypto_sign_seed_keypair(pk, sk, seed);
    }
};

FtnAddress address(uint16_t zone, uint16_t net, uint16_t node, uint16_t point = 0) {
    return ftn(zone, net, node, point);
}

// Without a board the entry keeps its default address, as a member's own entries must. With one,
// "Hub Central" gives 21:1/100 and another name gives 21:1/101. Game 2 is the highest the writer
// takes.
LeagueEntry entry(const std::string& name, int32_t result, const std::string& board = "") {
    LeagueEntry e;
    e.name = name;
    e.board = board;
    if (!board.empty()) e.address = address(21, 1, board == "Hub Central" ? 100 : 101);
    e.result = result;
    e.game = 2;
    e.date = "14:02 on the 3rd";
    return e;
}

// A member's file whose values show up mistakes in the encoding: eight different bytes in the
// sequence, so a swapped or lost one is noticed, a negative result, and a name with an escape
// byte, which the format must carry unchanged.
LeagueFile member_file() {
    LeagueFile f;
    f.kind = LEAGUE_KIND_MEMBER;
    f.league = "KENO21";
    f.sender = address(21, 1, 101);
    f.board = "The Keno Pit";
    f.year = 2026;
    f.month = 2;
    f.sequence = 0x0123456789abcdefULL;
    f.sessions = 17;
    f.result = -42;
    f.top = {entry("ANNA BELL", 30), entry("BOB \x1b[2J", 12)};
    f.worst = {entry("CARL", -50)};
    f.has_last_month = true;
    // January 2026 is the month before the file's February. A test that moves one of the two
    // months has to move the other, or the writer refuses the file.
    f.last_month = {2026, 1, 4, 9, {entry("EVE", 9)}, {entry("EVE", 9), entry("FRED", -1)}};
    return f;
}

// A hub's file built from the member's: the member's own month is emptied and the standing filled
// instead. expect_same compares the emptied fields for both kinds, so they must come back empty.
LeagueFile hub_file() {
    LeagueFile f = member_file();
    f.kind = LEAGUE_KIND_HUB;
    f.sender = address(21, 1, 100);
    f.board = "Hub Central";
    f.top.clear();
    f.worst.clear();
    f.sessions = 0;
    f.result = 0;
    f.has_last_month = false;
    LeagueBoardLine line;
    line.address = address(21, 1, 101, 7);
    line.board = "The Keno Pit";
    line.sessions = 17;
    line.result = -42;
    // Both lines carry the name "The Keno Pit" and differ in their address alone. A test that
    // looks up a board by its name has to rename one first.
    f.standing.boards = {line, line};
    f.standing.boards[1].address = address(21, 1, 100);
    f.standing.top = {entry("ANNA BELL", 30, "The Keno Pit")};
    f.standing.worst = {entry("CARL", -50, "Hub Central"), entry("DORA", -5, "The Keno Pit")};
    f.has_previous = true;
    f.standing.year = f.year;
    f.standing.month = f.month;
    // The copy is taken after the year and month are set, then dated January, the month before the
    // file's.
    f.previous = f.standing;
    f.previous.year = 2026;
    f.previous.month = 1;
    return f;
}

class LeagueFileTest : public ::testing::Test {
  protected:
    // sodium_init returns 1 when the library was already set up and -1 when it failed, so 0 or
    // more is success. It runs before the first fixture object, whose key pairs need it.
    static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

    // The stranger's key is never given out by lookup(), so its signature fits no configured
    // address.
    KeyPair member{1}, hub{2}, stranger{3};

    // The keys a hub configured: its own and one member's (and, for the
    // addresses at their bounds, every board of net 65535 has that key too).
    LeagueKeyLookup lookup() const {
        // The function returned holds this fixture's pointer and may not outlive the test. It
        // answers false for an address it does not know, which the reader reports as
        // LEAGUE_UNKNOWN_SENDER.
        return [this](const FtnAddress& a, uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES]) {
            if (ftn_address_same(a, address(21, 1, 101)) || a.net == 65535) {
                std::memcpy(pk, member.pk, LEAGUE_PUBLIC_KEY_BYTES);
                return true;
            }
            if (ftn_address_same(a, address(21, 1, 100))) {
                std::memcpy(pk, hub.pk, LEAGUE_PUBLIC_KEY_BYTES);
                return true;
            }
            return false;
        };
    }
    // Signs with whatever key it is given, without asking whether the key belongs to the sender;
    // the forgery tests depend on that. A refusal is noted as a failure, but the test goes on with
    // the bytes it got.
    std::string encode(const LeagueFile& f, const KeyPair& key) const {
        std::string bytes;
        EXPECT_EQ(league_file_encode(f, key.sk, bytes), LEAGUE_ACCEPTED);
        return bytes;
    }
    // Reads as a board of league KENO21. Tests that change the league's name call
    // league_file_decode themselves.
    LeagueRefusal decode(const std::string& bytes, LeagueFile& out) const {
        return league_file_decode(bytes, "KENO21", lookup(), out);
    }
    LeagueRefusal decode(const std::string& bytes) const {
        LeagueFile out;
        return decode(bytes, out);
    }
};

void expect_same_entries(const std::vector<LeagueEntry>& a, const std::vector<LeagueEntry>& b) {
    // A difference in length ends this helper before it reads past the shorter list. It does not
    // end the test that called it.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].board, b[i].board);
        EXPECT_TRUE(ftn_address_same(a[i].address, b[i].address));
        EXPECT_EQ(a[i].result, b[i].result);
        EXPECT_EQ(a[i].game, b[i].game);
        EXPECT_EQ(a[i].date, b[i].date);
    }
}

void expect_same_standing(const LeagueStanding& a, const LeagueStanding& b) {
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.month, b.month);
    // With different numbers of board lines the helper stops here, and the two tables of entries
    // are not compared.
    ASSERT_EQ(a.boards.size(), b.boards.size());
    for (size_t i = 0; i < a.boards.size(); ++i) {
        EXPECT_TRUE(ftn_address_same(a.boards[i].address, b.boards[i].address));
        EXPECT_EQ(a.boards[i].board, b.boards[i].board);
        EXPECT_EQ(a.boards[i].sessions, b.boards[i].sessions);
        EXPECT_EQ(a.boards[i].result, b.boards[i].result);
    }
    expect_same_entries(a.top, b.top);
    expect_same_entries(a.worst, b.worst);
}

// The first argument is the file as it was made, the second the file as it was read. The order
// matters for a hub's file, where the expected month of the standing is taken from the first one's
// header.
void expect_same(const LeagueFile& a, const LeagueFile& b) {
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.league, b.league);
    EXPECT_TRUE(ftn_address_same(a.sender, b.sender));
    EXPECT_EQ(a.board, b.board);
    EXPECT_EQ(a.year, b.year);
    EXPECT_EQ(a.month, b.month);
    EXPECT_EQ(a.sequence, b.sequence);
    EXPECT_EQ(a.sessions, b.sessions);
    EXPECT_EQ(a.result, b.result);
    expect_same_entries(a.top, b.top);
    expect_same_entries(a.worst, b.worst);
    EXPECT_EQ(a.has_last_month, b.has_last_month);
    // If the flags differ, the line above has already failed; the months are compared when both
    // files have one.
    if (a.has_last_month && b.has_last_month) {
        EXPECT_EQ(a.last_month.year, b.last_month.year);
        EXPECT_EQ(a.last_month.month, b.last_month.month);
        EXPECT_EQ(a.last_month.sessions, b.last_month.sessions);
        EXPECT_EQ(a.last_month.result, b.last_month.result);
        expect_same_entries(a.last_month.top, b.last_month.top);
        expect_same_entries(a.last_month.worst, b.last_month.worst);
    }
    if (a.kind == LEAGUE_KIND_HUB) {
        EXPECT_EQ(a.standing.boards.size(), b.standing.boards.size());
        // The reader must date the standing with the file's own year and month, so the copy gets
        // those, whatever the test left in a.standing.
        LeagueStanding now = a.standing;
        now.year = a.year;
        now.month = a.month;
        expect_same_standing(now, b.standing);
        EXPECT_EQ(a.has_previous, b.has_previous);
        if (a.has_previous) expect_same_standing(a.previous, b.previous);
    }
}

// Goes through the hub's file with and without its previous month, beside the member's file, each
// signed by its own sender's key.
TEST_F(LeagueFileTest, BothKindsComeBackAsTheyWereSent) {
    for (bool previous : {true, false}) {
        LeagueFile h = hub_file();
        h.has_previous = previous;
        for (const auto& [f, key] : {std::pair<LeagueFile, const KeyPair*>{member_file(), &member}, {h, &hub}}) {
            SCOPED_TRACE(f.kind);
            LeagueFile back;
            ASSERT_EQ(decode(encode(f, *key), back), LEAGUE_ACCEPTED);
            expect_same(f, back);
        }
    }
    // An empty month travels too, with and without the month before.
    LeagueFile empty = member_file();
    empty.top.clear();
    empty.worst.clear();
    LeagueFile back;
    ASSERT_EQ(decode(encode(empty, member), back), LEAGUE_ACCEPTED);
    expect_same(empty, back);
    // The LeagueFile read into still holds the last month of the decode before, so this also shows
    // that a file without one clears the flag.
    empty.has_last_month = false;
    ASSERT_EQ(decode(encode(empty, member), back), LEAGUE_ACCEPTED);
    expect_same(empty, back);
}

// A refused file leaves what the caller held untouched.
TEST_F(LeagueFileTest, ARefusalChangesNothing) {
    // What the caller holds is a full hub's file, so a field written from the member's file before
    // the refusal would show in the comparison.
    LeagueFile held = hub_file();
    std::string bytes = encode(member_file(), member);
    // The last byte belongs to the signature, so the data in front of it is still well formed and
    // there is something the reader could have stored too early.
    bytes[bytes.size() - 1] ^= 1;
    ASSERT_EQ(decode(bytes, held), LEAGUE_BAD_SIGNATURE);
    expect_same(hub_file(), held);
}

// Each field at its bound is written and read back; one past it is refused
// by the writer.
TEST_F(LeagueFileTest, EveryFieldAtItsBoundAndOnePast) {
    // One row of the table: a change that brings a field to its bound and another that takes it
    // one past. Each is applied to a fresh file, so the second cannot count on what the first did.
    struct Bound {
        const char* field;
        bool hub;  // a field of the hub's file
        void (*at)(LeagueFile&);
        void (*past)(LeagueFile&);
    };
    // Some rows have to move a second field to stay valid: month 12 needs a last month of 11, and
    // year 9999 needs the same year in the last month. In the row for the last month's year,
    // December 2025 before January 2026 passes, while December 2026 does not. The two sender rows
    // use net 65535, for which lookup() has a key. An entry's board must be empty in a member's
    // file and filled in a hub's.
    const Bound bounds[] = {
        {"league", false, [](LeagueFile& f) { f.league = "ABCDEFG8"; },
         [](LeagueFile& f) { f.league = "ABCDEFGH9"; }},
        {"league chars", false, [](LeagueFile& f) { f.league = "a1"; }, [](LeagueFile& f) { f.league = "A-1"; }},
        {"board", false, [](LeagueFile& f) { f.board = std::string(30, 'b'); },
         [](LeagueFile& f) { f.board = std::string(31, 'b'); }},
        {"empty board", false, [](LeagueFile& f) { f.board = "b"; }, [](LeagueFile& f) { f.board = ""; }},
        {"month", false, [](LeagueFile& f) { f.month = 12; f.last_month.month = 11; }, [](LeagueFile& f) { f.month = 13; }},
        {"month zero", false, [](LeagueFile& f) { f.month = 1; f.has_last_month = false; }, [](LeagueFile& f) { f.month = 0; }},
        {"year", false, [](LeagueFile& f) { f.year = 9999; f.last_month.year = 9999; }, [](LeagueFile& f) { f.year = 10000; }},
        {"sender", false, [](LeagueFile& f) { f.sender = address(32767, 65535, 65535, 65535); },
         [](LeagueFile& f) { f.sender = address(32768, 65535, 65535, 65535); }},
        {"sender zone", false, [](LeagueFile& f) { f.sender = address(1, 65535, 0); },
         [](LeagueFile& f) { f.sender = address(0, 65535, 0); }},
        {"name", false, [](LeagueFile& f) { f.top[0].name = std::string(39, 'n'); },
         [](LeagueFile& f) { f.top[0].name = std::string(40, 'n'); }},
        {"empty name", false, [](LeagueFile& f) { f.top[0].name = "a"; }, [](LeagueFile& f) { f.top[0].name = ""; }},
        {"name NUL", false, [](LeagueFile& f) { f.top[0].name = "a\x01z"; },
         [](LeagueFile& f) { f.top[0].name = std::string("a\0z", 3); }},
        {"date", false, [](LeagueFile& f) { f.worst[0].date = std::string(29, 'd'); },
         [](LeagueFile& f) { f.worst[0].date = std::string(30, 'd'); }},
        {"game", false, [](LeagueFile& f) { f.top[0].game = 2; }, [](LeagueFile& f) { f.top[0].game = 3; }},
        {"member entry board", false, [](LeagueFile& f) { f.top[0].board = ""; },
         [](LeagueFile& f) { f.top[0].board = "x"; }},
        {"top", false, [](LeagueFile& f) { f.top.assign(10, entry("T", 1)); },
         [](LeagueFile& f) { f.top.assign(11, entry("T", 1)); }},
        {"worst", false, [](LeagueFile& f) { f.worst.assign(10, entry("W", -1)); },
         [](LeagueFile& f) { f.worst.assign(11, entry("W", -1)); }},
        {"boards", true, [](LeagueFile& f) { f.standing.boards.resize(LEAGUE_BOARDS_MAX, f.standing.boards[0]); },
         [](LeagueFile& f) { f.standing.boards.resize(LEAGUE_BOARDS_MAX + 1, f.standing.boards[0]); }},
        {"board line name", true, [](LeagueFile& f) { f.standing.boards[0].board = std::string(30, 'x'); },
         [](LeagueFile& f) { f.standing.boards[0].board = std::string(31, 'x'); }},
        {"board line address", true, [](LeagueFile& f) { f.standing.boards[0].address.zone = 32767; },
         [](LeagueFile& f) { f.standing.boards[0].address.zone = 32768; }},
        {"board line zone", true, [](LeagueFile& f) { f.standing.boards[0].address.zone = 1; },
         [](LeagueFile& f) { f.standing.boards[0].address.zone = 0; }},
        {"hub entry board", true, [](LeagueFile& f) { f.standing.top[0].board = std::string(30, 'x'); },
         [](LeagueFile& f) { f.standing.top[0].board = ""; }},
        {"hub entry name", true, [](LeagueFile& f) { f.standing.worst[1].name = std::string(39, 'n'); },
         [](LeagueFile& f) { f.standing.worst[1].name = std::string(40, 'n'); }},
        {"hub entry address", true, [](LeagueFile& f) { f.standing.top[0].address.zone = 1; },
         [](LeagueFile& f) { f.standing.top[0].address.zone = 0; }},
        {"last month", false, [](LeagueFile& f) { f.last_month.month = 1; },
         [](LeagueFile& f) { f.last_month.month = 12; }},
        {"last month's year", false, [](LeagueFile& f) { f.year = 2026; f.month = 1; f.last_month.year = 2025; f.last_month.month = 12; },
         [](LeagueFile& f) { f.month = 1; f.last_month.month = 12; }},
        {"last month's top", false, [](LeagueFile& f) { f.last_month.top.assign(10, entry("T", 1)); },
         [](LeagueFile& f) { f.last_month.top.assign(11, entry("T", 1)); }},
        {"last month's entry board", false, [](LeagueFile& f) { f.last_month.worst[0].board = ""; },
         [](LeagueFile& f) { f.last_month.worst[0].board = "x"; }},
        {"hub top", true, [](LeagueFile& f) { f.standing.top.assign(10, entry("T", 1, "B")); },
         [](LeagueFile& f) { f.standing.top.assign(11, entry("T", 1, "B")); }},
        {"previous boards", true,
         [](LeagueFile& f) { f.previous.boards.resize(LEAGUE_BOARDS_MAX / 2, f.previous.boards[0]); },
         [](LeagueFile& f) { f.previous.boards.resize(LEAGUE_BOARDS_MAX + 1, f.previous.boards[0]); }},
        {"previous month", true, [](LeagueFile& f) { f.previous.month = 1; },
         [](LeagueFile& f) { f.previous.month = 0; }},
        {"previous is the month before", true, [](LeagueFile& f) { f.previous.month = 1; },
         [](LeagueFile& f) { f.previous.month = 12; }},
        {"previous worst", true, [](LeagueFile& f) { f.previous.worst.assign(10, entry("W", -1, "B")); },
         [](LeagueFile& f) { f.previous.worst.assign(11, entry("W", -1, "B")); }},
    };
    for (const Bound& b : bounds) {
        SCOPED_TRACE(b.field);
        // The key has to fit the sender of the kind, or the reader would refuse the file for its
        // signature and not reach the field's bound.
        const KeyPair& key = b.hub ? hub : member;
        LeagueFile f = b.hub ? hub_file() : member_file();
        b.at(f);
        std::string bytes;
        ASSERT_EQ(league_file_encode(f, key.sk, bytes), LEAGUE_ACCEPTED);
        LeagueFile back;
        // The first two rows change the league's name, so the file is read under its own name and
        // not under KENO21.
        ASSERT_EQ(league_file_decode(bytes, f.league, lookup(), back), LEAGUE_ACCEPTED);
        expect_same(f, back);
        LeagueFile past = b.hub ? hub_file() : member_file();
        b.past(past);
        EXPECT_EQ(league_file_encode(past, key.sk, bytes), LEAGUE_OUT_OF_BOUNDS);
        // The string still held the good file from above, so this shows that a refused write
        // empties it.
        EXPECT_TRUE(bytes.empty());
    }
}

// The reader does not lean on the writer: a signed file with a field past
// its bound (made by hand here) is refused too.
TEST_F(LeagueFileTest, ASignedFileWithAFieldPastItsBoundIsRefused) {
    // A name of 39 letters n can be searched for in the bytes. It is the longest the writer
    // accepts, so one more byte takes it past the bound.
    LeagueFile f = member_file();
    f.top = {entry(std::string(39, 'n'), 1)};
    f.worst.clear();
    std::string bytes = encode(f, member);
    // Grow the name to 40 bytes: its length byte, one more byte, the size
    // field, and a fresh signature by the sender's own key.
    std::string body = bytes.substr(0, bytes.size() - LEAGUE_SIGNATURE_BYTES);
    const size_t at = body.find(std::string(39, 'n'));
    ASSERT_NE(at, std::string::npos);
    // The byte in front of the text is its length. Should the layout change, the test stops here
    // instead of damaging some other field.
    ASSERT_EQ(body[at - 1], 39);
    body[at - 1] = 40;
    body.insert(at, "n");
    const uint32_t size = static_cast<uint32_t>(body.size() + LEAGUE_SIGNATURE_BYTES);
    // The size field is the four bytes from offset 10, low byte first, and counts the whole file
    // with its signature: 300 would be written 2c 01 00 00. Without the new size the reader would
    // object to the length and not to the name.
    for (int i = 0; i < 4; ++i) body[10 + i] = static_cast<char>(size >> (8 * i));
    uint8_t signature[LEAGUE_SIGNATURE_BYTES];
    // The signature is made over the changed body with the right key, so the name's length is the
    // fault left to find.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(body.data()), body.size(), member.sk);
    EXPECT_EQ(decode(body + std::string(reinterpret_cast<char*>(signature), sizeof signature)), LEAGUE_OUT_OF_BOUNDS);
    // And bytes after the signature are refused, not ignored.
    EXPECT_EQ(decode(bytes + "x"), LEAGUE_OUT_OF_BOUNDS);
}

// A month before that is not the month before the file's, signed by its
// sender all the same (made by hand: the writer refuses it).
TEST_F(LeagueFileTest, ALastMonthThatIsNotTheMonthBeforeIsRefused) {
    for (const bool hub_kind : {false, true}) {
        SCOPED_TRACE(hub_kind ? "the hub's last month" : "a member's month before");
        LeagueFile f = hub_kind ? hub_file() : member_file();
        std::string bytes = encode(f, hub_kind ? hub : member);
        std::string body = bytes.substr(0, bytes.size() - LEAGUE_SIGNATURE_BYTES);
        // The month byte after "2026" of the months before: January.
        const std::string marker = hub_kind ? std::string("\x01\xea\x07\x01", 4) : std::string("\x01\xea\x07\x01", 4);
        // 2026 is 0x07ea, stored low byte first as ea 07, and the 01 after it is January. The
        // file's own month is 2, so its header cannot match. The search runs from the end because
        // the month before comes late in the file.
        const size_t at = body.rfind(marker);
        ASSERT_NE(at, std::string::npos);
        // One byte replaces another, so the size field stays right and a new signature is enough.
        body[at + 3] = 3;  // March, after the file's February
        uint8_t signature[LEAGUE_SIGNATURE_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                             hub_kind ? hub.sk : member.sk);
        // The reader has a reason of its own for this, where the writer reports the same mistake
        // as LEAGUE_OUT_OF_BOUNDS.
        EXPECT_EQ(decode(body + std::string(reinterpret_cast<char*>(signature), sizeof signature)),
                  LEAGUE_NOT_LAST_MONTH);
    }
}

TEST_F(LeagueFileTest, TruncatedAtEveryByteIsRefused) {
    // Each shorter length is tried, from nothing at all to one byte missing. The answer is the
    // same even where just part of the signature is gone, so a short file is not reported as a
    // forged one.
    for (const std::string& bytes : {encode(member_file(), member), encode(hub_file(), hub)})
        for (size_t n = 0; n < bytes.size(); ++n) {
            SCOPED_TRACE(n);
            EXPECT_EQ(decode(bytes.substr(0, n)), LEAGUE_TRUNCATED);
        }
}

TEST_F(LeagueFileTest, AFlippedBitAnywhereIsRefused) {
    for (const std::string& bytes : {encode(member_file(), member), encode(hub_file(), hub)})
        for (size_t i = 0; i < bytes.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                std::string damaged = bytes;
                damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
                LeagueFile out;
                const LeagueRefusal r = decode(damaged, out);
                ASSERT_NE(r, LEAGUE_ACCEPTED) << "byte " << i << " bit " << bit;
                // Past the header it is always the signature that tells.
                if (i >= 14 + 1 + 6 + 8) {
                    ASSERT_EQ(r, LEAGUE_BAD_SIGNATURE) << "byte " << i;
                }
            }
}

TEST_F(LeagueFileTest, ForgeriesAndStrangersAreRefused) {
    const std::string good = encode(member_file(), member);
    LeagueFile out;
    EXPECT_EQ(league_file_decode(good, "KENO22", lookup(), out), LEAGUE_OTHER_LEAGUE);
    // The league's name is compared exactly: neither small letters nor a name that is the start of
    // the other will do.
    EXPECT_EQ(league_file_decode(good, "keno21", lookup(), out), LEAGUE_OTHER_LEAGUE);
    EXPECT_EQ(league_file_decode(good, "KENO2", lookup(), out), LEAGUE_OTHER_LEAGUE);
    // A well-formed file from an address nobody configured.
    LeagueFile stray = member_file();
    // Node 999 is not in lookup(). The signature does fit the stranger's key, but without a
    // configured key there is nothing to hold it against.
    stray.sender = address(21, 1, 999);
    EXPECT_EQ(decode(encode(stray, stranger)), LEAGUE_UNKNOWN_SENDER);
    // A configured address, but another key signed it.
    EXPECT_EQ(decode(encode(member_file(), stranger)), LEAGUE_BAD_SIGNATURE);
    // A member claiming to be the hub.
    LeagueFile claim = hub_file();
    // The sender's address in the file decides which key is used, so a claim to be 21:1/100 is
    // checked against the hub's key and the member's signature fails.
    EXPECT_EQ(decode(encode(claim, member)), LEAGUE_BAD_SIGNATURE);
    // A point of the member's node is another board.
    LeagueFile point = member_file();
    // This is 21:1/101.1. The member's key is not used for it, although zone, net and node are the
    // same.
    point.sender = address(21, 1, 101, 1);
    EXPECT_EQ(decode(encode(point, member)), LEAGUE_UNKNOWN_SENDER);
}

TEST_F(LeagueFileTest, HeadersThatAreNoLeagueFile) {
    const std::string good = encode(member_file(), member);
    std::string bytes = good;
    bytes[0] = 'X';
    EXPECT_EQ(decode(bytes), LEAGUE_BAD_MAGIC);
    // Formats 1 and 2 are the ones the reader knows, so 0 and 3 lie just outside them. As a char
    // 255 may be negative, but the byte stored is 0xff either way.
    for (char version : {0, 3, 255}) {  // none, and formats to come
        bytes = good;
        bytes[8] = version;
        EXPECT_EQ(decode(bytes), LEAGUE_UNKNOWN_VERSION) << int{version};
    }
    bytes = good;
    // A value of 3 in the byte after the version gets the same refusal as an unknown version.
    bytes[9] = 3;
    EXPECT_EQ(decode(bytes), LEAGUE_UNKNOWN_VERSION);
    EXPECT_EQ(decode(""), LEAGUE_TRUNCATED);
    // The text is no header at all, yet the answer is its size: the length is judged before the
    // contents.
    EXPECT_EQ(decode(std::string(LEAGUE_FILE_MAX + 1, 'V')), LEAGUE_OVERSIZED);
    // A member's file that claims more than a member's bound.
    bytes = good;
    // The file itself stays short and just its size field claims more. The claim is refused for
    // its own number and not as a truncated file, which the missing bytes would otherwise suggest.
    const uint32_t claimed = LEAGUE_MEMBER_FILE_MAX + 1;
    for (int i = 0; i < 4; ++i) bytes[10 + i] = static_cast<char>(claimed >> (8 * i));
    EXPECT_EQ(decode(bytes), LEAGUE_OVERSIZED);
}

// Boards that have not moved to format 2 yet send format 1: a member's
// month without the month before, the hub's entries without their board's
// address. Both are read; an entry's address is that of the board line of
// its board's name in the same standing, when exactly one line has it.
TEST_F(LeagueFileTest, Format1FilesOfBothKindsAreRead) {
    LeagueFile back;
    ASSERT_EQ(decode(league_format_1_file(member_file(), member.sk), back), LEAGUE_ACCEPTED);
    // The file is made from data with a last month, but format 1 has no place for it, so the
    // expected file must not have one.
    LeagueFile expected = member_file();
    expected.has_last_month = false;
    expect_same(expected, back);

    LeagueFile hub_1 = hub_file();
    // hub_file() gives both lines the same name. With the second one renamed, each name stands in
    // one line and the reader can find its address.
    hub_1.standing.boards[1].board = "Hub Central";
    // A caller whose board has no line in the standing, so there is no address to find.
    hub_1.standing.top.push_back(entry("GONE", 3, "A Board Not Listed"));
    hub_1.previous = hub_1.standing;
    hub_1.previous.month = 1;
    // The copied line gets the address 21:1/102, so in the previous month "The Keno Pit" stands
    // for both 21:1/101.7 and 21:1/102. The reader has to leave the address empty and not pick
    // one; in the current month the same name still gives 21:1/101.7.
    hub_1.previous.boards.push_back(hub_1.previous.boards[0]);  // two lines of one name
    hub_1.previous.boards.back().address = address(21, 1, 102);
    ASSERT_EQ(decode(league_format_1_file(hub_1, hub.sk), back), LEAGUE_ACCEPTED);
    ASSERT_TRUE(back.has_previous);
    // The cases refer to entries inside the file just read, so it may not be decoded into again
    // before the loop below is done.
    const struct {
        const char* what;
        const LeagueEntry& entry;
        FtnAddress address;
    } cases[] = {
        {"a member's caller", back.standing.top[0], address(21, 1, 101, 7)},
        {"the hub's caller", back.standing.worst[0], address(21, 1, 100)},
        {"another member's caller", back.standing.worst[1], address(21, 1, 101, 7)},
        {"a board with no line", back.standing.top[1], FtnAddress{}},
        {"a name two lines have", back.previous.top[0], FtnAddress{}},
        {"the hub's caller last month", back.previous.worst[0], address(21, 1, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ftn_address_same(c.entry.address, c.address)) << ftn_address_text(c.entry.address);
        // Zone 0 marks an entry without an address, as the writer takes no address with that zone.
        // This tells "none" apart from "some other address".
        EXPECT_EQ(c.entry.address.zone == 0, c.address.zone == 0);
    }
    // An entry without an address is still kept, with its name and its board's name as they were
    // sent.
    EXPECT_EQ(back.standing.top[1].name, "GONE");
    EXPECT_EQ(back.standing.top[1].board, "A Board Not Listed");
    ASSERT_EQ(back.previous.boards.size(), 3u);
}

// Format 1 gets every check format 2 gets: the signature, the bounds, and
// nothing after its data (the bytes of a month before are not format 1).
TEST_F(LeagueFileTest, Format1FilesAreCheckedAsWhole) {
    const std::string bytes = league_format_1_file(member_file(), member.sk);
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::string damaged = bytes;
        // One bit in each byte is changed. In the version byte 1 becomes 5, a format the reader
        // does not know, so the flip cannot turn the file into format 2.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x04);
        ASSERT_NE(decode(damaged), LEAGUE_ACCEPTED) << "byte " << i;
    }
    for (size_t n = 0; n < bytes.size(); ++n) ASSERT_EQ(decode(bytes.substr(0, n)), LEAGUE_TRUNCATED) << n;
    // A format 2 file under format 1's number, signed by its sender.
    std::string body = encode(member_file(), member);
    // The old signature is cut off, the version byte changed and the body signed again. The length
    // is the same as before, so the size field still holds. Read as format 1, the data ends before
    // the month that format 2 adds, and the bytes left over cause the refusal.
    body.resize(body.size() - LEAGUE_SIGNATURE_BYTES);
    body[8] = 1;
    uint8_t signature[LEAGUE_SIGNATURE_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(body.data()), body.size(), member.sk);
    EXPECT_EQ(decode(body + std::string(reinterpret_cast<char*>(signature), sizeof signature)), LEAGUE_OUT_OF_BOUNDS);
    // A hub's entry past its bound.
    LeagueFile h = hub_file();
    h.standing.top[0].name = std::string(40, 'n');
    // The format 1 helper writes the name of 40 bytes without objecting, so the refusal is the
    // reader's.
    EXPECT_EQ(decode(league_format_1_file(h, hub.sk)), LEAGUE_OUT_OF_BOUNDS);
}

// Files the door before format 2 wrote in a league's real passes (a hub and
// a member, keys made from the seeds 'H' and 'M'): read as they were sent.
TEST(LeagueFileOfTheDoorBefore, IsReadAsItWasSent) {
    // This test does not use the fixture, so it sets up libsodium itself, and does so before the
    // key pairs are made.
    ASSERT_GE(sodium_init(), 0);
    const KeyPair hub_key{'H'}, member_key{'M'};
    const LeagueKeyLookup lookup = [&](const FtnAddress& a, uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES]) {
        // A key is copied for any address, the hub's for node 100 and the member's for the rest.
        // The value returned below says whether the sender is known.
        std::memcpy(pk, a.node == 100 ? hub_key.pk : member_key.pk, LEAGUE_PUBLIC_KEY_BYTES);
        return a.zone == 21 && a.net == 1 && (a.node == 100 || a.node == 101);
    };
    const std::string folder = std::string(VTR_SOURCE_DIR) + "/tests/fixtures/league_format_1/";
    LeagueFile march;
    ASSERT_EQ(league_file_decode(read_file(folder + "member_march.klg"), "KENOLG", lookup, march), LEAGUE_ACCEPTED);
    EXPECT_EQ(march.kind, LEAGUE_KIND_MEMBER);
    EXPECT_EQ(march.board, "The Keno Pit");
    EXPECT_EQ(march.month, 3);
    EXPECT_EQ(march.sessions, 2u);
    EXPECT_EQ(march.result, 30);
    ASSERT_EQ(march.top.size(), 2u);
    EXPECT_EQ(march.top[0].name, "ANNA BELL");
    // Format 1 carries no month before, so a file read from it must not claim one.
    EXPECT_FALSE(march.has_last_month);

    LeagueFile april;
    ASSERT_EQ(league_file_decode(read_file(folder + "hub_april.klg"), "KENOLG", lookup, april), LEAGUE_ACCEPTED);
    EXPECT_EQ(april.kind, LEAGUE_KIND_HUB);
    EXPECT_EQ(april.standing.month, 4);
    ASSERT_EQ(april.standing.boards.size(), 2u);
    ASSERT_EQ(april.standing.top.size(), 2u);
    // Goes through the top and worst tables of both months. Format 1 entries have no address, so a
    // right node number here was found through the board line with the entry's board name.
    for (const LeagueStanding* s : {&april.standing, &april.previous})
        for (const auto* table : {&s->top, &s->worst})
            for (const LeagueEntry& e : *table) {
                SCOPED_TRACE(e.name);
                EXPECT_EQ(e.address.node, e.board == "Hub Central" ? 100 : 101);
            }
    ASSERT_TRUE(april.has_previous);
    EXPECT_EQ(april.previous.month, 3);
    ASSERT_EQ(april.previous.boards.size(), 2u);
    EXPECT_EQ(april.previous.boards[0].board, "The Keno Pit");
    EXPECT_EQ(april.previous.boards[0].sessions, 2u);
}

// The limit on the number of boards and the limit on the file's size are separate: one month at
// the full count fits, two do not, though each month alone keeps to its bounds.
TEST_F(LeagueFileTest, TheWriterKeepsEachKindUnderItsSizeBound) {
    LeagueFile f = hub_file();
    f.standing.boards.assign(LEAGUE_BOARDS_MAX, f.standing.boards[0]);
    for (LeagueBoardLine& b : f.standing.boards) b.board = std::string(30, 'B');
    f.has_previous = false;
    std::string bytes;
    ASSERT_EQ(league_file_encode(f, hub.sk, bytes), LEAGUE_ACCEPTED);
    EXPECT_LT(bytes.size(), 128u * 1024);
    EXPECT_EQ(decode(bytes), LEAGUE_ACCEPTED);
    // Both months at the full count and length do not fit: refused whole.
    f.has_previous = true;
    f.previous = f.standing;
    f.previous.month = 1;
    EXPECT_EQ(int{league_file_encode(f, hub.sk, bytes)}, int{LEAGUE_OVERSIZED});
    // The string held the accepted file from above, so an oversized result too is emptied and not
    // left cut short or out of date.
    EXPECT_TRUE(bytes.empty());
    // A member's fullest month stays well under its bound.
    LeagueFile m = member_file();
    m.board = std::string(30, 'B');
    m.top.assign(10, entry(std::string(39, 'n'), 1));
    m.worst.assign(10, entry(std::string(39, 'n'), 1));
    for (LeagueEntry& e : m.top) e.date = std::string(29, 'd');
    ASSERT_EQ(league_file_encode(m, member.sk, bytes), LEAGUE_ACCEPTED);
    EXPECT_LT(bytes.size(), LEAGUE_MEMBER_FILE_MAX);
}

TEST_F(LeagueFileTest, LoadRefusesAnOversizedFileWithoutReadingIt) {
    ScratchDir dir;
    const std::string good = encode(member_file(), member);
    write_file(dir.file("GOOD.KLG"), good);
    std::string bytes;
    ASSERT_EQ(league_file_load(dir.file("GOOD.KLG"), bytes), LEAGUE_ACCEPTED);
    EXPECT_EQ(bytes, good);
    // A sparse file of a gigabyte: reading it would take a while and the
    // memory; the size alone refuses it.
    {
        FILE* f = std::fopen(dir.file("BIG.KLG").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Sets the length to 1,073,741,824 bytes without writing any data, so the test needs next
        // to no disk space.
        ASSERT_EQ(ftruncate(fileno(f), 1LL << 30), 0);
        std::fclose(f);
    }
    EXPECT_EQ(league_file_load(dir.file("BIG.KLG"), bytes), LEAGUE_OVERSIZED);
    // The contents of GOOD.KLG were in the string, so this shows that a refused load leaves
    // nothing of an earlier one behind.
    EXPECT_TRUE(bytes.empty());
    // One byte past the limit, where the big file is far past it.
    write_file(dir.file("EDGE.KLG"), std::string(LEAGUE_FILE_MAX + 1, 'x'));
    EXPECT_EQ(league_file_load(dir.file("EDGE.KLG"), bytes), LEAGUE_OVERSIZED);
    // The link leads to a file that loads well under its own name, so it is the link that is
    // refused and not what it points to.
    ASSERT_EQ(symlink(dir.file("GOOD.KLG").c_str(), dir.file("LINK.KLG").c_str()), 0);
    EXPECT_EQ(league_file_load(dir.file("LINK.KLG"), bytes), LEAGUE_UNREADABLE);
    // Nobody writes to this FIFO, so a plain blocking open for reading would wait without end. The
    // load has to notice that it is no regular file without getting stuck; if it does not, the
    // test hangs here.
    ASSERT_EQ(mkfifo(dir.file("FIFO.KLG").c_str(), 0600), 0);
    EXPECT_EQ(league_file_load(dir.file("FIFO.KLG"), bytes), LEAGUE_UNREADABLE);
    EXPECT_EQ(league_file_load(dir.file("NONE.KLG"), bytes), LEAGUE_UNREADABLE);
}

// The fuzz target's seeds say what they are made to say: files the reader
// takes, and one for each of its newer refusals.
TEST(LeagueFuzzSeeds, AreTakenOrRefusedAsMade) {
    ASSERT_GE(sodium_init(), 0);
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], secret_key[LEAGUE_SECRET_KEY_BYTES];
    uint8_t seed[crypto_sign_SEEDBYTES];
    for (uint8_t& b : seed) b = 0x4b;  // the fuzz target's fixed key
    crypto_sign_seed_keypair(public_key, secret_key, seed);
    // Accepts any sender with the one key, so a seed is never refused for its address and the
    // results below come from its contents.
    const LeagueKeyLookup any = [&](const FtnAddress&, uint8_t key[LEAGUE_PUBLIC_KEY_BYTES]) {
        std::memcpy(key, public_key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    // The results belong to the reader alone: member_future_month is accepted, so such a date has
    // to be dealt with by whoever uses the file.
    const struct {
        const char* seed;
        LeagueRefusal refusal;
    } seeds[] = {{"member", LEAGUE_ACCEPTED},
                 {"member_empty", LEAGUE_ACCEPTED},
                 {"hub", LEAGUE_ACCEPTED},
                 {"member_not_last_month", LEAGUE_NOT_LAST_MONTH},
                 {"member_format_1", LEAGUE_ACCEPTED},
                 {"member_empty_format_1", LEAGUE_ACCEPTED},
                 {"hub_format_1", LEAGUE_ACCEPTED},
                 {"member_format_3", LEAGUE_UNKNOWN_VERSION},
                 {"member_future_month", LEAGUE_ACCEPTED}};
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.seed);
        const std::string bytes = read_file(std::string(VTR_SOURCE_DIR) + "/tests/fuzz/corpus/league_file/" + s.seed);
        // Stops at a seed that could not be read or is empty, which would otherwise show up as a
        // puzzling LEAGUE_TRUNCATED.
        ASSERT_FALSE(bytes.empty());
        LeagueFile file;
        EXPECT_EQ(league_file_decode(bytes, "FUZZ21", any, file), s.refusal);
    }
}

TEST(LeaguePrintable, KeepsCp437AndReplacesEveryControlByte) {
    EXPECT_EQ(league_printable("ANNA \x82t\xe9 \xb0"), "ANNA \x82t\xe9 \xb0");
    // The escape byte becomes a question mark and "[2J" stays as plain text, so the terminal no
    // longer sees a command. CR, LF, 0x07, 0x7f and 0xff make the five marks at the end. One byte
    // gives one character, so the width stays the same.
    EXPECT_EQ(league_printable("BOB \x1b[2J\r\n\x07\x7f\xff"), "BOB ?[2J?????");
    // The length is given because the literal would otherwise end at its NUL.
    EXPECT_EQ(league_printable(std::string("a\0b", 3)), "a?b");
    for (int b = 0; b < 256; ++b) {
        const std::string shown = league_printable(std::string(1, static_cast<char>(b)));
        // Bytes 0x20 to 0x7e and 0x80 to 0xfe stay. That leaves 34 of the 256 to be replaced: the
        // 32 below the space, 0x7f and 0xff.
        const bool printable = (b >= 0x20 && b < 0x7f) || (b >= 0x80 && b < 0xff);
        EXPECT_EQ(shown, printable ? std::string(1, static_cast<char>(b)) : "?") << b;
    }
}

TEST(LeagueSequence, OnlyAHigherNumberCounts) {
    EXPECT_TRUE(league_sequence_is_newer(2, 1));
    // An equal number is not newer, so the same file arriving twice does not count a second time.
    EXPECT_FALSE(league_sequence_is_newer(1, 1));
    EXPECT_FALSE(league_sequence_is_newer(0, 1));
    EXPECT_TRUE(league_sequence_is_newer(UINT64_MAX, UINT64_MAX - 1));
}

TEST(LeagueRefusalText, NamesEveryReason) {
    // "refused" is taken as the text for a value without one of its own. The loop ends at
    // LEAGUE_NOT_LAST_MONTH, so a reason added after it in the enum is not tested until this bound
    // is moved.
    for (int r = LEAGUE_ACCEPTED; r <= LEAGUE_NOT_LAST_MONTH; ++r)
        EXPECT_STRNE(league_refusal_text(static_cast<LeagueRefusal>(r)), "refused") << r;
}

}  // namespace
