// Program folder by readlink of /proc/self/exe.
#include "platform/os/program_folder.h"

#include <cstring>
#include <unistd.h>

// Cuts the program's own path after its last slash, leaving an empty string on later failures.
bool os_program_folder(char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = '\0';
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink cuts silently, so a full buffer is treated as a cut path.
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof path - 1))
        return false;
    path[n] = '\0';
    char* slash = std::strrchr(path, '/');
    if (!slash)
        return false;
    // For "/opt/g/run" the length is 7, and size must be at least 8.
    size_t length = static_cast<size_t>(slash - path) + 1;
    if (length + 1 > size)
        return false;
    std::memcpy(out, path, length);
    out[length] = '\0';
    return true;
}
