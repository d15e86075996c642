// League files and LEAGUE.DAT as the door before league format 2 wrote
// them, written here from their layout, so that the tests can hand the
// door what a board that has not upgraded yet sends, and what a board that
// upgrades finds in its door folder.
//
// Format 1 of a league file is format 2 without a member's "month before"
// (its data ends with its worst ten) and without the board's address in
// the hub's top and worst entries (an entry is name, board, result, game,
// date). Version 1 of LEAGUE.DAT held no own months of its own: the hub kept
// its own month among the senders, under its own address; every sender had
// its newest file and, beside it, the newest of an earlier month, and each
// file was kept with the public key it was checked against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "league/league_file.h"

// The file in format 1, signed with secret_key. A member's last month and
// the entries' addresses are left out.
std::string league_format_1_file(const LeagueFile& file, const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES]);

// One file as a version 1 state kept it.
struct LeagueStateV1File {
    int64_t received_at = 0;
    uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES] = {};
    std::string bytes;
};

struct LeagueStateV1Sender {
    FtnAddress address;
    LeagueStateV1File latest;
    bool has_earlier = false;
    LeagueStateV1File earlier;
};

struct LeagueStateV1 {
    uint64_t next_sequence = 0;
    bool exported = false;
    uint8_t export_digest[32] = {};
    std::string league, board;
    FtnAddress self;
    bool is_hub = false;
    std::vector<LeagueStateV1Sender> senders;
    uint8_t version = 1;  // what the file says it is (another one, to see it refused)
};

// The whole LEAGUE.DAT, its digest last.
std::string league_state_v1_bytes(const LeagueStateV1& state);
