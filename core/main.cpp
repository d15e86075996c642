// The entry point: the BBS starts the door once for one caller, with
// options and optionally the name of the configuration file.
#include <cstdio>
#include <string>

#include "core/command_line.h"
#include "core/console_client.h"
#include "core/door_main.h"
#include "core/league_sync_command.h"
#include "core/league_json_command.h"
#include "core/scores_json_command.h"
#include "core/web_page_command.h"
#include "door/door_process.h"
#include "league/league_keygen.h"
#include "door/product_info.h"

int main(int argc, char** argv) {
    platform_ignore_write_signals();
    // A wrong command line is told before any file is read or written.
    const CommandLine command_line = parse_command_line(argc, argv);
    if (!command_line.error.empty()) {
        std::fprintf(stderr, "vtr-keno: %s\n%s", command_line.error.c_str(), command_line_usage().c_str());
        return 2;
    }
    if (command_line.help) {
        std::fputs(command_line_help().c_str(), stdout);
        return 0;
    }
    if (command_line.version) {
        product_info_unscramble();
        std::printf("%s V%s\n", product_info.product_name, product_info.product_version);
        return 0;
    }
    if (command_line.league_keygen) return run_league_keygen(command_line.config_file);
    if (command_line.league_sync) return run_league_sync(command_line.config_file);
    if (command_line.console) return run_console(command_line.console_node, command_line.config_file);
    if (command_line.scores_json) return run_scores_json(command_line.config_file);
    if (command_line.league_json) return run_league_json(command_line.config_file);
    if (command_line.web_page) return run_web_page(command_line.config_file);
    platform_start();
    start_up(command_line);
    main_loop();
}
