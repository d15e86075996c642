// vtr-keno --console [NODE]: the sysop's console. Lists the calls in
// progress on this machine (node, caller, what the caller is doing, minutes
// left) and attaches to the one the sysop picks, or to the call on NODE.
// Attached, the sysop's terminal shows the call as a local call shows it
// (title row, the caller's screen, status row) and the sysop's keys are the
// call's local keyboard: Alt-K, Alt-C, the arrow keys for time. Ctrl-]
// detaches and leaves the call going.
#pragma once

#include <string>

// The calls are looked for in the folder the configuration's
// SYSOP_CONSOLE_PATH names (config_file, else VTR-KENO.CFG when there is
// one), or in the door's usual folder. Only calls of this user are shown.
//
// A call that is busy (it does not answer in time: its queue of connections
// full, say), or has every console place taken, is tried again for a few
// seconds; the console then says which it was, and says there is no such
// call, or that the call has ended, only when its socket is gone (or
// nobody listens there any more).
//
// Returns the program's exit code: 0 after a detach or the call's end, 1
// when there is no such call, NODE has several calls (the list tells them
// apart by process number: choose by number), the call is busy, refused
// the console, has every console place taken or let the console go, 2
// when this is no terminal to attach on.
int run_console(const std::string& node, const std::string& config_file);
