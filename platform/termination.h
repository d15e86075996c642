// The signals that tell the door to stop (SIGHUP, SIGTERM, SIGINT): a flag
// for every loop that asks, and a descriptor for every wait to watch, so
// that a signal that comes just before a wait begins still ends it.
#pragma once

// Catch the stop signals. Called once at start-up; tests do not call it.
void platform_termination_install();

// SIGHUP, SIGTERM or SIGINT arrived: the door is told to stop.
bool platform_termination_requested();

// Readable once a stop signal has come (-1 before install): a wait that
// watches it wakes at once.
int platform_termination_fd();

// Empty the descriptor once a wait has seen it, so that later waits sleep
// again (the flag stays set).
void platform_termination_drain();
