// The file index maps a bare file name (no folder, any case) to where the file lives: a loose
// file's full path, or a packfile id and offset. At most 23000 names. Keys are lower-cased for
// lookup only; stored paths keep their case. Beside it, the packfile table: the path of each
// registered packfile (ids 0..119) and at most four open handles, the least recently used
// closed first, never one that an open file still reads through. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t FILEINDEX_CAPACITY = 23000;
constexpr int32_t FILEINDEX_BUCKETS = 24593;
constexpr int32_t PACKFILE_CAPACITY = 120;
constexpr int32_t PACKFILE_MAX_OPEN = 4;

constexpr int32_t FILEINDEX_FLAG_ON_DISC = 0x1;
constexpr int32_t FILEINDEX_FLAG_PACKED = 0x2;
constexpr int32_t FILEINDEX_FLAG_RESIDENT = 0x4;

struct fileindex_entry {
    char* path;         // owned; null for a packed file
    const char* group;  // not owned; null for files added by name
    int32_t size;
    int32_t flags;
    int32_t packfile_id; // -1 when none
    int32_t offset;
};

void fileindex_entry_init(fileindex_entry* entry);
// Copies every field and duplicates the path.
void fileindex_entry_assign(fileindex_entry* to, const fileindex_entry* from);
void fileindex_entry_free(fileindex_entry* entry);

void fileindex_init();
void fileindex_free();
fileindex_entry* fileindex_find(const char* name);
// key is kept, not copied: it must outlive the entry.
void fileindex_set(const char* key, const fileindex_entry* entry);
void fileindex_add_file(const char* first, const char* name, bool first_is_full_path);
bool fileindex_remove(const char* name);
int32_t fileindex_count();

void string_lower_n(char* text, int32_t length);

bool packfile_table_init();
void packfile_table_free();
bool packfile_register(int32_t id, const char* name, bool from_program_folder);
int32_t packfile_get_handle(int32_t id);
bool packfile_close(int32_t id);
bool packfile_is_registered(int32_t id);
const char* packfile_get_path(int32_t id);
int32_t packfile_open_count();
