#include "league/league_keygen.h"

#include <sodium.h>

#include <cstdio>
#include <vector>

#include "bbs/configuration.h"
#include "league/league_keys.h"
#include "platform/dos_file.h"

int run_league_keygen(const std::string& config_file) {
    const std::string name = config_file.empty() ? "VTR-KENO.CFG" : config_file;
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0}};
    if (read_config_file(keywords, name)) {
        std::fprintf(stderr, "vtr-keno: cannot read the configuration %s\n", name.c_str());
        return 5;
    }
    if (keywords[0].text.empty()) {
        std::fprintf(stderr, "vtr-keno: %s sets no DOOR_PATH, the folder of the key file\n", name.c_str());
        return 5;
    }
    if (sodium_init() < 0) {
        std::fputs("vtr-keno: libsodium cannot start\n", stderr);
        return 5;
    }
    std::string folder = keywords[0].text;
    if (folder.back() != '\\' && folder.back() != '/') folder.push_back('\\');
    const std::string key_path = dos_absolute_path(folder + LEAGUE_KEY_FILE_NAME);
    std::string public_text, why;
    if (!league_key_create(key_path, public_text, why)) {
        std::fprintf(stderr, "vtr-keno: %s\n", why.c_str());
        return 5;
    }
    std::fprintf(stderr, "vtr-keno: the secret key is in %s (mode 0600; keep it, never send it)\n"
                         "vtr-keno: this board's public key, for the other boards' LEAGUE_HUB or LEAGUE_MEMBER:\n",
                 key_path.c_str());
    std::printf("%s\n", public_text.c_str());
    return 0;
}
