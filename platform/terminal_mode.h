// Raw mode for the terminals the door uses (the caller's line when it is a
// terminal, the sysop's terminal), and putting them back as they were.
//
// Terminals are told apart by what they are, not by descriptor: a terminal
// reached through two descriptors (standard input and output of a BBS
// host's pseudo-terminal, or one of them and /dev/tty) is saved once, made
// raw once and given back once, with the modes it had before the door
// touched it.
#pragma once

// Whether fd is this process's controlling terminal: a terminal whose
// session is the door's own. True for a descriptor of /dev/tty, and for
// standard input or output when a BBS host started the door on a terminal
// of its own (openpty, setsid, TIOCSCTTY), whether or not the door leads
// that session.
bool terminal_is_controlling(int fd);

// Whether both descriptors lead to the same terminal. /dev/tty reports a
// device number of its own, so a device comparison alone never matches it
// with the terminal behind it; the controlling terminal is matched by its
// session instead.
bool terminal_same(int a, int b);

// Put a terminal in raw mode: no echo, no line editing, no signals from keys,
// no CR/LF translation either way, 8-bit clean. The old settings are kept.
// Returns false when fd is not a terminal.
bool terminal_make_raw(int fd);

// Put back every terminal changed by terminal_make_raw, last changed first.
// Safe to call from a signal handler and more than once.
void terminal_restore_all();
