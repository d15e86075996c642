/*
 * Writes a format 1 league file and a version 1 LEAGUE.DAT field by field into an Out. Each starts
 * with an eight-letter mark and a version byte and ends with a seal over all the bytes before it:
 * an Ed25519 signature for the league file, a BLAKE2b digest for the state. Nothing before the
 * seal may change once it is made. A state carries its league files as finished bytes, such as
 * league_format_1_file returns.
 */
#include "league_format_1.h"

#include <sodium.h>

#include "league/league_bytes.h"

namespace {

struct Out : LeagueBytes {
    // The count is one byte, so a table can hold at most 255 entries. A member's tables go without
    // the board, which the file names once near its start.
    void table(const std::vector<LeagueEntry>& entries, bool with_board) {
        u8(static_cast<uint8_t>(entries.size()));
        for (const LeagueEntry& e : entries) {
            text(e.name);
            if (with_board) text(e.board);
            // The cast keeps the two's complement bits, so a result of -5 is written as
            // 0xFFFFFFFB.
            u32(static_cast<uint32_t>(e.result));
            u8(e.game);
            text(e.date);
        }
    }
    void standing(const LeagueStanding& s) {
        u16(static_cast<uint16_t>(s.boards.size()));
        for (const LeagueBoardLine& b : s.boards) {
            address(b.address);
            text(b.board);
            u32(b.sessions);
            u32(static_cast<uint32_t>(b.result));
        }
        table(s.top, true);
        table(s.worst, true);
    }
    // The state's little-endian numbers are the machine's own.
    template <typename T>
    void raw(T v) {
        bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void held(const LeagueStateV1File& f) {
        raw(f.received_at);
        bytes.append(reinterpret_cast<const char*>(f.public_key), sizeof f.public_key);
        // The length goes before the bytes, as a held file has no end mark of its own.
        raw(static_cast<uint32_t>(f.bytes.size()));
        bytes += f.bytes;
    }
};

}  // namespace

std::string league_format_1_file(const LeagueFile& file, const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES]) {
    Out out;
    out.bytes = "VTRKLEAG";
    out.u8(1);
    out.u8(file.kind);
    // Room for the file's size, at offset 10 after the mark, version and kind; it is filled in
    // once the length is known.
    out.u32(0);
    out.text(file.league);
    out.address(file.sender);
    out.text(file.board);
    out.u16(file.year);
    out.u8(file.month);
    out.u64(file.sequence);
    if (file.kind == LEAGUE_KIND_MEMBER) {
        out.u32(file.sessions);
        out.u32(static_cast<uint32_t>(file.result));
        out.table(file.top, false);
        out.table(file.worst, false);
    } else {
        out.standing(file.standing);
        out.u8(file.has_previous ? 1 : 0);
        if (file.has_previous) {
            out.u16(file.previous.year);
            out.u8(file.previous.month);
            out.standing(file.previous);
        }
    }
    // The size counts the signature still to come, and must be in place before signing because the
    // signature covers it. The low byte goes first: 300 is written 2C 01 00 00.
    const uint32_t size = static_cast<uint32_t>(out.bytes.size() + LEAGUE_SIGNATURE_BYTES);
    for (size_t i = 0; i < 4; ++i) out.bytes[10 + i] = static_cast<char>(size >> (8 * i));
    uint8_t signature[LEAGUE_SIGNATURE_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(out.bytes.data()), out.bytes.size(),
                         secret_key);
    out.bytes.append(reinterpret_cast<const char*>(signature), sizeof signature);
    return out.bytes;
}

std::string league_state_v1_bytes(const LeagueStateV1& state) {
    Out out;
    out.bytes = "VTRKLSTA";
    out.u8(state.version);
    out.raw(state.next_sequence);
    out.u8(state.exported ? 1 : 0);
    out.bytes.append(reinterpret_cast<const char*>(state.export_digest), sizeof state.export_digest);
    out.text(state.league);
    out.text(state.board);
    out.address(state.self);
    out.u8(state.is_hub ? 1 : 0);
    out.raw(static_cast<uint32_t>(state.senders.size()));
    for (const LeagueStateV1Sender& s : state.senders) {
        out.address(s.address);
        // The flag stands before the latest file, though the earlier one it announces comes after
        // it.
        out.u8(s.has_earlier ? 1 : 0);
        out.held(s.latest);
        if (s.has_earlier) out.held(s.earlier);
    }
    uint8_t digest[32];
    // The digest has no key and covers the version byte, so a state given another version still
    // carries a matching digest.
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(out.bytes.data()),
                       out.bytes.size(), nullptr, 0);
    out.bytes.append(reinterpret_cast<const char*>(digest), sizeof digest);
    return out.bytes;
}
