// Bottom of the file system: the two roots every path is built from (Program_folder, the
// executable's folder ending in '/', and Disc_root, the game disc's mount point or empty),
// the five OS-file slots with one shared OS handle per packfile, the disc lookup by volume
// label, and the small path helpers. Paths accept both '/' and '\' as separators; '\' turns
// into '/' only at the operating-system call (path_to_os). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

constexpr int FS_MAX_PATH = 260;
constexpr int OSFILE_SLOT_COUNT = 5;
constexpr int PACKFILE_ID_COUNT = 120;
constexpr int32_t OSFILE_MODE_WRITE = 1;

struct fileindex_entry;

extern char Program_folder[FS_MAX_PATH];
extern char Disc_root[FS_MAX_PATH];

extern vector3 Default_vector;
extern quat Default_quat;
extern matrix3 Default_matrix;
extern uint8_t Default_color[4]; // r, g, b, a

struct osfile_slot {
    fileindex_entry* entry; // null when free
    int32_t handle;
    uint8_t in_use;
    int32_t saved_position; // inside a shared packfile handle
};

struct packfile_share {
    int32_t current_slot; // -1: none
    int32_t users;
};

extern osfile_slot Osfile_slots[OSFILE_SLOT_COUNT];
extern packfile_share Packfile_shares[PACKFILE_ID_COUNT];

void fs_init();
// A file the game asked for and went on without: a console line (on stderr) naming it.
void fs_report_missing(const char* what, const char* name);
void fs_shutdown();
// fs_init without the disc lookup and load groups: sets the roots only (tests and tools).
void fs_set_program_folder(const char* folder);

void path_from_root(const char* name, char* out, bool from_program_folder);
int path_set_extension(char* out, const char* name, const char* ext);
int path_strip_extension(char* out, const char* name);
const char* path_get_extension(const char* name);
void path_strip_directory(char* out, const char* path);
void path_make_relative(const char* path, char* out);
int path_make_dirs(const char* path);
bool path_create_folders(const char* path);
// Copies path with every '\' made '/', cut to out_size - 1 characters.
void path_to_os(const char* path, char* out, std::size_t out_size);
bool path_is_separator(char c);
// The OS path of a stored path: absolute ones as they are, others under Program_folder (an
// "on disc" path with no disc falls back there). False when it does not fit FS_MAX_PATH.
bool path_resolve_os(const char* path, char* out);

// Refills the free-slot stack with 0..4 and clears every slot and share record.
void osfile_reset_slots();
int osfile_open(const char* name, int32_t mode);
int osfile_create(fileindex_entry* entry, int32_t mode);
int osfile_open_in_packfile(fileindex_entry* entry);
bool osfile_close_handle(int32_t handle);
bool osfile_close(int slot);
int32_t osfile_read(int slot, void* buffer, int32_t item_size, int32_t count);
int32_t osfile_write(int slot, const void* buffer, int32_t item_size, int32_t count);
bool osfile_seek(int slot, int32_t offset, int32_t whence);
int32_t osfile_get_size(const char* path);
bool osfile_exists(const char* name);
bool osfile_copy_from_disc(const char* name, int32_t size);

bool disc_find_drive(char* root_out);
bool disc_prompt(int32_t error_code);

// The prompt drawn over the game once the Direct3D device exists (Enter retries, Escape sets
// Close_requested and gives up); installed by the front end. Null falls back to the box.
extern bool (*Fs_fullscreen_disc_prompt)();
// Whether the Direct3D device exists to draw that prompt; the spine installs it, null is no.
extern bool (*Fs_device_ready)();
