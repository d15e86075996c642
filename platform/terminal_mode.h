// Raw mode for the terminals the door uses (the caller's line when it is a
// terminal, the sysop's terminal), and putting them back as they were.
#pragma once

// Put a terminal in raw mode: no echo, no line editing, no signals from keys,
// no CR/LF translation either way, 8-bit clean. The old settings are kept.
// Returns false when fd is not a terminal.
bool terminal_make_raw(int fd);

// Put back every terminal changed by terminal_make_raw. Safe to call from a
// signal handler and more than once.
void terminal_restore_all();
