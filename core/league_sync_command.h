// vtr-keno --league-sync [CONFIGFILE]: one pass of the league's sync, for
// cron or the host's timed event.
#pragma once

#include <string>

// Reads the configuration as the door does (VTR-KENO.CFG when config_file
// is empty) and runs one pass, waiting for a pass of another node to end.
// Returns the exit code: 0 when the pass ran (a busy or missing mailer
// folder is logged, not a failure); 1, with a message on standard error,
// when the configuration has no league, a key cannot be read, or the state
// cannot be had or saved; a fault in the configuration ends the program as
// it ends the door, with its message on standard error.
int run_league_sync(const std::string& config_file);
