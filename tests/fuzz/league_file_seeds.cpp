// Writes the league-file fuzz target's seeds into the current folder: a
// member's month with the month before's, a hub's standings with last
// month's, an empty month, one of a month far ahead (which a pass refuses),
// and files the reader refuses (a month before that is not the month
// before, a file of a format to come), each signed
// by the fixed test key. Run once; the output is committed in
// corpus/league_file/. The seeds *_format_1 are what this program wrote
// with the door before format 2 (commit a87d78d), kept as that door made
// them. Built by hand against the door's library:
//   g++ -std=c++17 -I. -Itests/fuzz tests/fuzz/league_file_seeds.cpp league/league_file.cpp \
//       league/ftn_address.cpp -lsodium -o /tmp/league_file_seeds
#include <sodium.h>

#include <cstdio>
#include <string>

#include "league/league_file.h"
#include "league_file_test_key.h"

namespace {

LeagueEntry entry(const char* name, int32_t result, const char* board, uint8_t game) {
    LeagueEntry e;
    e.name = name;
    e.board = board;
    if (*board) e.address = {21, 1, 101, 0, ""};
    e.result = result;
    e.game = game;
    e.date = "21:07 on Feb 3";
    return e;
}

void write(const char* name, const std::string& bytes) {
    FILE* out = std::fopen(name, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

std::string encoded(const char* name, const LeagueFile& file, const uint8_t* secret_key) {
    std::string bytes;
    if (league_file_encode(file, secret_key, bytes) != LEAGUE_ACCEPTED) std::fprintf(stderr, "%s: not encoded\n", name);
    return bytes;
}

void save(const char* name, const LeagueFile& file, const uint8_t* secret_key) {
    write(name, encoded(name, file, secret_key));
}

// The bytes with one byte changed and signed again.
void save_changed(const char* name, std::string bytes, size_t at, char value, const uint8_t* secret_key) {
    bytes.resize(bytes.size() - LEAGUE_SIGNATURE_BYTES);
    bytes[at] = value;
    uint8_t signature[LEAGUE_SIGNATURE_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), secret_key);
    write(name, bytes + std::string(reinterpret_cast<char*>(signature), sizeof signature));
}

}  // namespace

int main() {
    if (sodium_init() < 0) return 1;
    uint8_t pk[LEAGUE_PUBLIC_KEY_BYTES], sk[LEAGUE_SECRET_KEY_BYTES];
    league_fuzz_key(pk, sk);

    LeagueFile member;
    member.kind = LEAGUE_KIND_MEMBER;
    member.league = LEAGUE_FUZZ_NAME;
    member.sender.zone = 21;
    member.sender.net = 1;
    member.sender.node = 101;
    member.board = "The Keno Pit";
    member.year = 2026;
    member.month = 2;
    member.sequence = 7;
    member.sessions = 12;
    member.result = -31;
    member.top = {entry("ANNA BELL", 40, "", 0), entry("BOB \x1b[31mRED", 12, "", 1)};
    member.worst = {entry("CARL", -50, "", 2)};
    member.has_last_month = true;
    member.last_month = {2026, 1, 3, 15, {entry("DORA", 15, "", 0)}, {entry("DORA", 15, "", 0)}};
    save("member", member, sk);
    // Refused: a month before that is March, after the file's February;
    // and the same file as a format to come (version 3).
    const std::string bytes = encoded("member", member, sk);
    const size_t last_month = bytes.rfind(std::string("\x01\xea\x07\x01", 4));
    save_changed("member_not_last_month", bytes, last_month + 3, 3, sk);
    save_changed("member_format_3", bytes, 8, 3, sk);
    // Read whole, and refused by a pass: a month that begins long after
    // any board's clock.
    LeagueFile future = member;
    future.year = 9999;
    future.month = 12;
    future.last_month.year = 9999;
    future.last_month.month = 11;
    save("member_future_month", future, sk);

    LeagueFile empty = member;
    empty.top.clear();
    empty.worst.clear();
    empty.has_last_month = false;
    empty.sessions = 0;
    empty.result = 0;
    empty.sequence = 1;
    save("member_empty", empty, sk);

    LeagueFile hub = member;
    hub.kind = LEAGUE_KIND_HUB;
    hub.sender.node = 100;
    hub.board = "Hub Central";
    hub.top.clear();
    hub.worst.clear();
    hub.has_last_month = false;
    LeagueBoardLine line;
    line.address = member.sender;
    line.board = "The Keno Pit";
    line.sessions = 12;
    line.result = -31;
    hub.standing.boards = {line};
    line.address.node = 100;
    line.address.point = 3;
    line.board = "Hub Central";
    hub.standing.boards.push_back(line);
    hub.standing.top = {entry("ANNA BELL", 40, "The Keno Pit", 0)};
    hub.standing.worst = {entry("CARL", -50, "The Keno Pit", 2), entry("DORA", -9, "Hub Central", 1)};
    hub.standing.worst[1].address = {21, 1, 100, 3, ""};
    hub.has_previous = true;
    hub.previous = hub.standing;
    hub.previous.year = 2026;
    hub.previous.month = 1;
    save("hub", hub, sk);
    return 0;
}
