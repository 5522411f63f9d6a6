// File access of the sound code, through the file object unless a test has replaced it.
#include "audio_input/sound_files.h"

#include "core/cfile.h"
#include "core/file_system.h"

#include <cstdio>

namespace {

int32_t cfile_size(const char* name)
{
    cfile f;
    file_init(&f);
    int32_t size = file_locate(&f, name) ? file_size(&f) : -1;
    file_destroy(&f);
    return size;
}

int32_t cfile_read(const char* name, void* out, int32_t bytes)
{
    cfile f;
    file_init(&f);
    int32_t got = 0;
    if (file_open(&f, name, FILE_READ) == 0) {
        got = file_read(&f, out, bytes);
        file_close(&f);
    }
    file_destroy(&f);
    return got < 0 ? 0 : got;
}

bool cfile_path(const char* name, char* out, int32_t out_size)
{
    cfile f;
    file_init(&f);
    bool found = file_locate(&f, name);
    if (found) {
        char resolved[FS_MAX_PATH];
        const char* path = file_get_path(&f);
        if (path_resolve_os(path, resolved))
            path = resolved;
        std::snprintf(out, size_t(out_size), "%s", path);
    }
    file_destroy(&f);
    return found;
}

const snd_file_source Cfile_source = {cfile_size, cfile_read, cfile_path};
const snd_file_source* Source = &Cfile_source;

}  // namespace

void snd_set_file_source(const snd_file_source* source) { Source = source ? source : &Cfile_source; }

int32_t snd_file_size(const char* name) { return name && name[0] ? Source->size(name) : -1; }

int32_t snd_file_read(const char* name, void* out, int32_t bytes)
{
    return name && out && bytes > 0 ? Source->read(name, out, bytes) : 0;
}

bool snd_file_path(const char* name, char* out, int32_t out_size)
{
    return name && name[0] && out && out_size > 0 && Source->path(name, out, out_size);
}
