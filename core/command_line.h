// The door's command line: options, then the optional name of the
// configuration file (VTR-KENO.CFG when absent). Anything after that name
// is ignored, as a BBS may pass more.
//
//   -d, --drop-file PATH   the drop file of this call (replaces DORINFO_FILE)
//   --line KIND            stdio, socket:FD, connect:HOST:PORT or local
//   --telnet on|off        whether a socket line carries telnet
//   --charset cp437|utf8   what the caller's terminal speaks
//   --console [NODE] [CONFIGFILE]  the sysop's console: list the calls, or
//                          watch NODE's; the configuration names its folder
//   --scores-json [CONFIGFILE]  the score tables as JSON on standard output
//   --league-keygen [CONFIGFILE]  make the board's league key pair
//   --league-sync [CONFIGFILE]    one pass of the league's sync
//   --league-json [CONFIGFILE]  the league's standings as JSON on standard output
//   --web-page [CONFIGFILE]     write the web page in WEB_PATH now
//   -h, --help / -V, --version
#pragma once

#include <string>

#include "line/line_choice.h"

struct CommandLine {
    std::string config_file;   // as given, or empty for the default
    std::string drop_file;     // as given, or empty
    LineChoice line;           // what --line, --telnet and --charset said
    bool console = false;      // --console: a plain number is the node, a name the configuration
    std::string console_node;  // as given (digits), or empty
    bool scores_json = false;  // --scores-json: print the score tables as JSON
    bool league_keygen = false;  // --league-keygen: the configuration names DOOR_PATH
    bool league_sync = false;    // --league-sync: one pass of the league's sync
    bool league_json = false;    // --league-json: print the league's standings as JSON
    bool web_page = false;       // --web-page: write the web page in WEB_PATH
    bool help = false;
    bool version = false;
    std::string error;         // what was wrong, or empty
};

// Parse argv; never touches a file.
CommandLine parse_command_line(int argc, char** argv);

// The short usage text for standard error, and the --help text.
std::string command_line_usage();
std::string command_line_help();
