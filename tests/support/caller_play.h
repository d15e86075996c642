// What a caller types to play, as the end-to-end tests type it: marking
// spots from the game prompt and playing one hand. Each returns false (and
// records a test failure) when the door does not answer as expected.
#pragma once

#include <sys/types.h>

#include <vector>

#include "door_process.h"

// From the game prompt "(Q)uit : ": M, each number and Enter, then Enter;
// back at the game prompt.
bool caller_marks(DoorProcess& door, const std::vector<int>& numbers);

// From the game prompt: P, the hand to its end, back at the game prompt.
// The hand's winnings through winnings (the stake is not taken off).
bool caller_plays_hand(DoorProcess& door, int& winnings);

// CPU time a process has used, in clock ticks (user and system).
long process_cpu_ticks(pid_t pid);
