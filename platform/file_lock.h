// A write lock on the whole of a file, or on a range of its bytes, shared
// with other processes, waited for in the kernel: a waiter sleeps until the
// holder lets go and is woken at that moment. And shared marks on a range,
// which any number of processes hold at once and others can see.
#pragma once

#include <sys/types.h>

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
// A lock that nobody holds is had at once, without the timer.
bool lock_whole_file_waiting(int fd, int timeout_ms);

// The same for the bytes from start on (length 0: to the end of the file,
// however long), which locks of other bytes of the file do not hinder.
bool lock_range_waiting(int fd, off_t start, off_t length, int timeout_ms);

// A shared (read) lock on the range, taken without waiting; false when a
// write lock of another holds it, or the descriptor takes no lock. Goes
// with unlock_range or when the descriptor is closed.
bool mark_range(int fd, off_t start, off_t length);

// Whether another open file (another process, or another open of the file
// in this one) holds any lock on the range; what this descriptor holds
// does not count.
bool range_locked_by_another(int fd, off_t start, off_t length);

// Lets go of what this descriptor holds on the range.
void unlock_range(int fd, off_t start, off_t length);
