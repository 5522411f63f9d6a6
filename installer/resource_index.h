// The installer's resource index: every resource of the program, keyed by name alone (any
// type, without case), built once by two enumeration passes over a hash table sized to the
// count. A resource is loaded on its first lookup and stays loaded until released.
#pragma once

#include "core/hash_table.h"
#include "platform/shell/resources.h"

#include <cstdint>

constexpr int RES_NAME_SIZE = 1024;

// Name and type: the text, or a numeric id in the first two bytes (little-endian), zeros after.
struct Resource_entry {
    char name[RES_NAME_SIZE];
    char type[RES_NAME_SIZE];
    const void* loaded;                 // null while not loaded
    const shell_res_entry* resource;
    const void* data;
};

struct res_index {
    hash_table_name<Resource_entry> table;  // every key points at its own node's name
    shell_module* module;
    int32_t count;
    bool built;
};

extern res_index Resource_index;

// Builds the index once; false when the program has no resources.
bool res_index_build();
// The resource's size and data (loaded on first use); -1 with data null when the index is
// unbuilt, the name unknown or the resource cannot be loaded.
int32_t res_index_lookup(const char* name, const void** data);
// Forgets the loaded data so the next lookup loads again; false when unbuilt or unknown.
bool res_index_release(const char* name);
// What static destruction does at exit: frees the table and leaves the index unbuilt.
void res_index_destroy();
