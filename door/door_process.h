// The running process: start-up of the platform layer, the waits that send
// pending output, and the one way the program ends.
#pragma once

#include <string>
#include <string_view>

#include "platform/termination.h"  // platform_termination_requested

// The signals of a failed write ignored, for every command of the program:
// a write to a pipe nobody reads fails with EPIPE, one past the file size
// limit (RLIMIT_FSIZE) with EFBIG, and each is reported as any other write
// error instead of ending the program. Called first thing by main.
void platform_ignore_write_signals();

// Signal handling and the search for the sysop's terminal, for a call.
// Called by the program once the command line asks for a call; tests do
// not call it.
void platform_start();

// Make the caller's line of the line choice ready before the call starts:
// check an inherited socket, connect to a host that listens for the door.
// False, with what went wrong, when there is no line to be had.
bool platform_prepare_line(std::string& error);

// Offer the call to sysop consoles (see console_server.h); false with why
// when there is no console socket.
bool platform_open_console(std::string& error);

// Choose the caller's line, the sysop's keyboard and screen for a call on
// the given driver port (-1 for a local call). The driver calls this on its
// first use.
void platform_attach(int port);

// Send what is queued for the caller and paint the sysop's screen.
void platform_flush();

// The caller's pace: wait ms milliseconds (output is sent first), or less
// when the caller hangs up or the door is told to stop; no wait at all once
// the caller is gone.
void platform_delay(int ms);

// A pause for the sysop to read the screen: ms milliseconds whatever the
// caller does (output is sent first).
void platform_pause(int ms);

// A pass of a key wait found nothing: send output, then sleep until input
// arrives or ms milliseconds have passed (less when a half-read key sequence
// or a console's screen on its way needs a look sooner).
void platform_idle(int ms);

// Someone sees the sysop's view of the call: the sysop's terminal, or a
// console that watches. Only then are the status row's clock and the exit
// reason's pause worth a wait.
bool platform_screen_watched();

// A test's stand-in for platform_screen_watched, or nullptr.
extern bool (*platform_screen_watched_hook)();

// A test's hook, run at every idle pass (to script events over time).
extern void (*platform_idle_hook)();

// A line for the sysop, shown on the sysop's terminal once it has been given
// back at exit (or on standard error when the door runs without one). Never
// sent down the caller's line.
void platform_sysop_message(std::string_view line);

// The sysop's lines not shown yet, taken (a command without a call shows
// them on standard error before it ends).
std::string platform_take_sysop_messages();

// End the program: send pending output, give back the terminals, show the
// sysop's messages, exit with the code.
[[noreturn]] void platform_exit(int code);

// A test's hook, run by platform_exit in place of the process's end once
// everything else is done (a fuzz target goes on to its next input). It
// must not return; if it does, the process ends after all.
extern void (*platform_exit_hook)(int code);
