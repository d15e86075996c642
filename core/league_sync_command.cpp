#include "core/league_sync_command.h"

#include <sodium.h>

#include <cstdio>

#include "bbs/bbs_state.h"
#include "bbs/configuration.h"
#include "door/door_process.h"
#include "door/product_info.h"
#include "league/league_bulletins.h"
#include "league/league_sync.h"
#include "platform/clock.h"
#include "web/web_page_file.h"

int run_league_sync(const std::string& config_file) {
    product_info_unscramble();  // the name a configuration fault is told under
    if (!config_file.empty()) bbs.config_file_name = config_file;
    // No call, so no drop file: the configuration's check for one is not
    // this command's (the name is never opened here).
    bbs.drop_file_path = "--league-sync";
    load_configuration();
    LeagueSyncSetup setup;
    std::string why;
    if (!league_sync_setup_from_configuration(setup, why)) {
        std::fprintf(stderr, "vtr-keno: %s: %s\n", bbs.config_file_name.c_str(), why.c_str());
        return 1;
    }
    const LeagueSyncResult result = league_sync_pass(setup, LeagueSyncBounds{}, platform_time());
    sodium_memzero(setup.secret_key, sizeof setup.secret_key);
    int code = 1;
    switch (result.status) {
        case LeagueSyncStatus::DONE:
            // New standings came (or the hub made new ones): what shows
            // them shows them from now on.
            if (result.standings_changed) {
                league_standings_changed();
                web_page_update();
            }
            code = 0;
            break;
        case LeagueSyncStatus::STATE_BUSY:
            std::fputs("vtr-keno: the league's state stayed locked by another pass; nothing done\n", stderr);
            break;
        case LeagueSyncStatus::STATE_FAULT:
            std::fprintf(stderr, "vtr-keno: the league's state can't be read or saved: %s\n", result.fault.c_str());
            break;
    }
    // Lines the log did not take (a full disk, a file size limit): cron
    // mails what the command prints.
    const std::string untold = platform_take_sysop_messages();
    if (!untold.empty()) std::fputs(untold.c_str(), stderr);
    return code;
}
