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

// The month's count of recorded sessions, which the league sends: kept,
// only when the league is configured, in the first 8 reserved bytes as the
// reset_time of the month it counts and the count (both little-endian 32
// bits). A count stamped with another reset_time is of an older month: 0.
// Without the league the reserved bytes stay as read.
uint32_t month_sessions(const ScoreFile& image);
void count_month_session(ScoreFile& image);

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
