// version.dat, the running-program check, the uninstall entry and the folder test.
#include "installer/version_check.h"

#include "core/os_shell.h"
#include "installer/patch_files.h"
#include "platform/os/instance_lock.h"
#include "platform/shell/shell_path.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <strings.h>

// Decides whether a folder can and should be updated, from version.dat, the running programs and
// the uninstall entry. version_file_read supplies the numbers that patch_get_version_text prints
// and patch_is_newer_version compares through version_value. It takes the first line with three or
// four fields, skipping blank lines and those starting with ';'; three fields imply the language
// ENG. When the file cannot be opened it leaves the record untouched, so a caller that ignores its
// result must zero the record first.
bool version_file_read(const char* path, Version_info* info)
{
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    *info = Version_info{};
    bool found = false;
    char line[PATCH_MAX_PATH];
    while (!found && std::fgets(line, sizeof line, f)) {
        size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\n')
            line[--len] = '\0';
        if (len > 0 && line[len - 1] == '\r')
            line[--len] = '\0';
        if (len == 0 || line[0] == ';')
            continue;
        // Read into a scratch record: a line of fewer fields must leave no numbers behind.
        Version_info read{};
        // The width 63 leaves room for the terminator in language[64]. "1 4 3" gives three fields
        // and "1 4 3 GER" four; a line with fewer is passed over.
        int fields = std::sscanf(line, "%i %i %i %63s", &read.major, &read.minor, &read.build, read.language);
        if (fields == 3)
            std::strcpy(read.language, "ENG");
        if (fields == 3 || fields == 4) {
            *info = read;
            found = true;
        }
    }
    std::fclose(f);
    return found;
}

// Minor and build need to stay below 100 for the order to hold: 1.4.3 gives (100 + 4) * 100 + 3 =
// 10403, and 1.5.0 gives 10500.
uint32_t version_value(const Version_info& info)
{
    return (static_cast<uint32_t>(info.major) * 100u + static_cast<uint32_t>(info.minor)) * 100u +
           static_cast<uint32_t>(info.build);
}

static bool folder_file(char* out, const char* folder, const char* name)
{
    // The length is checked before strcpy, since out holds PATCH_MAX_PATH bytes including the
    // terminator.
    if (std::strlen(folder) >= PATCH_MAX_PATH)
        return false;
    std::strcpy(out, folder);
    return shell_path_append(out, PATCH_MAX_PATH, name);
}

bool patch_get_version_text(const char* folder, char* text)
{
    char path[PATCH_MAX_PATH];
    Version_info info;
    if (!folder_file(path, folder, "version.dat") || !version_file_read(path, &info))
        return false;
    std::snprintf(text, PATCH_MAX_PATH, "%d.%d.%d", info.major, info.minor, info.build);
    return true;
}

bool patch_is_newer_version(const char* game_folder, const char* patch_folder)
{
    char installed_path[PATCH_MAX_PATH], patch_path[PATCH_MAX_PATH];
    if (!folder_file(installed_path, game_folder, "version.dat") ||
        !folder_file(patch_path, patch_folder, "version.dat"))
        return false;
    Version_info installed{}, patch{};
    version_file_read(installed_path, &installed);
    version_file_read(patch_path, &patch);
    uint32_t installed_value = version_value(installed), patch_value = version_value(patch);
    if (installed_value >= patch_value)
        return false;
    if (strcasecmp(installed.language, patch.language) != 0)
        return false;
    // A missing or unreadable installed version counts as 0, which is below any patch that gets
    // this far, so it is refused here.
    return installed_value != 0 && patch_value != 0;
}

bool patch_is_setup_running()
{
    return shell_find_window_class(PATCH_SETUP_WINDOW_CLASS);
}

bool patch_is_launcher_running()
{
    return os_lock_exists(PATCH_LAUNCHER_LOCK);
}

// Tests in a fixed order and reports just the first hit; name is left unwritten when nothing is
// found.
bool patch_find_running_program(char* name)
{
    const char* found = nullptr;
    if (patch_is_setup_running())
        found = "Installshield setup";
    else if (os_lock_exists(GAME_MAIN_LOCK_NAME))   // the game's own single-instance test
        found = "Zanquore\xC2\xA9 II";
    else if (patch_is_launcher_running())
        found = "Zanquore\xC2\xA9 II Launcher";
    if (found == nullptr)
        return false;
    std::snprintf(name, PATCH_MAX_PATH, "%s", found);
    return true;
}

shell_reg_key* reg_open_key_read(shell_reg_root root, const char* path)
{
    return shell_reg_open_key(root, path);
}

bool patch_get_install_location(char* folder)
{
    shell_reg_key* key = reg_open_key_read(SHELL_HKEY_LOCAL_MACHINE, PATCH_UNINSTALL_KEY);
    if (key == nullptr)
        return false;
    char value[PATCH_MAX_PATH];
    bool ok = shell_reg_query_value(key, "InstallLocation", value, sizeof value);
    // Closed before the result is tested, so both outcomes release the key.
    shell_reg_close_key(key);
    if (!ok)
        return false;
    const char* start = value;
    // A quoted value loses its opening quote and everything from the closing one on: "/games/zq2"
    // /x becomes /games/zq2.
    if (*start == '"') {
        start++;
        if (char* close = std::strchr(value + 1, '"'))
            *close = '\0';
    }
    std::snprintf(folder, PATCH_MAX_PATH, "%s", start);
    return true;
}

// Both files must exist; version.dat is also what patch_is_newer_version reads from the folder.
bool patch_is_game_folder(const char* folder)
{
    char path[PATCH_MAX_PATH];
    for (const char* name : {PATCH_PROGRAM_NAME, "version.dat"}) {
        if (!folder_file(path, folder, name) || !shell_path_file_exists(path))
            return false;
    }
    return true;
}
