// One set of typed, versioned reads over an open file object or a block already in memory, for
// the binary format readers. A versioned read whose minimum version is above the stream's gives
// its default and consumes nothing. Memory mode copies straight from the block (NaN kept as
// stored) and refuses every seek but a forward skip that stays inside; file mode forwards to
// the file object.
#pragma once

#include <cstdint>

#include "core/file_system.h"
#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

struct cfile;

constexpr int32_t STREAM_MODE_NONE = -1;
constexpr int32_t STREAM_MODE_FILE = 0;
constexpr int32_t STREAM_MODE_MEMORY = 1;
constexpr int STREAM_NAME_SIZE = 60;

struct stream_reader {
    int32_t mode;
    cfile* file;
    const uint8_t* data;
    int32_t position;
    int32_t size;
    char name[STREAM_NAME_SIZE];
    int32_t version;
    int32_t error;
};

void stream_init(stream_reader* s);
void stream_open_memory(stream_reader* s, const void* data, int32_t size, const char* name);
void stream_attach_file(stream_reader* s, cfile* file);
int32_t stream_tell(const stream_reader* s);
int32_t stream_seek(stream_reader* s, int32_t offset, int32_t whence);
bool stream_eof(const stream_reader* s);
int32_t stream_error(const stream_reader* s);
void stream_close(stream_reader* s);
const char* stream_get_name(const stream_reader* s);
void stream_set_version(stream_reader* s, int32_t version);
int32_t stream_get_version(const stream_reader* s);
bool stream_version_at_least(const stream_reader* s, int32_t n);

// Bytes delivered.
int32_t stream_read_bytes(stream_reader* s, void* destination, int32_t n);
uint8_t stream_read_byte(stream_reader* s);
int16_t stream_read_short(stream_reader* s);
uint16_t stream_read_ushort(stream_reader* s);
int32_t stream_read_int(stream_reader* s);
int32_t stream_read_shorts(stream_reader* s, int16_t* destination, int32_t count);

uint8_t stream_read_byte_v(stream_reader* s, int32_t min_version, uint8_t def);
bool stream_read_bool(stream_reader* s, int32_t min_version, bool def);
int32_t stream_read_int_v(stream_reader* s, int32_t min_version, int32_t def);
uint32_t stream_read_uint_v(stream_reader* s, int32_t min_version, uint32_t def);
float stream_read_float(stream_reader* s, int32_t min_version, float def);
void stream_read_vector(stream_reader* s, vector3* out, int32_t min_version, const vector3& def = Default_vector);
void stream_read_quat(stream_reader* s, quat* out, int32_t min_version, const quat& def = Default_quat);
// rgba: four bytes r, g, b, a.
void stream_read_color(stream_reader* s, uint8_t* rgba, int32_t min_version, const uint8_t* def = Default_color);
void stream_read_matrix(stream_reader* s, matrix3* out, int32_t min_version, const matrix3& def = Default_matrix);
void stream_read_transform(stream_reader* s, matrix43* out, int32_t min_version, const matrix43& def);
// size is the buffer's size (-1: 65535): at most size - 1 characters kept, the rest consumed.
void stream_read_string(stream_reader* s, char* out, int32_t size, int32_t min_version, const char* def);
void stream_read_cstring(stream_reader* s, char* out, int32_t max_length, int32_t min_version, const char* def);
