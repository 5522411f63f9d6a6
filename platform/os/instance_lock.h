// Named single-instance locks in place of named mutexes: an exclusive flock on a file named
// after the lock in $XDG_RUNTIME_DIR (else, or when that folder is unusable, /tmp). The lock,
// not the file, is the test, so a file left behind by a crash blocks nothing. Locks are per
// open file, so a second lock of the same name fails even inside one process, as a second
// mutex creation would.
#pragma once

// The lock when taken (a handle >= 0); -1 when another holder has it or it cannot be made.
int os_lock_create(const char* name);
// True when some holder has the named lock now.
bool os_lock_exists(const char* name);
void os_lock_close(int handle);
