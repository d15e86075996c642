// vtr-keno --league-keygen [CONFIGFILE]: makes the board's key pair once.
#pragma once

#include <string>

// Reads DOOR_PATH from the configuration (default VTR-KENO.CFG), writes the
// secret key to LEAGUE.KEY there (never over an existing one) and prints the
// public key as one line on standard output, the line to paste into the
// other boards' LEAGUE_HUB or LEAGUE_MEMBER. Faults go to standard error.
// Returns the exit code: 0 done, 1 nothing made (and why on standard error).
int run_league_keygen(const std::string& config_file);
