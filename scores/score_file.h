// The score file "VTR-KENO.DAT" in the door folder, shared by all nodes:
// the month's ten best and ten worst session results, the best and worst
// ever, and two running sums. Held in memory as a byte-for-byte image of
// the 2425-byte file and always read and written as one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

constexpr size_t SCORE_FILE_SIZE = 2425;
constexpr char SCORE_FILE_NAME[] = "VTR-KENO.DAT";
constexpr char SCORE_LOCK_NAME[] = "VTR-KENO.LCK";
constexpr char PUBLISH_LOCK_NAME[] = "VTR-KENO.BLK";  // the bulletins' lock (see score_publish.h)
constexpr int SCORE_SLOTS = 11;      // places 1 to 10, and slot 10 for the one that fell out
constexpr int SCORE_PLACES = 10;
constexpr int SCORE_PLACES_SHOWN = 5;

#pragma pack(push, 1)

// One monthly table, stored column by column.
struct ScoreTable {
    char name[SCORE_SLOTS][40];    // empty slot: first byte 0
    int32_t result[SCORE_SLOTS];   // minutes
    char date[SCORE_SLOTS][30];    // result_date_text of the recording
    uint8_t game[SCORE_SLOTS];     // game type played
};

struct RecordHolder {
    char name[40];   // empty: first byte 0
    int32_t result;  // minutes
    char date[30];
    int16_t month;   // 0 = January .. 11 = December
    int16_t year;    // counted from 1900
    uint8_t game;
};

struct ScoreFile {
    uint8_t version;           // always 1
    int32_t reset_time;        // calendar time of the last monthly reset
    int32_t total_profit;      // sum of all results ever recorded
    int32_t month_profit;      // sum of the results since the last monthly reset
    int16_t month;             // month of the monthly tables, 0 .. 11
    ScoreTable top_table;      // ranked from the highest result down
    ScoreTable worst_table;    // ranked from the lowest result up
    RecordHolder best_ever;    // outside fake mode only
    RecordHolder worst_ever;
    int16_t reserved_reset;    // set to 0 by reset_month
    uint8_t reserved[600];     // kept as read (see month_sessions for the league's count)
};

#pragma pack(pop)

static_assert(sizeof(ScoreTable) == 825, "ScoreTable must match the file");
static_assert(sizeof(RecordHolder) == 79, "RecordHolder must match the file");
static_assert(sizeof(ScoreFile) == SCORE_FILE_SIZE, "ScoreFile must match the file");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the score file is little-endian");

extern ScoreFile score_file;

extern const char month_names[12][20];

// The name of a month 0 .. 11; empty for anything else (a damaged file).
const char* month_name(int month);

// The text of a fixed field, which a damaged file may have left without
// its terminating zero.
template <size_t N>
std::string field_text(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// The league's count of its months, kept only when the league is
// configured, in the first 44 reserved bytes: the league's month is the
// year and month of the session, where the tables compare only the month
// (a call across midnight of the 1st, a board idle for exactly a year
// record a session of a new month in the old month's tables). For the
// month of the last session recorded: its sessions, its result and which
// slots of the two tables hold its sessions; and the same for the month
// before that one, when a new month began in the same tables. The slots
// move with the tables as sessions enter them. Without the league the
// reserved bytes stay as read.
struct MonthTally {
    uint16_t year = 0;             // as local time
    uint8_t month = 0;             // 1..12
    uint32_t sessions = 0;
    int32_t result = 0;            // minutes
    uint16_t top_slots = 0;        // bit k: slot k of top_table holds one of the month's sessions
    uint16_t worst_slots = 0;
    bool slots_known = true;       // false: the tables were begun anew since; the month's entries are gone
};

struct MonthTallies {
    MonthTally now;                // the month of the tables' last session, or the tables' own month
    bool has_before = false;
    MonthTally before;             // the month before it, when the file still tells it
};

// What the file says of the league's months (a file from before the count
// was kept: the tables' month, every entry of the tables, and the count of
// the older 8-byte form when it is the tables').
MonthTallies month_tallies(const ScoreFile& image);

// The sessions of the tally's month: month_tallies(image).now.sessions.
uint32_t month_sessions(const ScoreFile& image);

// Counts a session just entered into image (before: the image as it was
// just before the session entered it) at the calendar time of the session.
void count_month_session(const ScoreFile& before, ScoreFile& image, int32_t session_time);

// Fills score_file from the file, or sets up a new image when there is none.
// Ends the program on a damaged file or one that stays unreadable.
void load_scores();
// The score file as it is now, found as load_scores finds it; false, and
// nothing ended, when it cannot be read or is no whole score file.
bool read_scores(ScoreFile& image);
// Writes score_file; ends the program when the file cannot be written.
void save_scores();
// Empties the monthly tables and starts a new month, in memory only.
void reset_month();

// Other nodes update the file too. Between scores_lock and scores_unlock no
// other node gets between our reload and our save. The lock is a write lock
// on the whole of VTR-KENO.LCK beside the score file (in the current folder
// when the door folder cannot be used); a node that waits for it sleeps in
// the kernel and is woken the moment the node before it lets go. A hang-up
// during the wait does not end it. Ends the program when the lock cannot be
// had within OPEN_RETRY_SECONDS.
void scores_lock();
void scores_unlock();

// A lock file of the scores, name beside the score file (in the current
// folder when the door folder cannot be used), opened for reading and
// writing and made when missing; -1 when neither place takes it.
int open_beside_scores(const char* name);
