// What the league's sync keeps between passes: LEAGUE.DAT in the door
// folder, shared by all nodes of the board.
//
// It holds this board's next outgoing sequence number, the digest of what
// it last handed to the mailer (so a pass with nothing new sends nothing),
// who this board was at the last pass (its league, name, address, hub or
// member), this board's own months as the last pass read them (so that a
// month's final figures outlive the score tables' new month until they
// have gone out), and the newest file taken from each other board, by
// sequence number: on a member the hub's, on the hub each member's. Beside
// a board's newest file that gives no figures of the month before its own
// (a board still on the door before sends none), the newest file held that
// does is kept, so last month's standing keeps that board's line.
//
// The LEAGUE.DAT of the door before (version 1) is read into this state,
// nothing lost (the next write writes it in this door's version): each
// board's files, the hub's own months among them, the sequence number and
// what was last sent.
//
// A file is kept as its signed bytes, checked when it was taken; the state
// file's own digest guards them on disk since, so they are read back
// without checking their signatures again. A damaged state file loses
// nothing but itself (it is logged and read as empty, and the next files
// from the boards fill it again).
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

constexpr size_t LEAGUE_STATE_MAX = 16 * 1024 * 1024;  // far above 2001 boards' files
constexpr size_t LEAGUE_DIGEST_BYTES = 32;
// How long a pass or a reader waits for the state lock, at most.
constexpr int LEAGUE_STATE_LOCK_WAIT_MS = 10 * 1000;

// Where the league keeps its files in the door folder, and the score file
// it reads, resolved once.
struct LeaguePaths {
    std::string score;      // VTR-KENO.DAT, where the door finds it (in the current folder when only it has one)
    std::string state;      // LEAGUE.DAT
    std::string lock;       // LEAGUE.LCK
    std::string redo;       // LEAGUE.RDO: a call asks the pass that holds the lock to look again
    std::string key;        // LEAGUE.KEY
};
LeaguePaths league_paths(const std::string& door_path);

// One file taken from a board, as it came.
struct LeagueHeldFile {
    std::string bytes;       // the signed file
    int64_t received_at = 0; // wall clock, Unix seconds
    LeagueFile file;         // what the bytes say (not stored)
};

// A board's newest file, and the file of the month before it when the
// newest gives none of that month.
struct LeagueSender {
    FtnAddress address;
    LeagueHeldFile latest;
    bool has_before = false;
    LeagueHeldFile before;  // newest held giving the month before latest's, while latest gives none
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
    bool has_own = false;
    LeagueSender own;                   // this board's months (address self), member files signed by its own key
    std::vector<LeagueSender> senders;  // the other boards, at most LEAGUE_BOARDS_MAX
};

// ---- the file

enum class LeagueStateRead {
    OK,
    CARRIED_OVER,  // the state of the door before, read into this one; why says what it held
    MISSING,   // no state file: a new board (the state is empty)
    DAMAGED,   // read as empty; why says what was wrong
    CANNOT_READ,
};

// Reads the state; on anything but OK the state is left empty (and next
// sequence 0). Every field is bounded; the held files are read back
// within their bounds.
LeagueStateRead league_state_read(const LeaguePaths& paths, LeagueState& state, std::string& why);

// Writes the whole state as a new file renamed over the old one. False,
// with why, when it could not be written (the old one is then as it was).
bool league_state_write(const LeaguePaths& paths, const LeagueState& state, std::string& why);

// The state lock: a descriptor holding a write lock on LEAGUE.LCK, or -1
// when it could not be had within wait_ms (or the file not opened).
int league_state_lock(const LeaguePaths& paths, int wait_ms);
void league_state_unlock(int fd);

// ---- what the state holds

// The sequence number for the next file: at least the wall clock in
// milliseconds, so that a board whose state was lost never goes below a
// number it sent before; and one more than the last. Moves next_sequence on.
uint64_t league_state_take_sequence(LeagueState& state, int64_t now_ms);

// What an offered file did to the state.
enum class LeagueOffer {
    TAKEN,   // newer than the file held for its sender: it is the sender's file now
    REPEAT,  // the very file held, delivered again
    OLDER,   // a sequence number not above the one held (held_sequence)
    FULL,    // a new sender, and the state holds LEAGUE_BOARDS_MAX already
};

// Offers a file just checked (decoded from bytes). Taken only when its
// sequence number is above the one held for its sender, whatever its month:
// the sender decides what its newest is. held_sequence (when given) is the
// number held for the sender. A file taken that gives no figures of the
// month before its own keeps beside it the newest file held that does.
LeagueOffer league_state_offer(LeagueState& state, const LeagueFile& file, std::string bytes, int64_t received_at,
                               uint64_t* held_sequence = nullptr);
// The same, the file moved into the state when taken (left as it was when not).
LeagueOffer league_state_offer(LeagueState& state, LeagueFile&& file, std::string bytes, int64_t received_at,
                               uint64_t* held_sequence = nullptr);

// ---- the months

// The year and month 1..12 a date falls in, local time.
void league_month_of(int32_t unix_time, uint16_t& year, uint8_t& month);

// A board's months as a member file says them, from its score file: the
// month of its last session (the tables' month before any) with the
// sessions, the result and the top and worst ten of that month, and the
// month before's when the score file still tells it (entries a league file
// cannot carry are left out). The sequence number is left 0.
LeagueFile league_own_month(const ScoreFile& image, const std::string& league, const std::string& board,
                            const FtnAddress& self);

// This board's months now: the score file's (fresh), with the month
// before's final figures from what the state held (held, or nullptr) when
// the score file no longer tells them whole. Figures of one month only
// grow, so of two the one with more sessions is the later.
LeagueFile league_own_months(LeagueFile fresh, const LeagueSender* held);

// One board's figures of one month, for the merge: pointers into the
// file that gives them, which must outlive it.
struct LeagueBoardMonth {
    FtnAddress address;
    const std::string* board = nullptr;
    uint16_t year = 0;
    uint8_t month = 0;
    uint32_t sessions = 0;
    int32_t result = 0;
    const std::vector<LeagueEntry>* top = nullptr;
    const std::vector<LeagueEntry>* worst = nullptr;
};

// The figures a member's file gives for a month (its own, or its month
// before); false when it gives none.
bool league_file_month(const LeagueFile& file, uint16_t year, uint8_t month, LeagueBoardMonth& figures);

// The same for a board's files: its newest's, or for the month before the
// newest's, the file kept beside it.
bool league_sender_month(const LeagueSender& sender, uint16_t year, uint8_t month, LeagueBoardMonth& figures);

// The league's standing of a month from the boards' figures of that month:
// every board's line ranked by result (then sessions, then name), the top
// ten and worst ten across boards, each entry carrying its board and its
// address. False when no board has figures of the month.
bool league_merge(const std::vector<LeagueBoardMonth>& boards, uint16_t year, uint8_t month,
                  LeagueStanding& standing);

// The standings to show on this board: on a member the hub's newest file
// (its this-month standing, and last month's when the hub sent one); on
// the hub the standings it merges from every member's files and its own
// months (own, or the state's own when nullptr) for the month of now
// and the month before. False when there are none yet (a member that
// never heard from its hub). received_at: wall-clock Unix seconds of the
// newest file taken (0 when none).
bool league_standing_of_state(const LeagueState& state, const LeagueFile* own, int32_t now,
                              LeagueStanding& standing, bool& has_previous, LeagueStanding& previous,
                              int64_t& received_at);

// The same from the state file as it is now, and on the hub its own months
// as its score file holds them this moment (so a session just played shows
// before the next pass). Never waits, never changes anything.
bool league_current_standing(const LeaguePaths& paths, LeagueStanding& now, bool& has_previous,
                             LeagueStanding& previous, int64_t& received_at);
