#include "scores/score_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "bbs/time_return.h"
#include "door/error_log.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"

ScoreFile score_file;

const char month_names[12][20] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

const char* month_name(int month) { return month >= 0 && month < 12 ? month_names[month] : ""; }

namespace {

int lock_fd = -1;  // the lock file while scores_lock holds it

// A fault of the score file ends the program, but never before the
// caller's time has gone back to the BBS: the minutes of the call are the
// caller's, whatever the shared file holds.
[[noreturn]] void score_file_fatal(const char* message) {
    hand_time_back();
    report_error(ERROR_FATAL, log_file_name, "%s", message);
    __builtin_unreachable();
}

[[noreturn]] void cannot_open() { score_file_fatal("Can't Open VTR-KENO.DAT file"); }

// Something is at the path. Something that is no regular file (a FIFO, a
// device, a folder) is refused at once: it can hold no scores.
bool exists(const std::string& dos_path) {
    struct stat st {};
    const std::string path = dos_resolve_path(dos_path);
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) score_file_fatal("VTR-KENO.DAT is not a regular file");
    return true;
}

// The file is there but cannot be read (another program holds it with
// reading denied): it must never be taken for a missing file, or the next
// save would write a nearly empty image over the stored scores. Wait for it
// as for any busy file.
DosFile* open_existing_scores() {
    const int32_t started = platform_monotonic();
    while (platform_monotonic() - started < OPEN_RETRY_SECONDS) {
        clock_current().sleep_ms(OPEN_RETRY_PAUSE_MS);
        if (DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true, "DOOR_PATH")) return file;
    }
    cannot_open();
}

}  // namespace

namespace {

// The league's tallies in the reserved bytes (little-endian):
//   0  4  the reset_time of the tables they were counted in
//   4  4  the now month's sessions (the whole of the older form: the
//         count of the tables' month)
//   8  4  "KLT2": the fields below are kept
//   12 16 the now month: 2 year, 1 month, 1 flags (1: the slots are of
//         these tables), 4 sessions, 4 result, 2 top slots, 2 worst slots
//   28 16 the month before, the same (flags 0: none)
constexpr char TALLY_MAGIC[4] = {'K', 'L', 'T', '2'};
constexpr size_t TALLY_AT = 12, TALLY_SIZE = 16;
constexpr uint16_t SLOTS = (1u << 11) - 1;  // slots 0..10

template <typename T>
T get(const ScoreFile& image, size_t at) {
    T value{};
    std::memcpy(&value, image.reserved + at, sizeof value);
    return value;
}

template <typename T>
void put(ScoreFile& image, size_t at, T value) {
    std::memcpy(image.reserved + at, &value, sizeof value);
}

MonthTally get_tally(const ScoreFile& image, size_t at, bool& present) {
    MonthTally t;
    t.year = get<uint16_t>(image, at);
    t.month = get<uint8_t>(image, at + 2);
    const uint8_t flags = get<uint8_t>(image, at + 3);
    t.sessions = get<uint32_t>(image, at + 4);
    t.result = get<int32_t>(image, at + 8);
    t.top_slots = get<uint16_t>(image, at + 12);
    t.worst_slots = get<uint16_t>(image, at + 14);
    present = (flags & 2) != 0 && t.month >= 1 && t.month <= 12;
    t.slots_known = (flags & 1) != 0;
    return t;
}

void put_tally(ScoreFile& image, size_t at, const MonthTally* t) {
    put<uint16_t>(image, at, t ? t->year : 0);
    put<uint8_t>(image, at + 2, t ? t->month : 0);
    put<uint8_t>(image, at + 3, t ? static_cast<uint8_t>(2 | (t->slots_known ? 1 : 0)) : 0);
    put<uint32_t>(image, at + 4, t ? t->sessions : 0);
    put<int32_t>(image, at + 8, t ? t->result : 0);
    put<uint16_t>(image, at + 12, t ? t->top_slots : 0);
    put<uint16_t>(image, at + 14, t ? t->worst_slots : 0);
}

// The year and month of a calendar time, as local time.
void month_of(int32_t time, uint16_t& year, uint8_t& month) {
    const LocalTime local = platform_local_time(time);
    year = static_cast<uint16_t>(local.year + 1900);
    month = static_cast<uint8_t>(local.month + 1);
}

// The slots of a table that hold an entry.
uint16_t filled_slots(const ScoreTable& table) {
    uint16_t slots = 0;
    for (int k = 0; k <= SCORE_PLACES; ++k)
        if (table.name[k][0] != 0) slots = static_cast<uint16_t>(slots | (1u << k));
    return slots;
}

// The slot a session entered: the first that differs from before (the
// entries below it moved down one); none differs when it went into slot 10
// in place of one just like it.
int entered_slot(const ScoreTable& before, const ScoreTable& after) {
    for (int k = 0; k <= SCORE_PLACES; ++k)
        if (field_text(before.name[k]) != field_text(after.name[k]) || before.result[k] != after.result[k] ||
            field_text(before.date[k]) != field_text(after.date[k]) || before.game[k] != after.game[k])
            return k;
    return SCORE_PLACES;
}

// The slots from k on move down one (slot 10's entry falls out).
uint16_t moved_down(uint16_t slots, int k) {
    const uint16_t above = static_cast<uint16_t>(slots & ((1u << k) - 1));
    const uint16_t below = static_cast<uint16_t>(slots & ~((1u << k) - 1));
    return static_cast<uint16_t>((above | (below << 1)) & SLOTS);
}

}  // namespace

MonthTallies month_tallies(const ScoreFile& image) {
    MonthTallies t;
    const bool counted_here = get<int32_t>(image, 0) == image.reset_time;
    if (std::memcmp(image.reserved + 8, TALLY_MAGIC, sizeof TALLY_MAGIC) != 0) {
        // The older form, or nothing counted yet: the tables' own month.
        const LocalTime reset = platform_local_time(image.reset_time);
        t.now.year = static_cast<uint16_t>(reset.year + 1900);
        t.now.month = static_cast<uint8_t>(image.month + 1);
        if (reset.month != image.month) month_of(image.reset_time, t.now.year, t.now.month);
        t.now.sessions = counted_here ? get<uint32_t>(image, 4) : 0;
        t.now.result = image.month_profit;
        t.now.top_slots = filled_slots(image.top_table);
        t.now.worst_slots = filled_slots(image.worst_table);
        return t;
    }
    bool present = false;
    t.now = get_tally(image, TALLY_AT, present);
    t.before = get_tally(image, TALLY_AT + TALLY_SIZE, t.has_before);
    if (!present) t.now = MonthTally{};
    if (!counted_here) {
        // The tables were begun anew since the last session counted: what
        // was counted keeps its figures but not its entries. A month that
        // is the tables' own goes on counting in them.
        MonthTally last = t.now;
        last.top_slots = last.worst_slots = 0;
        last.slots_known = false;
        t.now = MonthTally{};
        month_of(image.reset_time, t.now.year, t.now.month);
        if (present && last.year == t.now.year && last.month == t.now.month) {
            t.now = last;
            t.now.slots_known = true;  // of these tables, which hold none of its sessions yet
            t.before.slots_known = false;
        } else {
            t.has_before = present;
            t.before = last;
        }
    }
    if (!t.before.slots_known) t.before.top_slots = t.before.worst_slots = 0;
    if (!t.now.slots_known) t.now.top_slots = t.now.worst_slots = 0;
    return t;
}

uint32_t month_sessions(const ScoreFile& image) { return month_tallies(image).now.sessions; }

void count_month_session(const ScoreFile& before, ScoreFile& image, int32_t session_time) {
    MonthTallies t = month_tallies(before);
    uint16_t year;
    uint8_t month;
    month_of(session_time, year, month);
    if (t.now.year != year || t.now.month != month) {
        // A new month: the one counted so far is the month before now.
        if (t.now.sessions > 0 || t.now.top_slots != 0 || t.now.worst_slots != 0) {
            t.before = t.now;
            t.has_before = true;
        }
        t.now = MonthTally{};
        t.now.year = year;
        t.now.month = month;
    }
    const int top = entered_slot(before.top_table, image.top_table);
    const int worst = entered_slot(before.worst_table, image.worst_table);
    for (MonthTally* tally : {&t.now, &t.before}) {
        tally->top_slots = moved_down(tally->top_slots, top);
        tally->worst_slots = moved_down(tally->worst_slots, worst);
    }
    t.now.top_slots = static_cast<uint16_t>(t.now.top_slots | (1u << top));
    t.now.worst_slots = static_cast<uint16_t>(t.now.worst_slots | (1u << worst));
    if (t.now.sessions < UINT32_MAX) ++t.now.sessions;
    const int64_t sum = int64_t{t.now.result} + (int64_t{image.month_profit} - int64_t{before.month_profit});
    t.now.result = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
    put<int32_t>(image, 0, image.reset_time);
    put<uint32_t>(image, 4, t.now.sessions);
    std::memcpy(image.reserved + 8, TALLY_MAGIC, sizeof TALLY_MAGIC);
    put_tally(image, TALLY_AT, &t.now);
    put_tally(image, TALLY_AT + TALLY_SIZE, t.has_before ? &t.before : nullptr);
}

void load_scores() {
    DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true, "DOOR_PATH");
    if (!file && (exists(bbs.door_path + SCORE_FILE_NAME) || exists(SCORE_FILE_NAME))) file = open_existing_scores();
    if (!file) {
        reset_month();
        score_file.total_profit = 0;
        score_file.best_ever.name[0] = 0;
        score_file.worst_ever.name[0] = 0;
        score_file.version = 1;
        return;
    }
    // A short file leaves the rest of the image as it was.
    dos_read(file, &score_file, sizeof score_file);
    dos_close(file);
    if (score_file.version != 1) score_file_fatal("Mangled/Incompatible VTR-KENO.DAT file");
}

bool read_scores(ScoreFile& image) {
    DosFile* file = open_data_file(OPEN_READ, SCORE_FILE_NAME, bbs.door_path, true);
    if (!file) return false;
    ScoreFile read{};
    const size_t count = dos_read(file, &read, sizeof read);
    dos_close(file);
    if (count != sizeof read || read.version != 1) return false;
    image = read;
    return true;
}

void save_scores() {
    DosFile* file = open_data_file(OPEN_WRITE, SCORE_FILE_NAME, bbs.door_path, true, "DOOR_PATH");
    if (!file) cannot_open();
    dos_write(file, std::string_view(reinterpret_cast<const char*>(&score_file), sizeof score_file));
    // A save that cannot be stored leaves the old file whole; it is a failure all the same.
    if (dos_close(file) != 0) cannot_open();
}

void reset_month() {
    const int32_t now = platform_time();
    const LocalTime local = platform_local_time(now);
    score_file.month_profit = 0;
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        score_file.top_table.name[slot][0] = 0;
        score_file.top_table.game[slot] = 0;
        score_file.worst_table.name[slot][0] = 0;
        score_file.worst_table.game[slot] = 0;
    }
    score_file.month = static_cast<int16_t>(local.month);
    score_file.reset_time = now;
    score_file.reserved_reset = 0;
}

int open_beside_scores(const char* name) {
    // Beside the score file, or in the current folder when the door folder
    // cannot be used, as the score file itself falls back to it.
    for (const std::string& dos_name : {bbs.door_path + name, std::string(name)}) {
        const std::string path = dos_resolve_path(dos_name);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
    }
    return -1;
}

void scores_lock() {
    if (lock_fd >= 0) return;
    lock_fd = open_beside_scores(SCORE_LOCK_NAME);
    if (lock_fd < 0) cannot_open();
    // The waiting nodes queue in the kernel, each woken as the one before
    // lets go. Nodes of older versions take the same lock on the same file
    // by trying it every OPEN_RETRY_PAUSE_MS; they still exclude us and we them.
    if (!lock_whole_file_waiting(lock_fd, OPEN_RETRY_SECONDS * 1000)) {
        scores_unlock();
        cannot_open();
    }
}

void scores_unlock() {
    if (lock_fd < 0) return;
    close(lock_fd);  // releases the lock
    lock_fd = -1;
}
