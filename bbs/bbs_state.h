// What the door takes from the BBS and the sysop's configuration: settings
// written once at start-up and read by the rest of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum BankType : uint8_t {
    BANK_OFF = 0,       // no time bank
    BANK_VTR = 1,       // deposit records in "VTR-BANK.EXT"
    BANK_THE_BANK = 2,  // deposit lines in "THEBANK.EXT"
};

// The kinds of drop file a BBS leaves for a call.
enum DropKind : uint8_t {
    DROP_DORINFO = 0,  // DORINFO1.DEF or DORINFOn.DEF
    DROP_DOOR32 = 1,   // DOOR32.SYS
    DROP_DOOR_SYS = 2, // DOOR.SYS, 31 or 52 lines
};

// Where the caller's new time goes at the end of the call.
enum TimeReturn : uint8_t {
    TIME_RETURN_NONE = 0,      // nowhere: the minutes count for this call only
    TIME_RETURN_EXITINFO = 1,  // EXITINFO.BBS, minutes used and allowed
    TIME_RETURN_DOOR_SYS = 2,  // line 42 of DOOR.SYS, the caller's time credits
    TIME_RETURN_MODUSER = 3,   // MODUSER.DAT beside the drop file, line 9
};

// Where the BBS's next event comes from (BBS_EVENT).
enum EventSource : uint8_t {
    EVENT_FROM_DROP_FILE = 0,  // the drop file's or EXITINFO's event, if it names one
    EVENT_NONE = 1,            // no event at all, whatever the files say
    EVENT_DAILY = 2,           // the sysop's time of day, every day
};

constexpr size_t EXITINFO_V1_SIZE = 1493;
constexpr size_t EXITINFO_V2_SIZE = 2363;
constexpr size_t TEXT_SETTING_MAX = 79;  // longest text a setting holds
constexpr size_t LEAGUE_MEMBERS_MAX = 2000;  // LEAGUE_MEMBER lines on a hub

// A board of the league as the configuration names it: its FTN address and
// its public key, both as written (checked, not yet decoded; league/ reads
// them).
struct LeaguePeer {
    std::string address;     // zone:net/node[.point][@domain]
    std::string public_key;  // 43 characters of URL-safe base64
};

struct BbsState {
    std::string config_file_name = "VTR-KENO.CFG";   // the keyword file read at start-up
    std::string dorinfo_path = "DORINFO1.DEF";       // the BBS's drop file
    std::string exitinfo_path = "EXITINFO.BBS";      // the BBS's record of the call
    std::string door_path;                           // folder of the score file, ends in a backslash
    std::string bank_path;                           // folder of the time-bank file, ends in a backslash
    std::string ansi_bulletin_path = "VTR-KENO.ANS"; // score bulletins, as configured
    std::string ascii_bulletin_path = "VTR-KENO.ASC";
    uint8_t bank_type = BANK_OFF;
    std::string user_name;                           // the caller's first and last name
    std::array<uint8_t, EXITINFO_V2_SIZE> exitinfo_image{};  // EXITINFO as read, written back at exit
    bool exitinfo_read = false;                      // the image came from the file: it goes back at the file's size
    std::string exitinfo_beyond;                     // the file's bytes past the image, handed back as they were
    size_t exitinfo_size = 0;                        // the file's size as read
    bool exitinfo_used = true;                       // EXITINFO_FILE is set: read at start, maybe written back
    std::string drop_file_path;                      // -d on the command line; empty: DORINFO_FILE
    uint8_t drop_kind = DROP_DORINFO;                // what the drop file is
    std::string drop_file_text;                      // the drop file as read at start-up (its first 64 KiB)
    uint8_t time_return = TIME_RETURN_EXITINFO;      // TIME_RETURN, or its default
    int32_t time_limit_at_start = 0;                 // door_kit.time_limit as the drop file gave it
    int32_t event_minutes_dropped = 0;               // minutes beyond the event taken without a bank
    int64_t door_sys_credits = 0;                    // DOOR.SYS line 42 as read at start-up (TIME_RETURN DOOR_SYS)
    int32_t exitinfo_minutes_at_read = 0;            // the caller's minutes left when EXITINFO was read
    int node_number = 0;                             // the BBS node of the call, 0 when unknown
    bool console_allowed = true;                     // SYSOP_CONSOLE is not OFF: consoles may attach
    std::string console_path;                        // SYSOP_CONSOLE_PATH: the consoles' folder, or empty
    bool console_opened = false;                     // the call's console was opened (after its first screen)
    std::string log_path;                            // LOG_PATH: the log's folder, ends in a backslash; empty: the current folder
    uint8_t event_source = EVENT_FROM_DROP_FILE;     // BBS_EVENT
    int event_hour = 0, event_minute = 0;            // BBS_EVENT HH:MM
    // The league: all empty when no league keyword is given (the league is
    // off); otherwise checked complete: name, board, address, both folders,
    // and either the hub (on a member) or at least one member (on the hub).
    std::string league_name;                         // LEAGUE_NAME, 1..8 letters and digits
    std::string league_board;                        // LEAGUE_BOARD, 1..30 printable CP437
    std::string league_address;                      // LEAGUE_ADDRESS, this board's FTN address
    LeaguePeer league_hub;                           // LEAGUE_HUB; address empty on the hub itself
    std::vector<LeaguePeer> league_members;          // LEAGUE_MEMBER lines, on the hub
    std::string league_outbound;                     // LEAGUE_OUTBOUND, ends in a backslash
    std::string league_inbound;                      // LEAGUE_INBOUND, ends in a backslash
    std::string league_ansi_path;                    // LEAGUE_ANSI_FILE, or empty: none
    std::string league_ascii_path;                   // LEAGUE_ASCII_FILE, or empty: none
    std::string league_flavour;                      // LEAGUE_FLAVOUR: normal, crash, direct or hold (the role's default)
    std::string web_path;                            // WEB_PATH: the web page's folder, ends in a backslash; empty: no page
    std::string board_name;                          // BOARD_NAME: the board's name on the web page, or empty
};

extern BbsState bbs;

// The league keywords were given: the league is on.
inline bool league_configured() { return !bbs.league_name.empty(); }
