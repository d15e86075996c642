/*
 * Builds a league board's folders and configuration, runs the door's own commands in them and
 * plays calls on its nodes through a scripted caller. make comes first, since the other methods
 * use the paths it sets. make_key then writes a bare configuration and reads the key the door
 * prints, and write_league_config replaces that configuration, so each peer it names must have its
 * key by then.
 */
#include "league_board.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "caller_play.h"
#include "node_files.h"
#include "time_scale.h"

void LeagueBoard::make(const ScratchDir& dir, const std::string& board_name, const std::string& board_address) {
    name = board_name;
    address = board_address;
    root = dir.file(name);
    door = root + "/door";
    // log_folder can be pointed elsewhere after make, but before a configuration is written:
    // LOG_PATH and log() both follow it.
    log_folder = root;
    // mkdir makes only the last folder of a path, so the root has to come before the door and node
    // folders.
    mkdir(root.c_str(), 0755);
    mkdir(door.c_str(), 0755);
    for (int n = 0; n < 2; ++n) {
        nodes[n] = root + "/node" + std::to_string(n + 1);
        mkdir(nodes[n].c_str(), 0755);
    }
}

std::string LeagueBoard::log() const { return read_file(log_folder + "/VTR-KENO.LOG"); }

void LeagueBoard::write_dorinfo(int n, const std::string& first, const std::string& last) const {
    write_file(nodes[n] + "/DORINFO1.DEF", dos_text({name, "PAT", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", first,
                                                     last, "SPRINGFIELD", "1", "100", "60"}));
}

void LeagueBoard::write_config(const std::vector<std::string>& league_lines) const {
    // DORINFO_FILE names no folder, so the same lines serve both nodes although each has its own
    // drop file.
    std::vector<std::string> lines = {"DORINFO_FILE DORINFO1.DEF", "DOOR_PATH " + door, "LOG_PATH " + log_folder};
    lines.insert(lines.end(), league_lines.begin(), league_lines.end());
    for (const std::string& node : nodes) write_file(node + "/VTR-KENO.CFG", dos_text(lines));
}

void LeagueBoard::write_league_config(const std::string& peer_keyword, const std::vector<const LeagueBoard*>& peers,
                                      const std::vector<std::string>& more) const {
    // binkd's folders are read here and make does not set them, so they must be filled in before
    // this call.
    std::vector<std::string> lines = {"LEAGUE_NAME " + league, "LEAGUE_BOARD " + name, "LEAGUE_ADDRESS " + address,
                                      "LEAGUE_OUTBOUND " + binkd.outbound, "LEAGUE_INBOUND " + binkd.inbound};
    for (const LeagueBoard* peer : peers) lines.push_back(peer_keyword + " " + peer->address + " " + peer->public_key);
    lines.insert(lines.end(), more.begin(), more.end());
    write_config(lines);
}

bool LeagueBoard::make_key() {
    write_config({});
    const CommandRun run = run_door_command(nodes[0], "--league-keygen VTR-KENO.CFG");
    if (run.code != 0) {
        ADD_FAILURE() << name << ": --league-keygen: " << run.err;
        return false;
    }
    // The key is the first line of the output; if there is no newline, find gives npos and substr
    // takes it all.
    public_key = run.out.substr(0, run.out.find('\n'));
    return !public_key.empty();
}

CommandRun LeagueBoard::sync(const std::string& prefix) const {
    return run_door_command(nodes[0], "--league-sync VTR-KENO.CFG", prefix);
}

// A failure on the way ends the call early and returns the results so far, so the list can be
// shorter than sessions.
std::vector<int> play_call(const LeagueBoard& board, int node, const std::vector<std::vector<int>>& sessions,
                           const DoorProcess::Options& options) {
    std::vector<int> results;
    DoorProcess door;
    if (!door.start(board.nodes[node], options)) {
        ADD_FAILURE() << board.name << ": the door did not start";
        return results;
    }
    EXPECT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0) << door.output;
    for (const std::vector<int>& spots : sessions) {
        door.send("P");
        EXPECT_EQ(door.wait_for_next({"(Q)uit : "}, scaled_ms(15000)), 0);
        int winnings = 0;
        if ((!spots.empty() && !caller_marks(door, spots)) || !caller_plays_hand(door, winnings)) {
            ADD_FAILURE() << board.name << ": what the caller saw last: "
                          << door.output.substr(door.output.size() > 1500 ? door.output.size() - 1500 : 0);
            return results;
        }
        door.send("Q");
        const int said = door.wait_for_next({"made a profit of ", "made a loss of ", "broke even"}, scaled_ms(15000));
        // The number starts here, after the matched words. The place is kept because the next wait
        // moves position on, and that wait also makes sure the whole number has arrived before it
        // is read.
        const size_t number_at = door.position;
        EXPECT_EQ(door.wait_for_next({"Press"}, scaled_ms(15000)), 0);
        if (said < 0) {
            ADD_FAILURE() << board.name << ": no session's result shown";
            return results;
        }
        // The index of the matched phrase gives the sign: "made a loss of 12" is index 1 and gives
        // -12, and "broke even" has no number to read.
        const int minutes = said == 2 ? 0 : std::atoi(door.output.c_str() + number_at);
        results.push_back(said == 1 ? -minutes : minutes);
        door.send(" ");
        EXPECT_EQ(door.wait_for_next({"Please choose an option : "}, scaled_ms(15000)), 0);
    }
    door.send("QY");
    // A call ended from the menu is expected to give 1 here, not 0.
    EXPECT_EQ(door.wait_exit(scaled_ms(15000)), 1) << board.name;
    return results;
}
