// What the device layer asks of the window and the file system: the client rectangle, and the
// search for the driver file named in the device report.
#include "platform/d3d8/d3d8_local.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Tells the device layer where its window is and where a file lies on disk. Size and position come
// from SDL and become left, top, right, bottom edges: a 640x480 window at 100,50 gives
// 100,50,740,530 on screen, and a null window gives zeros. The file search runs try_file on the
// current directory, then on the PATH folders in order, and the first hit wins. The outputs are
// written only on success.
void d3d8_window_client_rect(void* window, d3d_rect* client, d3d_rect* screen)
{
    int w = 0, h = 0, x = 0, y = 0;
    if (window) {
        SDL_GetWindowSize(static_cast<SDL_Window*>(window), &w, &h);
        SDL_GetWindowPosition(static_cast<SDL_Window*>(window), &x, &y);
    }
    *client = {0, 0, w, h};
    *screen = {x, y, x + w, y + h};
}

static bool try_file(const char* folder, const char* file_name, char* found, uint32_t size, uint32_t* modified)
{
    char path[4096];
    int n = folder && *folder ? std::snprintf(path, sizeof path, "%s/%s", folder, file_name)
                              : std::snprintf(path, sizeof path, "%s", file_name);
    // snprintf returns the length it wanted, so 4096 or more means a truncated path.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path)
        return false;
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // n leaves out the terminator: a 10-character path needs a size of 11.
    if (static_cast<uint32_t>(n) >= size)
        return false;
    std::memcpy(found, path, static_cast<size_t>(n) + 1);
    *modified = static_cast<uint32_t>(info.st_mtime);
    return true;
}

bool d3d8_search_path(const char* file_name, char* found, uint32_t size, uint32_t* modified)
{
    if (!file_name || !*file_name || size == 0)
        return false;
    if (try_file(".", file_name, found, size, modified))
        return true;
    const char* path = std::getenv("PATH");
    while (path && *path) {
        const char* end = std::strchr(path, ':');
        size_t length = end ? static_cast<size_t>(end - path) : std::strlen(path);
        char folder[4096];
        // Empty and overlong PATH entries are skipped.
        if (length > 0 && length < sizeof folder) {
            std::memcpy(folder, path, length);
            folder[length] = '\0';
            if (try_file(folder, file_name, found, size, modified))
                return true;
        }
        path = end ? end + 1 : nullptr;
    }
    return false;
}
