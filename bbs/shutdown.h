// The BBS layer's part of the way back (door_exit, in the door kit): the
// time beyond the next BBS event taken back, lost or banked, and the
// caller's time handed back by the configured route.
#pragma once

// Installs both steps into door_exit; start-up does this before the first
// key wait.
void shutdown_install();
