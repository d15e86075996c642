// The door started as another user of the machine (uid and gid 65534, no
// supplementary groups, through setpriv), as a second account on the BBS
// machine would start it.
//
// The build tree may sit in a folder only its owner can enter (a fresh
// clone under mktemp -d is 0700), where the other user could not even start
// the binary. So the other user runs a copy of it, in a scratch folder that
// everyone may enter, removed afterwards.
#pragma once

#include <string>
#include <vector>

struct OtherUserDoor {
    std::string folder;       // the scratch folder (0755) holding the copy
    std::string binary;       // the copy of the door, or empty when there is none
    std::string skip_reason;  // why the door cannot run as another user here

    OtherUserDoor();
    ~OtherUserDoor();
    OtherUserDoor(const OtherUserDoor&) = delete;
    OtherUserDoor& operator=(const OtherUserDoor&) = delete;

    bool ready() const { return !binary.empty(); }
    // A shell command that runs the copy as the other user from the scratch
    // folder: the NAME=value settings, then the copy, then the arguments
    // (both given as shell words; the caller adds any redirections).
    std::string shell_command(const std::string& env_settings, const std::string& args) const;
    // The words that run the copy as the other user (for DoorProcess).
    std::vector<std::string> command_words() const;
};

constexpr int OTHER_USER_ID = 65534;  // nobody / nogroup

// Whether a user who is neither the owner nor in the group may enter the
// folder: every folder on its way from / must grant others search (x). When
// not, `why` names the first one that does not.
bool folder_open_to_others(const std::string& path, std::string& why);
