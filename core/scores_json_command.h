// vtr-keno --scores-json [CONFIGFILE]: the board's score tables as JSON on
// standard output, for a BBS's web page.
#pragma once

#include <string>

// Reads DOOR_PATH from the configuration (VTR-KENO.CFG when config_file is
// empty) and prints the score file's tables. Returns the exit code: 0 when
// the JSON was printed; 1, with a message on standard error and nothing on
// standard output, when the configuration or the score file cannot be read
// or the score file is damaged.
int run_scores_json(const std::string& config_file);
