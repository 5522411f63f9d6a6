// Tables of contents and load groups. "pc.toc_master" in the program folder lists the groups;
// each group's "%s.toc_group" lists its files, loose or inside one packfile, under the program
// folder or on the disc. Mounting a group enters its files into the file index, so a bare name
// finds them; a later group replaces an earlier one's entries unless those are resident.
// Every text and count read from a table is checked before use; bad tables are refused.
#pragma once

#include <cstddef>

#include <cstdint>

#include "core/hash_table.h"

constexpr int32_t TOC_GROUP_ON_DISC = 0x1;
constexpr int32_t TOC_GROUP_PACKED = 0x2;
constexpr int32_t TOC_GROUP_RESIDENT = 0x4;
constexpr int TOC_MASTER_TEXT_SIZE = 260;
constexpr int TOC_GROUP_TEXT_SIZE = 512;

struct toc_master_record {
    char* group_name; // owned; the table's key
    char group_file_path[TOC_MASTER_TEXT_SIZE];
};

struct content_entry {
    char* name; // lower-cased; the file index's key while mounted
    int32_t size;
    int32_t offset; // packed groups
    char* path;     // loose groups: relative to the group's root
};

struct content_group {
    char* name; // lower-cased; the table's key
    char* second_name;
    int32_t flags;
    int32_t packfile_id;
    char* packfile_name;
    int32_t entry_count;
    content_entry* entries;
};

extern hash_table_name<toc_master_record> Toc_master_table;
extern hash_table_name<content_group> Content_group_table;

// False when the master table could not be read (toc_master_error says why).
bool loadgroup_open_all();
void loadgroup_close_all();
bool toc_init();
bool toc_read_master(const char* full_path);
// Why the last toc_read_master failed ("" when it did not).
const char* toc_master_error();
bool toc_read_group(const char* group_name, const char* group_file_path, content_group* out);
// Writes "pc.toc_master", cut to size - 1 characters.
void toc_master_name(char* out, size_t size);
bool loadgroup_mount(const char* group_name);
bool loadgroup_unmount(const char* group_name);
struct fileindex_entry;
void loadgroup_make_entry(const content_group* group, const content_entry* file, fileindex_entry* entry);
void toc_shutdown();
// The group record of that name (any case), or null.
content_group* loadgroup_find(const char* group_name);
// Frees what a group record owns.
void toc_free_group(content_group* group);
