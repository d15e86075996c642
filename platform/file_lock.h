// A write lock on the whole of a file, shared with other processes, waited
// for in the kernel: a waiter sleeps until the holder lets go and is woken
// at that moment.
#pragma once

// Take a write lock on the whole file open on fd, waiting for it at most
// timeout_ms milliseconds (on the monotonic clock). The lock belongs to the
// open file (an OFD lock; a process lock where the kernel has none) and goes
// when the descriptor is closed. Other signals that arrive during the wait
// (a hang-up) do not end it: only the lock or the timeout does. False when
// the lock could not be had in time, the descriptor takes no lock, or no
// timer could be made to bound the wait.
//
// The timeout is a POSIX timer whose SIGALRM interrupts the wait; SIGALRM's
// handler is this routine's own while it waits, and put back afterwards.
bool lock_whole_file_waiting(int fd, int timeout_ms);
