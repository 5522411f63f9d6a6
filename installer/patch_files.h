// The files an update installs: the list resource, extraction into the user's private
// temporary folder, and the copy into the game folder that keeps one ".bak" of each file it
// replaces. Each step fails whole before it writes a file it cannot finish.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int PATCH_MAX_PATH = 260;
constexpr int PATCH_MAX_FILES = 1000;
constexpr const char* PATCH_FILE_LIST_NAME = "IDR_PATCH_FILE_LIST";
// The game program, as the folder test, the lists and the backups name it.
constexpr const char* PATCH_PROGRAM_NAME = "zq2";

struct patch_file_list {
    char names[PATCH_MAX_FILES][PATCH_MAX_PATH];
    bool extracted[PATCH_MAX_FILES];   // written by this run's extraction
    bool loaded;
    char* temp_path;                   // the temporary folder with its trailing '/', or null
    int32_t count;
};

extern patch_file_list Patch_file_list;

// A list name that stays inside the folder it is joined to: not empty, not absolute, no ".."
// step (either separator) and no control characters.
bool patch_name_is_safe(const char* name);
// Replaces the held temporary folder: "${TMPDIR:-/tmp}/zq2patch-<uid>/", made 0700 when
// missing; null unless it is a real folder of this user.
void patch_get_temp_path();
void patch_free_temp_path();
bool patch_read_file_list();
// Writes every listed resource into the temporary folder; its path goes to temp_folder
// (PATCH_MAX_PATH bytes) when given.
bool patch_extract_files(char* temp_folder);
// Copies every listed file into the game folder as a whole: each replaced file first keeps
// one ".bak" (never replaced), then every new file is written beside its target as
// "<name>.part" and renamed into place, version.dat last, so a rerun after a kill finishes it.
bool patch_copy_files(const char* game_folder);
