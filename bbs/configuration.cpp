#include "bbs/configuration.h"

#include <strings.h>
#include <unistd.h>

#include <iterator>

#include "bbs/bbs_state.h"
#include "bbs/data_file.h"
#include "door/door_control.h"
#include "door/error_log.h"
#include "door/game_state.h"
#include "platform/dos_atol.h"

std::vector<ConfigEntry> config_keywords;

namespace {

constexpr int CONFIG_LINE_BUFFER = 100;  // a line is read in pieces of at most 99 characters

bool is_word_char(char ch) { return config_word_chars.find(ch) != std::string_view::npos; }

// A value starts at its first keyword character, or at a "/" or "." so that
// Unix paths (/srv/bbs/keno, ./data) can be given.
bool starts_value(char ch) { return is_word_char(ch) || ch == '/' || ch == '.'; }

// Every keyword the file may set, and what it holds.
constexpr struct {
    const char* name;
    ConfigKind kind;
} KEYWORDS[] = {
    {"DORINFO_FILE", CONFIG_TEXT},    {"EXITINFO_FILE", CONFIG_TEXT},     {"BBS_VERSION", CONFIG_NUMBER},
    {"DOOR_PATH", CONFIG_TEXT},       {"ANSI_SCORE_FILE", CONFIG_TEXT},   {"ASCII_SCORE_FILE", CONFIG_TEXT},
    {"BANK_TYPE", CONFIG_TEXT},       {"BANK_PATH", CONFIG_TEXT},         {"MINIMUM_BET", CONFIG_NUMBER},
    {"MAXIMUM_BET", CONFIG_NUMBER},   {"FAKE_PLAY", CONFIG_TEXT},         {"TIME_RETURN", CONFIG_TEXT},
    {"SYSOP_CONSOLE", CONFIG_TEXT},   {"SYSOP_CONSOLE_PATH", CONFIG_TEXT}, {"LOG_PATH", CONFIG_TEXT},
    {"BBS_EVENT", CONFIG_TEXT},       {"LEAGUE_NAME", CONFIG_TEXT},       {"LEAGUE_BOARD", CONFIG_TEXT},
    {"LEAGUE_ADDRESS", CONFIG_TEXT},  {"LEAGUE_HUB", CONFIG_TEXT},        {"LEAGUE_MEMBER", CONFIG_LIST},
    {"LEAGUE_OUTBOUND", CONFIG_TEXT}, {"LEAGUE_INBOUND", CONFIG_TEXT},    {"LEAGUE_ANSI_FILE", CONFIG_TEXT},
    {"LEAGUE_ASCII_FILE", CONFIG_TEXT}, {"LEAGUE_FLAVOUR", CONFIG_TEXT},  {"WEB_PATH", CONFIG_TEXT},
    {"BOARD_NAME", CONFIG_TEXT},
};

// The keywords, none given yet. Built by a loop over the table: one
// constructor call per keyword, not each one's construction laid out in
// line (kilobytes of code run once, at every start-up).
std::vector<ConfigEntry> build_keywords() {
    std::vector<ConfigEntry> keywords;
    keywords.reserve(std::size(KEYWORDS));
    for (const auto& keyword : KEYWORDS) keywords.emplace_back(keyword.name, keyword.kind, std::string(), 0);
    return keywords;
}

const ConfigEntry& entry(const char* name) {
    for (const ConfigEntry& e : config_keywords)
        if (e.name == name) return e;
    static const ConfigEntry none{"", CONFIG_TEXT, "", 0};
    return none;
}

bool equals_any_case(const std::string& text, const char* word) {
    return strcasecmp(text.c_str(), word) == 0;
}

void fatal(const char* message) { report_error(ERROR_FATAL, log_file_name, "%s", message); }

void add_backslash(std::string& dir) {
    if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
}

// What names this node on the lines of a log that several nodes share: the
// node number when the drop file tells it, else the node's folder (the
// current one), since DORINFO1.DEF is the name every node's DORINFO gets on
// most hosts.
std::string log_node_tag() {
    const bool told = bbs.node_number > 0 && !(bbs.drop_kind == DROP_DORINFO && bbs.node_number == 1);
    if (told) return "node " + std::to_string(bbs.node_number);
    char folder[4096];
    return getcwd(folder, sizeof folder) ? std::string(folder) : std::string();
}

// BBS_EVENT's time of day: exactly "HH:MM", 00:00 to 23:59.
bool daily_event_time(const std::string& text, int& hour, int& minute) {
    auto digit = [&](size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
    hour = (text[0] - '0') * 10 + (text[1] - '0');
    minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour <= 23 && minute <= 59;
}

// ---- the league's keywords

bool ascii_alnum(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

// The league's texts without the trailing blanks an editor leaves: an
// address or a key is never followed by one.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// A decimal part of an FTN address: 1 to 5 digits, at most max.
bool ftn_number(std::string_view& text, uint32_t max, uint32_t& value) {
    size_t digits = 0;
    value = 0;
    while (digits < text.size() && digits < 6 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + static_cast<uint32_t>(text[digits++] - '0');
    if (digits == 0 || digits > 5 || value > max) return false;
    text.remove_prefix(digits);
    return true;
}

// zone:net/node or zone:net/node.point, optionally @domain (1 to 8 letters,
// digits, '-', '_'); key gets the four numbers, to tell two addresses apart.
// The league reads these texts with its own reader (league/ftn_address);
// a test holds the two to the same table.
bool ftn_address_text_ok(std::string_view text, uint64_t& key) {
    uint32_t zone = 0, net = 0, node = 0, point = 0;
    auto skip = [&](char ch) {
        if (text.empty() || text.front() != ch) return false;
        text.remove_prefix(1);
        return true;
    };
    if (!ftn_number(text, 32767, zone) || zone == 0 || !skip(':') || !ftn_number(text, 65535, net) || !skip('/') ||
        !ftn_number(text, 65535, node))
        return false;
    if (skip('.') && !ftn_number(text, 65535, point)) return false;
    if (skip('@')) {
        if (text.empty() || text.size() > 8) return false;
        for (char ch : text)
            if (!ascii_alnum(ch) && ch != '-' && ch != '_') return false;
        text = {};
    }
    key = (uint64_t{zone} << 48) | (uint64_t{net} << 32) | (uint64_t{node} << 16) | point;
    return text.empty();
}

// A public key as --league-keygen prints it: 32 bytes in URL-safe base64
// without padding, 43 characters, the last one's two spare bits zero.
bool public_key_text_ok(std::string_view text) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    if (text.size() != 43) return false;
    for (char ch : text)
        if (alphabet.find(ch) == std::string_view::npos) return false;
    return alphabet.find(text.back()) % 4 == 0;
}

// "ADDRESS PUBLICKEY", separated by blanks.
bool league_peer(const std::string& value, LeaguePeer& peer, uint64_t& key) {
    const size_t blank = value.find_first_of(" \t");
    if (blank == std::string::npos) return false;
    const size_t key_start = value.find_first_not_of(" \t", blank);
    if (key_start == std::string::npos) return false;
    peer.address = value.substr(0, blank);
    peer.public_key = value.substr(key_start);
    return ftn_address_text_ok(peer.address, key) && public_key_text_ok(peer.public_key);
}

bool league_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char ch : name)
        if (!ascii_alnum(ch)) return false;
    return true;
}

// Printable in code page 437: no control byte, no DEL, no 0xFF.
bool board_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 30) return false;
    for (char ch : name) {
        const auto b = static_cast<uint8_t>(ch);
        if (b < 0x20 || b == 0x7f || b == 0xff) return false;
    }
    return true;
}

// None of the league's keywords, or all it needs: a partial set is a fault.
void load_league() {
    static const char* const keywords[] = {"LEAGUE_NAME",    "LEAGUE_BOARD",    "LEAGUE_ADDRESS",
                                           "LEAGUE_HUB",     "LEAGUE_MEMBER",   "LEAGUE_OUTBOUND",
                                           "LEAGUE_INBOUND", "LEAGUE_ANSI_FILE", "LEAGUE_ASCII_FILE",
                                           "LEAGUE_FLAVOUR"};
    bool any = false;
    for (const char* k : keywords) any = any || entry(k).given;
    if (!any) return;

    for (const char* k : {"LEAGUE_NAME", "LEAGUE_BOARD", "LEAGUE_ADDRESS", "LEAGUE_OUTBOUND", "LEAGUE_INBOUND"})
        if (!entry(k).given) report_error(ERROR_FATAL, log_file_name, "Configuration Error, %s not set", k);
    const std::string name = trimmed(entry("LEAGUE_NAME").text);
    if (!league_name_ok(name)) fatal("Configuration Error, LEAGUE_NAME must be 1 to 8 letters and digits");
    const std::string board = trimmed(entry("LEAGUE_BOARD").text);
    if (!board_name_ok(board)) fatal("Configuration Error, LEAGUE_BOARD must be 1 to 30 printable characters");
    const std::string address = trimmed(entry("LEAGUE_ADDRESS").text);
    uint64_t own = 0;
    if (!ftn_address_text_ok(address, own))
        fatal("Configuration Error, LEAGUE_ADDRESS must be an FTN address, zone:net/node or zone:net/node.point");
    const std::string outbound = trimmed(entry("LEAGUE_OUTBOUND").text);
    const std::string inbound = trimmed(entry("LEAGUE_INBOUND").text);
    if (outbound.empty()) fatal("Configuration Error, LEAGUE_OUTBOUND not set");
    if (inbound.empty()) fatal("Configuration Error, LEAGUE_INBOUND not set");

    const bool hub_given = entry("LEAGUE_HUB").given;
    const std::vector<std::string>& member_lines = entry("LEAGUE_MEMBER").lines;
    if (hub_given && entry("LEAGUE_MEMBER").given)
        fatal("Configuration Error, LEAGUE_HUB and LEAGUE_MEMBER cannot both be set: a member names its hub, the hub "
              "its members");
    if (!hub_given && !entry("LEAGUE_MEMBER").given) fatal("Configuration Error, LEAGUE_HUB or LEAGUE_MEMBER not set");
    LeaguePeer hub;
    std::vector<LeaguePeer> members;
    if (hub_given) {
        uint64_t key = 0;
        if (!league_peer(trimmed(entry("LEAGUE_HUB").text), hub, key))
            fatal("Configuration Error, LEAGUE_HUB must be an FTN address and a public key");
        if (key == own) fatal("Configuration Error, LEAGUE_HUB is this board's own LEAGUE_ADDRESS");
    } else {
        if (member_lines.size() > LEAGUE_MEMBERS_MAX)
            fatal("Configuration Error, more than 2000 LEAGUE_MEMBER lines");
        std::vector<uint64_t> seen{own};
        for (const std::string& line : member_lines) {
            LeaguePeer peer;
            uint64_t key = 0;
            if (!league_peer(trimmed(line), peer, key))
                fatal("Configuration Error, LEAGUE_MEMBER must be an FTN address and a public key");
            for (uint64_t other : seen)
                if (other == key)
                    report_error(ERROR_FATAL, log_file_name,
                                 "Configuration Error, LEAGUE_MEMBER %s is this board or a member given twice",
                                 peer.address.c_str());
            seen.push_back(key);
            members.push_back(std::move(peer));
        }
    }

    bbs.league_name = name;
    bbs.league_board = board;
    bbs.league_address = address;
    bbs.league_hub = hub;
    bbs.league_members = std::move(members);
    bbs.league_outbound = outbound;
    bbs.league_inbound = inbound;
    add_backslash(bbs.league_outbound);
    add_backslash(bbs.league_inbound);
    bbs.league_ansi_path = trimmed(entry("LEAGUE_ANSI_FILE").text);
    bbs.league_ascii_path = trimmed(entry("LEAGUE_ASCII_FILE").text);
    // The flow file's flavour: by default the hub's files wait for its
    // members to poll, a member's go to the hub at once.
    bbs.league_flavour = hub_given ? "crash" : "hold";
    if (entry("LEAGUE_FLAVOUR").given) {
        const std::string flavour = trimmed(entry("LEAGUE_FLAVOUR").text);
        bool known = false;
        for (const char* word : {"normal", "crash", "direct", "hold"})
            if (equals_any_case(flavour, word)) {
                bbs.league_flavour = word;
                known = true;
            }
        if (!known) fatal("Configuration Error, LEAGUE_FLAVOUR must be normal, crash, direct or hold");
    }
}

// The web page's folder and the board's name on it, both optional.
void load_web_page() {
    bbs.web_path = trimmed(entry("WEB_PATH").text);
    if (!bbs.web_path.empty()) add_backslash(bbs.web_path);
    bbs.board_name = trimmed(entry("BOARD_NAME").text);
}

}  // namespace

void config_parse_line(std::vector<ConfigEntry>& keywords, std::string_view line) {
    // The line end: CR LF, or a lone LF as Unix editors write it. A piece of
    // an over-long line has none; it loses its last two characters.
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        line.remove_suffix(2);
    else if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    else
        line.remove_suffix(line.size() < 2 ? line.size() : 2);

    size_t i = 0;
    while (i < line.size() && !is_word_char(line[i])) ++i;
    const size_t word_start = i;
    while (i < line.size() && is_word_char(line[i])) ++i;
    const std::string keyword(line.substr(word_start, i - word_start));
    while (i < line.size() && !starts_value(line[i])) ++i;
    std::string_view value = line.substr(i);
    if (keyword.empty()) return;

    for (ConfigEntry& e : keywords) {
        if (strcasecmp(e.name.c_str(), keyword.c_str()) != 0) continue;
        e.given = true;
        if (e.kind == CONFIG_LIST) {
            if (e.lines.size() < CONFIG_LIST_MAX) e.lines.emplace_back(value.substr(0, TEXT_SETTING_MAX));
        } else if (e.kind == CONFIG_TEXT)
            e.text = std::string(value.substr(0, TEXT_SETTING_MAX));
        else
            e.number = dos_atol(value);
        return;
    }
}

bool read_config_file(std::vector<ConfigEntry>& keywords, const std::string& file_name) {
    DosFile* file = open_data_file(OPEN_READ, file_name, file_name, false);
    if (!file) return true;
    char line[CONFIG_LINE_BUFFER];
    // The read that reaches the end of the file is not processed: a last
    // line without its line end is ignored.
    while (dos_gets(file, line, sizeof line) && !dos_eof(file)) {
        if (line[0] == '#' || line[0] == ';') continue;
        config_parse_line(keywords, line);
    }
    dos_close(file);
    return false;
}

void load_configuration() {
    config_keywords = build_keywords();
    if (read_config_file(config_keywords, bbs.config_file_name))
        report_error(ERROR_FATAL, log_file_name, "Unable to Open/Read Configuration File %s",
                     bbs.config_file_name.c_str());

    // The log's folder is taken first, so that every fault found from here
    // on is logged where the sysop keeps the log.
    bbs.log_path = entry("LOG_PATH").text;
    if (!bbs.log_path.empty()) {
        add_backslash(bbs.log_path);
        error_log_place(bbs.log_path, log_node_tag);
    }

    // A drop file named on the command line replaces DORINFO_FILE. Without
    // EXITINFO_FILE the door runs on the drop file alone, and BBS_VERSION,
    // the EXITINFO layout, is not needed.
    if (bbs.drop_file_path.empty()) {
        if (entry("DORINFO_FILE").text.empty()) fatal("Configuration Error, DORINFO_FILE not set");
        bbs.dorinfo_path = entry("DORINFO_FILE").text;
    }
    bbs.exitinfo_path = entry("EXITINFO_FILE").text;
    bbs.exitinfo_used = !bbs.exitinfo_path.empty();
    const int32_t version = entry("BBS_VERSION").number;
    if (bbs.exitinfo_used && version == 0) fatal("Configuration Error, BBS_VERSION not set");
    if (entry("DOOR_PATH").text.empty()) fatal("Configuration Error, DOOR_PATH not set");
    bbs.door_path = entry("DOOR_PATH").text;

    if (!entry("ANSI_SCORE_FILE").text.empty()) bbs.ansi_bulletin_path = entry("ANSI_SCORE_FILE").text;
    if (!entry("ASCII_SCORE_FILE").text.empty()) bbs.ascii_bulletin_path = entry("ASCII_SCORE_FILE").text;
    bbs.bank_path = entry("BANK_PATH").text;

    game.minimum_bet = static_cast<int16_t>(static_cast<uint16_t>(entry("MINIMUM_BET").number));
    game.maximum_bet = static_cast<int16_t>(static_cast<uint16_t>(entry("MAXIMUM_BET").number));
    if (game.minimum_bet < 1 || game.minimum_bet > 100) game.minimum_bet = 1;
    if (game.maximum_bet < 1 || game.maximum_bet > 100) game.maximum_bet = 10;
    if (game.minimum_bet > game.maximum_bet) {
        game.minimum_bet = 1;
        game.maximum_bet = 10;
    }

    if (version == 1)
        door_control(171, DC_EXITINFO_KIND);
    else if (version == 2)
        door_control(172, DC_EXITINFO_KIND);
    else if (bbs.exitinfo_used)
        fatal("Configuration Error, BBS_VERSION must be 1 or 2");

    const std::string& time_return = entry("TIME_RETURN").text;
    if (time_return.empty())
        bbs.time_return = bbs.exitinfo_used ? TIME_RETURN_EXITINFO : TIME_RETURN_NONE;
    else if (equals_any_case(time_return, "EXITINFO"))
        bbs.time_return = TIME_RETURN_EXITINFO;
    else if (equals_any_case(time_return, "DOOR_SYS"))
        bbs.time_return = TIME_RETURN_DOOR_SYS;
    else if (equals_any_case(time_return, "MODUSER"))
        bbs.time_return = TIME_RETURN_MODUSER;
    else if (equals_any_case(time_return, "NONE"))
        bbs.time_return = TIME_RETURN_NONE;
    else
        fatal("Configuration Error, TIME_RETURN must be EXITINFO, DOOR_SYS, MODUSER or NONE");
    if (bbs.time_return == TIME_RETURN_EXITINFO && !bbs.exitinfo_used)
        fatal("Configuration Error, TIME_RETURN EXITINFO needs EXITINFO_FILE");

    const std::string& event = entry("BBS_EVENT").text;
    if (event.empty() || equals_any_case(event, "DROP_FILE"))
        bbs.event_source = EVENT_FROM_DROP_FILE;
    else if (equals_any_case(event, "NONE"))
        bbs.event_source = EVENT_NONE;
    else if (daily_event_time(event, bbs.event_hour, bbs.event_minute))
        bbs.event_source = EVENT_DAILY;
    else
        fatal("Configuration Error, BBS_EVENT must be DROP_FILE, NONE or a time of day HH:MM");

    const std::string& bank = entry("BANK_TYPE").text;
    bbs.bank_type = equals_any_case(bank, "VTR") ? BANK_VTR
                    : equals_any_case(bank, "THE_BANK") ? BANK_THE_BANK
                                                       : BANK_OFF;
    if (equals_any_case(entry("FAKE_PLAY").text, "OFF")) game.fake_play_allowed = 0;
    if (equals_any_case(entry("SYSOP_CONSOLE").text, "OFF")) bbs.console_allowed = false;
    bbs.console_path = entry("SYSOP_CONSOLE_PATH").text;

    add_backslash(bbs.door_path);
    add_backslash(bbs.bank_path);
    load_league();
    load_web_page();
}

bool config_door_path(const std::string& config_file, std::string& door_path, std::string& error) {
    const std::string name = config_file.empty() ? "VTR-KENO.CFG" : config_file;
    std::vector<ConfigEntry> keywords = {{"DOOR_PATH", CONFIG_TEXT, "", 0}};
    if (read_config_file(keywords, name)) {
        error = "can't read the configuration file " + name;
        return false;
    }
    door_path = keywords[0].text;
    if (door_path.empty()) {
        error = name + ": Configuration Error, DOOR_PATH not set";
        return false;
    }
    if (door_path.back() != '\\' && door_path.back() != '/') door_path.push_back('\\');
    return true;
}
