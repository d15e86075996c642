/*
 * Converts a LeagueFile to signed bytes and back, loads such bytes from disk, and makes texts from
 * other boards fit for display or logging. Encoding checks the bounds before it writes anything,
 * fills in the size, then signs, so the signature covers the finished size field. Decoding uses a
 * Reader whose failure flag sticks: it reads just enough header to find the sender's key, checks
 * the signature when given a lookup, then reads the data into a local LeagueFile that replaces the
 * caller's only on success. Both sides must keep the same field order, as no field is labelled.
 */
#include "league/league_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "door/game_state.h"
#include "league/league_bytes.h"

// The data after the header:
//
//   member:  4 sessions, 4 result (signed),
//            1 count + entries (top), 1 count + entries (worst),
//            then 1 byte: 1 when the month before's figures follow (2 year,
//            1 month, 4 sessions, 4 result, top, worst as above), 0 not
//            entry: text name, 4 result (signed), 1 game, text date
//   hub:     a standing of the file's month, then 1 byte: 1 when last
//            month's standing follows (2 year, 1 month, then a standing), 0 not
//            standing: 2 count + board lines, 1 count + hub entries (top),
//                      1 count + hub entries (worst)
//            board line: 8 address, text board, 4 sessions, 4 result (signed)
//            hub entry: text name, text board, 8 the board's address,
//                       4 result, 1 game, text date
//
// A "month before" is exactly the month before the file's own.
//
// Format 1 is the same without the member's byte for the month before (and
// what follows it) and without the 8 bytes of address in a hub entry.

namespace {

constexpr char MAGIC[8] = {'V', 'T', 'R', 'K', 'L', 'E', 'A', 'G'};
// 8 + 1 + 1 bytes. Encode patches the size here and decode resumes reading 4 bytes on, at 14, so a
// change to the fields before it must move this too.
constexpr size_t SIZE_FIELD_AT = 10;  // after the magic, version and kind
constexpr uint16_t YEAR_MIN = 1970, YEAR_MAX = 9999;

bool league_name_ok(std::string_view name) {
    if (name.empty() || name.size() > LEAGUE_NAME_MAX) return false;
    for (char ch : name)
        if (!((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))) return false;
    return true;
}

// Lengths count bytes. A max passed in must stay at 255 or below, as LeagueBytes::text stores the
// length in one byte and would wrap a longer one.
bool text_ok(std::string_view text, size_t min, size_t max) {
    return text.size() >= min && text.size() <= max && text.find('\0') == std::string_view::npos;
}

// Zone 0, which a default FtnAddress holds, is refused and so can stand for no address; net, node
// and point may use their whole 16 bits.
bool address_ok(const FtnAddress& a) { return a.zone >= 1 && a.zone <= 32767; }

bool month_ok(uint16_t year, uint8_t month) { return year >= YEAR_MIN && year <= YEAR_MAX && month >= 1 && month <= 12; }

// ---- writing


bool entry_ok(const LeagueEntry& e, bool with_board) {
    // A member's entry must leave its board empty, because write_table would drop the name
    // silently. A hub's entry needs a zone in range, so one read from format 1 whose board stayed
    // unknown cannot be encoded again.
    return text_ok(e.name, 1, LEAGUE_PLAYER_NAME_MAX) && text_ok(e.date, 0, LEAGUE_DATE_MAX) && e.game < GAME_TYPES &&
           (with_board ? text_ok(e.board, 1, LEAGUE_BOARD_NAME_MAX) && address_ok(e.address) : e.board.empty());
}

bool table_ok(const std::vector<LeagueEntry>& table, bool with_board) {
    if (table.size() > LEAGUE_TABLE_MAX) return false;
    for (const LeagueEntry& e : table)
        if (!entry_ok(e, with_board)) return false;
    return true;
}

bool standing_ok(const LeagueStanding& s) {
    if (!month_ok(s.year, s.month) || s.boards.size() > LEAGUE_BOARDS_MAX) return false;
    for (const LeagueBoardLine& b : s.boards)
        if (!address_ok(b.address) || !text_ok(b.board, 1, LEAGUE_BOARD_NAME_MAX)) return false;
    return table_ok(s.top, true) && table_ok(s.worst, true);
}

void write_table(LeagueBytes& w, const std::vector<LeagueEntry>& table, bool with_board) {
    w.u8(static_cast<uint8_t>(table.size()));
    for (const LeagueEntry& e : table) {
        w.text(e.name);
        if (with_board) {
            w.text(e.board);
            w.address(e.address);
        }
        // A negative result travels as its two's complement: -5 becomes 0xFFFFFFFB, bytes FB FF FF
        // FF, and Reader::i32 turns it back.
        w.u32(static_cast<uint32_t>(e.result));
        w.u8(e.game);
        w.text(e.date);
    }
}

// A member's month: sessions, result, its top and worst ten.
void write_month(LeagueBytes& w, uint32_t sessions, int32_t result, const std::vector<LeagueEntry>& top,
                 const std::vector<LeagueEntry>& worst) {
    w.u32(sessions);
    w.u32(static_cast<uint32_t>(result));
    write_table(w, top, false);
    write_table(w, worst, false);
}

void write_standing(LeagueBytes& w, const LeagueStanding& s) {
    w.u16(static_cast<uint16_t>(s.boards.size()));
    for (const LeagueBoardLine& b : s.boards) {
        w.address(b.address);
        w.text(b.board);
        w.u32(b.sessions);
        w.u32(static_cast<uint32_t>(b.result));
    }
    write_table(w, s.top, true);
    write_table(w, s.worst, true);
}

// ---- reading

struct Reader {
    std::string_view rest;
    bool failed = false;  // ran past the end, or a field out of bounds

    // Once one read fails, every later one fails too and consumes nothing, so callers can read a
    // run of fields and test failed once at the end. The pointer is set only on success.
    bool take(size_t n, const char*& at) {
        if (failed || rest.size() < n) {
            failed = true;
            return false;
        }
        at = rest.data();
        rest.remove_prefix(n);
        return true;
    }
    uint64_t number(size_t n) {
        const char* at = nullptr;
        if (!take(n, at)) return 0;
        uint64_t v = 0;
        // The last byte is the highest, so the loop runs backwards: bytes 34 12 give 0x12, then
        // 0x1200 | 0x34 = 0x1234. The condition tests i before lowering it, so the body sees n - 1
        // down to 0.
        for (size_t i = n; i-- > 0;) v = (v << 8) | static_cast<uint8_t>(at[i]);
        return v;
    }
    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    uint64_t u64() { return number(8); }
    std::string text(size_t min, size_t max) {
        const size_t n = u8();
        const char* at = nullptr;
        if (failed) return {};
        if (n < min || n > max || !take(n, at)) {
            failed = true;
            return {};
        }
        std::string t(at, n);
        if (t.find('\0') != std::string::npos) failed = true;
        return t;
    }
    FtnAddress address() {
        FtnAddress a;
        a.zone = u16();
        a.net = u16();
        a.node = u16();
        a.point = u16();
        if (!address_ok(a)) failed = true;
        return a;
    }
    void check(bool ok) {
        if (!ok) failed = true;
    }
};

// A table of entries; a hub's carry their board, and from format 2 on its
// address.
void read_table(Reader& r, std::vector<LeagueEntry>& table, bool with_board, bool with_address) {
    // The count is checked before the loop, so a count of 200 reads no entry. An entry cut short
    // midway is still pushed, but failed is set by then and decode discards the whole LeagueFile.
    const size_t count = r.u8();
    r.check(count <= LEAGUE_TABLE_MAX);
    for (size_t i = 0; i < count && !r.failed; ++i) {
        LeagueEntry e;
        e.name = r.text(1, LEAGUE_PLAYER_NAME_MAX);
        if (with_board) {
            e.board = r.text(1, LEAGUE_BOARD_NAME_MAX);
            if (with_address) e.address = r.address();
        }
        e.result = r.i32();
        e.game = r.u8();
        r.check(e.game < GAME_TYPES);
        e.date = r.text(0, LEAGUE_DATE_MAX);
        table.push_back(std::move(e));
    }
}

// A format 1 standing's entries: each the address of the one board line
// of its board's name.
void address_entries_by_board_line(LeagueStanding& s) {
    for (std::vector<LeagueEntry>* table : {&s.top, &s.worst})
        for (LeagueEntry& e : *table) {
            // With lines Alpha, Beta, Alpha, an entry of Beta takes its line's address, while one
            // of Alpha meets a second match and gets zone 0. The break matters: a third Alpha
            // would otherwise set found again.
            const LeagueBoardLine* found = nullptr;
            for (const LeagueBoardLine& b : s.boards) {
                if (b.board != e.board) continue;
                if (found) {
                    found = nullptr;
                    break;
                }
                found = &b;
            }
            e.address = found ? found->address : FtnAddress{};
        }
}

void read_standing(Reader& r, LeagueStanding& s, uint8_t version) {
    const size_t count = r.u16();
    r.check(count <= LEAGUE_BOARDS_MAX);
    for (size_t i = 0; i < count && !r.failed; ++i) {
        LeagueBoardLine b;
        b.address = r.address();
        b.board = r.text(1, LEAGUE_BOARD_NAME_MAX);
        b.sessions = r.u32();
        b.result = r.i32();
        s.boards.push_back(std::move(b));
    }
    read_table(r, s.top, true, version >= 2);
    read_table(r, s.worst, true, version >= 2);
    if (version < 2 && !r.failed) address_entries_by_board_line(s);
}

}  // namespace

const char* league_refusal_text(LeagueRefusal refusal) {
    switch (refusal) {
        case LEAGUE_ACCEPTED: return "accepted";
        case LEAGUE_TRUNCATED: return "truncated";
        case LEAGUE_BAD_MAGIC: return "not a league file";
        case LEAGUE_UNKNOWN_VERSION: return "unknown format version";
        case LEAGUE_OTHER_LEAGUE: return "another league";
        case LEAGUE_UNKNOWN_SENDER: return "unknown sender";
        case LEAGUE_BAD_SIGNATURE: return "bad signature";
        case LEAGUE_OUT_OF_BOUNDS: return "a field out of bounds";
        case LEAGUE_OVERSIZED: return "oversized";
        case LEAGUE_UNREADABLE: return "unreadable";
        case LEAGUE_NOT_LAST_MONTH: return "a last month that is not the month before";
    }
    return "refused";
}

LeagueRefusal league_file_encode(const LeagueFile& file, const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES],
                                 std::string& bytes) {
    bytes.clear();
    const bool member = file.kind == LEAGUE_KIND_MEMBER;
    if ((!member && file.kind != LEAGUE_KIND_HUB) || !league_name_ok(file.league) || !address_ok(file.sender) ||
        !text_ok(file.board, 1, LEAGUE_BOARD_NAME_MAX) || !month_ok(file.year, file.month))
        return LEAGUE_OUT_OF_BOUNDS;
    if (member && (!table_ok(file.top, false) || !table_ok(file.worst, false))) return LEAGUE_OUT_OF_BOUNDS;
    // The month test also bounds last_month's year and month, since file.year and file.month have
    // passed month_ok: for 2024/1 only 2023/12 fits.
    if (member && file.has_last_month &&
        (!table_ok(file.last_month.top, false) || !table_ok(file.last_month.worst, false) ||
         !league_is_month_before(file.last_month.year, file.last_month.month, file.year, file.month)))
        return LEAGUE_OUT_OF_BOUNDS;
    if (!member) {
        // A copy takes the file's year and month, which are the ones written; the caller's
        // standing may hold others without being refused.
        LeagueStanding now = file.standing;
        now.year = file.year;
        now.month = file.month;
        if (!standing_ok(now) || (file.has_previous && !standing_ok(file.previous))) return LEAGUE_OUT_OF_BOUNDS;
        if (file.has_previous && !league_is_month_before(file.previous.year, file.previous.month, file.year, file.month))
            return LEAGUE_OUT_OF_BOUNDS;
    }

    LeagueBytes w;
    w.bytes.append(MAGIC, sizeof MAGIC);
    w.u8(LEAGUE_FORMAT_VERSION);
    w.u8(file.kind);
    w.u32(0);  // the size, set below
    w.text(file.league);
    w.address(file.sender);
    w.text(file.board);
    w.u16(file.year);
    w.u8(file.month);
    w.u64(file.sequence);
    if (member) {
        write_month(w, file.sessions, file.result, file.top, file.worst);
        w.u8(file.has_last_month ? 1 : 0);
        if (file.has_last_month) {
            const LeagueMonthFigures& last = file.last_month;
            w.u16(last.year);
            w.u8(last.month);
            write_month(w, last.sessions, last.result, last.top, last.worst);
        }
    } else {
        write_standing(w, file.standing);
        w.u8(file.has_previous ? 1 : 0);
        if (file.has_previous) {
            w.u16(file.previous.year);
            w.u8(file.previous.month);
            write_standing(w, file.previous);
        }
    }
    const size_t size = w.bytes.size() + LEAGUE_SIGNATURE_BYTES;
    // Field bounds keep a member's file to 3161 bytes at most, under its 4096. A hub's can pass
    // its limit: 2001 boards with 30-byte names take 2001 * 47 = 94047 bytes of lines, so one such
    // month fits within 131071 and two do not.
    if (size > (member ? LEAGUE_MEMBER_FILE_MAX : LEAGUE_HUB_FILE_MAX)) return LEAGUE_OVERSIZED;
    // Low byte first: a size of 300 is 0x12C and is stored as 2C 01 00 00. It must be set before
    // signing, or the signature would not match the bytes sent.
    for (size_t i = 0; i < 4; ++i) w.bytes[SIZE_FIELD_AT + i] = static_cast<char>(size >> (8 * i));

    uint8_t signature[LEAGUE_SIGNATURE_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(w.bytes.data()), w.bytes.size(),
                         secret_key);
    w.bytes.append(reinterpret_cast<const char*>(signature), sizeof signature);
    bytes = std::move(w.bytes);
    return LEAGUE_ACCEPTED;
}

namespace {

// Both readers: with a lookup, the sender's key is found and the signature
// checked; without one, the bytes are taken as checked already.
LeagueRefusal decode(std::string_view bytes, std::string_view expected_league, const LeagueKeyLookup* lookup,
                     LeagueFile& file) {
    if (bytes.size() > LEAGUE_FILE_MAX) return LEAGUE_OVERSIZED;
    if (bytes.size() < sizeof MAGIC) return LEAGUE_TRUNCATED;
    if (std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0) return LEAGUE_BAD_MAGIC;

    Reader r{bytes.substr(sizeof MAGIC)};
    const uint8_t version = r.u8();
    const uint8_t kind = r.u8();
    const uint32_t size = r.u32();
    if (r.failed) return LEAGUE_TRUNCATED;
    if (version < LEAGUE_FORMAT_OLDEST || version > LEAGUE_FORMAT_VERSION ||
        (kind != LEAGUE_KIND_MEMBER && kind != LEAGUE_KIND_HUB))
        return LEAGUE_UNKNOWN_VERSION;
    const bool member = kind == LEAGUE_KIND_MEMBER;
    // The limit belongs to the kind, so a member's file that claims 5000 bytes is refused though a
    // hub's could hold them. Past the two tests that follow, size equals bytes.size() exactly.
    if (size > (member ? LEAGUE_MEMBER_FILE_MAX : LEAGUE_HUB_FILE_MAX)) return LEAGUE_OVERSIZED;
    if (bytes.size() < size) return LEAGUE_TRUNCATED;
    if (bytes.size() > size) return LEAGUE_OUT_OF_BOUNDS;

    // The header up to the key: read from the signed part only.
    const std::string_view signed_part = bytes.substr(0, size - std::min<size_t>(size, LEAGUE_SIGNATURE_BYTES));
    // Keeps later reads out of the signature: with size 300 the signed part is 236 bytes and rest
    // is bytes 14 to 235. The min above stops a size below 64 from wrapping the subtraction, and
    // the one here stops a signed part shorter than 14 from making substr throw.
    r.rest = signed_part.substr(std::min(signed_part.size(), SIZE_FIELD_AT + 4));
    LeagueFile read;
    read.kind = static_cast<LeagueFileKind>(kind);
    // Taken without r.text, so a name of up to 255 bytes is read and simply compares unequal,
    // which reports another league rather than a field out of bounds.
    const size_t league_length = r.u8();
    const char* league_at = nullptr;
    if (r.failed || !r.take(league_length, league_at)) return LEAGUE_TRUNCATED;
    read.league.assign(league_at, league_length);
    if (read.league != expected_league) return LEAGUE_OTHER_LEAGUE;
    read.sender = r.address();
    // In a whole file the board, month and sequence still follow the address, at least 13 bytes,
    // so fewer than 8 left means the header was cut, not that the zone was out of range.
    if (r.failed) return r.rest.size() < 8 ? LEAGUE_TRUNCATED : LEAGUE_OUT_OF_BOUNDS;

    if (size < signed_part.size() + LEAGUE_SIGNATURE_BYTES) return LEAGUE_TRUNCATED;
    if (lookup) {
        uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
        if (!*lookup || !(*lookup)(read.sender, public_key)) return LEAGUE_UNKNOWN_SENDER;
        if (crypto_sign_verify_detached(reinterpret_cast<const uint8_t*>(bytes.data()) + signed_part.size(),
                                        reinterpret_cast<const uint8_t*>(signed_part.data()), signed_part.size(),
                                        public_key) != 0)
            return LEAGUE_BAD_SIGNATURE;
    }

    // Signed by its sender: from here on a fault is the sender's own.
    read.board = r.text(1, LEAGUE_BOARD_NAME_MAX);
    read.year = r.u16();
    read.month = r.u8();
    r.check(month_ok(read.year, read.month));
    read.sequence = r.u64();
    bool months_follow = true;  // a month before is the month before the file's
    if (member) {
        read.sessions = r.u32();
        read.result = r.i32();
        read_table(r, read.top, false, false);
        read_table(r, read.worst, false, false);
        // A format 1 member's data ends with the worst table, so the flag counts as 0 and no byte
        // is taken; reading one would fail at the end of the signed part.
        const uint8_t last = version >= 2 ? r.u8() : 0;
        r.check(last <= 1);
        read.has_last_month = last == 1;
        if (read.has_last_month && !r.failed) {
            LeagueMonthFigures& figures = read.last_month;
            figures.year = r.u16();
            figures.month = r.u8();
            figures.sessions = r.u32();
            figures.result = r.i32();
            read_table(r, figures.top, false, false);
            read_table(r, figures.worst, false, false);
            // Takes the place of a month_ok on the figures: the file's own month was checked
            // already, and just one month precedes it. The verdict waits in months_follow so that
            // a malformed field is reported first.
            months_follow = league_is_month_before(figures.year, figures.month, read.year, read.month);
        }
    } else {
        read.standing.year = read.year;
        read.standing.month = read.month;
        read_standing(r, read.standing, version);
        const uint8_t previous = r.u8();
        r.check(previous <= 1);
        read.has_previous = previous == 1;
        if (read.has_previous && !r.failed) {
            read.previous.year = r.u16();
            read.previous.month = r.u8();
            r.check(month_ok(read.previous.year, read.previous.month));
            read_standing(r, read.previous, version);
            months_follow = league_is_month_before(read.previous.year, read.previous.month, read.year, read.month);
        }
    }
    // The Reader's rest ends before the signature, so a file read in full leaves it empty; signed
    // bytes beyond the last field are refused as well.
    if (r.failed || !r.rest.empty()) return LEAGUE_OUT_OF_BOUNDS;
    if (!months_follow) return LEAGUE_NOT_LAST_MONTH;
    file = std::move(read);
    return LEAGUE_ACCEPTED;
}

}  // namespace

LeagueRefusal league_file_decode(std::string_view bytes, std::string_view expected_league,
                                 const LeagueKeyLookup& lookup, LeagueFile& file) {
    return decode(bytes, expected_league, &lookup, file);
}

// The 64 signature bytes must still be present, as the size field counts them, but with a null
// lookup their content is not looked at.
LeagueRefusal league_file_decode_checked(std::string_view bytes, std::string_view expected_league, LeagueFile& file) {
    return decode(bytes, expected_league, nullptr, file);
}

// 2024/1 gives 2023/12 and 2024/3 gives 2024/2. The month has to be 1..12: a 0 would come out as
// 255.
void league_month_before(uint16_t year, uint8_t month, uint16_t& before_year, uint8_t& before_month) {
    before_year = month == 1 ? static_cast<uint16_t>(year - 1) : year;
    before_month = month == 1 ? 12 : static_cast<uint8_t>(month - 1);
}

bool league_is_month_before(uint16_t year, uint8_t month, uint16_t of_year, uint8_t of_month) {
    uint16_t y;
    uint8_t m;
    league_month_before(of_year, of_month, y, m);
    return year == y && month == m;
}

LeagueRefusal league_file_load(const std::string& path, std::string& bytes) {
    bytes.clear();
    // O_NOFOLLOW makes open fail on a link in the last path component, and O_NONBLOCK lets it
    // return at once on a FIFO without a writer, so that fstat can then turn it away as not a
    // regular file.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return LEAGUE_UNREADABLE;
    struct stat st {};
    LeagueRefusal refusal = LEAGUE_ACCEPTED;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        refusal = LEAGUE_UNREADABLE;
    else if (static_cast<uint64_t>(st.st_size) > LEAGUE_FILE_MAX)
        refusal = LEAGUE_OVERSIZED;
    // A buffer of the file's size and one byte more; a file that grew since
    // fstat is read on to one byte past the bound, so it is still caught
    // without reading the rest of it.
    std::string read_bytes(refusal == LEAGUE_ACCEPTED ? static_cast<size_t>(st.st_size) + 1 : 0, '\0');
    size_t have = 0;
    while (refusal == LEAGUE_ACCEPTED) {
        // For a 100-byte file the buffer is 101: reads bring 100 bytes and then 0, which ends the
        // loop. A full buffer therefore means the file grew; it is enlarged once, to
        // LEAGUE_FILE_MAX + 1, and when full again it ends the loop.
        if (have == read_bytes.size()) {
            if (read_bytes.size() > LEAGUE_FILE_MAX) break;
            read_bytes.resize(LEAGUE_FILE_MAX + 1);
        }
        const ssize_t n = read(fd, &read_bytes[have], read_bytes.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refusal = LEAGUE_UNREADABLE;
        if (n <= 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    if (refusal != LEAGUE_ACCEPTED) return refusal;
    if (have > LEAGUE_FILE_MAX) return LEAGUE_OVERSIZED;
    read_bytes.resize(have);
    bytes = std::move(read_bytes);
    return LEAGUE_ACCEPTED;
}

std::string league_printable(std::string_view text) {
    std::string shown(text);
    for (char& ch : shown) {
        const uint8_t b = static_cast<uint8_t>(ch);
        // One '?' stands for one byte, so the length is kept: ESC [ 2 J shows as ?[2J.
        if (b < 0x20 || b == 0x7f || b == 0xff) ch = '?';
    }
    return shown;
}

std::string league_log_text(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<uint8_t>(ch);
        // The backslash is escaped too, so a text that really holds the four characters \x1b comes
        // out as \x5cx1b and cannot be taken for an escaped ESC.
        if (b >= 0x20 && b != 0x7f && b != '\\') {
            shown += ch;
            continue;
        }
        static const char digits[] = "0123456789abcdef";
        shown += "\\x";
        shown += digits[b >> 4];
        shown += digits[b & 15];
    }
    return shown;
}
