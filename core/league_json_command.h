// vtr-keno --league-json [CONFIGFILE]: the league's standings as JSON on
// standard output, for a BBS's web page.
#pragma once

#include <string>

// Reads DOOR_PATH and the league's name, board and address from the
// configuration (VTR-KENO.CFG when config_file is empty) and prints the
// league's standings. Returns the exit code: 0 when the JSON was printed;
// 1, with a message on standard error and nothing on standard output, when
// the configuration cannot be read or names no league.
int run_league_json(const std::string& config_file);
