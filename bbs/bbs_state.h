// What the door takes from the BBS and the sysop's configuration: settings
// written once at start-up and read by the rest of the program.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum BankType : uint8_t {
    BANK_OFF = 0,       // no time bank
    BANK_VTR = 1,       // deposit records in "VTR-BANK.EXT"
    BANK_THE_BANK = 2,  // deposit lines in "THEBANK.EXT"
};

constexpr size_t EXITINFO_V1_SIZE = 1493;
constexpr size_t EXITINFO_V2_SIZE = 2363;
constexpr size_t TEXT_SETTING_MAX = 79;  // longest text a setting holds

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
};

extern BbsState bbs;
