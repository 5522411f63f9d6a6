// Single-instance locks by flock.
#include "platform/os/instance_lock.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

static bool lock_path(const char* name, char* out, size_t size)
{
    // A runtime folder that is named but missing or read-only (a stale login environment)
    // would make every start fail silently as if another copy held the lock.
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    if (!dir || !*dir || access(dir, W_OK | X_OK) != 0)
        dir = "/tmp";
    int n = std::snprintf(out, size, "%s/%s", dir, name);
    return n > 0 && static_cast<size_t>(n) < size;
}

int os_lock_create(const char* name)
{
    char path[4096];
    if (!name || !*name || !lock_path(name, path, sizeof path))
        return -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool os_lock_exists(const char* name)
{
    char path[4096];
    if (!name || !*name || !lock_path(name, path, sizeof path))
        return false;
    int fd = open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;   // no file: nobody ever held it
    bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);          // closing drops the probe's own lock
    return held;
}

// The file stays: unlinking it would let a new starter lock a fresh file while an older
// one still holds the unlinked inode.
void os_lock_close(int handle)
{
    if (handle >= 0)
        close(handle);
}
