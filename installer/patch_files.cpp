// The list, the extraction and the copy into the game folder.
#include "installer/patch_files.h"

#include "installer/resource_index.h"
#include "platform/shell/shell_path.h"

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

}  // namespace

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
    char source[PATCH_MAX_PATH], target[PATCH_MAX_PATH], backup[PATCH_MAX_PATH];
    // Every source and path is checked before the first file is replaced.
    for (int32_t i = 0; i < Patch_file_list.count; i++) {
        const char* name = Patch_file_list.names[i];
        if (!Patch_file_list.extracted[i] || !join(source, Patch_file_list.temp_path, name) ||
            !join(target, game_folder, name) || !shell_path_file_exists(source))
            return false;
        if (std::snprintf(backup, sizeof backup, "%s.bak", target) >= PATCH_MAX_PATH)
            return false;
    }
    for (int32_t i = 0; i < Patch_file_list.count; i++) {
        const char* name = Patch_file_list.names[i];
        join(source, Patch_file_list.temp_path, name);
        join(target, game_folder, name);
        if (shell_path_file_exists(target)) {
            std::snprintf(backup, sizeof backup, "%s.bak", target);
            if (!shell_path_file_exists(backup))
                shell_copy_file(target, backup, true);
            shell_set_file_writable(target);
        }
        if (!shell_copy_file(source, target, false))
            return false;
    }
    return true;
}
