/*
 * Turns argv into a CommandLine and supplies the usage and help texts. parse_command_line walks
 * the options with getopt_long, leaves the checking of --line to parse_line and parse_number and
 * the naming of a refused option to typed_option, then reads the plain arguments that remain.
 * Nothing is printed or opened here: a problem is put into the error field and ends the parse at
 * once, so a caller must look at error before it uses the other fields. getopt_long keeps its
 * place in variables global to the process, so two parses must not run at the same time.
 */
#include "core/command_line.h"

#include <getopt.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Takes text only when strtol reads it to its end and the number lies in low to high, both
// included; otherwise value keeps what it had. strtol itself skips leading blanks and accepts a
// sign, so "+7" passes as 7.
bool parse_number(const std::string& text, long low, long high, long& value) {
    // strtol makes 0 of an empty text with nothing left over, so without this test "socket:" would
    // pass as descriptor 0.
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success; a value left by an earlier
    // call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n < low || n > high) return false;
    value = n;
    return true;
}

// socket:FD, connect:HOST:PORT (HOST may be [v6]), stdio, local.
bool parse_line(const std::string& text, LineChoice& line) {
    if (text == "stdio") {
        line.kind = LineKind::STDIO;
        return true;
    }
    if (text == "local") {
        line.kind = LineKind::LOCAL;
        return true;
    }
    // rfind with position 0 can match only at the start, so this is a prefix test; the 7 below is
    // the prefix's length, and "socket:5" leaves "5".
    if (text.rfind("socket:", 0) == 0) {
        long fd = 0;
        // The INT_MAX limit lets the cast to int below keep the value. Whether the descriptor is
        // open is not checked here.
        if (!parse_number(text.substr(7), 0, INT_MAX, fd)) return false;
        line.kind = LineKind::SOCKET;
        line.socket_fd = static_cast<int>(fd);
        return true;
    }
    if (text.rfind("connect:", 0) == 0) {
        const std::string rest = text.substr(8);
        // The last colon parts host from port, as an IPv6 address has colons of its own:
        // "[::1]:2323" gives "[::1]" and "2323". A colon in first place means the host is missing.
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        std::string host = rest.substr(0, colon);
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        long port = 0;
        if (host.empty() || !parse_number(rest.substr(colon + 1), 1, 65535, port)) return false;
        line.kind = LineKind::CONNECT;
        line.host = host;
        // Written anew from the parsed number, so "0080" is stored as "80".
        line.port = std::to_string(port);
        return true;
    }
    return false;
}

// The option getopt_long just refused, as the caller typed it. index_before
// is optind before the call: 0 on the first one (glibc then starts at 1),
// and within a group of short options ("-hx") it stays on the group's word
// until the group is done. A long option is named by its word up to any
// "=value", a short one by itself alone (optopt), not by its whole group.
std::string typed_option(int argc, char** argv, int index_before) {
    const int index = index_before < 1 ? 1 : index_before;
    const std::string word = index < argc ? argv[index] : "";
    // "--line=foo" gives "--line"; with no "=" find returns npos and substr keeps the whole word.
    if (word.rfind("--", 0) == 0) return word.substr(0, word.find('='));
    // The upper limit keeps the long options' numbers, which start at 1000, from being cut down to
    // a character.
    if (optopt > 0 && optopt < 256) return std::string("-") + static_cast<char>(optopt);
    return word;
}

}  // namespace

std::string command_line_usage() {
    return "usage: vtr-keno [-d DROPFILE] [--line stdio|socket:FD|connect:HOST:PORT|local]\n"
           "                [--telnet on|off] [--charset cp437|utf8] [CONFIGFILE]\n"
           "       vtr-keno --console [NODE] [CONFIGFILE]\n"
           "       vtr-keno --scores-json [CONFIGFILE]\n"
           "       vtr-keno --league-keygen [CONFIGFILE]\n"
           "       vtr-keno --league-sync [CONFIGFILE]\n"
           "       vtr-keno --league-json [CONFIGFILE]\n"
           "       vtr-keno --web-page [CONFIGFILE]\n"
           "       vtr-keno --help | --version\n";
}

// Contains the usage text, but an option's own description is written by hand: a new option needs
// an entry in both texts, in long_options and in the switch.
std::string command_line_help() {
    return "VTR-Keno, a Keno game door for bulletin board systems.\n\n" + command_line_usage() +
           "\n"
           "  CONFIGFILE              the configuration file (default VTR-KENO.CFG)\n"
           "  -d, --drop-file PATH    the drop file of this call: DORINFO1.DEF, DORINFOn.DEF,\n"
           "                          DOOR32.SYS or DOOR.SYS; the door then works in its folder\n"
           "      --line KIND         how the caller is reached: stdio, socket:FD (an inherited\n"
           "                          socket), connect:HOST:PORT (a host that listens for the\n"
           "                          door), local (the sysop plays here)\n"
           "      --telnet on|off     whether a socket line carries telnet\n"
           "      --charset cp437|utf8  what the caller's terminal speaks (default cp437)\n"
           "      --console [NODE] [CONFIGFILE]  the sysop's console: list the calls in\n"
           "                          progress, or watch and steer the one on NODE (Ctrl-]\n"
           "                          detaches); CONFIGFILE's SYSOP_CONSOLE_PATH, if set, is\n"
           "                          where the calls are (default VTR-KENO.CFG, when there)\n"
           "      --scores-json [CONFIGFILE]  print the score tables of DOOR_PATH as JSON\n"
           "                          (UTF-8), for a web page\n"
           "      --league-keygen [CONFIGFILE]  make this board's league key pair: the\n"
           "                          secret key in LEAGUE.KEY in DOOR_PATH, the public key\n"
           "                          printed for the other boards' configurations\n"
           "      --league-sync [CONFIGFILE]  one pass of the league's sync: take the league\n"
           "                          files in LEAGUE_INBOUND, hand this board's to the\n"
           "                          mailer's LEAGUE_OUTBOUND (from cron or a timed event)\n"
           "      --league-json [CONFIGFILE]  print the league's standings as JSON (UTF-8),\n"
           "                          for a web page\n"
           "      --web-page [CONFIGFILE]  write the web page keno.html in WEB_PATH now\n"
           "  -h, --help              show this help\n"
           "  -V, --version           show the version\n";
}

// Options may come in any order, and a repeated one overrides the earlier. Modes given together,
// such as --help with --web-page, are all recorded; choosing among them is left to the caller.
CommandLine parse_command_line(int argc, char** argv) {
    CommandLine result;
    // Starting at 1000 keeps these apart from the characters getopt_long also returns: 'd', 'h',
    // 'V', ':' and '?'.
    enum { OPT_LINE = 1000, OPT_TELNET, OPT_CHARSET, OPT_CONSOLE, OPT_SCORES_JSON, OPT_LEAGUE_KEYGEN,
          OPT_LEAGUE_SYNC, OPT_LEAGUE_JSON, OPT_WEB_PAGE };
    // With a null flag pointer getopt_long returns the last column, so --drop-file and -d reach
    // the same case. --console is listed without an argument because its NODE is optional; it is
    // read after the loop.
    static const option long_options[] = {
        {"drop-file", required_argument, nullptr, 'd'}, {"line", required_argument, nullptr, OPT_LINE},
        {"telnet", required_argument, nullptr, OPT_TELNET}, {"charset", required_argument, nullptr, OPT_CHARSET},
        {"console", no_argument, nullptr, OPT_CONSOLE},
        {"scores-json", no_argument, nullptr, OPT_SCORES_JSON},
        {"league-keygen", no_argument, nullptr, OPT_LEAGUE_KEYGEN},
        {"league-sync", no_argument, nullptr, OPT_LEAGUE_SYNC},
        {"league-json", no_argument, nullptr, OPT_LEAGUE_JSON},
        {"web-page", no_argument, nullptr, OPT_WEB_PAGE},
        {"help", no_argument, nullptr, 'h'},            {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    // Keeps getopt_long from printing messages of its own; the wording goes into result.error.
    opterr = 0;
    optind = 0;  // 0, not 1: glibc then starts afresh, as a second parse (tests) needs
    // "+": options stop at the first plain argument, the configuration file.
    // ":": a missing value is told apart from an unknown option.
    for (;;) {
        // Must be taken before the call, which may move optind past the word that typed_option has
        // to name.
        const int index_before = optind;
        const int opt = getopt_long(argc, argv, "+:d:hV", long_options, nullptr);
        if (opt == -1) break;
        // optarg is null for an option without a value, and a std::string must not be built from
        // null.
        const std::string value = optarg ? optarg : "";
        switch (opt) {
            case 'd':
                // An empty drop_file stands for "not given", so an explicitly empty name is
                // refused.
                if (value.empty()) result.error = "the drop file name is empty";
                result.drop_file = value;
                break;
            case OPT_LINE:
                if (!parse_line(value, result.line))
                    result.error = "--line takes stdio, socket:FD, connect:HOST:PORT or local, not '" + value + "'";
                // Only --line sets this; --telnet and --charset change their own fields, which
                // parse_line leaves alone, so their order does not matter.
                result.line.from_command_line = true;
                break;
            case OPT_TELNET:
                if (value == "on")
                    result.line.telnet = TelnetMode::ON;
                else if (value == "off")
                    result.line.telnet = TelnetMode::OFF;
                else
                    result.error = "--telnet takes on or off, not '" + value + "'";
                break;
            case OPT_CHARSET:
                if (value == "cp437")
                    result.line.utf8 = false;
                else if (value == "utf8" || value == "utf-8")
                    result.line.utf8 = true;
                else
                    result.error = "--charset takes cp437 or utf8, not '" + value + "'";
                break;
            case OPT_CONSOLE:
                result.console = true;
                break;
            case OPT_SCORES_JSON:
                result.scores_json = true;
                break;
            case OPT_LEAGUE_KEYGEN:
                result.league_keygen = true;
                break;
            case OPT_LEAGUE_SYNC:
                result.league_sync = true;
                break;
            case OPT_LEAGUE_JSON:
                result.league_json = true;
                break;
            case OPT_WEB_PAGE:
                result.web_page = true;
                break;
            case 'h':
                result.help = true;
                break;
            case 'V':
                result.version = true;
                break;
            case ':':
                result.error = "'" + typed_option(argc, argv, index_before) + "' needs a value";
                break;
            // getopt_long returns '?' for an unknown option, and also for an abbreviation that
            // fits several, such as "--league".
            default:
                result.error = "unknown option '" + typed_option(argc, argv, index_before) + "'";
                break;
        }
        // Leaving after the first error keeps a later one from overwriting it.
        if (!result.error.empty()) return result;
    }
    // optind now stands at the first plain argument. In "my.cfg --telnet on" that is my.cfg, and
    // --telnet is not read.
    if (optind < argc && !result.console) result.config_file = argv[optind];
    // --console: a number is the node, and a configuration file may follow it
    // or stand alone.
    if (optind < argc && result.console) {
        const std::string first = argv[optind];
        // True for an empty argument too, which leaves console_node empty, as if no node had been
        // given.
        const bool number = first.find_first_not_of("0123456789") == std::string::npos;
        if (number)
            result.console_node = first;
        else
            result.config_file = first;
        // "--console 3 my.cfg" sets both node and file; after a file name, nothing further is
        // read.
        if (number && optind + 1 < argc) result.config_file = argv[optind + 1];
    }
    return result;
}
