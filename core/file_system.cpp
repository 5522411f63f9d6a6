// File-system root, the five OS-file slots with shared packfile handles, paths and the disc.
#include "core/file_system.h"

#include "core/async_read.h"
#include "core/cfile.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/os_shell.h"
#include "core/file_index.h"
#include "core/toc.h"
#include "platform/os/message_box.h"
#include "platform/os/os_file.h"
#include "platform/os/program_folder.h"
#include "platform/os/volume_label.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Opens, reads, seeks and closes files through a fixed set of slots, and turns names into paths
// under the program folder or the disc. osfile_open looks a name up in the file index: a loose
// file gets its own handle, while a packed one shares its packfile's handle with other files open
// there. That handle has a single position, so when another slot takes over, the previous slot's
// place is saved and later restored by its next read. osfile_reset_slots fills the free list;
// until it has run, opens fail for want of a slot.
char Program_folder[FS_MAX_PATH];
// While this is empty, path_from_root gives the bare name for a disc path, which path_resolve_os
// then places in the program folder.
char Disc_root[FS_MAX_PATH];

// Also set by fs_init; initialised here too so that reads before it get the same defaults.
vector3 Default_vector = {0.0f, 0.0f, 0.0f};
quat Default_quat = {0.0f, 0.0f, 0.0f, 1.0f};
matrix3 Default_matrix = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
uint8_t Default_color[4] = {255, 255, 255, 255};

osfile_slot Osfile_slots[OSFILE_SLOT_COUNT];
packfile_share Packfile_shares[PACKFILE_ID_COUNT];

// Takes the place of the message box in disc_prompt, provided Fs_device_ready is set and returns
// true.
bool (*Fs_fullscreen_disc_prompt)() = nullptr;
bool (*Fs_device_ready)() = nullptr;

static const char* const DISC_LABEL = "ZANQUORE2_1";

// What a slot opened, copied so that an unmount while the file is open cannot change it.
struct slot_target {
    int32_t flags;
    // -1 for a loose file; osfile_reset_slots uses this to tell handles it must close from shared
    // ones.
    int32_t packfile_id;
    // Start of the file inside its packfile; osfile_seek adds it to offsets counted from the
    // start.
    int32_t offset;
};

static slot_target Slot_targets[OSFILE_SLOT_COUNT];
// A stack: the first Free_slot_count elements are the free slot numbers, and the one freed last is
// taken first.
static int32_t Free_slots[OSFILE_SLOT_COUNT];
static int32_t Free_slot_count = 0;

bool path_is_separator(char c)
{
    return c == '/' || c == '\\';
}

void path_to_os(const char* path, char* out, std::size_t out_size)
{
    if (out_size == 0)
        return;
    std::size_t i = 0;
    // Stopping one short leaves room for the terminator; a longer path is cut.
    for (; path[i] != '\0' && i + 1 < out_size; ++i)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[i] = '\0';
}

bool path_resolve_os(const char* path, char* out)
{
    // A leading separator marks a full path. With Program_folder "/game/", the path "data\a.txt"
    // becomes "/game/data/a.txt". out must hold FS_MAX_PATH characters.
    bool absolute = path_is_separator(path[0]);
    int n = std::snprintf(out, FS_MAX_PATH, "%s%s", absolute ? "" : Program_folder, path);
    // snprintf returns the length it needed, so a path that does not fit is refused instead of
    // being cut into the name of some other file.
    if (n < 0 || n >= FS_MAX_PATH) {
        out[0] = '\0';
        return false;
    }
    for (char* p = out; *p != '\0'; ++p) {
        if (*p == '\\')
            *p = '/';
    }
    return true;
}

void path_from_root(const char* name, char* out, bool from_program_folder)
{
    std::snprintf(out, FS_MAX_PATH, "%s%s", from_program_folder ? Program_folder : Disc_root, name);
}

int path_set_extension(char* out, const char* name, const char* ext)
{
    // Built in a local, so out and name may be the same buffer. "map.dat" with either "txt" or
    // ".txt" gives "map.txt".
    char base[FS_MAX_PATH];
    path_strip_extension(base, name);
    std::snprintf(out, FS_MAX_PATH, "%s%s%s", base, ext[0] == '.' ? "" : ".", ext);
    return 0;
}

int path_strip_extension(char* out, const char* name)
{
    const char* dot = std::strrchr(name, '.');
    std::size_t n = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    if (n >= FS_MAX_PATH)
        n = FS_MAX_PATH - 1;
    // In place only the terminator below is needed; memmove also allows buffers that partly
    // overlap.
    if (out != name)
        std::memmove(out, name, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

const char* path_get_extension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    // With no dot this is the empty end of name, not null, so callers can compare it directly.
    return dot ? dot : name + std::strlen(name);
}

static const char* last_separator(const char* path)
{
    const char* last = nullptr;
    for (const char* p = path; *p != '\0'; ++p) {
        if (path_is_separator(*p))
            last = p;
    }
    return last;
}

void path_strip_directory(char* out, const char* path)
{
    const char* sep = last_separator(path);
    std::snprintf(out, FS_MAX_PATH, "%s", sep ? sep + 1 : path);
}

// Roots compare with either separator standing for the other.
static bool starts_with_root(const char* path, const char* root)
{
    // An empty root would match any path.
    if (root[0] == '\0')
        return false;
    for (; *root != '\0'; ++root, ++path) {
        if (*path == *root)
            continue;
        if (path_is_separator(*path) && path_is_separator(*root))
            continue;
        return false;
    }
    return true;
}

void path_make_relative(const char* path, char* out)
{
    // A path under neither root is copied unchanged.
    const char* rest = path;
    if (starts_with_root(path, Program_folder))
        rest = path + std::strlen(Program_folder);
    else if (starts_with_root(path, Disc_root))
        rest = path + std::strlen(Disc_root);
    std::snprintf(out, FS_MAX_PATH, "%s", rest);
}

// Works from the outside in by recursion: "a/b/c" makes "a", then "a/b", then "a/b/c". The result
// is 0 even if a folder could not be made.
int path_make_dirs(const char* path)
{
    char buffer[FS_MAX_PATH];
    path_to_os(path, buffer, sizeof(buffer));
    std::size_t n = std::strlen(buffer);
    // Trailing slashes would leave an empty last part; n > 1 keeps a lone "/".
    while (n > 1 && buffer[n - 1] == '/')
        buffer[--n] = '\0';
    char* sep = std::strrchr(buffer, '/');
    // A separator at the very start has no parent to make, which ends the recursion for full
    // paths.
    if (sep != nullptr && sep != buffer) {
        *sep = '\0';
        path_make_dirs(buffer);
        *sep = '/';
    }
    if (buffer[0] != '\0')
        os_file_make_folder(buffer);
    return 0;
}

// Makes just the folders that end in a separator, so a file name at the end is left alone:
// "saves/a/x.dat" makes "saves/" and "saves/a/".
bool path_create_folders(const char* path)
{
    char full[FS_MAX_PATH];
    path_from_root(path, full, true);
    char os_path[FS_MAX_PATH];
    path_to_os(full, os_path, sizeof(os_path));
    // The program folder itself is skipped; creation starts with the first folder below it.
    std::size_t start = std::strlen(Program_folder);
    for (std::size_t i = start; os_path[i] != '\0'; ++i) {
        if (os_path[i] != '/')
            continue;
        char folder[FS_MAX_PATH];
        std::memcpy(folder, os_path, i + 1);
        folder[i + 1] = '\0';
        int32_t r = os_file_make_folder(folder);
        if (r != OS_FOLDER_MADE && r != OS_FOLDER_EXISTS && r != OS_FOLDER_ACCESS_DENIED)
            return false;
    }
    return true;
}

void fs_set_program_folder(const char* folder)
{
    std::size_t n = std::strlen(folder);
    bool slash = n > 0 && path_is_separator(folder[n - 1]);
    // Counts the slash still to be added and leaves a byte for the terminator. The slash matters
    // because names are joined directly onto Program_folder.
    if (n + (slash ? 0 : 1) >= FS_MAX_PATH)
        fatal_error("The game folder path is too long (at most %d characters): %s", FS_MAX_PATH - 2, folder);
    std::snprintf(Program_folder, sizeof(Program_folder), "%s%s", folder, slash ? "" : "/");
}

void fs_report_missing(const char* what, const char* name)
{
    console_printf("%s %s is missing from the game folder\n", what, name ? name : "");
}

void fs_init()
{
    Program_folder[0] = '\0';
    Disc_root[0] = '\0';
    // Must come before anything adds names, since fileindex_set and fileindex_add_file do nothing
    // until the index is built.
    fileindex_init();
    char folder[FS_MAX_PATH];
    if (!os_program_folder(folder, sizeof(folder)))
        fatal_error("Unable to find the game folder (its path must be shorter than %d characters)", FS_MAX_PATH - 1);
    fs_set_program_folder(folder);
    // The result is not checked: start-up goes on without a disc.
    disc_find_drive(Disc_root);
    loadgroup_open_all();
    Default_vector = {0.0f, 0.0f, 0.0f};
    Default_quat = {0.0f, 0.0f, 0.0f, 1.0f};
    Default_matrix = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    Default_color[0] = Default_color[1] = Default_color[2] = Default_color[3] = 255;
}

void fs_shutdown()
{
    file_close_all();
    async_shutdown();
    // Goes before the load groups are closed, because the keys of grouped files belong to the
    // group records.
    fileindex_free();
    loadgroup_close_all();
    Program_folder[0] = '\0';
    Disc_root[0] = '\0';
}

void osfile_reset_slots()
{
    for (int i = 0; i < OSFILE_SLOT_COUNT; ++i) {
        // A packed slot's handle belongs to the packfile table and is not closed here.
        if (Osfile_slots[i].in_use && Slot_targets[i].packfile_id < 0)
            osfile_close_handle(Osfile_slots[i].handle);
        Osfile_slots[i] = osfile_slot{nullptr, -1, 0, 0};
        Slot_targets[i] = slot_target{0, -1, 0};
        Free_slots[i] = i;
    }
    // Slots are taken from the end of the list, so the highest number is handed out first.
    Free_slot_count = OSFILE_SLOT_COUNT;
    for (packfile_share& share : Packfile_shares)
        share = packfile_share{-1, 0};
}

static bool slot_valid(int slot)
{
    return slot >= 0 && slot < OSFILE_SLOT_COUNT && Osfile_slots[slot].in_use;
}

// The slot is not in use until the caller fills it in, and a caller that fails afterwards must
// give it back with free_slot.
static int take_slot()
{
    if (Free_slot_count <= 0)
        return -1;
    return Free_slots[--Free_slot_count];
}

static void free_slot(int slot)
{
    if (Free_slot_count < OSFILE_SLOT_COUNT)
        Free_slots[Free_slot_count++] = slot;
    Osfile_slots[slot] = osfile_slot{nullptr, -1, 0, 0};
    Slot_targets[slot] = slot_target{0, -1, 0};
}

static bool is_packed(int slot)
{
    return (Slot_targets[slot].flags & FILEINDEX_FLAG_PACKED) != 0 && Slot_targets[slot].packfile_id >= 0;
}

// The shared handle's position belongs to the slot that used it last; save that slot's place.
static void make_current_user(int slot)
{
    packfile_share& share = Packfile_shares[Slot_targets[slot].packfile_id];
    if (share.current_slot == slot)
        return;
    int previous = share.current_slot;
    share.current_slot = slot;
    // The previous slot may have been closed since, and then it has no place worth saving. The
    // handle is not moved for the new slot: osfile_read and osfile_open_in_packfile seek after
    // this call.
    if (share.users >= 1 && previous >= 0 && Osfile_slots[previous].in_use) {
        // An offset of 0 from the current position moves nothing and returns where the previous
        // slot stopped, counted from the start of the packfile.
        int64_t pos = os_file_seek(Osfile_slots[previous].handle, 0, 1);
        Osfile_slots[previous].saved_position = static_cast<int32_t>(pos < 0 ? 0 : pos);
    }
}

bool osfile_close_handle(int32_t handle)
{
    if (handle == -1)
        return false;
    return os_file_close(handle);
}

int osfile_open_in_packfile(fileindex_entry* entry)
{
    if (entry->packfile_id < 0 || entry->packfile_id >= PACKFILE_ID_COUNT) {
        std::fprintf(stderr, "Packfile id %d outside 0..%d\n", entry->packfile_id, PACKFILE_ID_COUNT - 1);
        return -1;
    }
    int slot = take_slot();
    if (slot < 0)
        return -1;
    Osfile_slots[slot].entry = entry;
    Osfile_slots[slot].in_use = 1;
    Slot_targets[slot] = slot_target{entry->flags, entry->packfile_id, entry->offset};
    packfile_share& share = Packfile_shares[entry->packfile_id];
    // Has to run before the seek below, which would lose the place of the slot that last used the
    // handle.
    make_current_user(slot);
    int32_t handle = packfile_get_handle(entry->packfile_id);
    if (handle < 0 || os_file_seek(handle, entry->offset, 0) < 0) {
        // The handle may have moved, so no slot counts as current; the next read by another slot
        // seeks back to its saved place.
        share.current_slot = -1;
        free_slot(slot);
        return -1;
    }
    // Counted only once the open has worked. While users is above 0, neither close_least_recent
    // nor packfile_close closes the handle.
    ++share.users;
    Osfile_slots[slot].handle = handle;
    return slot;
}

int osfile_create(fileindex_entry* entry, int32_t mode)
{
    // Packed entries have no path of their own.
    if (entry->path == nullptr)
        return -1;
    int slot = take_slot();
    if (slot < 0)
        return -1;
    char os_path[FS_MAX_PATH];
    if (!path_resolve_os(entry->path, os_path)) {
        free_slot(slot);
        return -1;
    }
    // Any mode other than write opens for reading.
    int32_t handle = mode == OSFILE_MODE_WRITE ? os_file_create(os_path) : os_file_open_read(os_path);
    if (handle < 0) {
        free_slot(slot);
        return -1;
    }
    Osfile_slots[slot].entry = entry;
    Osfile_slots[slot].in_use = 1;
    Osfile_slots[slot].handle = handle;
    Slot_targets[slot] = slot_target{entry->flags, -1, 0};
    return slot;
}

int osfile_open(const char* name, int32_t mode)
{
    if (name == nullptr)
        return -1;
    fileindex_entry* entry = fileindex_find(name);
    if (entry == nullptr) {
        // Only writing may bring in a new name, which is indexed under the program folder.
        if (mode != OSFILE_MODE_WRITE)
            return -1;
        fileindex_add_file(Program_folder, name, false);
        // Still null if the name is too long or the index is full.
        entry = fileindex_find(name);
        if (entry == nullptr)
            return -1;
    }
    if (entry->flags & FILEINDEX_FLAG_PACKED) {
        // Files inside a packfile are read-only.
        if (mode == OSFILE_MODE_WRITE)
            return -1;
        return osfile_open_in_packfile(entry);
    }
    return osfile_create(entry, mode);
}

bool osfile_close(int slot)
{
    if (!slot_valid(slot))
        return false;
    bool ok = true;
    if (is_packed(slot)) {
        // The shared handle stays open for the other files of the packfile.
        packfile_share& share = Packfile_shares[Slot_targets[slot].packfile_id];
        if (share.users > 0)
            --share.users;
        // Otherwise the share would go on naming a slot that may next be given to another file.
        if (share.current_slot == slot)
            share.current_slot = -1;
    } else {
        ok = osfile_close_handle(Osfile_slots[slot].handle);
    }
    free_slot(slot);
    return ok;
}

static bool byte_count(int32_t item_size, int32_t count, int32_t* bytes)
{
    // Multiplied in 64 bits so the product cannot wrap: 70000 items of 70000 bytes make
    // 4900000000, above INT32_MAX, and are refused.
    int64_t n = static_cast<int64_t>(item_size) * count;
    if (item_size < 0 || count < 0 || n > INT32_MAX)
        return false;
    *bytes = static_cast<int32_t>(n);
    return true;
}

// Returns bytes, not items. 0 can mean the end of the file, a bad slot or size, or a read given up
// after the disc prompt.
int32_t osfile_read(int slot, void* buffer, int32_t item_size, int32_t count)
{
    int32_t bytes = 0;
    if (!slot_valid(slot) || !byte_count(item_size, count, &bytes))
        return 0;
    if (is_packed(slot)) {
        packfile_share& share = Packfile_shares[Slot_targets[slot].packfile_id];
        if (share.current_slot != slot) {
            // Saves the other slot's place first; the seek after it then overwrites the handle's
            // position with this slot's own.
            make_current_user(slot);
            os_file_seek(Osfile_slots[slot].handle, Osfile_slots[slot].saved_position, 0);
        }
    }
    for (;;) {
        int32_t n = os_file_read(Osfile_slots[slot].handle, buffer, bytes);
        if (n >= 0)
            return n;
        // True from the prompt means the same read is tried again.
        if (!disc_prompt(0))
            return 0;
    }
}

int32_t osfile_write(int slot, const void* buffer, int32_t item_size, int32_t count)
{
    int32_t bytes = 0;
    if (!slot_valid(slot) || !byte_count(item_size, count, &bytes))
        return 0;
    int32_t n = os_file_write(Osfile_slots[slot].handle, buffer, bytes);
    // A failed write reports 0 bytes, so callers compare the result with the bytes they asked for.
    return n < 0 ? 0 : n;
}

bool osfile_seek(int slot, int32_t offset, int32_t whence)
{
    if (!slot_valid(slot))
        return false;
    int64_t target = offset;
    if (is_packed(slot)) {
        make_current_user(slot);
        // Any whence but 1 and 2 counts from the start of the file: in a file at packfile offset
        // 5000, a seek to 20 goes to 5020.
        if (whence != 1 && whence != 2)
            target += Slot_targets[slot].offset;
    }
    return os_file_seek(Osfile_slots[slot].handle, target, whence) >= 0;
}

int32_t osfile_get_size(const char* path)
{
    char os_path[FS_MAX_PATH];
    if (!path_resolve_os(path, os_path))
        return 0;
    int64_t size = os_file_size_at(os_path);
    if (size < 0)
        return 0;
    // Sizes above INT32_MAX are reported as INT32_MAX, and a missing file as 0.
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

bool osfile_exists(const char* name)
{
    char full[FS_MAX_PATH];
    // Looks only in the program folder; neither the index nor the disc is asked.
    path_from_root(name, full, true);
    char os_path[FS_MAX_PATH];
    path_to_os(full, os_path, sizeof(os_path));
    return os_file_exists(os_path);
}

constexpr int32_t DISC_COPY_PIECE = 0x40000;

// A source shorter than size, or a failed write, fails the copy and removes the partial file.
bool osfile_copy_from_disc(const char* name, int32_t size)
{
    char from[FS_MAX_PATH], to[FS_MAX_PATH], os_from[FS_MAX_PATH], os_to[FS_MAX_PATH];
    path_from_root(name, from, false);
    path_from_root(name, to, true);
    // With no disc the source would be the destination itself, emptied by the create.
    if (size < 0 || Disc_root[0] == '\0' || !path_resolve_os(from, os_from) || !path_resolve_os(to, os_to) ||
        std::strcmp(os_from, os_to) == 0)
        return false;
    int32_t source = os_file_open_read(os_from);
    if (source < 0) {
        // Even when the disc is found again this call fails; the caller has to start the copy
        // anew.
        disc_prompt(0);
        return false;
    }
    int32_t dest = os_file_create(os_to);
    if (dest < 0) {
        os_file_close(source);
        return false;
    }
    char* buffer = static_cast<char*>(std::malloc(DISC_COPY_PIECE));
    bool ok = buffer != nullptr && os_file_truncate(dest, size) && os_file_seek(dest, 0, 0) == 0;
    int32_t done = 0;
    while (ok && done < size) {
        // Pieces let progress_poll run during a long copy: 600000 bytes go as 262144, 262144 and
        // 75712.
        int32_t piece = size - done < DISC_COPY_PIECE ? size - done : DISC_COPY_PIECE;
        int32_t n = os_file_read(source, buffer, piece);
        if (n < 0) {
            disc_prompt(0);
            ok = false;
            break;
        }
        if (n < piece || os_file_write(dest, buffer, n) != n) {
            ok = false;
            break;
        }
        done += n;
        progress_poll();
    }
    ok = ok && os_file_truncate(dest, size);
    std::free(buffer);
    os_file_close(source);
    // A close can report a write that failed late, so its result counts too.
    if (!os_file_close(dest))
        ok = false;
    if (!ok)
        os_file_delete(os_to);
    return ok;
}

bool disc_find_drive(char* root_out)
{
    return volume_find_mount_by_label(DISC_LABEL, root_out, FS_MAX_PATH);
}

// True tells the caller to try again.
bool disc_prompt(int32_t)
{
    // A program that is closing must not be held up by a prompt.
    if (Close_requested)
        return false;
    if (Fs_device_ready && Fs_device_ready() && Fs_fullscreen_disc_prompt != nullptr)
        return Fs_fullscreen_disc_prompt();
    for (;;) {
        os_show_cursor(true);
        os_message_box_result r =
            os_message_box("Unable to find Zanquore\xC2\xAEII CD",
                           "Please insert the Zanquore\xC2\xAEII disc 1 in your CD-ROM drive.", OS_MB_RETRY_CANCEL);
        os_show_cursor(false);
        // Any answer but Retry ends the program, so the box never makes this function return
        // false.
        if (r != OS_MB_RESULT_RETRY) {
            // With no display the box cannot be answered and counts as Cancel.
            std::exit(0);
        }
        // A retry that still finds no disc shows the box again.
        if (disc_find_drive(Disc_root))
            return true;
    }
}
