// The board's Ed25519 key pair. The secret key lives in LEAGUE.KEY in the
// door folder, readable by the door's user alone; the public key travels as
// one line of text that the other boards' sysops paste into their
// configurations (LEAGUE_HUB, LEAGUE_MEMBER): the 32 bytes in URL-safe
// base64 without padding, 43 characters. Neither key is ever logged or shown
// on a caller's screen; only keygen prints the public key, to the sysop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "league/league_file.h"

constexpr const char* LEAGUE_KEY_FILE_NAME = "LEAGUE.KEY";
constexpr size_t LEAGUE_PUBLIC_KEY_TEXT_SIZE = 43;

// The text form of a public key, and back. Parsing takes exactly the 43
// characters keygen prints; false for anything else.
std::string league_public_key_text(const uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]);
bool league_public_key_parse(std::string_view text, uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]);

// Makes a new key pair and writes the secret key to key_path, created with
// mode 0600 and O_EXCL | O_NOFOLLOW: an existing file (or link) there is
// never replaced. On success public_text holds the public key's text form;
// otherwise why says what went wrong, for the sysop. sodium_init first.
bool league_key_create(const std::string& key_path, std::string& public_text, std::string& why);

// Reads the secret key (libsodium's 64-byte form: a seed, then the public
// key made from it) from key_path. Refused, with why, when the file is a
// link, not a regular file, readable or writable by anyone but its owner,
// not exactly 64 bytes, or when its halves do not hold together.
bool league_key_load(const std::string& key_path, uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES], std::string& why);

// The public half of a secret key.
void league_key_public_of(const uint8_t secret_key[LEAGUE_SECRET_KEY_BYTES],
                          uint8_t public_key[LEAGUE_PUBLIC_KEY_BYTES]);
