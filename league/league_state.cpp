/*
 * Stores a board's league data as one binary file closed by a digest, and works out monthly
 * standings from the files held in it. Encoder and decoder walk the same field order, so a change
 * to one needs the same change in the other. Between reading and writing, offered files replace
 * older ones by sequence number, and take_file decides which earlier file stays beside the new
 * one. Standings are built from LeagueBoardMonth views that point into the held files, so the
 * state must stay alive and unchanged until league_merge has copied out what it keeps. Callers
 * that write must hold the lock from the read through the write.
 */
#include "league/league_state.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/game_state.h"
#include "league/league_keys.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "scores/score_snapshot.h"

namespace {

// Layout of LEAGUE.DAT (little-endian; a text is a length byte and its bytes):
//   8 magic "VTRKLSTA", 1 version (3), 8 next sequence, 1 exported,
//   32 export digest, text league, text board, 8 own address, 1 is hub,
//   1 has own, then the own files when it has them; 4 count of senders,
//   then per sender: 8 address and its files. A board's files: its newest,
//   then 1 when the file of the month before follows, 0 not. A file: 8
//   received at, 4 length, the bytes. Last a 32-byte BLAKE2b digest of
//   every byte before it.
// Version 2 is the same without the byte for the month before's file.
// Version 1, the door before's, has no own files: after "is hub", 4 count
// of senders (the hub's own months among them, under its own address), then
// per sender 8 address, 1 has earlier, its newest file and, when it has
// one, the newest of an earlier month; a file is 8 received at, 32 the
// public key it was checked against, 4 length, the bytes.
constexpr char STATE_MAGIC[] = "VTRKLSTA";
// The encoder writes this version alone, while the decoder accepts 1 up to it. Raising it means
// keeping the branches on version in decode_state, get_held and get_files working for the older
// layouts.
constexpr uint8_t STATE_VERSION = 3;

void put_bytes(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

// The type of the argument fixes how many bytes the field takes in the file, so callers cast to
// the width the layout names. The bytes go out in the machine's own order, which matches the
// layout on a little-endian host.
template <typename T>
void put(std::string& out, T value) {
    put_bytes(out, &value, sizeof value);
}

// The length is cut to one byte here without a check, so callers must shorten the text first; a
// text of 256 bytes would be written with length 0.
void put_text(std::string& out, const std::string& text) {
    put(out, static_cast<uint8_t>(text.size()));
    out += text;
}

// The domain is not stored, which is why addresses kept in the state have theirs cleared. The
// order of the four parts must match Reader::address.
void put_address(std::string& out, const FtnAddress& a) {
    put(out, a.zone);
    put(out, a.net);
    put(out, a.node);
    put(out, a.point);
}

void put_held(std::string& out, const LeagueHeldFile& held) {
    put(out, held.received_at);
    put(out, static_cast<uint32_t>(held.bytes.size()));
    out += held.bytes;
}

// The flag byte tells the reader whether a second file follows, so it has to be written even when
// there is none.
void put_files(std::string& out, const LeagueSender& sender) {
    put_held(out, sender.latest);
    put(out, static_cast<uint8_t>(sender.has_before));
    if (sender.has_before) put_held(out, sender.before);
}

// Reads within the bytes; every read past the end fails the whole.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    // Once false it stays false: later reads return zeros or empty text, so a caller may read
    // several fields in a row and test this once afterwards.
    bool ok = true;

    bool take(void* into, size_t size) {
        // The position never passes the end, so the subtraction cannot wrap. Testing at + size
        // instead could overflow for a large size.
        if (!ok || bytes.size() - at < size) return ok = false;
        std::memcpy(into, bytes.data() + at, size);
        at += size;
        return true;
    }
    template <typename T>
    T get() {
        // Zeroed first, so a failed read yields 0 and not whatever was in memory.
        T value{};
        take(&value, sizeof value);
        return value;
    }
    std::string text(size_t max) {
        const uint8_t size = get<uint8_t>();
        // Both limits are checked: the field's own maximum and the bytes that are left. A length
        // of 200 with 50 bytes remaining fails the whole read.
        if (!ok || size > max || bytes.size() - at < size) {
            ok = false;
            return {};
        }
        std::string text(bytes.substr(at, size));
        at += size;
        return text;
    }
    FtnAddress address() {
        FtnAddress a;
        a.zone = get<uint16_t>();
        a.net = get<uint16_t>();
        a.node = get<uint16_t>();
        a.point = get<uint16_t>();
        return a;
    }
};

// One held file, read back within its bounds and from the sender it is
// held for (its signature was checked when it was taken; the state's
// digest guards it since). Version 1 kept the key it was checked against.
bool get_held(Reader& r, uint8_t version, const std::string& league, const FtnAddress& sender,
              LeagueHeldFile& held) {
    // The clock value is stored beside the bytes because the signed file is decoded afresh here
    // and could not supply it.
    held.received_at = r.get<int64_t>();
    if (version == 1) {
        uint8_t key[LEAGUE_PUBLIC_KEY_BYTES];
        // Read only to step over it; the key is not used further.
        r.take(key, sizeof key);
    }
    const uint32_t size = r.get<uint32_t>();
    // The length comes from the file, so it is held against the maximum and the remaining bytes
    // before anything is allocated or copied.
    if (!r.ok || size > LEAGUE_FILE_MAX || r.bytes.size() - r.at < size) return r.ok = false;
    held.bytes.assign(r.bytes.substr(r.at, size));
    r.at += size;
    // The parsed form is not stored, so it is rebuilt from the bytes. A file whose sender differs
    // from the address it is filed under fails the whole state.
    if (league_file_decode_checked(held.bytes, league, held.file) != LEAGUE_ACCEPTED ||
        !ftn_address_same(held.file.sender, sender))
        return r.ok = false;
    return true;
}

// A board's files: the newest, and from version 3 on the one of the month
// before beside it.
bool get_files(Reader& r, uint8_t version, const std::string& league, LeagueSender& sender) {
    if (!get_held(r, version, league, sender.address, sender.latest)) return false;
    // Version 2 has no flag byte here; reading one would swallow the first byte of the next field.
    if (version < 3) return true;
    const uint8_t has_before = r.get<uint8_t>();
    sender.has_before = has_before == 1;
    if (has_before > 1) return r.ok = false;
    return !sender.has_before || get_held(r, version, league, sender.address, sender.before);
}

// A file taken into a board's files. One that gives no figures of the
// month before its own leaves beside it the newest held that does.
void take_file(LeagueSender& sender, LeagueHeldFile&& held) {
    // Example with files that carry no earlier month: March arrives while February is latest, so
    // February moves to before. A second March file leaves February there. April then moves March
    // to before. If June comes next, neither April nor March gives May, so before is emptied.
    uint16_t year;
    uint8_t month;
    league_month_before(held.file.year, held.file.month, year, month);
    LeagueBoardMonth unused;
    // The kind is tested first because league_file_month returns false for a file that is not a
    // member's, which would otherwise look like a member file lacking its month before.
    if (held.file.kind != LEAGUE_KIND_MEMBER || league_file_month(held.file, year, month, unused)) {
        sender.has_before = false;
        sender.before = LeagueHeldFile{};
    } else if (!sender.latest.bytes.empty() && league_file_month(sender.latest.file, year, month, unused)) {
        // Must come before latest is overwritten below, or the only figures of the month before
        // would be lost.
        sender.before = std::move(sender.latest);
        sender.has_before = true;
    } else if (sender.has_before && !league_file_month(sender.before.file, year, month, unused)) {
        sender.has_before = false;
        sender.before = LeagueHeldFile{};
    }
    sender.latest = std::move(held);
}

// A version 1 state's senders: every file offered again, the older of a
// board's first, so that each board's newest by sequence is its newest and
// the file of the month before is kept beside it as any pass keeps it; the
// hub's own months go to its own files.
bool get_version_1_senders(Reader& r, LeagueState& state, std::string& why) {
    // The caller must have read the league and the own address into the state already; both are
    // used below to check the files and to tell the own months from the others.
    const uint32_t count = r.get<uint32_t>();
    if (!r.ok || count > LEAGUE_BOARDS_MAX) {
        why = "a field beyond its bound";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        FtnAddress address = r.address();
        const uint8_t has_earlier = r.get<uint8_t>();
        LeagueHeldFile files[2];
        if (has_earlier > 1 || !get_held(r, 1, state.league, address, files[0]) ||
            (has_earlier && !get_held(r, 1, state.league, address, files[1]))) {
            why = "a held file does not read back or a field is beyond its bound";
            return r.ok = false;
        }
        // With sequences 7 and 5 the pair is turned to 5, 7. Offered the other way round, 5 would
        // be refused as older and its month could not be kept beside 7. The own files depend on
        // this too, since take_file does not compare sequences.
        if (has_earlier && files[1].file.sequence < files[0].file.sequence) std::swap(files[0], files[1]);
        const bool own = ftn_address_same(address, state.self);
        // The flag is 0 or 1 by now, so this runs once or twice.
        for (int f = 0; f <= has_earlier; ++f) {
            LeagueHeldFile& held = files[f];
            if (own) {
                state.has_own = true;
                state.own.address = state.self;
                take_file(state.own, std::move(held));
            } else if (league_state_offer(state, std::move(held.file), std::move(held.bytes), held.received_at) ==
                       LeagueOffer::FULL) {
                why = "more boards than a state holds";
                return false;
            }
        }
    }
    return true;
}

bool decode_state(std::string_view bytes, LeagueState& state, uint8_t& version, std::string& why) {
    // The size test comes first so that the body length below cannot wrap, and it leaves the body
    // at least the 8 bytes the reader starts after.
    if (bytes.size() < 8 + LEAGUE_DIGEST_BYTES || bytes.substr(0, 8) != std::string_view(STATE_MAGIC, 8)) {
        why = "not a league state file";
        return false;
    }
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    const size_t body = bytes.size() - LEAGUE_DIGEST_BYTES;
    // Computed over everything but the trailing digest, and compared before any field is parsed,
    // so a torn or altered file is reported as damage and not as some odd field.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), body, nullptr, 0);
    if (sodium_memcmp(digest, bytes.data() + body, sizeof digest) != 0) {
        why = "its digest does not match: damaged";
        return false;
    }
    Reader r{bytes.substr(0, body), 8};
    version = r.get<uint8_t>();
    // A body that ends right after the magic reads as version 0 and is refused here as well.
    if (version < 1 || version > STATE_VERSION) {
        why = "a state version this door does not read (" + std::to_string(version) + ")";
        return false;
    }
    state.next_sequence = r.get<uint64_t>();
    state.exported = r.get<uint8_t>() != 0;
    r.take(state.export_digest, sizeof state.export_digest);
    state.league = r.text(LEAGUE_NAME_MAX);
    state.board = r.text(LEAGUE_BOARD_NAME_MAX);
    state.self = r.address();
    state.is_hub = r.get<uint8_t>() != 0;
    if (version == 1) {
        if (!get_version_1_senders(r, state, why)) return false;
    } else {
        state.has_own = r.get<uint8_t>() != 0;
        // Set before get_files, which checks the files' sender against it.
        state.own.address = state.self;
        if (state.has_own && !get_files(r, version, state.league, state.own)) {
            why = "its own months do not read back";
            return false;
        }
        const uint32_t count = r.get<uint32_t>();
        // Bounded before the resize, so a wild count cannot ask for a huge allocation.
        if (!r.ok || count > LEAGUE_BOARDS_MAX) {
            why = "a field beyond its bound";
            return false;
        }
        state.senders.resize(count);
        for (LeagueSender& sender : state.senders) {
            sender.address = r.address();
            // Each failure in get_files also clears r.ok, so leaving the loop is enough; the test
            // below reports it.
            if (!get_files(r, version, state.league, sender)) break;
        }
    }
    // Every byte has to be used up: bytes left over mean that the layout was misread, and the
    // state is refused.
    if (!r.ok || r.at != r.bytes.size()) {
        why = "a held file does not read back or a field is beyond its bound";
        return false;
    }
    return true;
}

std::string encode_state(const LeagueState& state) {
    // Only an estimate for the reservation; the string grows by itself if it falls short.
    const auto files_size = [](const LeagueSender& s) {
        return 32 + s.latest.bytes.size() + (s.has_before ? s.before.bytes.size() : 0);
    };
    size_t size = 128 + files_size(state.own);
    for (const LeagueSender& sender : state.senders) size += files_size(sender);
    std::string out;
    out.reserve(size + LEAGUE_DIGEST_BYTES);
    out.append(STATE_MAGIC, 8);
    put(out, STATE_VERSION);
    put(out, state.next_sequence);
    put(out, static_cast<uint8_t>(state.exported));
    put_bytes(out, state.export_digest, sizeof state.export_digest);
    // Cut to the limits the reader enforces. A longer name written in full would make the whole
    // file unreadable at the next pass.
    put_text(out, state.league.substr(0, LEAGUE_NAME_MAX));
    put_text(out, state.board.substr(0, LEAGUE_BOARD_NAME_MAX));
    put_address(out, state.self);
    put(out, static_cast<uint8_t>(state.is_hub));
    put(out, static_cast<uint8_t>(state.has_own));
    if (state.has_own) put_files(out, state.own);
    put(out, static_cast<uint32_t>(state.senders.size()));
    for (const LeagueSender& sender : state.senders) {
        put_address(out, sender.address);
        put_files(out, sender);
    }
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(out.data()), out.size(), nullptr,
                       0);
    put_bytes(out, digest, sizeof digest);
    return out;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call wrote nothing, so it is simply repeated; a partial write continues
        // from done.
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure too, or the loop could spin without end.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// The names are appended without a separator, so door_path has to end in its own.
LeaguePaths league_paths(const std::string& door_path) {
    LeaguePaths paths;
    paths.score = score_snapshot_path(door_path);
    paths.state = dos_absolute_path(door_path + "LEAGUE.DAT");
    paths.lock = dos_absolute_path(door_path + "LEAGUE.LCK");
    paths.redo = dos_absolute_path(door_path + "LEAGUE.RDO");
    paths.key = dos_absolute_path(door_path + LEAGUE_KEY_FILE_NAME);
    return paths;
}

LeagueStateRead league_state_read(const LeaguePaths& paths, LeagueState& state, std::string& why) {
    state = LeagueState{};
    const std::string& path = paths.state;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path, and O_NONBLOCK keeps the
    // open from hanging if a FIFO sits under this name.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return LeagueStateRead::MISSING;
        why = "can't open " + path + ": " + std::strerror(errno);
        return LeagueStateRead::CANNOT_READ;
    }
    struct stat st {};
    // Checked on the open descriptor and not on the path, so it describes the very file that is
    // read next.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > LEAGUE_STATE_MAX) {
        close(fd);
        why = path + " is no regular file of at most 16 MiB";
        return LeagueStateRead::DAMAGED;
    }
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = read(fd, &bytes[done], bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    // If the file shrank while it was read, the string is cut to what arrived; a cut state then
    // fails the digest check.
    bytes.resize(done);
    if (bytes.empty()) return LeagueStateRead::MISSING;
    uint8_t version = 0;
    if (!decode_state(bytes, state, version, why)) {
        // Decoding fills the state as it goes, so a failure midway leaves parts behind that must
        // not reach the caller.
        state = LeagueState{};
        why = path + ": " + why;
        return LeagueStateRead::DAMAGED;
    }
    if (version == STATE_VERSION) return LeagueStateRead::OK;
    // A bool adds as 0 or 1. Own months with an earlier file, plus three senders of which one has
    // an earlier file, give 2 + 4 = 6 files of 4 boards.
    size_t files = state.has_own ? 1 + state.own.has_before : 0;
    for (const LeagueSender& sender : state.senders) files += 1 + sender.has_before;
    const size_t boards = state.senders.size() + state.has_own;
    const auto counted = [](size_t n, const char* what) {
        return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
    };
    why = path + " (version " + std::to_string(version) + "): " + counted(files, "file") + " of " +
          counted(boards, "board") + ", the next sequence number " + std::to_string(state.next_sequence) +
          (state.exported ? " and what was last sent" : "");
    return LeagueStateRead::CARRIED_OVER;
}

bool league_state_write(const LeaguePaths& paths, const LeagueState& state, std::string& why) {
    const std::string& path = paths.state;
    // Kept in the same folder as the state file, because rename replaces a file in one step only
    // within one file system.
    const std::string temporary = path + ".new";
    // The lock is held: no other writer uses the temporary name now.
    unlink(temporary.c_str());
    // O_EXCL demands a newly created file, so a leftover from an interrupted write has to be
    // unlinked first or every later write would fail.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        why = "can't create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    // The data is flushed before the rename, so that the final name does not come to stand for
    // contents that have not reached the disk.
    const bool written = write_all(fd, encode_state(state)) && fsync(fd) == 0;
    // Saved because close may change errno before the message is built.
    const int saved_errno = errno;
    // The order matters: close runs in every case, so the descriptor is not leaked, and the rename
    // is reached only when writing, flushing and closing all succeeded.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        why = "can't write " + path + ": " + std::strerror(written ? errno : saved_errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The returned descriptor is the lock: keep it open as long as the state is being read and
// changed, then hand it to league_state_unlock. The lock file itself is created when absent and
// left in place.
int league_state_lock(const LeaguePaths& paths, int wait_ms) {
    const int fd = open(paths.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    if (!lock_whole_file_waiting(fd, wait_ms)) {
        close(fd);
        return -1;
    }
    return fd;
}

void league_state_unlock(int fd) {
    // Accepts the -1 of a failed lock, so callers may unlock without testing.
    if (fd >= 0) close(fd);  // releases the lock
}

// With next_sequence 5 and a clock of 1000, this returns 1000 and leaves 1001; a second call in
// the same millisecond returns 1001. If the clock is set back to 900, next_sequence still wins.
// The step is only in memory until the state is written, so a number used without a write could be
// drawn again.
uint64_t league_state_take_sequence(LeagueState& state, int64_t now_ms) {
    const uint64_t clock = now_ms > 0 ? static_cast<uint64_t>(now_ms) : 0;
    const uint64_t sequence = std::max(state.next_sequence, clock);
    state.next_sequence = sequence + 1;
    return sequence;
}

// For callers that still need their file: a copy is made and the moving overload does the work.
LeagueOffer league_state_offer(LeagueState& state, const LeagueFile& file, std::string bytes, int64_t received_at,
                               uint64_t* held_sequence) {
    LeagueFile copy = file;
    return league_state_offer(state, std::move(copy), std::move(bytes), received_at, held_sequence);
}

LeagueOffer league_state_offer(LeagueState& state, LeagueFile&& file, std::string bytes, int64_t received_at,
                               uint64_t* held_sequence) {
    auto found = std::find_if(state.senders.begin(), state.senders.end(),
                              [&](const LeagueSender& s) { return ftn_address_same(s.address, file.sender); });
    // An unknown sender is added without any sequence test, and held_sequence is then left
    // untouched. Boards already held can still be updated when the list is full.
    if (found == state.senders.end()) {
        if (state.senders.size() >= LEAGUE_BOARDS_MAX) return LeagueOffer::FULL;
        found = state.senders.insert(state.senders.end(), LeagueSender{});
        found->address = file.sender;
        found->address.domain.clear();
    } else {
        if (held_sequence) *held_sequence = found->latest.file.sequence;
        // An equal sequence is not newer. The bytes then tell an exact redelivery from a different
        // file under the same or a lower number, which counts as OLDER.
        if (!league_sequence_is_newer(file.sequence, found->latest.file.sequence))
            return bytes == found->latest.bytes ? LeagueOffer::REPEAT : LeagueOffer::OLDER;
    }
    // The file is moved only here, so on each refusal above the caller's object is still intact.
    take_file(*found, LeagueHeldFile{std::move(bytes), received_at, std::move(file)});
    return LeagueOffer::TAKEN;
}

void league_month_of(int32_t unix_time, uint16_t& year, uint8_t& month) {
    const LocalTime local = platform_local_time(unix_time);
    // The platform counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    year = static_cast<uint16_t>(local.year + 1900);
    month = static_cast<uint8_t>(local.month + 1);
}

namespace {

// A table's entries of the slots given (slot 10 is never shown).
std::vector<LeagueEntry> entries_of(const ScoreTable& table, uint16_t slots) {
    std::vector<LeagueEntry> out;
    for (int slot = 0; slot < SCORE_PLACES; ++slot) {
        // Bit n stands for place n, so slots 0b101 picks places 0 and 2.
        if (!(slots & (1u << slot))) continue;
        LeagueEntry e;
        e.name = field_text(table.name[slot]).substr(0, LEAGUE_PLAYER_NAME_MAX);
        // Tested after the name was turned into text, so a marked place without a name gives no
        // entry and the table may come out shorter than the mask.
        if (e.name.empty()) continue;
        e.result = table.result[slot];
        // An unknown game number is replaced by 0 and the entry stays; its result still counts in
        // the table.
        e.game = table.game[slot] < GAME_TYPES ? table.game[slot] : 0;
        e.date = field_text(table.date[slot]).substr(0, LEAGUE_DATE_MAX);
        out.push_back(std::move(e));
    }
    return out;
}

// The tables in the image mix months; the tally's slot masks say which places belong to its month.
LeagueMonthFigures figures_of(const ScoreFile& image, const MonthTally& tally) {
    LeagueMonthFigures f;
    f.year = tally.year;
    f.month = tally.month;
    f.sessions = tally.sessions;
    f.result = tally.result;
    f.top = entries_of(image.top_table, tally.top_slots);
    f.worst = entries_of(image.worst_table, tally.worst_slots);
    return f;
}

}  // namespace

LeagueFile league_own_month(const ScoreFile& image, const std::string& league, const std::string& board,
                            const FtnAddress& self) {
    const MonthTallies tallies = month_tallies(image);
    const LeagueMonthFigures now = figures_of(image, tallies.now);
    LeagueFile file;
    file.kind = LEAGUE_KIND_MEMBER;
    file.league = league;
    file.sender = self;
    file.sender.domain.clear();
    file.board = board;
    file.year = now.year;
    file.month = now.month;
    file.sessions = now.sessions;
    file.result = now.result;
    file.top = now.top;
    file.worst = now.worst;
    // A league file can carry only the calendar month directly before its own. With a last session
    // in March and the one before in January, January is left out.
    if (tallies.has_before && league_is_month_before(tallies.before.year, tallies.before.month, file.year, file.month)) {
        file.has_last_month = true;
        file.last_month = figures_of(image, tallies.before);
    }
    return file;
}

bool league_file_month(const LeagueFile& file, uint16_t year, uint8_t month, LeagueBoardMonth& figures) {
    if (file.kind != LEAGUE_KIND_MEMBER) return false;
    // These fields are filled before it is known whether the file has the month, so a caller may
    // use figures only when true is returned. The table pointers lead into file and die with it.
    figures.address = file.sender;
    figures.board = &file.board;
    figures.year = year;
    figures.month = month;
    if (file.year == year && file.month == month) {
        figures.sessions = file.sessions;
        figures.result = file.result;
        figures.top = &file.top;
        figures.worst = &file.worst;
        return true;
    }
    const LeagueMonthFigures& last = file.last_month;
    if (!file.has_last_month || last.year != year || last.month != month) return false;
    figures.sessions = last.sessions;
    figures.result = last.result;
    figures.top = &last.top;
    figures.worst = &last.worst;
    return true;
}

bool league_sender_month(const LeagueSender& sender, uint16_t year, uint8_t month, LeagueBoardMonth& figures) {
    if (league_file_month(sender.latest.file, year, month, figures)) return true;
    // The kept file is asked only for the month directly before the newest's. It may carry a still
    // earlier month of its own: with April newest and March kept, a question for February must
    // answer no.
    return sender.has_before && league_is_month_before(year, month, sender.latest.file.year, sender.latest.file.month) &&
           league_file_month(sender.before.file, year, month, figures);
}

LeagueFile league_own_months(LeagueFile fresh, const LeagueSender* held) {
    if (!held) return fresh;
    uint16_t year;
    uint8_t month;
    league_month_before(fresh.year, fresh.month, year, month);
    LeagueBoardMonth held_month;
    // Nothing held for that month, so whatever fresh says of it, even nothing, stands.
    if (!league_sender_month(*held, year, month, held_month)) return fresh;
    // The tables are copied out of the held file, so the result does not depend on the state
    // afterwards.
    LeagueMonthFigures kept{year, month, held_month.sessions, held_month.result, *held_month.top, *held_month.worst};
    // A month's figures only grow; of two the one with more sessions is
    // the later, and on a tie the one that still has its entries.
    const bool fresh_has = fresh.has_last_month;
    const bool fresh_entries = fresh_has && (!fresh.last_month.top.empty() || !fresh.last_month.worst.empty());
    const bool kept_entries = !kept.top.empty() || !kept.worst.empty();
    // Held 40 sessions against 38 fresh: the held month replaces the fresh one below. At 40 each,
    // fresh stays if it has entries or if neither side has, since nothing would be gained.
    if (fresh_has && (fresh.last_month.sessions > kept.sessions ||
                      (fresh.last_month.sessions == kept.sessions && (fresh_entries || !kept_entries))))
        return fresh;
    // Equal sessions, but only the held month still has its entries: fresh keeps its own figures
    // and takes over just the tables.
    if (fresh_has && fresh.last_month.sessions == kept.sessions && !fresh_entries) {
        fresh.last_month.top = kept.top;
        fresh.last_month.worst = kept.worst;
        return fresh;
    }
    fresh.has_last_month = true;
    fresh.last_month = std::move(kept);
    return fresh;
}

bool league_merge(const std::vector<LeagueBoardMonth>& boards, uint16_t year, uint8_t month,
                  LeagueStanding& standing) {
    standing = LeagueStanding{};
    standing.year = year;
    standing.month = month;
    // The entries are looked at where they are; only the ten kept of each
    // table are copied.
    struct Candidate {
        const LeagueEntry* entry;
        const LeagueBoardMonth* board;
    };
    std::vector<Candidate> top, worst;
    for (const LeagueBoardMonth& b : boards) {
        if (!b.board || !b.top || !b.worst || b.year != year || b.month != month) continue;
        // Once the list is full, the remaining boards are left out entirely, their entries too, so
        // no entry can name a board missing from the lines.
        if (standing.boards.size() >= LEAGUE_BOARDS_MAX) break;
        LeagueBoardLine line;
        line.address = b.address;
        line.address.domain.clear();
        line.board = *b.board;
        line.sessions = b.sessions;
        line.result = b.result;
        standing.boards.push_back(std::move(line));
        // Pointers into the caller's vector and files, valid because neither changes during the
        // merge.
        for (const LeagueEntry& e : *b.top) top.push_back({&e, &b});
        for (const LeagueEntry& e : *b.worst) worst.push_back({&e, &b});
    }
    if (standing.boards.empty()) return false;
    // Results of 500 with 3 sessions, 500 with 5 and 200 with 9 rank as the second, the first,
    // then the third. Boards equal in all three keep the order they were passed in.
    std::stable_sort(standing.boards.begin(), standing.boards.end(),
                     [](const LeagueBoardLine& a, const LeagueBoardLine& b) {
                         if (a.result != b.result) return a.result > b.result;
                         if (a.sessions != b.sessions) return a.sessions > b.sessions;
                         return a.board < b.board;
                     });
    // Equal results keep the order of the boards, and within a board its own.
    const auto kept = [](std::vector<Candidate>& list, bool best_first) {
        const auto before = [best_first](const Candidate& a, const Candidate& b) {
            return best_first ? a.entry->result > b.entry->result : a.entry->result < b.entry->result;
        };
        const size_t count = std::min(list.size(), LEAGUE_TABLE_MAX);
        std::stable_sort(list.begin(), list.end(), before);
        std::vector<LeagueEntry> table;
        table.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            LeagueEntry e = *list[i].entry;
            // The board and address are set here from the file's sender, whatever the entry held
            // before.
            e.board = *list[i].board->board;
            e.address = list[i].board->address;
            e.address.domain.clear();
            table.push_back(std::move(e));
        }
        return table;
    };
    standing.top = kept(top, true);
    standing.worst = kept(worst, false);
    return true;
}

bool league_standing_of_state(const LeagueState& state, const LeagueFile* own, int32_t now,
                              LeagueStanding& standing, bool& has_previous, LeagueStanding& previous,
                              int64_t& received_at) {
    has_previous = false;
    received_at = 0;
    if (state.league.empty()) return false;
    if (!state.is_hub) {
        // The hub's newest file by sequence: the hub decides its standings.
        for (const LeagueSender& sender : state.senders) {
            if (sender.latest.file.kind != LEAGUE_KIND_HUB) continue;
            const LeagueFile& hub = sender.latest.file;
            standing = hub.standing;
            has_previous = hub.has_previous;
            // Without a previous standing, previous is left as the caller passed it, so
            // has_previous must be tested first.
            if (has_previous) previous = hub.previous;
            received_at = sender.latest.received_at;
            return true;
        }
        return false;
    }
    uint16_t year, before_year;
    uint8_t month, before_month;
    league_month_of(now, year, month);
    league_month_before(year, month, before_year, before_month);
    // Every board's figures of both months; the hub's own first among
    // equals, so its line leads a tie.
    std::vector<LeagueBoardMonth> current, earlier;
    current.reserve(state.senders.size() + 1);
    earlier.reserve(state.senders.size() + 1);
    auto add = [&](const LeagueFile* file, const LeagueSender* sender) {
        const auto month_of = [&](uint16_t y, uint8_t m, LeagueBoardMonth& f) {
            // A file, when given, takes the place of the sender; the sender is looked at only when
            // file is null.
            return file ? league_file_month(*file, y, m, f) : league_sender_month(*sender, y, m, f);
        };
        LeagueBoardMonth f;
        if (month_of(year, month, f)) current.push_back(f);
        if (month_of(before_year, before_month, f)) earlier.push_back(f);
    };
    // A fresh own file is used even if the state holds no own months yet; without one, the state's
    // own are used only when has_own is set.
    if (own || state.has_own) add(own, &state.own);
    for (const LeagueSender& sender : state.senders) {
        // Takes the latest time over the other boards; the own months do not count, as they were
        // not received.
        if (sender.latest.received_at > received_at) received_at = sender.latest.received_at;
        add(nullptr, &sender);
    }
    const bool any = league_merge(current, year, month, standing);
    has_previous = league_merge(earlier, before_year, before_month, previous);
    if (!any) {
        // No figures of this month yet: an empty standing of the month.
        standing = LeagueStanding{};
        standing.year = year;
        standing.month = month;
    }
    // Last month alone is enough to show something; standing is then an empty one for the current
    // month.
    return any || has_previous;
}

bool league_current_standing(const LeaguePaths& paths, LeagueStanding& now, bool& has_previous,
                             LeagueStanding& previous, int64_t& received_at) {
    has_previous = false;
    received_at = 0;
    LeagueState state;
    std::string why;
    const LeagueStateRead read = league_state_read(paths, state, why);
    // A state carried over from an older version can be shown as it is; nothing is written back
    // here.
    if (read != LeagueStateRead::OK && read != LeagueStateRead::CARRIED_OVER) return false;
    // Read once and used for both the score file and the standings, so the two cannot fall on
    // different sides of a month's end.
    const int32_t time_now = platform_time();
    // On the hub its own months as the score file holds them this moment
    // (the state's when it cannot be read).
    ScoreFile image{};
    LeagueFile own;
    const bool fresh = state.is_hub && read_score_snapshot_file(paths.score, time_now, image, why);
    // The held own months are merged in, so last month's final figures still show when the score
    // file no longer has them.
    if (fresh)
        own = league_own_months(league_own_month(image, state.league, state.board, state.self),
                                state.has_own ? &state.own : nullptr);
    // The own file must live through this call; the standings hold copies, so nothing returned
    // points into it or into the local state.
    return league_standing_of_state(state, fresh ? &own : nullptr, time_now, now, has_previous, previous,
                                    received_at);
}
