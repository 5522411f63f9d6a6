// How the sound code reaches its files: whole files read by bare name through the file object,
// and the operating-system path of a loose file for the decoders that open files themselves
// (music streams, movies). Tests replace the source to serve files from memory.
#pragma once

#include <cstdint>

struct snd_file_source {
    int32_t (*size)(const char* name);                             // -1 when absent
    int32_t (*read)(const char* name, void* out, int32_t bytes);    // bytes actually read
    bool (*path)(const char* name, char* out, int32_t out_size);   // false when absent
};

// A null source restores the file object.
void snd_set_file_source(const snd_file_source* source);

int32_t snd_file_size(const char* name);
int32_t snd_file_read(const char* name, void* out, int32_t bytes);
bool snd_file_path(const char* name, char* out, int32_t out_size);
