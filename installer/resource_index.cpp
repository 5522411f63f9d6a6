// Resource index: count, size the table, then insert every (type, name) under its name.
#include "installer/resource_index.h"

#include <cstring>

// Finds the program's resources by name and loads them on demand. res_index_build enumerates
// twice, first to count and then to insert, because the table is sized before it is filled;
// lookups and releases fail until it sets built at its end. The entry in the table caches the
// loaded pointer from a lookup until the release. The functions share Resource_index, and the
// inserting callbacks reach the table through it.
res_index Resource_index;

namespace {

// Defined after Resource_index, so its destructor runs first, while the table still exists.
struct index_destroyer {
    ~index_destroyer() { res_index_destroy(); }
} Index_destroyer;

bool count_name(shell_module*, const shell_res_name&, const shell_res_name&, void* param)
{
    ++*static_cast<int32_t*>(param);
    return true;
}

bool count_type(shell_module* module, const shell_res_name& type, void* param)
{
    shell_enum_resource_names(module, type, count_name, param);
    return true;
}

// Zeroing first and copying at most RES_NAME_SIZE - 1 characters keeps a text terminated. A
// numeric id goes in low byte first: 300 is 0x012C and gives 0x2C, 0x01.
void fill_field(char* field, const shell_res_name& n)
{
    std::memset(field, 0, RES_NAME_SIZE);
    if (n.numeric) {
        field[0] = static_cast<char>(n.id & 0xFF);
        field[1] = static_cast<char>(n.id >> 8);
    } else {
        std::strncpy(field, n.text, RES_NAME_SIZE - 1);
    }
}

bool insert_name(shell_module*, const shell_res_name& type, const shell_res_name& name, void*)
{
    static Resource_entry entry;   // 2 KB: kept off the stack of the enumeration
    // loaded must start null, since res_index_lookup takes that to mean not yet loaded.
    entry = Resource_entry{};
    fill_field(entry.name, name);
    fill_field(entry.type, type);
    hash_table_set(&Resource_index.table, entry.name, entry);
    // The key must not keep pointing at this local record.
    auto pos = hash_table_find(&Resource_index.table, entry.name);
    if (pos.node)
        pos.node->key = pos.node->value.name;
    return true;
}

bool insert_type(shell_module* module, const shell_res_name& type, void*)
{
    shell_enum_resource_names(module, type, insert_name, nullptr);
    return true;
}

}  // namespace

bool res_index_build()
{
    if (Resource_index.built)
        return true;
    Resource_index.module = shell_module_self();
    // A failed build leaves built false, so a later call starts over with a fresh count.
    Resource_index.count = 0;
    shell_enum_resource_types(Resource_index.module, count_type, &Resource_index.count);
    if (Resource_index.count < 1)
        return false;
    if (!hash_table_build(&Resource_index.table, Resource_index.count))
        return false;
    shell_enum_resource_types(Resource_index.module, insert_type, nullptr);
    Resource_index.built = true;
    return true;
}

int32_t res_index_lookup(const char* name, const void** data)
{
    *data = nullptr;
    if (!Resource_index.built || name == nullptr)
        return -1;
    Resource_entry* e = hash_table_get(&Resource_index.table, name);
    if (e == nullptr)
        return -1;
    // First lookup, or the first after a release. The entry is filled only after the find and the
    // load succeeded, so a failure leaves it unloaded for another try.
    if (e->loaded == nullptr) {
        const shell_res_entry* resource = shell_find_resource(Resource_index.module, e->name, e->type);
        if (resource == nullptr)
            return -1;
        const void* loaded = shell_load_resource(Resource_index.module, resource);
        if (loaded == nullptr)
            return -1;
        e->loaded = loaded;
        e->resource = resource;
        e->data = shell_lock_resource(loaded);
    }
    *data = e->data;
    return static_cast<int32_t>(shell_sizeof_resource(Resource_index.module, e->resource));
}

bool res_index_release(const char* name)
{
    if (!Resource_index.built || name == nullptr)
        return false;
    Resource_entry* e = hash_table_get(&Resource_index.table, name);
    if (e == nullptr)
        return false;
    // resource may stay, as the next lookup finds it again before using it.
    e->loaded = nullptr;
    e->data = nullptr;
    return true;
}

void res_index_destroy()
{
    hash_table_destroy(&Resource_index.table);
    Resource_index.module = nullptr;
    Resource_index.count = 0;
    Resource_index.built = false;
}
