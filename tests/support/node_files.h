// The files a BBS leaves in a node folder for the door, as the end-to-end
// tests write them: the configuration, DORINFO1.DEF and a version-1
// EXITINFO.BBS, and readers of what the door hands back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scratch_dir.h"

constexpr size_t EXITINFO_ALLOWED = 435;  // EXITINFO version 1: minutes allowed
constexpr size_t EXITINFO_USED = 387;     // and minutes used

// Lines joined with CR LF after each.
std::string dos_text(const std::vector<std::string>& lines);

// The little-endian 16-bit number at offset, or -99999 past the end.
int int16_at(const std::string& bytes, size_t offset);

// An event time that lies almost a day ahead: a minute before now.
std::string event_far_away();

// The bytes of a score file of this month (so that a call's start resets
// nothing), its month's profit as given and its tables empty.
std::string this_months_scores(int32_t month_profit);

struct NodeFiles {
    ScratchDir node;

    // VTR-KENO.CFG naming DORINFO1.DEF, EXITINFO.BBS (version 1) and the
    // node folder as DOOR_PATH, then the extra lines.
    void write_config(const std::vector<std::string>& extra = {});
    void write_dorinfo(const std::string& graphics, const std::string& minutes, const std::string& port = "COM1");
    void write_exitinfo(const std::string& event, int used, int allowed);
    std::string exitinfo() const { return read_file(node.file("EXITINFO.BBS")); }
    std::string log() const { return read_file(node.file("VTR-KENO.LOG")); }
};
