// Disc lookup on Linux: a mount whose source device is the target of a label link.
#include "platform/os/volume_label.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <strings.h>

// Finds a disc in two passes. The first collects the devices whose label link matches the wanted
// name, and the second walks the mounts table for the first entry whose source is one of them.
// Both sides are unescaped and resolved to real paths, so they can be compared as plain text. The
// two locations live in replaceable buffers that start at the real ones.
static const char* const REAL_MOUNTS = "/proc/self/mounts";
static const char* const REAL_BY_LABEL = "/dev/disk/by-label";

static char Mounts_path[PATH_MAX] = "/proc/self/mounts";
static char By_label_folder[PATH_MAX] = "/dev/disk/by-label";

void volume_set_sources(const char* mounts_path, const char* by_label_folder)
{
    std::snprintf(Mounts_path, sizeof(Mounts_path), "%s", mounts_path ? mounts_path : REAL_MOUNTS);
    std::snprintf(By_label_folder, sizeof(By_label_folder), "%s", by_label_folder ? by_label_folder : REAL_BY_LABEL);
}

// udev escapes blanks and unsafe bytes in label links as "\xHH".
static void unescape_hex(const char* in, char* out, size_t size)
{
    size_t n = 0;
    while (*in != '\0' && n + 1 < size) {
        // The tests run left to right and stop at the terminator, so a short tail is never read
        // past. "MY\x20DISC" becomes "MY DISC".
        if (in[0] == '\\' && in[1] == 'x' && in[2] != '\0' && in[3] != '\0') {
            char hex[3] = {in[2], in[3], '\0'};
            char* end = nullptr;
            long v = std::strtol(hex, &end, 16);
            // Both digits must be valid; otherwise, as in "\x4z", the backslash is copied as it
            // stands.
            if (end == hex + 2) {
                out[n++] = static_cast<char>(v);
                in += 4;
                continue;
            }
        }
        out[n++] = *in++;
    }
    out[n] = '\0';
}

// The mounts table escapes blanks, tabs, newlines and backslashes as three octal digits.
static void unescape_octal(const char* in, char* out, size_t size)
{
    size_t n = 0;
    while (*in != '\0' && n + 1 < size) {
        if (in[0] == '\\' && in[1] >= '0' && in[1] <= '7' && in[2] >= '0' && in[2] <= '7' && in[3] >= '0' &&
            in[3] <= '7') {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out[n++] = static_cast<char>((in[1] - '0') * 64 + (in[2] - '0') * 8 + (in[3] - '0'));
            in += 4;
            continue;
        }
        out[n++] = *in++;
    }
    out[n] = '\0';
}

static void resolve(const char* path, char* out)
{
    // Sources such as "tmpfs" are not usually paths; their text is kept unchanged and simply
    // matches no device. The output buffer must hold PATH_MAX bytes.
    if (realpath(path, out) == nullptr)
        std::snprintf(out, PATH_MAX, "%s", path);
}

constexpr int MAX_LABEL_DEVICES = 8;

bool volume_find_mount_by_label(const char* label, char* root_out, int32_t root_size)
{
    if (root_size > 0)
        root_out[0] = '\0';
    // Even the shortest root, "/", needs two bytes with its terminator.
    if (label == nullptr || root_size < 2)
        return false;

    // Shared by all calls, so calls must not overlap.
    static char devices[MAX_LABEL_DEVICES][PATH_MAX];
    int device_count = 0;
    DIR* dir = opendir(By_label_folder);
    if (dir == nullptr)
        return false;
    while (dirent* d = readdir(dir)) {
        char name[256];
        unescape_hex(d->d_name, name, sizeof(name));
        // Several devices may carry the same label; those past the eighth are ignored.
        if (strcasecmp(name, label) != 0 || device_count >= MAX_LABEL_DEVICES)
            continue;
        char link[PATH_MAX];
        int n = std::snprintf(link, sizeof(link), "%s/%s", By_label_folder, d->d_name);
        if (n < 0 || n >= static_cast<int>(sizeof(link)))
            continue;
        resolve(link, devices[device_count++]);
    }
    closedir(dir);
    if (device_count == 0)
        return false;

    std::FILE* f = std::fopen(Mounts_path, "r");
    if (f == nullptr)
        return false;
    bool found = false;
    char line[4096];
    for (int mounts = 0; !found && mounts < VOLUME_MAX_MOUNTS && std::fgets(line, sizeof(line), f) != nullptr; ++mounts) {
        char source_raw[PATH_MAX], point_raw[PATH_MAX];
        // The widths leave one byte of each 4096-byte buffer for the terminator.
        if (std::sscanf(line, "%4095s %4095s", source_raw, point_raw) != 2)
            continue;
        char source[PATH_MAX], point[PATH_MAX], source_resolved[PATH_MAX];
        unescape_octal(source_raw, source, sizeof(source));
        unescape_octal(point_raw, point, sizeof(point));
        resolve(source, source_resolved);
        for (int i = 0; i < device_count; ++i) {
            if (std::strcmp(devices[i], source_resolved) != 0)
                continue;
            size_t len = std::strlen(point);
            bool slash = len > 0 && point[len - 1] == '/';
            // "/media/cd" has 9 characters and needs 11 bytes with the slash and terminator. When
            // it does not fit, root_out stays empty and the search goes on with the next mount.
            if (static_cast<int32_t>(len + (slash ? 0 : 1)) >= root_size)
                break;
            std::snprintf(root_out, static_cast<size_t>(root_size), "%s%s", point, slash ? "" : "/");
            found = true;
            break;
        }
    }
    std::fclose(f);
    return found;
}
