// Files kept locked for a while after the client last needed them: a lock lasts until 25 seconds
// after the last call for its path, or until it is released at once, and expired locks are let go
// by a sweep that runs 30 seconds after the last lock was taken or renewed.
//
// A lock is an open file description with a write lock on the whole file (F_OFD_SETLK) over a
// read-write open. Linux cannot refuse other writers: the lock keeps out other lockers only (this
// client in another process, or any program that takes POSIX or OFD locks), not a program that
// writes without asking.
#pragma once

#include <string>

namespace kiv {

// True when the file is now locked; false when it already was (its time is renewed) or it cannot
// be opened or locked (missing, or locked by someone else). Paths match exactly, case-sensitive.
bool TryLockFileWithDelay(const std::string& path);
// Releases the lock of exactly that path at once; nothing for a path without one.
void TryUnlockFileWithDelay(const std::string& path);

}  // namespace kiv
