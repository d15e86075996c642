/*
 * Plays the caller's side of the door by waiting for each prompt before typing the answer, and
 * reads a process's CPU time from /proc. Marking and playing both start and end at the game
 * prompt, so they can follow one another in a test.
 */
#include "caller_play.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scratch_dir.h"

bool caller_marks(DoorProcess& door, const std::vector<int>& numbers) {
    door.send("M");
    for (int n : numbers) {
        if (door.wait_for_next({"Enter number to toggle, [return] to exit : "}) != 0) {
            ADD_FAILURE() << "no marking prompt before " << n;
            return false;
        }
        door.send(std::to_string(n) + "\r");
    }
    // The prompt returns after the last number too, and an empty Enter there leaves marking. Enter
    // is sent only if that prompt came.
    const bool back = door.wait_for_next({"Enter number to toggle, [return] to exit : "}) == 0 &&
                      (door.send("\r"), door.wait_for_next({"(Q)uit : "}) == 0);
    if (!back) ADD_FAILURE() << "marking did not end at the game prompt";
    return back;
}

bool caller_plays_hand(DoorProcess& door, int& winnings) {
    door.send("P");
    if (door.wait_for_next({"Player's Winnings, "}, 20000) != 0) {
        ADD_FAILURE() << "the hand did not end";
        return false;
    }
    // Read before the next wait, which moves on through the output.
    winnings = std::atoi(door.output.c_str() + door.position);
    if (door.wait_for_next({"(Q)uit : "}) != 0) {
        ADD_FAILURE() << "no game prompt after the hand";
        return false;
    }
    return true;
}

long process_cpu_ticks(pid_t pid) {
    const std::string text = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself hold spaces or ')', so fields are
    // counted from the last one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    long utime = 0, stime = 0;
    // After the name: state, then fields 4 to 13, then utime and stime.
    std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime);
    return utime + stime;
}
