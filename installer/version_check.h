// Whether the installer may and should update a folder: version.dat read and compared, the
// programs that hold the game's files, the game folder from its uninstall entry, and the test
// that a folder is a game folder.
#pragma once

#include "platform/shell/shell.h"

#include <cstddef>
#include <cstdint>

struct Version_info {
    int32_t major;
    int32_t minor;
    int32_t build;
    char language[64];
};

constexpr const char* PATCH_UNINSTALL_KEY =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{7A3C91D0-4E2B-4F6A-9C85-1B2D3E4F5A60}";
constexpr const char* PATCH_SETUP_WINDOW_CLASS = "InstallShield_Win";
constexpr const char* PATCH_LAUNCHER_LOCK = "ZQ2LauncherMutexName";

// True when the file opened and held a version line. The record is zeroed first, so a file
// without one reads as version 0.
bool version_file_read(const char* path, Version_info* info);
// (major * 100 + minor) * 100 + build, unsigned.
uint32_t version_value(const Version_info& info);
// "%d.%d.%d" of the folder's version.dat into text (PATCH_MAX_PATH bytes).
bool patch_get_version_text(const char* folder, char* text);
bool patch_is_newer_version(const char* game_folder, const char* patch_folder);

bool patch_is_setup_running();
bool patch_is_launcher_running();
// The first of the setup window, the game, the launcher that runs: its display name goes to
// name (PATCH_MAX_PATH bytes).
bool patch_find_running_program(char* name);

shell_reg_key* reg_open_key_read(shell_reg_root root, const char* path);
// The game folder from the uninstall entry, without its quotes (PATCH_MAX_PATH bytes).
bool patch_get_install_location(char* folder);
bool patch_is_game_folder(const char* folder);
