// Save storage: the one save location (the hard disk, the game folder's "profiles" folder) and
// its save files, whose payload feeds a running checksum appended on writing and checked on
// reading; the "config" folder of the controller set-ups and the last-used-profile file.
// Every operation works by path under the game folder and leaves the current folder alone.
// Main thread only; opens are synchronous, the pending result only imitates other storage.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t SAVELOC_HARD_DISK = 255;
constexpr int32_t SAVEFILE_NAME_MAX = 127;
constexpr int32_t SAVEFILE_REQUIRED_KB = 32;

// Open modes (bit set).
enum : int32_t {
    SAVEFILE_CREATE = 1,  // written, created or emptied
    SAVEFILE_READ = 2,    // must exist
    SAVEFILE_WRITE = 4,   // written, must exist
};

struct save_file {
    int32_t handle;
    uint32_t checksum;
    uint8_t writing;
    uint8_t write_error;  // a short write: the close reports failure
};

// The save locations the interface offers: {id, 0} records.
struct saveloc_record {
    int16_t id;
    int16_t flags;
};
// Writes the one location when capacity is above 1; count 1; answers 0.
int32_t saveloc_info(int32_t capacity, saveloc_record* records, int32_t* count);
// Whether a location id names none (-1).
bool savefile_is_invalid(int32_t location);

// What a search reports of a file: its name and its times as 100-ns ticks since 1601.
struct save_find_data {
    char name[256];
    uint64_t creation_time;
    uint64_t write_time;
};

bool savefile_init();
bool saveloc_is_hard_disk(int32_t location);
int32_t savefile_required_kb();
bool savefile_location_ready(int32_t location);
// Bytes free on the profiles' drive, capped at 2147483647; 0 when the query fails.
int32_t savefile_free_space();

// The OS path of a file of the location's folder / of the config folder; false when too long.
// A file name of the save folder itself: no separator of either kind, not "." or "..", no
// control characters (an empty name is the folder).
bool savefile_name_is_plain(const char* name);
bool savefile_path(int32_t location, const char16_t* name, char* out, size_t size);
bool savefile_config_path(const char* name, char* out, size_t size);
// Whether the profiles folder can be entered / made (an existing one counts as made).
bool savefile_enter_dir(int32_t location);
bool savefile_create_dir(int32_t location);
// The "config" folder, made when missing.
bool savefile_make_config_dir();

// Wide names: characters 1-126 convert both ways; others become '?' on the way down.
void savefile_narrow(const char16_t* wide, char* out, size_t size);
void savefile_widen(const char* narrow, char16_t* out, size_t count);
size_t savefile_wide_length(const char16_t* wide);

uint32_t savefile_checksum_step(uint32_t sum, uint8_t byte);
uint32_t savefile_checksum(const void* data, size_t size, uint32_t sum = 0);

save_file* savefile_open_now(int32_t location, const char16_t* name, int32_t mode);
bool savefile_open(int32_t location, const char16_t* name, int32_t mode);
// 1 and the file, or -1 and null; ends the pending open.
int32_t savefile_open_result(save_file** out);
bool savefile_busy();
// Items transferred; only whole transfers feed the checksum.
int32_t savefile_read(void* buffer, int32_t size, int32_t count, save_file* file);
int32_t savefile_write(const void* buffer, int32_t size, int32_t count, save_file* file);
// Writing: appends the checksum; false after any short write. Reading: the 4-byte trailer must match and end the file. The
// record is released in every case.
bool savefile_close(save_file* file);
bool savefile_delete(int32_t location, const char16_t* name);
// Renames from over to, in the location's folder.
bool savefile_replace(int32_t location, const char16_t* from, const char16_t* to);

// Searches of the location's folder: an empty pattern and "*.*" match every entry; others match
// without regard to case, '*' standing for any run of characters and '?' for one. Handles -1 none.
int32_t savefile_find_first(int32_t location, const char16_t* pattern, char16_t* name_out, save_find_data* data);
bool savefile_name_matches(const char* name, const char* pattern);
bool savefile_find_next(int32_t location, const char16_t* pattern, char16_t* name_out, int32_t handle,
                        save_find_data* data);
void savefile_find_close(int32_t handle);
bool savefile_exists(int32_t location, const char16_t* name, save_find_data* data);
int32_t savefile_compare_times(uint64_t a, uint64_t b);
uint64_t savefile_creation_time(const save_find_data* data);
// The creation time of the file at path (birth time where the file system keeps it, else the
// modification time); 0 when it cannot be read.
uint64_t savefile_file_time(const char* path);
