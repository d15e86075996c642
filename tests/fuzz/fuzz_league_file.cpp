// The league file's reader, on what a mailer may leave in the inbound. Every
// input is read twice: as it is (the header's checks and the signature), and
// with its last 64 bytes replaced by a valid signature by the fixed test key
// over the rest, so that the data's own reader is reached too. Whatever is
// accepted must encode again to a file that reads back the same, and its
// texts must come out of league_printable free of control bytes. A format 1
// file's hub entries have the address of the one board line of their
// board's name, or none; it encodes again as format 2.
#include <sodium.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "league/league_file.h"
#include "league_file_test_key.h"

namespace {

uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES];
uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES];

bool any_sender(const FtnAddress&, uint8_t key[LEAGUE_PUBLIC_KEY_BYTES]) {
    std::memcpy(key, public_key, LEAGUE_PUBLIC_KEY_BYTES);
    return true;
}

void check_printable(const std::string& text) {
    for (char ch : league_printable(text)) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7f || b == 0xff) std::abort();
    }
}

// Format 1: each entry's address is that of the only line of its board's
// name, or none; those without one are given one, so that it encodes.
void check_format_1_addresses(LeagueStanding& standing) {
    for (std::vector<LeagueEntry>* table : {&standing.top, &standing.worst})
        for (LeagueEntry& e : *table) {
            const LeagueBoardLine* line = nullptr;
            int lines = 0;
            for (const LeagueBoardLine& b : standing.boards)
                if (b.board == e.board && ++lines == 1) line = &b;
            if (lines == 1 ? !ftn_address_same(e.address, line->address) : e.address.zone != 0) std::abort();
            if (lines != 1) e.address = FtnAddress{21, 1, 1, 0, ""};
        }
}

void check_accepted(LeagueFile file, const std::string& bytes) {
    if (static_cast<uint8_t>(bytes[8]) == 1) {
        if (file.has_last_month) std::abort();
        check_format_1_addresses(file.standing);
        check_format_1_addresses(file.previous);
    }
    check_printable(file.board);
    for (const auto* table : {&file.top, &file.worst, &file.last_month.top, &file.last_month.worst, &file.standing.top,
                              &file.standing.worst, &file.previous.top, &file.previous.worst})
        for (const LeagueEntry& e : *table) {
            check_printable(e.name);
            check_printable(e.board);
        }
    std::string again;
    if (league_file_encode(file, secret_key, again) != LEAGUE_ACCEPTED) std::abort();
    LeagueFile back;
    std::string twice;
    if (league_file_decode(again, LEAGUE_FUZZ_NAME, any_sender, back) != LEAGUE_ACCEPTED) std::abort();
    if (league_file_encode(back, secret_key, twice) != LEAGUE_ACCEPTED || twice != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (sodium_init() < 0) std::abort();
        league_fuzz_key(public_key, secret_key);
        return true;
    }();
    (void)ready;
    const std::string bytes(fuzz_bytes(data, size));
    LeagueFile file;
    if (league_file_decode(bytes, LEAGUE_FUZZ_NAME, any_sender, file) == LEAGUE_ACCEPTED) check_accepted(file, bytes);

    if (size > LEAGUE_SIGNATURE_BYTES) {
        std::string signed_bytes = bytes.substr(0, size - LEAGUE_SIGNATURE_BYTES);
        uint8_t signature[LEAGUE_SIGNATURE_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(signed_bytes.data()),
                             signed_bytes.size(), secret_key);
        signed_bytes.append(reinterpret_cast<const char*>(signature), sizeof signature);
        LeagueFile resigned;
        if (league_file_decode(signed_bytes, LEAGUE_FUZZ_NAME, any_sender, resigned) == LEAGUE_ACCEPTED)
            check_accepted(resigned, signed_bytes);
    }
    return 0;
}
