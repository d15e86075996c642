// The fixed key pair the league-file fuzz target and its seed generator
// share: made from a seed of 32 bytes 0x4b, so the committed seeds verify.
#pragma once

#include <sodium.h>

#include <cstdint>

#include "league/league_file.h"

inline void league_fuzz_key(uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES], uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES]) {
    uint8_t seed[crypto_sign_SEEDBYTES];
    for (uint8_t& b : seed) b = 0x4b;
    crypto_sign_seed_keypair(public_key, secret_key, seed);
}

constexpr const char* LEAGUE_FUZZ_NAME = "FUZZ21";
