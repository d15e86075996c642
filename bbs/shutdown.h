// The single way back to the BBS: tells the caller why the call ends,
// settles the time beyond the next BBS event, writes EXITINFO back, gives
// back the screen and the driver, and ends the program with exit code 1.
#pragma once

constexpr int EXIT_CODE_DOOR = 1;

[[noreturn]] void door_exit();
