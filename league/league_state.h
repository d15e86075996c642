// What the league's sync keeps between passes: LEAGUE.DAT in the door
// folder, shared by all nodes of the board.
//
// It holds this board's next outgoing sequence number, the digest of what
// it last handed to the mailer (so a pass with nothing new sends nothing),
// who this board was at the last pass (its league, name, address, hub or
// member), and the league files it took: on a member the hub's newest; on
// the hub each member's newest and its own month. For every sender the
// newest file is kept, and beside it the newest one of an earlier month, so
// that last month's standing can still be made after a board has started
// its new month.
//
// A file is kept as its signed bytes with the public key it was checked
// against, and checked again when the state is read: a damaged state file
// loses nothing but itself (it is logged and read as empty, and the next
// files from the boards fill it again).
//
// The state file is replaced whole, a new file renamed over the old one as
// the score file is, and read and written under LEAGUE.LCK beside it, a
// write lock on the whole file waited for in the kernel within a bound.
// A reader that only shows the state (league_current_standing) takes no
// lock: it sees one pass's save or the next, never a mixture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_file.h"
#include "scores/score_file.h"

constexpr char LEAGUE_STATE_NAME[] = "LEAGUE.DAT";
constexpr char LEAGUE_STATE_LOCK_NAME[] = "LEAGUE.LCK";
constexpr size_t LEAGUE_STATE_MAX = 16 * 1024 * 1024;  // far above 2001 boards' two files each
constexpr size_t LEAGUE_DIGEST_BYTES = 32;
// How long a pass or a reader waits for the state lock, at most.
constexpr int LEAGUE_STATE_LOCK_WAIT_MS = 10 * 1000;

// One file taken from a board, as it came.
struct LeagueHeldFile {
    std::string bytes;                                 // the signed file
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES] = {};  // the key it was checked against
    int64_t received_at = 0;                           // wall clock, Unix seconds
    LeagueFile file;                                   // what the bytes say (not stored)
};

// A board's files: its newest, and the newest of an earlier month.
struct LeagueSender {
    FtnAddress address;
    LeagueHeldFile latest;
    bool has_earlier = false;
    LeagueHeldFile earlier;
};

struct LeagueState {
    uint64_t next_sequence = 0;  // the next file this board writes; never reused
    bool exported = false;       // export_digest holds something
    uint8_t export_digest[LEAGUE_DIGEST_BYTES] = {};
    // This board as the last pass saw it (empty league: no pass yet).
    std::string league;
    std::string board;
    FtnAddress self;
    bool is_hub = false;
    std::vector<LeagueSender> senders;  // at most LEAGUE_BOARDS_MAX
};

// ---- the file

enum class LeagueStateRead {
    OK,
    MISSING,   // no state file: a new board (the state is empty)
    DAMAGED,   // read as empty; why says what was wrong
    CANNOT_READ,
};

// The path of the state file and of its lock in door_path (a DOS folder
// ending in a backslash, as the configuration leaves DOOR_PATH).
std::string league_state_path(const std::string& door_path);
std::string league_state_lock_path(const std::string& door_path);

// Reads the state; on anything but OK the state is left empty (and next
// sequence 0). Every field is bounded and every file checked again.
LeagueStateRead league_state_read(const std::string& door_path, LeagueState& state, std::string& why);

// Writes the whole state as a new file renamed over the old one. False,
// with why, when it could not be written (the old one is then as it was).
bool league_state_write(const std::string& door_path, const LeagueState& state, std::string& why);

// The state lock: a descriptor holding a write lock on LEAGUE.LCK, or -1
// when it could not be had within wait_ms (or the file not opened).
int league_state_lock(const std::string& door_path, int wait_ms);
void league_state_unlock(int fd);

// ---- what the state holds

// The sequence number for the next file: at least the wall clock in
// milliseconds, so that a board whose state was lost never goes below a
// number it sent before; and one more than the last. Moves next_sequence on.
uint64_t league_state_take_sequence(LeagueState& state, int64_t now_ms);

// What an offered file did to the state.
enum class LeagueOffer {
    TAKEN,   // newer than every file held for its sender
    REPEAT,  // the very file held, delivered again
    OLDER,   // a sequence number not above the one held (held_sequence)
    FULL,    // a new sender, and the state holds LEAGUE_BOARDS_MAX already
};

// Offers a file just checked (decoded from bytes with public_key). Taken
// only when its sequence number is newer than every one held for its
// sender; a newer month pushes the newest file into the earlier slot.
// held_sequence (when given) is the newest number held for the sender.
LeagueOffer league_state_offer(LeagueState& state, const LeagueFile& file, const std::string& bytes,
                               const uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], int64_t received_at,
                               uint64_t* held_sequence = nullptr);

// The file a sender holds for the month, or nullptr.
const LeagueHeldFile* league_state_file_of_month(const LeagueSender& sender, uint16_t year, uint8_t month);

// ---- the month's standing

// The year (counted from 0) and month 1..12 a date falls in, local time.
void league_month_of(int32_t unix_time, uint16_t& year, uint8_t& month);

// The month before.
void league_month_before(uint16_t year, uint8_t month, uint16_t& before_year, uint8_t& before_month);

// A board's month as a member file says it, from its score tables: the
// tables' month, the month's sessions and result, and its top and worst
// ten (entries a league file cannot carry are left out). The sequence
// number is left 0.
LeagueFile league_own_month(const ScoreFile& image, const std::string& league, const std::string& board,
                            const FtnAddress& self);

// The league's standing of a month from the boards' member files of that
// month (files of other months are left out): every board's line ranked by
// result (then sessions, then name), the top ten and worst ten across
// boards, each entry carrying its board. False when no file is of the month.
bool league_merge(const std::vector<const LeagueFile*>& files, uint16_t year, uint8_t month,
                  LeagueStanding& standing);

// The standings to show on this board now: on a member the hub's newest
// (its this-month standing, and last month's when the hub sent one);
// on the hub the standings it merges from every member's newest file and
// its own month. False when there are none yet (a member that never
// heard from its hub). received_at: wall-clock Unix seconds of the
// newest file taken (0 when none). Reads the state file, never waits
// longer than the score lock's usual bound, never changes anything.
bool league_current_standing(const std::string& door_path, LeagueStanding& now,
                             bool& has_previous, LeagueStanding& previous, int64_t& received_at);

// The same from a state already read, for the hub with its own month as
// given (the state's own file of that month is replaced by it) and now the
// time whose month is "this month".
bool league_standing_of_state(const LeagueState& state, const LeagueFile* own_month, int32_t now,
                              LeagueStanding& standing, bool& has_previous, LeagueStanding& previous,
                              int64_t& received_at);
