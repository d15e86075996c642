/*
 * Runs the key making as one command: find the door folder, start libsodium, create the key file,
 * print the public key. Any failing step ends it with 1.
 */
#include "league/league_keygen.h"

#include <sodium.h>

#include <cstdio>

#include "bbs/configuration.h"
#include "league/league_keys.h"
#include "league/league_state.h"

int run_league_keygen(const std::string& config_file) {
    std::string folder, error;
    if (!config_door_path(config_file, folder, error)) {
        std::fprintf(stderr, "vtr-keno: %s\n", error.c_str());
        return 1;
    }
    // A repeated sodium_init returns 1, so only a negative value is a failure.
    if (sodium_init() < 0) {
        std::fputs("vtr-keno: libsodium cannot start\n", stderr);
        return 1;
    }
    const std::string key_path = league_paths(folder).key;
    std::string public_text, why;
    if (!league_key_create(key_path, public_text, why)) {
        std::fprintf(stderr, "vtr-keno: %s\n", why.c_str());
        return 1;
    }
    std::fprintf(stderr, "vtr-keno: the secret key is in %s (mode 0600; keep it, never send it)\n"
                         "vtr-keno: this board's public key, for the other boards' LEAGUE_HUB or LEAGUE_MEMBER:\n",
                 key_path.c_str());
    // Alone on standard output, so redirecting it captures just the key.
    std::printf("%s\n", public_text.c_str());
    return 0;
}
