// The list, the extraction and the copy into the game folder.
#include "installer/patch_files.h"

#include "installer/resource_index.h"
#include "platform/shell/shell_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

patch_file_list Patch_file_list;

namespace {

// A whole write and a clean close, or false: a full disk must not pass for success.
bool write_whole_file(const char* path, const void* data, size_t size)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

bool join(char* out, const char* folder, const char* name)
{
    if (std::strlen(folder) >= PATCH_MAX_PATH)
        return false;
    std::strcpy(out, folder);
    return shell_path_append(out, PATCH_MAX_PATH, name);
}

bool with_suffix(char* out, const char* path, const char* suffix)
{
    int n = std::snprintf(out, PATCH_MAX_PATH, "%s%s", path, suffix);
    return n > 0 && n < PATCH_MAX_PATH;
}

// The version file goes into place last: until it does, a rerun still finds the old version
// and finishes the update.
bool is_version_file(const char* name)
{
    const char* slash = std::strrchr(name, '/');
    return strcasecmp(slash ? slash + 1 : name, "version.dat") == 0;
}

constexpr const char* STAGED_SUFFIX = ".part";
constexpr const char* BACKUP_SUFFIX = ".bak";

// The new copies of the first count names that were not renamed into place.
void remove_staged(const char* game_folder, int32_t count)
{
    char target[PATCH_MAX_PATH], staged[PATCH_MAX_PATH];
    for (int32_t i = 0; i < count; i++)
        if (join(target, game_folder, Patch_file_list.names[i]) && with_suffix(staged, target, STAGED_SUFFIX))
            unlink(staged);
}

// Nothing can be renamed over a folder or the like: found before any file is written.
bool is_file_or_missing(const char* path)
{
    struct stat st;
    return lstat(path, &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

}  // namespace

bool patch_name_is_safe(const char* name)
{
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\')
        return false;
    // Both separators count, as they do in the game's own file names.
    const char* step = name;
    for (const char* c = name;; ++c) {
        if (*c != '\0' && static_cast<unsigned char>(*c) < 0x20)
            return false;
        if (*c == '\0' || *c == '/' || *c == '\\') {
            if (c - step == 2 && step[0] == '.' && step[1] == '.')
                return false;
            if (*c == '\0')
                return true;
            step = c + 1;
        }
    }
}

void patch_get_temp_path()
{
    patch_free_temp_path();
    const char* base = std::getenv("TMPDIR");
    if (base == nullptr || *base != '/')
        base = "/tmp";
    char path[PATCH_MAX_PATH];
    int n = std::snprintf(path, sizeof path, "%s%szq2patch-%u/", base,
                          base[std::strlen(base) - 1] == '/' ? "" : "/", static_cast<unsigned>(getuid()));
    if (n <= 0 || n >= PATCH_MAX_PATH)
        return;
    // Another user's folder or a planted link would receive the game's files. The test runs
    // without the trailing '/', which would make lstat follow a link.
    path[n - 1] = '\0';
    mkdir(path, 0700);
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return;
    if ((st.st_mode & 077) != 0 && chmod(path, 0700) != 0)
        return;
    path[n - 1] = '/';
    Patch_file_list.temp_path = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (Patch_file_list.temp_path)
        std::memcpy(Patch_file_list.temp_path, path, static_cast<size_t>(n) + 1);
}

void patch_free_temp_path()
{
    std::free(Patch_file_list.temp_path);
    Patch_file_list.temp_path = nullptr;
}

bool patch_read_file_list()
{
    res_index_build();
    patch_get_temp_path();
    const void* data;
    int32_t size = res_index_lookup(PATCH_FILE_LIST_NAME, &data);
    if (size < 1 || Patch_file_list.temp_path == nullptr)
        return false;

    char path[PATCH_MAX_PATH];
    if (!join(path, Patch_file_list.temp_path, "zq2XXXXXX"))
        return false;
    int fd = mkstemp(path);
    if (fd < 0)
        return false;
    close(fd);
    bool written = write_whole_file(path, data, static_cast<size_t>(size));
    res_index_release(PATCH_FILE_LIST_NAME);
    FILE* f = written ? std::fopen(path, "r") : nullptr;
    if (!f) {
        unlink(path);
        return false;
    }

    Patch_file_list.count = 0;
    char line[512];
    while (Patch_file_list.count < PATCH_MAX_FILES && std::fgets(line, sizeof line, f)) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = '\0';
        else if (!std::feof(f)) {
            // The rest of an over-long line is no name of its own.
            int c;
            while ((c = std::fgetc(f)) != EOF && c != '\n') {
            }
        }
        // Text mode here keeps the CR of a CR LF line end.
        size_t len = std::strlen(line);
        if (len > 0 && line[len - 1] == '\r')
            line[--len] = '\0';
        char* slot = Patch_file_list.names[Patch_file_list.count++];
        std::strncpy(slot, line, PATCH_MAX_PATH - 1);
        slot[PATCH_MAX_PATH - 1] = '\0';
    }
    std::fclose(f);
    unlink(path);
    // A name that leaves its folder makes the list damaged, before any file is touched.
    for (int32_t i = 0; i < Patch_file_list.count; i++)
        if (!patch_name_is_safe(Patch_file_list.names[i]))
            return false;
    Patch_file_list.loaded = true;
    return true;
}

bool patch_extract_files(char* temp_folder)
{
    if (!Patch_file_list.loaded || Patch_file_list.temp_path == nullptr)
        return false;
    char path[PATCH_MAX_PATH];
    // A copy left by an earlier run must not stand in for a resource this program lacks.
    for (int32_t i = 0; i < Patch_file_list.count; i++) {
        Patch_file_list.extracted[i] = false;
        if (Patch_file_list.names[i][0] != '\0' && join(path, Patch_file_list.temp_path, Patch_file_list.names[i]))
            unlink(path);
    }
    for (int32_t i = 0; i < Patch_file_list.count; i++) {
        const void* data;
        int32_t size = res_index_lookup(Patch_file_list.names[i], &data);
        if (size <= 0)
            continue;
        int n = std::snprintf(path, sizeof path, "%s%s", Patch_file_list.temp_path, Patch_file_list.names[i]);
        if (n <= 0 || n >= PATCH_MAX_PATH)
            return false;
        if (!write_whole_file(path, data, static_cast<size_t>(size))) {
            unlink(path);   // no cut copy for a later run to find
            return false;
        }
        res_index_release(Patch_file_list.names[i]);
        Patch_file_list.extracted[i] = true;
    }
    if (temp_folder)
        std::snprintf(temp_folder, PATCH_MAX_PATH, "%s", Patch_file_list.temp_path);
    return true;
}

bool patch_copy_files(const char* game_folder)
{
    if (!Patch_file_list.loaded || Patch_file_list.temp_path == nullptr || !shell_path_is_directory(game_folder))
        return false;
    char source[PATCH_MAX_PATH], target[PATCH_MAX_PATH], backup[PATCH_MAX_PATH], staged[PATCH_MAX_PATH];
    char part[PATCH_MAX_PATH];
    const int32_t count = Patch_file_list.count;
    // Every source and path is checked before the first file is written.
    for (int32_t i = 0; i < count; i++) {
        const char* name = Patch_file_list.names[i];
        if (!Patch_file_list.extracted[i] || !join(source, Patch_file_list.temp_path, name) ||
            !join(target, game_folder, name) || !shell_path_file_exists(source) ||
            !with_suffix(backup, target, BACKUP_SUFFIX) || !with_suffix(part, backup, STAGED_SUFFIX) ||
            !with_suffix(staged, target, STAGED_SUFFIX) || !is_file_or_missing(target))
            return false;
    }
    // Every backup before any file is replaced, each written beside and renamed, so a killed run
    // leaves either a whole backup of the old file or none, and a rerun makes the missing ones
    // from files still old. A file already new (a killed run got to it) needs none.
    for (int32_t i = 0; i < count; i++) {
        const char* name = Patch_file_list.names[i];
        join(source, Patch_file_list.temp_path, name);
        join(target, game_folder, name);
        with_suffix(backup, target, BACKUP_SUFFIX);
        with_suffix(part, backup, STAGED_SUFFIX);
        if (!shell_path_file_exists(target) || shell_path_file_exists(backup) || shell_files_equal(source, target))
            continue;
        if (!shell_stage_copy(target, part, nullptr) || !shell_replace_file(part, backup))
            unlink(part);   // an unmade backup is not reported; the file is replaced all the same
    }
    // The new files beside their targets: a failure here leaves the game folder as it was.
    bool stage[PATCH_MAX_FILES];
    for (int32_t i = 0; i < count; i++) {
        const char* name = Patch_file_list.names[i];
        join(source, Patch_file_list.temp_path, name);
        join(target, game_folder, name);
        with_suffix(staged, target, STAGED_SUFFIX);
        stage[i] = !shell_files_equal(source, target);
        if (stage[i] && !shell_stage_copy(source, staged, target)) {
            remove_staged(game_folder, i + 1);
            return false;
        }
    }
    for (int pass = 0; pass < 2; pass++) {
        for (int32_t i = 0; i < count; i++) {
            if (!stage[i] || is_version_file(Patch_file_list.names[i]) != (pass == 1))
                continue;
            join(target, game_folder, Patch_file_list.names[i]);
            with_suffix(staged, target, STAGED_SUFFIX);
            if (!shell_replace_file(staged, target)) {
                remove_staged(game_folder, count);
                return false;
            }
        }
    }
    return true;
}
