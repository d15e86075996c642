// A board of the league as the end-to-end tests build it: the door folder
// its nodes share, two node folders (each with its drop file and
// configuration), its log folder and its mailer's folders; its key pair
// from the real --league-keygen, its configuration, a call played on one
// of its nodes, and its --league-sync run as cron runs it.
#pragma once

#include <string>
#include <vector>

#include "binkd_board.h"
#include "door_process.h"
#include "scratch_dir.h"

struct LeagueBoard {
    std::string name, address, root, door, log_folder;
    std::string nodes[2];
    std::string public_key;  // as --league-keygen printed it
    std::string league = "KENOLG";
    BinkdBoard binkd;

    // The folders under the scratch folder, named for the board.
    void make(const ScratchDir& dir, const std::string& board_name, const std::string& board_address);
    std::string door_path() const { return door + "/"; }
    std::string log() const;

    // The drop file of a caller on node n (0 or 1).
    void write_dorinfo(int n, const std::string& first, const std::string& last) const;
    // Both nodes' configuration: the board's folders and these lines.
    void write_config(const std::vector<std::string>& league_lines) const;
    // The league's keywords: a member names its hub, the hub its members;
    // more lines (LEAGUE_FLAVOUR, say) after them.
    void write_league_config(const std::string& peer_keyword, const std::vector<const LeagueBoard*>& peers,
                             const std::vector<std::string>& more = {}) const;
    // The board's key pair, made as the sysop makes it (the configuration
    // names DOOR_PATH only, since the other boards' keys are not known yet).
    bool make_key();
    // --league-sync on node 1, after the words of prefix (an environment
    // for a faked clock, prlimit ...).
    CommandRun sync(const std::string& prefix = "") const;
};

// One call on a node: the caller plays a session of one hand per entry of
// spots (marked first; none: the spots the last session left), then
// leaves. The results the caller was told, one per session.
std::vector<int> play_call(const LeagueBoard& board, int node, const std::vector<std::vector<int>>& sessions,
                           const DoorProcess::Options& options = {});

