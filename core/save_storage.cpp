// Save storage on the game folder: paths, the checksummed save files, searches and file times.
#include "core/save_storage.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "core/file_system.h"
#include "platform/os/os_file.h"

namespace {

// Keeps save files as plain files in one "profiles" folder, their payload followed by a 4-byte
// checksum. A location and a wide name become a checked path in savefile_path, an open takes one
// of the fixed records in Files, and reads and writes fold their bytes into that record's checksum
// until savefile_close appends or compares it and frees the record. A search holds an open
// directory in a slot of Searches from its first match until savefile_find_close. These tables and
// Pending are shared without a lock.
constexpr int32_t MAX_SEARCHES = 4;
constexpr int32_t MAX_OPEN_FILES = 8;
// Seconds from 1601 to 1970, and the tick of the stored file times.
constexpr uint64_t EPOCH_1601_SECONDS = 11644473600ull;
constexpr uint64_t TICKS_PER_SECOND = 10000000ull;

struct search {
    DIR* dir;
};
// A null dir marks a free slot.
search Searches[MAX_SEARCHES];
save_file Files[MAX_OPEN_FILES];
// File_used[i] tells whether Files[i] is handed out; the records themselves carry no such mark.
bool File_used[MAX_OPEN_FILES];

// The outcome of the latest savefile_open, held until savefile_open_result collects it. There is
// room for one, so collect it before opening again.
struct pending_open {
    save_file* file;
    int32_t error;
    int32_t location;
    int32_t mode;
    bool busy;
} Pending = {nullptr, 0, -1, 0, false};

// Builds root/folder or root/folder/name. snprintf returns the length it would have needed, so a
// path that does not fit gives false instead of a cut path being used.
bool folder_path(const char* folder, const char* name, char* out, size_t size)
{
    const char* root = Program_folder[0] ? Program_folder : ".";
    const char* sep = root[std::strlen(root) - 1] == '/' ? "" : "/";
    int n = name && name[0] ? std::snprintf(out, size, "%s%s%s/%s", root, sep, folder, name)
                            : std::snprintf(out, size, "%s%s%s", root, sep, folder);
    return n > 0 && static_cast<size_t>(n) < size;
}

bool is_folder(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Second 0 of 1970 gives 116444736000000000. Seconds before 1970 wrap in the unsigned cast and
// wrap back when the offset is added, so dates from 1601 on come out right.
uint64_t ticks_of(int64_t seconds, uint32_t nanoseconds)
{
    return (static_cast<uint64_t>(seconds) + EPOCH_1601_SECONDS) * TICKS_PER_SECOND + nanoseconds / 100;
}

// Either output may be null; without data the file is not queried at all. A file that vanishes
// between the directory read and stat still counts as found, with a write time of 0.
bool fill_find(const char* folder_os, const char* name, char16_t* name_out, save_find_data* data)
{
    if (name_out) savefile_widen(name, name_out, SAVEFILE_NAME_MAX + 1);
    if (!data) return true;
    std::snprintf(data->name, sizeof data->name, "%s", name);
    char path[FS_MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s/%s", folder_os, name);
    struct stat st;
    data->write_time = stat(path, &st) == 0 ? ticks_of(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec)) : 0;
    data->creation_time = savefile_file_time(path);
    return true;
}

bool matches(const char* name, const char16_t* pattern)
{
    if (!pattern || !pattern[0]) return true;
    char narrow[SAVEFILE_NAME_MAX + 1];
    savefile_narrow(pattern, narrow, sizeof narrow);
    return savefile_name_matches(name, narrow);
}

// ASCII letters only, so matching does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Continues from where the directory stream stands, which is what lets savefile_find_next resume
// after the previous match. Entries arrive in the directory's own order, not sorted.
bool next_match(search& s, const char16_t* pattern, char16_t* name_out, save_find_data* data)
{
    char folder[FS_MAX_PATH + 16];
    if (!folder_path("profiles", nullptr, folder, sizeof folder)) return false;
    while (dirent* d = readdir(s.dir)) {
        if (!matches(d->d_name, pattern)) continue;
        return fill_find(folder, d->d_name, name_out, data);
    }
    return false;
}

}  // namespace

bool savefile_init()
{
    // Only the pending open is reset; open files and running searches keep their slots.
    Pending = {nullptr, 0, SAVELOC_HARD_DISK, 0, false};
    return true;
}

bool saveloc_is_hard_disk(int32_t location) { return location == SAVELOC_HARD_DISK; }
bool savefile_is_invalid(int32_t location) { return location == -1; }

int32_t saveloc_info(int32_t capacity, saveloc_record* records, int32_t* count)
{
    if (capacity > 1 && records) records[0] = {SAVELOC_HARD_DISK, 0};
    if (count) *count = 1;
    return 0;
}

bool savefile_name_matches(const char* name, const char* pattern)
{
    if (!pattern[0] || std::strcmp(pattern, "*.*") == 0) return true;
    // Backtracking over the last '*' is enough for these patterns.
    const char* star = nullptr;
    // On a mismatch the last '*' swallows one more character and matching restarts behind it. For
    // "aab" against "*ab", the first 'a' fits, the second fails against 'b', so resume moves to
    // the second 'a' and "ab" then fits.
    const char* resume = name;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || lower(*pattern) == lower(*name)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    // The name is used up here, so the pattern matches only if nothing but stars was left of it.
    return !*pattern;
}
int32_t savefile_required_kb() { return SAVEFILE_REQUIRED_KB; }
bool savefile_location_ready(int32_t) { return true; }

int32_t savefile_free_space()
{
    char folder[FS_MAX_PATH + 16];
    struct statvfs vfs;
    if (!folder_path("", nullptr, folder, sizeof folder) || statvfs(folder, &vfs) != 0) return 0;
    // Widened before multiplying, since the byte count of a large drive exceeds 32 bits. With 3
    // GiB free the result is the cap, 2147483647.
    const unsigned long long bytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    return bytes > 2147483647ull ? 2147483647 : static_cast<int32_t>(bytes);
}

bool savefile_name_is_plain(const char* name)
{
    if (name == nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // The unsigned cast matters where char is signed: bytes from 0x80 up would be negative there
    // and be refused as control characters.
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || static_cast<unsigned char>(*c) < 0x20) return false;
    return true;
}

bool savefile_path(int32_t location, const char16_t* name, char* out, size_t size)
{
    if (!saveloc_is_hard_disk(location)) return false;
    // A longer name would be cut to another file's name.
    if (savefile_wide_length(name) > static_cast<size_t>(SAVEFILE_NAME_MAX)) return false;
    // Stays empty for a null name, which makes the result the save folder itself;
    // savefile_enter_dir, savefile_create_dir and savefile_find_first use it that way.
    char narrow[SAVEFILE_NAME_MAX + 1] = "";
    if (name) savefile_narrow(name, narrow, sizeof narrow);
    // Every save file lies in the save folder itself.
    if (!savefile_name_is_plain(narrow)) return false;
    return folder_path("profiles", narrow, out, size);
}

bool savefile_config_path(const char* name, char* out, size_t size) { return folder_path("config", name, out, size); }

bool savefile_enter_dir(int32_t location)
{
    char folder[FS_MAX_PATH + 16];
    return savefile_path(location, nullptr, folder, sizeof folder) && is_folder(folder);
}

bool savefile_create_dir(int32_t location)
{
    char folder[FS_MAX_PATH + 16];
    if (!savefile_path(location, nullptr, folder, sizeof folder)) return false;
    // mkdir makes just the last folder of the path, so the game folder must already exist.
    return mkdir(folder, 0777) == 0 || errno == EEXIST;
}

bool savefile_make_config_dir()
{
    char folder[FS_MAX_PATH + 16];
    if (!folder_path("config", nullptr, folder, sizeof folder)) return false;
    return mkdir(folder, 0777) == 0 || errno == EEXIST;
}

void savefile_narrow(const char16_t* wide, char* out, size_t size)
{
    if (size == 0) return;
    size_t n = 0;
    // Stops one short of size to leave room for the terminator, cutting longer names without
    // notice; callers that care check savefile_wide_length first. A null name gives an empty
    // string.
    for (; wide && wide[n] && n + 1 < size; ++n) out[n] = wide[n] < 127 ? static_cast<char>(wide[n]) : '?';
    out[n] = '\0';
}

void savefile_widen(const char* narrow, char16_t* out, size_t count)
{
    if (count == 0) return;
    size_t n = 0;
    for (; narrow && narrow[n] && n + 1 < count; ++n) {
        const auto c = static_cast<unsigned char>(narrow[n]);
        out[n] = c < 127 ? c : u'?';
    }
    out[n] = 0;
}

size_t savefile_wide_length(const char16_t* wide)
{
    size_t n = 0;
    while (wide && wide[n]) ++n;
    return n;
}

// Rotates the sum left by one bit, then XORs the byte in, so the order of bytes counts. Sum
// 0x80000001 with byte 5 rotates to 3 and becomes 6.
uint32_t savefile_checksum_step(uint32_t sum, uint8_t byte) { return ((sum << 1) | (sum >> 31)) ^ byte; }

// Passing the previous result as sum continues the run, so data handled in several pieces gives
// the same checksum as in one.
uint32_t savefile_checksum(const void* data, size_t size, uint32_t sum)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) sum = savefile_checksum_step(sum, p[i]);
    return sum;
}

// Returns null for an empty name, since that would name the folder. Modes are tested in the order
// create, write, read. The record comes from a fixed table and must be given back through
// savefile_close.
save_file* savefile_open_now(int32_t location, const char16_t* name, int32_t mode)
{
    char path[FS_MAX_PATH + 160];
    if (!name || !name[0] || !savefile_path(location, name, path, sizeof path)) return nullptr;
    int32_t handle = -1;
    if (mode & SAVEFILE_CREATE)
        handle = os_file_create(path);
    else if (mode & SAVEFILE_WRITE)
        handle = os_file_exists(path) ? ::open(path, O_WRONLY | O_CLOEXEC) : -1;
    else if (mode & SAVEFILE_READ)
        handle = os_file_open_read(path);
    if (handle < 0) return nullptr;
    for (int32_t i = 0; i < MAX_OPEN_FILES; ++i)
        if (!File_used[i]) {
            File_used[i] = true;
            Files[i] = {handle, 0, static_cast<uint8_t>((mode & SAVEFILE_READ) ? 0 : 1), 0};
            return &Files[i];
        }
    // All eight records are taken: the file just opened has no owner, so its handle is closed here
    // or it would leak.
    os_file_close(handle);
    return nullptr;
}

// The open is already finished on return, yet savefile_busy stays true until the result is
// collected. The answer is true even when the file could not be opened; the failure shows in
// savefile_open_result.
bool savefile_open(int32_t location, const char16_t* name, int32_t mode)
{
    Pending.busy = true;
    Pending.location = location;
    Pending.mode = mode;
    Pending.file = savefile_open_now(location, name, mode);
    Pending.error = Pending.file ? 0 : errno;
    return true;
}

int32_t savefile_open_result(save_file** out)
{
    Pending.busy = false;
    *out = Pending.file;
    // The file is handed over once; a second call without a new open gives null and -1.
    Pending.file = nullptr;
    return *out ? 1 : -1;
}

bool savefile_busy() { return Pending.busy; }

int32_t savefile_read(void* buffer, int32_t size, int32_t count, save_file* file)
{
    if (!file || size <= 0 || count <= 0) return 0;
    // The product is taken in 64 bits, as 65536 × 65536 would overflow 32. Requests above
    // 2147483647 bytes transfer nothing.
    const int64_t want = static_cast<int64_t>(size) * count;
    if (want > 0x7FFFFFFF) return 0;
    int32_t got = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    // One call may deliver fewer bytes than asked, so it repeats until the request is met, the
    // file ends or an error occurs.
    while (got < want) {
        const int32_t n = os_file_read(file->handle, p + got, static_cast<int32_t>(want) - got);
        if (n <= 0) break;
        got += n;
    }
    if (got == want) file->checksum = savefile_checksum(buffer, static_cast<size_t>(want), file->checksum);
    // Whole items only: 30 bytes read with size 4 count as 7.
    return got / size;
}

int32_t savefile_write(const void* buffer, int32_t size, int32_t count, save_file* file)
{
    if (!file || size <= 0 || count <= 0) return 0;
    const int64_t want = static_cast<int64_t>(size) * count;
    if (want > 0x7FFFFFFF) return 0;
    int32_t put = 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (put < want) {
        const int32_t n = os_file_write(file->handle, p + put, static_cast<int32_t>(want) - put);
        if (n <= 0) break;
        put += n;
    }
    if (put == want)
        file->checksum = savefile_checksum(buffer, static_cast<size_t>(want), file->checksum);
    else
        file->write_error = 1;
    // After a short write some bytes may already be in the file although the checksum ignores
    // them, so write_error stays set until the close.
    return put / size;
}

// For a file being read, the whole payload must have been consumed first, because the next four
// bytes are taken as the trailer. The pointer must not be used afterwards: the next open may hand
// out the same record.
bool savefile_close(save_file* file)
{
    if (!file) return false;
    uint8_t trailer[4];
    bool ok;
    if (file->writing) {
        // Lowest byte first: checksum 0x11223344 is stored as 44 33 22 11.
        for (int i = 0; i < 4; ++i) trailer[i] = static_cast<uint8_t>(file->checksum >> (8 * i));
        // A file cut short by a failed write must not be reported saved.
        ok = os_file_write(file->handle, trailer, 4) == 4 && !file->write_error;
    } else {
        // Reading one byte past the trailer must yield nothing; a longer file fails even if its
        // checksum fits.
        uint8_t extra;
        ok = os_file_read(file->handle, trailer, 4) == 4 &&
             (trailer[0] | trailer[1] << 8 | trailer[2] << 16 | static_cast<uint32_t>(trailer[3]) << 24) ==
                 file->checksum &&
             os_file_read(file->handle, &extra, 1) == 0;
    }
    if (!os_file_close(file->handle)) ok = false;
    for (int32_t i = 0; i < MAX_OPEN_FILES; ++i)
        if (&Files[i] == file) File_used[i] = false;
    return ok;
}

bool savefile_delete(int32_t location, const char16_t* name)
{
    char path[FS_MAX_PATH + 160];
    return savefile_path(location, name, path, sizeof path) && os_file_delete(path);
}

// rename puts the new file in place of an existing one in a single step, so a save can be written
// under another name and swapped in once savefile_close succeeds.
bool savefile_replace(int32_t location, const char16_t* from, const char16_t* to)
{
    char a[FS_MAX_PATH + 160], b[FS_MAX_PATH + 160];
    return savefile_path(location, from, a, sizeof a) && savefile_path(location, to, b, sizeof b) &&
           std::rename(a, b) == 0;
}

// A returned handle keeps its slot until savefile_find_close, even after savefile_find_next
// reports no more. When nothing matches, the slot is released here and the caller has nothing to
// close.
int32_t savefile_find_first(int32_t location, const char16_t* pattern, char16_t* name_out, save_find_data* data)
{
    char folder[FS_MAX_PATH + 16];
    if (!savefile_path(location, nullptr, folder, sizeof folder)) return -1;
    for (int32_t h = 0; h < MAX_SEARCHES; ++h) {
        if (Searches[h].dir) continue;
        Searches[h].dir = opendir(folder);
        if (!Searches[h].dir) return -1;
        if (next_match(Searches[h], pattern, name_out, data)) return h;
        savefile_find_close(h);
        return -1;
    }
    return -1;
}

// The pattern is not remembered from savefile_find_first, so pass the same one again.
bool savefile_find_next(int32_t, const char16_t* pattern, char16_t* name_out, int32_t handle, save_find_data* data)
{
    if (handle < 0 || handle >= MAX_SEARCHES || !Searches[handle].dir) return false;
    return next_match(Searches[handle], pattern, name_out, data);
}

void savefile_find_close(int32_t handle)
{
    if (handle < 0 || handle >= MAX_SEARCHES || !Searches[handle].dir) return;
    closedir(Searches[handle].dir);
    Searches[handle].dir = nullptr;
}

bool savefile_exists(int32_t location, const char16_t* name, save_find_data* data)
{
    // The name acts as a search pattern, so case is ignored and wildcards work. It needs a free
    // search slot for the moment; closing handle -1 does nothing.
    const int32_t h = savefile_find_first(location, name, nullptr, data);
    savefile_find_close(h);
    return h >= 0;
}

// Compared, not subtracted: the difference of two 64-bit tick counts would not fit the result.
int32_t savefile_compare_times(uint64_t a, uint64_t b) { return a > b ? 1 : a < b ? -1 : 0; }

uint64_t savefile_creation_time(const save_find_data* data) { return data ? data->creation_time : 0; }

uint64_t savefile_file_time(const char* path)
{
    struct statx sx;
    // The kernel sets a bit in stx_mask for each field it really filled in, so a time is used only
    // if its bit is set. When statx itself fails, plain stat supplies the modification time.
    if (statx(AT_FDCWD, path, 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        if (sx.stx_mask & STATX_BTIME) return ticks_of(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
        if (sx.stx_mask & STATX_MTIME) return ticks_of(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    }
    struct stat st;
    if (stat(path, &st) != 0) return 0;
    return ticks_of(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}
