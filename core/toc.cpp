// Master and group tables of contents, mounting and unmounting load groups.
#include "core/toc.h"

#include "core/cfile.h"
#include "core/config_store.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "platform/os/os_file.h"

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Start-up loading of the tables of contents, and the moving of load groups in and out of the file
// index. loadgroup_open_all drives it: toc_init reads the master table into Toc_master_table,
// reads each group file named there into Content_group_table, and the start groups are then
// mounted from that second table. Mounting and unmounting find a group by name and walk its
// entries against the index. Both tables are shared by all functions here, and their records own
// the strings, including the one used as the table key. A table is parsed in full before its
// result is accepted, so a bad group file costs only that group, while a bad master leaves no
// groups.
hash_table_name<toc_master_record> Toc_master_table;
hash_table_name<content_group> Content_group_table;

static const char* const MASTER_NAME = "pc.toc_master";

// loadgroup_open_all mounts these from first to last, and the order matters: when two groups list
// the same file name, the later one takes over the index entry unless the existing entry is
// resident.
static const char* const START_GROUPS[] = {
    "Permanent_data", "Animations_1", "Animations_2", "Animations_3", "Vehicles", "Common_sounds",
    "Voice_sounds",   "Movies",       "Music",        "All_levels",   "Loading_screen",
};

void toc_master_name(char* out, size_t size)
{
    if (size > 0)
        std::snprintf(out, size, "%s", MASTER_NAME);
}

// Gives an upper bound for counts read from a table, so that a damaged count is refused before it
// sizes an allocation. A position past the end counts as nothing left.
static int32_t bytes_left(cfile* f)
{
    int32_t left = file_size(f) - file_tell(f);
    return left > 0 ? left : 0;
}

// A NUL-terminated text of at most size - 1 characters; false when longer or cut off by the end.
static bool read_text(cfile* f, char* out, int32_t size)
{
    // On failure out is left without its terminating NUL, so a caller must not use the text after
    // a false return.
    int32_t n = 0;
    for (;;) {
        char c;
        if (file_read(f, &c, 1) != 1)
            return false;
        if (c == '\0')
            break;
        // One place stays reserved for the NUL: with size 260, 259 characters fit and the 260th
        // makes the read fail.
        if (n + 1 >= size)
            return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

// A path from a table stays inside its root: not absolute, no ".." step, and no symbolic link
// on the way that leads out. Tables come from the game folder and a patch may replace them,
// so they must not reach any other file on the machine.
static bool stays_inside(const char* relative, bool from_program_folder)
{
    // The root chosen here has to match the one later used to build the full path, so callers
    // derive from_program_folder from the same on-disc flag.
    const char* root = from_program_folder ? Program_folder : Disc_root;
    if (relative[0] == '/' || relative[0] == '\\' || (std::isalpha(static_cast<unsigned char>(relative[0])) && relative[1] == ':'))
        return false;
    // Walks the path one step at a time and compares whole steps, so "a/../b" is refused while a
    // name such as "..b" passes.
    for (const char* p = relative; *p != '\0';) {
        const char* end = p;
        while (*end != '\0' && !path_is_separator(*end))
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end != '\0' ? end + 1 : end;
    }
    if (root[0] == '\0')
        root = Program_folder; // an "on disc" path with no disc resolves there
    if (root[0] == '\0')
        return true;
    char full[FS_MAX_PATH];
    char os_path[FS_MAX_PATH];
    // Root and relative path are joined with nothing between them, so the root string must bring
    // its own trailing separator.
    std::snprintf(full, sizeof(full), "%s%s", root, relative);
    path_to_os(full, os_path, sizeof(os_path));
    char real_root[PATH_MAX];
    char real_path[PATH_MAX];
    if (realpath(root, real_root) == nullptr)
        return true; // no folder yet: nothing there can be a link
    // The deepest part of the path that exists decides where it leads.
    for (;;) {
        // realpath fails on a path that does not exist, so the last step is cut off and the rest
        // tried again. For "/g/data/new/a.bin" with no "new" folder, "/g/data" is what gets
        // resolved.
        if (realpath(os_path, real_path) != nullptr)
            break;
        char* slash = std::strrchr(os_path, '/');
        if (slash == nullptr)
            return true;
        *slash = '\0';
    }
    // A matching prefix is not enough: with the root "/g/data", the path "/g/database" shares all
    // its characters but lies elsewhere, so the next character must end the path or be a slash.
    // The last test covers a root that itself ends in a slash, such as "/".
    size_t n = std::strlen(real_root);
    return std::strncmp(real_path, real_root, n) == 0 && (real_path[n] == '\0' || real_path[n] == '/' ||
                                                          (n > 0 && real_root[n - 1] == '/'));
}

static char* copy_text(const char* text)
{
    return text ? strdup(text) : nullptr;
}

static void lower(char* text)
{
    string_lower_n(text, -1);
}

// Frees what the records own first, since destroying the tables comes after the last chance to
// reach those pointers. Used both at shutdown and when the master table is refused halfway.
static void free_master_tables()
{
    hash_table_for_each(&Toc_master_table, [](const char*, toc_master_record& r) { std::free(r.group_name); });
    hash_table_destroy(&Toc_master_table);
    hash_table_for_each(&Content_group_table, [](const char*, content_group& g) { toc_free_group(&g); });
    hash_table_destroy(&Content_group_table);
}

// Works on a partly filled record too: pointers not yet set are null, which free accepts. The
// struct itself belongs to the caller and is left empty, ready for reuse.
void toc_free_group(content_group* group)
{
    for (int32_t i = 0; i < group->entry_count && group->entries; ++i) {
        std::free(group->entries[i].name);
        std::free(group->entries[i].path);
    }
    std::free(group->entries);
    std::free(group->name);
    std::free(group->second_name);
    std::free(group->packfile_name);
    *group = content_group{};
    // Zero is a valid packfile id, so an emptied record needs -1 to say it has none.
    group->packfile_id = -1;
}

namespace {
char Master_error[FS_MAX_PATH + 160];
}

const char* toc_master_error() { return Master_error; }

// One line on stderr, kept for the fatal error that follows at start-up.
__attribute__((format(printf, 1, 2))) static void master_fail(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(Master_error, sizeof Master_error, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", Master_error);
}

bool toc_read_master(const char* full_path)
{
    // Cleared at the start of each read, so that an earlier failure is not reported after a later
    // success.
    Master_error[0] = '\0';
    // file_open below goes by bare name, so the path has to be in the file index first.
    fileindex_add_file(full_path, MASTER_NAME, true);
    cfile f;
    file_init(&f);
    if (file_open(&f, MASTER_NAME, FILE_READ) != 0) {
        // Every table read later fails for want of it: name the cause first.
        master_fail("%s: missing from the game folder (%s); no load groups", MASTER_NAME, full_path);
        return false;
    }
    int32_t count = file_read_int(&f);
    // Each record is at least two empty texts.
    if (file_error(&f) != 0 || count < 0 || count > bytes_left(&f) / 2) {
        master_fail("%s: bad group count %d; no load groups", MASTER_NAME, count);
        file_close(&f);
        return false;
    }
    // The first read with a non-zero count builds both tables; a further read while they stand
    // merges its records into them.
    if (count > 0 && !Toc_master_table.built) {
        hash_table_build(&Toc_master_table, count);
        hash_table_build(&Content_group_table, count);
    }
    bool ok = true;
    for (int32_t i = 0; i < count; ++i) {
        char name[TOC_MASTER_TEXT_SIZE];
        toc_master_record record{};
        if (!read_text(&f, name, sizeof(name)) || !read_text(&f, record.group_file_path, sizeof(record.group_file_path))) {
            master_fail("%s: record %d is cut short or has a text over %d characters; no load groups", MASTER_NAME,
                        i, TOC_MASTER_TEXT_SIZE - 1);
            ok = false;
            break;
        }
        if (!stays_inside(record.group_file_path, true)) {
            std::fprintf(stderr, "%s: group file path \"%s\" of %s leaves the game folder; group skipped\n",
                         MASTER_NAME, record.group_file_path, name);
            continue;
        }
        // A repeated name only gets its path replaced. The stored group_name stays, because the
        // table uses that very string as its key.
        if (toc_master_record* existing = hash_table_get(&Toc_master_table, name)) {
            std::memcpy(existing->group_file_path, record.group_file_path, sizeof(record.group_file_path));
            continue;
        }
        // The name is copied only now, after the checks, so the skipped records above have nothing
        // to free. If the table refuses the record, the copy is released here.
        record.group_name = copy_text(name);
        if (!hash_table_set(&Toc_master_table, record.group_name, record))
            std::free(record.group_name);
    }
    file_close(&f);
    // A cut-off record discards the whole set, including records merged by an earlier read, rather
    // than leaving a partial list in use.
    if (!ok)
        free_master_tables();
    return ok;
}

static bool group_fail(const char* file_name, const char* why)
{
    std::fprintf(stderr, "%s: %s; group skipped\n", file_name, why);
    return false;
}

// Builds the record in a local and hands it to out only on success; on failure out is untouched
// and everything gathered so far is freed. The caller owns the result and releases it with
// toc_free_group.
bool toc_read_group(const char* group_name, const char* group_file_path, content_group* out)
{
    char index_name[FS_MAX_PATH];
    char full_path[FS_MAX_PATH];
    std::snprintf(index_name, sizeof(index_name), "%s.toc_group", group_name);
    path_from_root(group_file_path, full_path, true);
    fileindex_add_file(full_path, index_name, true);
    cfile f;
    file_init(&f);
    if (file_open(&f, index_name, FILE_READ) != 0)
        return group_fail(index_name, "missing from the game folder");

    content_group g{};
    g.packfile_id = -1;
    char text[TOC_GROUP_TEXT_SIZE];
    char second[TOC_GROUP_TEXT_SIZE];
    // The first problem found is kept here and stops the later stages, so the file is closed and
    // the partial record freed in one place below.
    const char* problem = nullptr;
    if (!read_text(&f, text, sizeof(text)) || !read_text(&f, second, sizeof(second))) {
        problem = "group name cut short or over 511 characters";
    } else {
        lower(text);
        g.name = copy_text(text);
        g.second_name = copy_text(second);
        g.flags = file_read_int(&f);
        bool movies = std::strcmp(g.name, "movies") == 0;
        bool music = std::strcmp(g.name, "music") == 0;
        // For these two groups the configuration overrides the table's on-disc bit. This must
        // precede the path checks and the registration below, which choose their root by that bit.
        if (movies || music) {
            int32_t on_disc = config_get_int(&Config_store, movies ? "MovieGroupOnCD" : "MusicGroupOnCD");
            g.flags = on_disc != 0 ? (g.flags | TOC_GROUP_ON_DISC) : (g.flags & ~TOC_GROUP_ON_DISC);
        }
        if (g.flags & TOC_GROUP_PACKED) {
            g.packfile_id = file_read_int(&f, 0, -1);
            if (g.packfile_id < 0 || g.packfile_id >= PACKFILE_CAPACITY)
                problem = "packfile id outside 0..119";
            else if (!read_text(&f, text, sizeof(text)))
                problem = "packfile name cut short or over 511 characters";
            else if (!stays_inside(text, (g.flags & TOC_GROUP_ON_DISC) == 0))
                problem = "packfile path leaves the game folder";
            else
                g.packfile_name = copy_text(text);
        }
    }
    if (problem == nullptr) {
        g.entry_count = file_read_int(&f, 0, -1);
        // A file record takes at least a NUL, the size and an offset or an empty path.
        int32_t min_record = (g.flags & TOC_GROUP_PACKED) ? 9 : 6;
        // Bounds the count by the smallest possible record: with 60 bytes left, at most 10 loose
        // files or 6 packed ones are accepted.
        if (file_error(&f) != 0 || g.entry_count < 0 || g.entry_count > bytes_left(&f) / min_record) {
            problem = "file count does not fit the file";
            g.entry_count = 0;
        }
    }
    if (problem == nullptr && g.entry_count > 0) {
        // Zeroed memory matters here: if reading stops partway, the entries not reached hold null
        // names and paths, and toc_free_group can walk all of them.
        g.entries = static_cast<content_entry*>(std::calloc(static_cast<size_t>(g.entry_count), sizeof(content_entry)));
        for (int32_t i = 0; i < g.entry_count && problem == nullptr; ++i) {
            content_entry& e = g.entries[i];
            if (!read_text(&f, text, sizeof(text))) {
                problem = "file name cut short or over 511 characters";
                break;
            }
            lower(text);
            e.name = copy_text(text);
            e.size = file_read_int(&f, 0, -1);
            if (g.flags & TOC_GROUP_PACKED) {
                e.offset = file_read_int(&f, 0, -1);
                if (e.offset < 0)
                    problem = "file offset is negative or cut short";
            } else if (!read_text(&f, text, sizeof(text))) {
                problem = "file path cut short or over 511 characters";
            } else if (!stays_inside(text, (g.flags & TOC_GROUP_ON_DISC) == 0)) {
                problem = "file path leaves the game folder";
            } else {
                e.path = copy_text(text);
            }
            if (problem == nullptr && e.size < 0)
                problem = "file size is negative or cut short";
        }
    }
    file_close(&f);
    if (problem != nullptr) {
        toc_free_group(&g);
        return group_fail(index_name, problem);
    }
    // Registered only once the whole table has been accepted, so a refused group leaves no
    // packfile behind.
    if (g.flags & TOC_GROUP_PACKED)
        packfile_register(g.packfile_id, g.packfile_name, (g.flags & TOC_GROUP_ON_DISC) == 0);
    *out = g;
    return true;
}

bool toc_init()
{
    // Must be read before the groups, since toc_read_group takes the movie and music disc settings
    // from this store.
    config_read_file(&Config_store, "paths.ini");
    char full[FS_MAX_PATH];
    path_from_root(MASTER_NAME, full, true);
    if (!toc_read_master(full))
        return false;
    // A group that cannot be read is passed over and the rest still load; the return value
    // reflects the master table alone.
    hash_table_for_each(&Toc_master_table, [](const char*, toc_master_record& r) {
        content_group g{};
        if (!toc_read_group(r.group_name, r.group_file_path, &g))
            return;
        if (content_group* existing = hash_table_get(&Content_group_table, g.name)) {
            // The key is the old record's name: keep it, take the rest from the new one.
            char* key = existing->name;
            // Detached so that toc_free_group does not free the string the table still uses as its
            // key; the new record then takes it over in place of its own copy.
            existing->name = nullptr;
            toc_free_group(existing);
            std::free(g.name);
            g.name = key;
            *existing = g;
            return;
        }
        if (!hash_table_set(&Content_group_table, g.name, g))
            toc_free_group(&g);
    });
    return true;
}

void toc_shutdown()
{
    free_master_tables();
}

content_group* loadgroup_find(const char* group_name)
{
    if (group_name == nullptr || std::strlen(group_name) >= FS_MAX_PATH)
        return nullptr;
    return hash_table_get(&Content_group_table, group_name);
}

// Refills an entry from scratch, so it serves for new and for replaced entries alike. entry must
// already be initialised, because its old contents are freed first.
void loadgroup_make_entry(const content_group* group, const content_entry* file, fileindex_entry* entry)
{
    fileindex_entry_free(entry);
    entry->flags = 0;
    if (group->flags & TOC_GROUP_PACKED) {
        entry->flags |= FILEINDEX_FLAG_PACKED;
        entry->packfile_id = group->packfile_id;
        entry->offset = file->offset;
    } else {
        char path[FS_MAX_PATH];
        path_from_root(file->path ? file->path : "", path, (group->flags & TOC_GROUP_ON_DISC) == 0);
        entry->path = strdup(path);
        entry->packfile_id = -1;
        entry->offset = 0;
    }
    // These bits are carried over unchanged, which relies on both sets of flags giving them the
    // same values.
    entry->flags |= group->flags & (TOC_GROUP_RESIDENT | TOC_GROUP_ON_DISC);
    entry->size = file->size;
    // This is the group's own string, not a copy; loadgroup_unmount compares through it to see who
    // holds the entry.
    entry->group = group->name;
}

// A loose file whose size on disk differs from its table's is a copy edited since the table was
// made: it is read whole, with a word, rather than cut short or run on at the table's size.
static int32_t loose_file_size(const content_group* group, const content_entry& file)
{
    if (group->flags & TOC_GROUP_PACKED)
        return file.size;
    char path[FS_MAX_PATH], os_path[FS_MAX_PATH];
    path_from_root(file.path ? file.path : "", path, (group->flags & TOC_GROUP_ON_DISC) == 0);
    if (!path_resolve_os(path, os_path))
        return file.size;
    int64_t on_disk = os_file_size_at(os_path);
    // The table's size stands when the file cannot be measured, agrees, or would not fit an
    // int32_t.
    if (on_disk < 0 || on_disk == file.size || on_disk > INT32_MAX)
        return file.size;
    std::fprintf(stderr, "%s: %lld bytes on disk but %d in the table of contents of %s; it is read whole\n",
                 file.name, static_cast<long long>(on_disk), file.size, group->name);
    return static_cast<int32_t>(on_disk);
}

bool loadgroup_mount(const char* group_name)
{
    content_group* g = loadgroup_find(group_name);
    if (g == nullptr)
        return false;
    // Existing entries are overwritten in place and their former contents are not remembered. If A
    // and then B mount "x.dat", unmounting B removes it and A's version does not come back.
    for (int32_t i = 0; i < g->entry_count; ++i) {
        const content_entry& file = g->entries[i];
        fileindex_entry* existing = fileindex_find(file.name);
        const int32_t size = loose_file_size(g, file);
        if (existing == nullptr) {
            fileindex_entry entry;
            fileindex_entry_init(&entry);
            loadgroup_make_entry(g, &file, &entry);
            entry.size = size;
            fileindex_set(file.name, &entry);
            fileindex_entry_free(&entry);
        } else if (!(existing->flags & FILEINDEX_FLAG_RESIDENT)) {
            loadgroup_make_entry(g, &file, existing);
            existing->size = size;
        }
    }
    return true;
}

bool loadgroup_unmount(const char* group_name)
{
    content_group* g = loadgroup_find(group_name);
    if (g == nullptr)
        return false;
    // Removes only entries still held by this group; those taken over since by another group, and
    // resident ones, stay.
    for (int32_t i = 0; i < g->entry_count; ++i) {
        const fileindex_entry* e = fileindex_find(g->entries[i].name);
        if (e != nullptr && !(e->flags & FILEINDEX_FLAG_RESIDENT) && e->group != nullptr &&
            std::strcmp(e->group, g->name) == 0)
            fileindex_remove(g->entries[i].name);
    }
    if (g->flags & TOC_GROUP_PACKED)
        packfile_close(g->packfile_id);
    return true;
}

bool loadgroup_open_all()
{
    // The packfile table must exist before toc_init, because reading a packed group registers its
    // packfile.
    packfile_table_init();
    osfile_reset_slots();
    const bool master = toc_init();
    for (const char* name : START_GROUPS)
        loadgroup_mount(name);
    return master;
}

void loadgroup_close_all()
{
    // Unmounting needs both the group records and the packfile table, so these two go first and
    // the tables are freed after them.
    loadgroup_unmount("All_files");
    loadgroup_unmount("Permanent_data");
    packfile_table_free();
    toc_shutdown();
}
