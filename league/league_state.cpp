#include "league/league_state.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/game_state.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"
#include "scores/score_snapshot.h"

namespace {

// Layout of LEAGUE.DAT (little-endian; a text is a length byte and its bytes):
//   8 magic "VTRKLSTA", 1 version (1), 8 next sequence, 1 exported,
//   32 export digest, text league, text board, 8 own address, 1 is hub,
//   4 count of senders, then per sender: 8 address, 1 has earlier, and its
//   one or two files: 8 received at, 32 public key, 4 length, the bytes;
//   last a 32-byte BLAKE2b digest of every byte before it.
constexpr char STATE_MAGIC[] = "VTRKLSTA";
constexpr uint8_t STATE_VERSION = 1;

void put_bytes(std::string& out, const void* data, size_t size) { out.append(static_cast<const char*>(data), size); }

template <typename T>
void put(std::string& out, T value) {
    put_bytes(out, &value, sizeof value);
}

void put_text(std::string& out, const std::string& text) {
    put(out, static_cast<uint8_t>(text.size()));
    out += text;
}

void put_address(std::string& out, const FtnAddress& a) {
    put(out, a.zone);
    put(out, a.net);
    put(out, a.node);
    put(out, a.point);
}

void put_held(std::string& out, const LeagueHeldFile& held) {
    put(out, held.received_at);
    put_bytes(out, held.public_key, sizeof held.public_key);
    put(out, static_cast<uint32_t>(held.bytes.size()));
    out += held.bytes;
}

// Reads within the bytes; every read past the end fails the whole.
struct Reader {
    std::string_view bytes;
    size_t at = 0;
    bool ok = true;

    bool take(void* into, size_t size) {
        if (!ok || bytes.size() - at < size) return ok = false;
        std::memcpy(into, bytes.data() + at, size);
        at += size;
        return true;
    }
    template <typename T>
    T get() {
        T value{};
        take(&value, sizeof value);
        return value;
    }
    std::string text(size_t max) {
        const uint8_t size = get<uint8_t>();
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

// One held file, checked again against its own key: a damaged byte
// anywhere in it fails the signature.
bool get_held(Reader& r, const std::string& league, const FtnAddress& sender, LeagueHeldFile& held) {
    held.received_at = r.get<int64_t>();
    r.take(held.public_key, sizeof held.public_key);
    const uint32_t size = r.get<uint32_t>();
    if (!r.ok || size > LEAGUE_FILE_MAX || r.bytes.size() - r.at < size) return r.ok = false;
    held.bytes.assign(r.bytes.substr(r.at, size));
    r.at += size;
    const uint8_t* key = held.public_key;
    const LeagueKeyLookup lookup = [&](const FtnAddress& from, uint8_t out[LEAGUE_PUBLIC_KEY_BYTES]) {
        if (!ftn_address_same(from, sender)) return false;
        std::memcpy(out, key, LEAGUE_PUBLIC_KEY_BYTES);
        return true;
    };
    if (league_file_decode(held.bytes, league, lookup, held.file) != LEAGUE_ACCEPTED) return r.ok = false;
    return true;
}

bool decode_state(std::string_view bytes, LeagueState& state, std::string& why) {
    if (bytes.size() < 8 + LEAGUE_DIGEST_BYTES || bytes.substr(0, 8) != std::string_view(STATE_MAGIC, 8)) {
        why = "not a league state file";
        return false;
    }
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    const size_t body = bytes.size() - LEAGUE_DIGEST_BYTES;
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.data()), body, nullptr, 0);
    if (sodium_memcmp(digest, bytes.data() + body, sizeof digest) != 0) {
        why = "its digest does not match: damaged";
        return false;
    }
    Reader r{bytes.substr(0, body), 8};
    if (r.get<uint8_t>() != STATE_VERSION) {
        why = "a state version this door does not read";
        return false;
    }
    state.next_sequence = r.get<uint64_t>();
    state.exported = r.get<uint8_t>() != 0;
    r.take(state.export_digest, sizeof state.export_digest);
    state.league = r.text(LEAGUE_NAME_MAX);
    state.board = r.text(LEAGUE_BOARD_NAME_MAX);
    state.self = r.address();
    state.is_hub = r.get<uint8_t>() != 0;
    const uint32_t count = r.get<uint32_t>();
    if (!r.ok || count > LEAGUE_BOARDS_MAX) {
        why = "a field beyond its bound";
        return false;
    }
    state.senders.resize(count);
    for (LeagueSender& sender : state.senders) {
        sender.address = r.address();
        sender.has_earlier = r.get<uint8_t>() != 0;
        if (!get_held(r, state.league, sender.address, sender.latest)) break;
        if (sender.has_earlier && !get_held(r, state.league, sender.address, sender.earlier)) break;
    }
    if (!r.ok || r.at != r.bytes.size()) {
        why = "a held file does not check or a field is beyond its bound";
        return false;
    }
    return true;
}

std::string encode_state(const LeagueState& state) {
    std::string out(STATE_MAGIC, 8);
    put(out, STATE_VERSION);
    put(out, state.next_sequence);
    put(out, static_cast<uint8_t>(state.exported));
    put_bytes(out, state.export_digest, sizeof state.export_digest);
    put_text(out, state.league.substr(0, LEAGUE_NAME_MAX));
    put_text(out, state.board.substr(0, LEAGUE_BOARD_NAME_MAX));
    put_address(out, state.self);
    put(out, static_cast<uint8_t>(state.is_hub));
    put(out, static_cast<uint32_t>(state.senders.size()));
    for (const LeagueSender& sender : state.senders) {
        put_address(out, sender.address);
        put(out, static_cast<uint8_t>(sender.has_earlier));
        put_held(out, sender.latest);
        if (sender.has_earlier) put_held(out, sender.earlier);
    }
    uint8_t digest[LEAGUE_DIGEST_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(out.data()), out.size(), nullptr,
                       0);
    put_bytes(out, digest, sizeof digest);
    return out;
}

// Year and month as one number that grows with time.
int month_key(uint16_t year, uint8_t month) { return year * 12 + month; }
int month_key(const LeagueFile& f) { return month_key(f.year, f.month); }

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string league_state_path(const std::string& door_path) {
    return dos_absolute_path(door_path + LEAGUE_STATE_NAME);
}

std::string league_state_lock_path(const std::string& door_path) {
    return dos_absolute_path(door_path + LEAGUE_STATE_LOCK_NAME);
}

LeagueStateRead league_state_read(const std::string& door_path, LeagueState& state, std::string& why) {
    state = LeagueState{};
    const std::string path = league_state_path(door_path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return LeagueStateRead::MISSING;
        why = "can't open " + path + ": " + std::strerror(errno);
        return LeagueStateRead::CANNOT_READ;
    }
    struct stat st {};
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
    bytes.resize(done);
    if (bytes.empty()) return LeagueStateRead::MISSING;
    if (!decode_state(bytes, state, why)) {
        state = LeagueState{};
        why = path + ": " + why;
        return LeagueStateRead::DAMAGED;
    }
    return LeagueStateRead::OK;
}

bool league_state_write(const std::string& door_path, const LeagueState& state, std::string& why) {
    const std::string path = league_state_path(door_path);
    const std::string temporary = path + ".new";
    // The lock is held: no other writer uses the temporary name now.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        why = "can't create " + temporary + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write_all(fd, encode_state(state)) && fsync(fd) == 0;
    const int saved_errno = errno;
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        why = "can't write " + path + ": " + std::strerror(written ? errno : saved_errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

int league_state_lock(const std::string& door_path, int wait_ms) {
    const std::string path = league_state_lock_path(door_path);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return -1;
    if (!lock_whole_file_waiting(fd, wait_ms)) {
        close(fd);
        return -1;
    }
    return fd;
}

void league_state_unlock(int fd) {
    if (fd >= 0) close(fd);  // releases the lock
}

uint64_t league_state_take_sequence(LeagueState& state, int64_t now_ms) {
    const uint64_t clock = now_ms > 0 ? static_cast<uint64_t>(now_ms) : 0;
    const uint64_t sequence = std::max(state.next_sequence, clock);
    state.next_sequence = sequence + 1;
    return sequence;
}

LeagueOffer league_state_offer(LeagueState& state, const LeagueFile& file, const std::string& bytes,
                               const uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], int64_t received_at,
                               uint64_t* held_sequence) {
    LeagueHeldFile held;
    held.bytes = bytes;
    std::memcpy(held.public_key, public_key, LEAGUE_PUBLIC_KEY_BYTES);
    held.received_at = received_at;
    held.file = file;

    auto found = std::find_if(state.senders.begin(), state.senders.end(),
                              [&](const LeagueSender& s) { return ftn_address_same(s.address, file.sender); });
    if (found == state.senders.end()) {
        if (state.senders.size() >= LEAGUE_BOARDS_MAX) return LeagueOffer::FULL;
        LeagueSender sender;
        sender.address = file.sender;
        sender.address.domain.clear();
        sender.latest = std::move(held);
        state.senders.push_back(std::move(sender));
        return LeagueOffer::TAKEN;
    }
    LeagueSender& sender = *found;
    uint64_t newest = sender.latest.file.sequence;
    if (sender.has_earlier && sender.earlier.file.sequence > newest) newest = sender.earlier.file.sequence;
    if (held_sequence) *held_sequence = newest;
    if (!league_sequence_is_newer(file.sequence, newest))
        return bytes == sender.latest.bytes || (sender.has_earlier && bytes == sender.earlier.bytes)
                   ? LeagueOffer::REPEAT
                   : LeagueOffer::OLDER;
    const int incoming = month_key(file), latest = month_key(sender.latest.file);
    if (incoming > latest) {
        sender.earlier = std::move(sender.latest);
        sender.has_earlier = true;
        sender.latest = std::move(held);
    } else if (incoming == latest) {
        sender.latest = std::move(held);
    } else if (!sender.has_earlier || incoming >= month_key(sender.earlier.file)) {
        // Late but newer than what was kept of its month (or of an older one).
        sender.earlier = std::move(held);
        sender.has_earlier = true;
    } else {
        return LeagueOffer::OLDER;
    }
    return LeagueOffer::TAKEN;
}

const LeagueHeldFile* league_state_file_of_month(const LeagueSender& sender, uint16_t year, uint8_t month) {
    if (sender.latest.file.year == year && sender.latest.file.month == month) return &sender.latest;
    if (sender.has_earlier && sender.earlier.file.year == year && sender.earlier.file.month == month)
        return &sender.earlier;
    return nullptr;
}

void league_month_of(int32_t unix_time, uint16_t& year, uint8_t& month) {
    const LocalTime local = platform_local_time(unix_time);
    year = static_cast<uint16_t>(local.year + 1900);
    month = static_cast<uint8_t>(local.month + 1);
}

void league_month_before(uint16_t year, uint8_t month, uint16_t& before_year, uint8_t& before_month) {
    before_year = month == 1 ? static_cast<uint16_t>(year - 1) : year;
    before_month = month == 1 ? 12 : static_cast<uint8_t>(month - 1);
}

LeagueFile league_own_month(const ScoreFile& image, const std::string& league, const std::string& board,
                            const FtnAddress& self) {
    LeagueFile file;
    file.kind = LEAGUE_KIND_MEMBER;
    file.league = league;
    file.sender = self;
    file.sender.domain.clear();
    file.board = board;
    // The tables' month: the month of their reset, as the door started it.
    const LocalTime reset = platform_local_time(image.reset_time);
    file.year = static_cast<uint16_t>(reset.year + 1900);
    file.month = static_cast<uint8_t>(image.month + 1);
    if (reset.month != image.month) league_month_of(image.reset_time, file.year, file.month);
    file.sessions = month_sessions(image);
    file.result = image.month_profit;
    auto table = [](const ScoreTable& t, std::vector<LeagueEntry>& out) {
        for (int slot = 0; slot < SCORE_PLACES; ++slot) {
            LeagueEntry e;
            e.name = field_text(t.name[slot]).substr(0, LEAGUE_PLAYER_NAME_MAX);
            if (e.name.empty()) continue;
            e.result = t.result[slot];
            e.game = t.game[slot] < GAME_TYPES ? t.game[slot] : 0;
            e.date = field_text(t.date[slot]).substr(0, LEAGUE_DATE_MAX);
            out.push_back(std::move(e));
        }
    };
    table(image.top_table, file.top);
    table(image.worst_table, file.worst);
    return file;
}

bool league_merge(const std::vector<const LeagueFile*>& files, uint16_t year, uint8_t month,
                  LeagueStanding& standing) {
    standing = LeagueStanding{};
    standing.year = year;
    standing.month = month;
    std::vector<LeagueEntry> top, worst;
    for (const LeagueFile* f : files) {
        if (!f || f->kind != LEAGUE_KIND_MEMBER || f->year != year || f->month != month) continue;
        if (standing.boards.size() >= LEAGUE_BOARDS_MAX) break;
        LeagueBoardLine line;
        line.address = f->sender;
        line.address.domain.clear();
        line.board = f->board;
        line.sessions = f->sessions;
        line.result = f->result;
        standing.boards.push_back(line);
        for (LeagueEntry e : f->top) {
            e.board = f->board;
            top.push_back(std::move(e));
        }
        for (LeagueEntry e : f->worst) {
            e.board = f->board;
            worst.push_back(std::move(e));
        }
    }
    if (standing.boards.empty()) return false;
    std::stable_sort(standing.boards.begin(), standing.boards.end(),
                     [](const LeagueBoardLine& a, const LeagueBoardLine& b) {
                         if (a.result != b.result) return a.result > b.result;
                         if (a.sessions != b.sessions) return a.sessions > b.sessions;
                         return a.board < b.board;
                     });
    // Equal results keep the order of the boards, and within a board its own.
    std::stable_sort(top.begin(), top.end(), [](const LeagueEntry& a, const LeagueEntry& b) { return a.result > b.result; });
    std::stable_sort(worst.begin(), worst.end(),
                     [](const LeagueEntry& a, const LeagueEntry& b) { return a.result < b.result; });
    if (top.size() > LEAGUE_TABLE_MAX) top.resize(LEAGUE_TABLE_MAX);
    if (worst.size() > LEAGUE_TABLE_MAX) worst.resize(LEAGUE_TABLE_MAX);
    standing.top = std::move(top);
    standing.worst = std::move(worst);
    return true;
}

bool league_standing_of_state(const LeagueState& state, const LeagueFile* own_month, int32_t now,
                              LeagueStanding& standing, bool& has_previous, LeagueStanding& previous,
                              int64_t& received_at) {
    has_previous = false;
    received_at = 0;
    if (state.league.empty()) return false;
    if (!state.is_hub) {
        for (const LeagueSender& sender : state.senders) {
            if (sender.latest.file.kind != LEAGUE_KIND_HUB) continue;
            const LeagueFile& hub = sender.latest.file;
            standing = hub.standing;
            has_previous = hub.has_previous;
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
    std::vector<const LeagueFile*> current, earlier;
    for (const LeagueSender& sender : state.senders) {
        const bool own = ftn_address_same(sender.address, state.self);
        if (!own && sender.latest.received_at > received_at) received_at = sender.latest.received_at;
        // The hub's own month as given stands in for the one it holds of that month.
        const auto replaced = [&](uint16_t y, uint8_t m) {
            return own && own_month && own_month->year == y && own_month->month == m;
        };
        const LeagueHeldFile* f = league_state_file_of_month(sender, year, month);
        if (f && !replaced(year, month)) current.push_back(&f->file);
        f = league_state_file_of_month(sender, before_year, before_month);
        if (f && !replaced(before_year, before_month)) earlier.push_back(&f->file);
    }
    if (own_month) {
        // Its own month first among equals: the hub's line leads a tie.
        current.insert(current.begin(), own_month);
        earlier.insert(earlier.begin(), own_month);
    }
    const bool any = league_merge(current, year, month, standing);
    has_previous = league_merge(earlier, before_year, before_month, previous);
    if (!any) {
        // No file of this month yet: an empty standing of the month.
        standing = LeagueStanding{};
        standing.year = year;
        standing.month = month;
    }
    return any || has_previous;
}

bool league_current_standing(const std::string& door_path, LeagueStanding& now, bool& has_previous,
                             LeagueStanding& previous, int64_t& received_at) {
    has_previous = false;
    received_at = 0;
    LeagueState state;
    std::string why;
    if (league_state_read(door_path, state, why) != LeagueStateRead::OK) return false;
    const int32_t time_now = platform_time();
    if (!state.is_hub) return league_standing_of_state(state, nullptr, time_now, now, has_previous, previous, received_at);
    // The hub's own month as its score file holds it this moment, so a
    // session just played shows before the next pass.
    ScoreFile image{};
    LeagueFile own;
    const bool have_own = read_score_snapshot(door_path, time_now, image, why);
    if (have_own) own = league_own_month(image, state.league, state.board, state.self);
    return league_standing_of_state(state, have_own ? &own : nullptr, time_now, now, has_previous, previous,
                                    received_at);
}
