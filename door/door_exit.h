// The single way back to the BBS: tells the caller why the call ends, has
// the BBS layer settle the time beyond the next event and hand the time
// back, gives back the screen and the driver, and ends the program with exit
// code 1. The door kit knows no drop file: the BBS layer installs its steps
// at start-up (bbs/shutdown.h).
#pragma once

constexpr int EXIT_CODE_DOOR = 1;

struct DoorExitSteps {
    void (*settle_event)() = nullptr;    // no exit reason shown: the time beyond the event, lost or banked
    void (*hand_time_back)() = nullptr;  // the caller's time to the BBS, by the configured route
};

// The steps of the BBS layer; until they are installed the door hands no
// time back.
extern DoorExitSteps door_exit_steps;

[[noreturn]] void door_exit();
