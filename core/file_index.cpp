// File index (chained hash over fixed nodes) and the packfile table with its LRU of handles.
#include "core/file_index.h"

#include "core/file_system.h"
#include "core/hash_table.h"
#include "platform/os/os_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Keys are not owned: group records own theirs; names added by path are copied here.
static hash_table_name<fileindex_entry> Index;
// Lower-cased keys made by fileindex_add_file. The index stores just the pointers, so these
// strings stay until fileindex_free, even after their names are removed.
static char** Name_copies = nullptr;
static int32_t Name_copy_count = 0;

void string_lower_n(char* text, int32_t length)
{
    // A negative length means the whole string; otherwise it stops at length or at the terminator,
    // whichever comes first.
    for (int32_t i = 0; text[i] != '\0' && (length < 0 || i < length); ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
}

void fileindex_entry_init(fileindex_entry* entry)
{
    entry->path = nullptr;
    entry->group = nullptr;
    entry->size = 0;
    entry->flags = 0;
    // 0 is a valid packfile id, so "none" needs -1.
    entry->packfile_id = -1;
    entry->offset = 0;
}

void fileindex_entry_free(fileindex_entry* entry)
{
    std::free(entry->path);
    entry->path = nullptr;
}

// The target must have been initialised or assigned before, because its old path is freed.
void fileindex_entry_assign(fileindex_entry* to, const fileindex_entry* from)
{
    if (to == from)
        return;
    char* path = from->path ? strdup(from->path) : nullptr;
    std::free(to->path);
    *to = *from;
    // The struct copy put from's pointer here. Replacing it with the duplicate gives each entry
    // its own block to free.
    to->path = path;
}

void fileindex_init()
{
    if (Index.built)
        return;
    hash_table_build(&Index, FILEINDEX_CAPACITY);
    Name_copies = static_cast<char**>(std::calloc(FILEINDEX_CAPACITY, sizeof(char*)));
    Name_copy_count = 0;
}

void fileindex_free()
{
    if (!Index.built)
        return;
    // Paths are freed while the table can still be walked, and the keys go after the table that
    // points at them.
    hash_table_for_each(&Index, [](const char*, fileindex_entry& e) { fileindex_entry_free(&e); });
    hash_table_destroy(&Index);
    for (int32_t i = 0; i < Name_copy_count; ++i)
        std::free(Name_copies[i]);
    std::free(Name_copies);
    Name_copies = nullptr;
    Name_copy_count = 0;
}

int32_t fileindex_count()
{
    return Index.built ? hash_table_count(&Index) : 0;
}

fileindex_entry* fileindex_find(const char* name)
{
    if (!Index.built || name == nullptr || std::strlen(name) >= FS_MAX_PATH)
        return nullptr;
    return hash_table_get(&Index, name);
}

void fileindex_set(const char* key, const fileindex_entry* entry)
{
    if (!Index.built || key == nullptr)
        return;
    if (fileindex_entry* existing = hash_table_get(&Index, key)) {
        // Updated in place: the entry keeps the key it was first added with, and the key passed
        // now is not stored.
        fileindex_entry_assign(existing, entry);
        return;
    }
    fileindex_entry copy;
    fileindex_entry_init(&copy);
    fileindex_entry_assign(&copy, entry);
    // On success the path duplicated into copy belongs to the table's entry, so it is freed here
    // only when the table refuses it.
    if (!hash_table_set(&Index, key, copy)) {
        fileindex_entry_free(&copy);
        std::fprintf(stderr, "File index full (%d names): %s not added\n", FILEINDEX_CAPACITY, key);
    }
}

void fileindex_add_file(const char* first, const char* name, bool first_is_full_path)
{
    if (!Index.built || first == nullptr || name == nullptr || std::strlen(name) >= FS_MAX_PATH)
        return;
    char path[FS_MAX_PATH];
    if (first_is_full_path)
        std::snprintf(path, sizeof(path), "%s", first);
    else
        std::snprintf(path, sizeof(path), "%s%s", first, name);

    // Only the key is lower-cased: folders on this system are case-sensitive.
    fileindex_entry entry;
    fileindex_entry_init(&entry);
    // Borrowed from the local buffer: fileindex_set stores a duplicate, so this entry must not be
    // freed.
    entry.path = path;
    // The size is 0 when the file does not exist yet, as when osfile_open adds a name for writing.
    entry.size = osfile_get_size(path);

    // A known name keeps its old key, so no new copy is made; its former contents, even a packfile
    // place, give way to the loose path.
    if (hash_table_get(&Index, name) != nullptr) {
        fileindex_set(name, &entry);
        return;
    }
    char* key = strdup(name);
    string_lower_n(key, -1);
    if (Name_copy_count < FILEINDEX_CAPACITY)
        Name_copies[Name_copy_count++] = key;
    fileindex_set(key, &entry);
    // Frees the key only if neither the index nor Name_copies holds it. A key the index refused
    // but Name_copies took is freed by fileindex_free instead.
    if (hash_table_get(&Index, key) == nullptr && (Name_copy_count == 0 || Name_copies[Name_copy_count - 1] != key))
        std::free(key);
}

bool fileindex_remove(const char* name)
{
    if (!Index.built || name == nullptr)
        return true;
    // The path must go while the entry can still be reached. A name that is not indexed also gives
    // true.
    if (fileindex_entry* e = hash_table_get(&Index, name))
        fileindex_entry_free(e);
    hash_table_remove(&Index, name);
    return true;
}

// Ids are below the bucket count, so every bucket holds at most one packfile and table
// order is id order: a plain array keeps that order.
struct packfile_record {
    // Must be tested before handle: a record that was never set up is all zero, and 0 counts as an
    // open handle.
    uint8_t registered;
    char path[FS_MAX_PATH];
    int32_t id;
    int32_t handle;
    // Use_counter at the last packfile_get_handle call for this record; age_of turns it into an
    // age.
    int32_t stamp;
};

static packfile_record Packfiles[PACKFILE_CAPACITY];
static int32_t Use_counter = 0;
// Number of records holding an open handle. Each place that opens or closes one has to keep it in
// step, as the limit is checked against it.
static int32_t Open_count = 0;

// Resets just the counters. Records and handles stay as they are, so packfile_table_free has to
// come first if any are open.
bool packfile_table_init()
{
    Use_counter = 0;
    Open_count = 0;
    return true;
}

void packfile_table_free()
{
    for (packfile_record& p : Packfiles) {
        if (p.registered && p.handle >= 0)
            osfile_close_handle(p.handle);
        p = packfile_record{};
        // The cleared record has handle 0, which would read as open.
        p.handle = -1;
    }
    Use_counter = 0;
    Open_count = 0;
}

static bool valid_id(int32_t id)
{
    return id >= 0 && id < PACKFILE_CAPACITY;
}

bool packfile_register(int32_t id, const char* name, bool from_program_folder)
{
    if (!valid_id(id) || name == nullptr) {
        std::fprintf(stderr, "Packfile id %d outside 0..%d: %s not registered\n", id, PACKFILE_CAPACITY - 1,
                     name ? name : "(null)");
        return false;
    }
    packfile_record& p = Packfiles[id];
    // Registering an id again drops the handle to the old path, so the next packfile_get_handle
    // opens the new one.
    if (p.registered && p.handle >= 0) {
        osfile_close_handle(p.handle);
        --Open_count;
    }
    p.registered = 1;
    // The root is joined on now, so a later change of Disc_root does not reach packfiles already
    // registered.
    path_from_root(name, p.path, from_program_folder);
    p.id = id;
    p.handle = -1;
    p.stamp = 0;
    return true;
}

bool packfile_is_registered(int32_t id)
{
    return valid_id(id) && Packfiles[id].registered;
}

const char* packfile_get_path(int32_t id)
{
    return packfile_is_registered(id) ? Packfiles[id].path : nullptr;
}

int32_t packfile_open_count()
{
    return Open_count;
}

static int64_t age_of(const packfile_record& p)
{
    int64_t age = static_cast<int64_t>(Use_counter) - p.stamp;
    // A stamp above the counter dates from before the counter wrapped. With Use_counter at 5, a
    // stamp of INT32_MAX − 2 gives 7 and a stamp of 3 gives 2, so the older one still ranks as
    // older.
    if (Use_counter < p.stamp)
        age += INT32_MAX;
    return age;
}

// Only packfiles that no open file reads through may lose their handle.
static void close_least_recent()
{
    int32_t victim = -1;
    int64_t oldest = -1;
    for (int32_t id = 0; id < PACKFILE_CAPACITY; ++id) {
        const packfile_record& p = Packfiles[id];
        if (!p.registered || p.handle < 0 || Packfile_shares[id].users > 0)
            continue;
        int64_t age = age_of(p);
        // Starting from -1 lets an age of 0 qualify; on a tie the lower id is closed.
        if (age > oldest) {
            oldest = age;
            victim = id;
        }
    }
    // With each open packfile in use nothing is closed, and packfile_get_handle then goes over
    // PACKFILE_MAX_OPEN.
    if (victim < 0)
        return;
    osfile_close_handle(Packfiles[victim].handle);
    Packfiles[victim].handle = -1;
    --Open_count;
}

int32_t packfile_get_handle(int32_t id)
{
    if (!packfile_is_registered(id))
        return -1;
    packfile_record& p = Packfiles[id];
    p.stamp = Use_counter;
    if (p.handle < 0) {
        if (Open_count >= PACKFILE_MAX_OPEN)
            close_least_recent();
        char os_path[FS_MAX_PATH];
        // A failed open leaves -1 in the record, so the next call tries again.
        p.handle = path_resolve_os(p.path, os_path) ? os_file_open_read(os_path) : -1;
        if (p.handle >= 0)
            ++Open_count;
    }
    Use_counter = Use_counter == INT32_MAX ? 0 : Use_counter + 1;
    return p.handle;
}

// True means the id is registered, not that the handle was closed.
bool packfile_close(int32_t id)
{
    if (!packfile_is_registered(id))
        return false;
    packfile_record& p = Packfiles[id];
    // A file still open inside it keeps reading; the handle goes when the last one closes.
    if (p.handle >= 0 && Packfile_shares[id].users == 0) {
        osfile_close_handle(p.handle);
        p.handle = -1;
        --Open_count;
    }
    return true;
}
