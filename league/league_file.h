// The league file: what one board of a league sends another through the
// mailers. A member sends the hub its board's month; the hub sends every
// member the merged standings of all boards. Small, versioned, bounded in
// every field and signed by its sender with Ed25519.
//
// Layout (all numbers little-endian; a "text" is one length byte, then that
// many bytes, no NUL among them):
//
//   8  magic "VTRKLEAG"
//   1  format version (2; 1 is read too)
//   1  kind: 1 a member's month, 2 the hub's standings
//   4  the whole file's size in bytes, signature included
//   text  league name (1..8 letters and digits)
//   8  sender address: zone, net, node, point, 2 bytes each
//   text  sender's board name (1..30)
//   2  year, 1 month 1..12: the month of the sender's sessions, as its
//      calendar counts it
//   8  sequence number
//   ... the kind's data (see league_file.cpp)
//   64 Ed25519 signature over every byte before it
//
// A reader checks, in this order: the size bound (before reading), magic,
// version, kind, the size field, the league name, the sender's key, the
// signature, then every field of the data; nothing is taken from a file that
// fails any of them. Format 1, which boards that have not upgraded yet
// still send, is read as well and never written: it is format 2 without a
// member's month before and without the address of each of the hub's
// entries, which is then that of the board line of the entry's board name
// in the same standing (none when no line, or more than one, has that name,
// and then the entry is no board's own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

constexpr size_t LEAGUE_NAME_MAX = 8;           // letters and digits
constexpr size_t LEAGUE_BOARD_NAME_MAX = 30;    // a board's name as the league shows it
constexpr size_t LEAGUE_PLAYER_NAME_MAX = 39;   // a caller's name, as in the score file (40 with its NUL)
constexpr size_t LEAGUE_DATE_MAX = 29;          // a result's date text, as in the score file (30 with its NUL)
constexpr size_t LEAGUE_TABLE_MAX = 10;         // a top ten or worst ten
constexpr size_t LEAGUE_BOARDS_MAX = 2001;      // the hub and its 2000 members
constexpr size_t LEAGUE_MEMBER_FILE_MAX = 4 * 1024;   // a member's file, signature included
constexpr size_t LEAGUE_HUB_FILE_MAX = 128 * 1024 - 1; // the hub's file: under 128 KiB
constexpr size_t LEAGUE_FILE_MAX = LEAGUE_HUB_FILE_MAX; // the most any league file may hold
constexpr size_t LEAGUE_SIGNATURE_BYTES = 64;
constexpr size_t LEAGUE_PUBLIC_KEY_BYTES = 32;
constexpr size_t LEAGUE_SECRET_KEY_BYTES = 64;
constexpr uint8_t LEAGUE_FORMAT_VERSION = 2;   // what this door writes
constexpr uint8_t LEAGUE_FORMAT_OLDEST = 1;    // the oldest it reads

enum LeagueFileKind : uint8_t {
    LEAGUE_KIND_MEMBER = 1,  // a member board's month, for the hub
    LEAGUE_KIND_HUB = 2,     // the hub's merged standings, for every member
};

// Why a file was not taken. league_refusal_text says it for the log.
enum LeagueRefusal : uint8_t {
    LEAGUE_ACCEPTED = 0,
    LEAGUE_TRUNCATED,        // shorter than its header or its own size field says
    LEAGUE_BAD_MAGIC,        // not a league file
    LEAGUE_UNKNOWN_VERSION,  // a format version (or kind) this door does not read
    LEAGUE_OTHER_LEAGUE,     // a league of another name
    LEAGUE_UNKNOWN_SENDER,   // no key configured for the sender's address
    LEAGUE_BAD_SIGNATURE,    // the signature does not verify with the sender's key
    LEAGUE_OUT_OF_BOUNDS,    // a field beyond its bound, or bytes after the data
    LEAGUE_OVERSIZED,        // larger than any league file may be; not read
    LEAGUE_UNREADABLE,       // cannot be opened or read, or not a regular file
    LEAGUE_NOT_LAST_MONTH,   // a "last month" that is not the month before the file's
};

// "truncated", "bad magic", ... : a short phrase for a log line.
const char* league_refusal_text(LeagueRefusal refusal);

// One result of the month: a caller's session, as the score tables hold it.
struct LeagueEntry {
    std::string name;      // 1..39 bytes, as sent (see league_printable)
    std::string board;     // the hub's tables only: the caller's board name, 1..30
    FtnAddress address;    // the hub's tables only: the caller's board (what tells this board's own
                           // callers); zone 0 when a format 1 file did not tell it
    int32_t result = 0;    // minutes
    uint8_t game = 0;      // game type played, below GAME_TYPES
    std::string date;      // 0..29 bytes, the score file's date text
};

// One board's month in the hub's standings.
struct LeagueBoardLine {
    FtnAddress address;    // the domain does not travel
    std::string board;     // 1..30 bytes
    uint32_t sessions = 0;
    int32_t result = 0;    // the month's total, minutes
};

// The league's month: every board's line, and the top ten and worst ten
// across boards (entries carry their board).
struct LeagueStanding {
    uint16_t year = 0;     // the year and month of the sessions it counts
    uint8_t month = 0;     // 1..12
    std::vector<LeagueBoardLine> boards;  // at most LEAGUE_BOARDS_MAX
    std::vector<LeagueEntry> top;         // at most 10, best first
    std::vector<LeagueEntry> worst;       // at most 10, worst first
};

// A board's figures of one month, as a member's file carries them.
struct LeagueMonthFigures {
    uint16_t year = 0;
    uint8_t month = 0;     // 1..12
    uint32_t sessions = 0;
    int32_t result = 0;    // the month's total, minutes
    std::vector<LeagueEntry> top;    // at most 10, best first (entries' board left empty)
    std::vector<LeagueEntry> worst;  // at most 10, worst first
};

struct LeagueFile {
    LeagueFileKind kind = LEAGUE_KIND_MEMBER;
    std::string league;          // 1..8 letters and digits
    FtnAddress sender;           // the domain does not travel
    std::string board;           // the sender's board name, 1..30
    uint16_t year = 0;           // the month of the sessions it stands for, local time; 1970..9999
    uint8_t month = 0;           // 1..12
    uint64_t sequence = 0;       // grows with every file the sender writes

    // LEAGUE_KIND_MEMBER: the board's month (entries' board left empty),
    // and the month before's final figures once the month has begun, so
    // that they reach the hub whatever the mailer did at the month's end.
    uint32_t sessions = 0;
    int32_t result = 0;          // the month's total, minutes
    std::vector<LeagueEntry> top;    // at most 10, best first
    std::vector<LeagueEntry> worst;  // at most 10, worst first
    bool has_last_month = false;
    LeagueMonthFigures last_month;   // the month before the file's

    // LEAGUE_KIND_HUB: this month's standings (its year and month are the
    // file's), and last month's once a month has ended.
    LeagueStanding standing;
    bool has_previous = false;
    LeagueStanding previous;
};

// The public key configured for an address; false when none is.
using LeagueKeyLookup = std::function<bool(const FtnAddress& sender, uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES])>;

// The file's bytes, signed with the sender's secret key (libsodium's 64-byte
// form). LEAGUE_OUT_OF_BOUNDS when a field is beyond its bound, and
// LEAGUE_OVERSIZED when the whole would pass its kind's size bound; bytes is
// then left empty. sodium_init must have been called.
LeagueRefusal league_file_encode(const LeagueFile& file, const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES],
                                 std::string& bytes);

// Reads a file's bytes: refused unless it is this league's (expected_league,
// compared exactly), from a sender whose key lookup knows, signed by that
// key, and within every bound. On LEAGUE_ACCEPTED file holds what it says;
// otherwise file is left as it was. sodium_init must have been called.
LeagueRefusal league_file_decode(std::string_view bytes, std::string_view expected_league,
                                 const LeagueKeyLookup& lookup, LeagueFile& file);

// The same for bytes whose signature was checked when they were taken and
// that something else guards since (the state's digest): every bound is
// checked, the signature is not checked again. The sender's key is not
// needed.
LeagueRefusal league_file_decode_checked(std::string_view bytes, std::string_view expected_league, LeagueFile& file);

// The month before year and month.
void league_month_before(uint16_t year, uint8_t month, uint16_t& before_year, uint8_t& before_month);
// Whether year and month are the month before of_year and of_month.
bool league_is_month_before(uint16_t year, uint8_t month, uint16_t of_year, uint8_t of_month);

// The bytes of a file on disk, for league_file_decode: a regular file, not a
// link, at most LEAGUE_FILE_MAX bytes. A larger one is LEAGUE_OVERSIZED and
// is not read; it never blocks on a FIFO or a device.
LeagueRefusal league_file_load(const std::string& path, std::string& bytes);

// A text from another board as it may reach a screen or a bulletin: code
// page 437's printable characters kept, every control byte (ESC, CR, NUL,
// 0x7F ...) and 0xFF replaced with '?'.
std::string league_printable(std::string_view text);

// A text from outside (a file name, a board name, an address as sent) as
// it may stand in a log line: every control byte (below 0x20, and 0x7F)
// and the backslash written as \xNN, so that no line of the log is forged
// and no terminal that shows the log is sent a sequence.
std::string league_log_text(std::string_view text);

// The sequence rule of the sync: a file counts only when its sequence
// number is above the one held for its sender (equal or older: nothing
// changes).
inline bool league_sequence_is_newer(uint64_t incoming, uint64_t held) { return incoming > held; }
