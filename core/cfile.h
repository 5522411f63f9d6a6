// The file object: finds a file by bare name through the file index (loose or inside a
// packfile), reads it through a 32 KB buffer per slot, and writes the program's few output
// files. Five slots exist; the first error of a slot sticks until close and turns every later
// typed read into its default, so a format reader can read a truncated file to its end and
// check file_error once. Data is little-endian; strings carry a 16-bit length; a matrix3 is
// stored forward, right, up; a matrix43 as its 3x3 part column by column, then the origin.
#pragma once

#include <cstdint>

#include "core/crc32.h"
#include "core/file_system.h"
#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

constexpr int FILE_SLOT_COUNT = 5;
constexpr int32_t FILE_BUFFER_SIZE = 32768;
constexpr int FILE_PATH_SIZE = 260;
constexpr int32_t FILE_PATH_DEFAULT = 9999999; // search-path sets do not exist; any value works

constexpr int32_t FILE_READ = 0x1;
constexpr int32_t FILE_WRITE = 0x2;

constexpr int32_t FILE_ERR_EOF = -1;
constexpr int32_t FILE_ERR_WRITE = -2;
constexpr int32_t FILE_ERR_NOT_FOUND = -4;
constexpr int32_t FILE_ERR_NO_SLOT = -6;
constexpr int32_t FILE_ERR_IO = -99999;

constexpr int32_t FILE_ATTR_READ_ONLY = 0x2;
constexpr int32_t FILE_ATTR_ARCHIVE = 0x4;

struct cfile {
    int32_t location_id;
    uint8_t located;
    char path[FILE_PATH_SIZE];
    int32_t slot;
    int32_t size;
};

struct file_slot {
    int32_t mode; // 0 while free
    uint8_t scramble;
    int32_t version;
    int32_t error;
    int32_t position;
    int32_t size;
    int32_t buffer_start; // -1 when empty
    int32_t buffer_position;
    int32_t buffered_length;
    uint8_t buffer[FILE_BUFFER_SIZE];
    int32_t os_file;
    cfile* owner;
    scrambler_state scrambler;
    int32_t written_total;
};

extern file_slot File_slots[FILE_SLOT_COUNT];

void file_init(cfile* f);
void file_destroy(cfile* f);
int32_t file_open(cfile* f, const char* name, int32_t flags, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_close(cfile* f);
// Closes every file object that still holds a slot (shutdown).
void file_close_all();
bool file_locate(cfile* f, const char* name, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_size(cfile* f, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_seek(cfile* f, int32_t offset, int32_t whence);
int32_t file_tell(const cfile* f);
bool file_eof(const cfile* f);
int32_t file_error(const cfile* f);
bool file_is_open(const cfile* f);
int32_t file_test_mode(const cfile* f, int32_t mask);
bool file_version_at_least(const cfile* f, int32_t n);
int32_t file_get_version(const cfile* f);
void file_set_version(cfile* f, int32_t version);
const char* file_get_path(const cfile* f);
const char* file_get_base_name(const cfile* f);
int32_t file_checksum(cfile* f, uint32_t* crc_out, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_delete(cfile* f, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_get_attributes(cfile* f, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_set_attributes(cfile* f, int32_t flags, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);
int32_t file_clear_attributes(cfile* f, int32_t flags, const char* name = nullptr, int32_t path_set = FILE_PATH_DEFAULT);

// The buffered read under every typed read; the bytes delivered.
int32_t file_read(cfile* f, void* destination, int32_t n, int32_t min_version = 0);
// Raw write; the running total of bytes written, or 0 with error -2 when not all were written.
int32_t file_write(cfile* f, const void* data, int32_t n);

bool file_read_bool(cfile* f, int32_t min_version = 0, bool def = false);
int8_t file_read_char(cfile* f, int32_t min_version = 0, int8_t def = 0);
uint8_t file_read_uchar(cfile* f, int32_t min_version = 0, uint8_t def = 0);
int16_t file_read_short(cfile* f, int32_t min_version = 0, int16_t def = 0);
uint16_t file_read_ushort(cfile* f, int32_t min_version = 0, uint16_t def = 0);
int32_t file_read_int(cfile* f, int32_t min_version = 0, int32_t def = 0);
uint32_t file_read_uint(cfile* f, int32_t min_version = 0, uint32_t def = 0);
float file_read_float(cfile* f, int32_t min_version = 0, float def = 0.0f);
void file_read_vector(cfile* f, vector3* out, int32_t min_version = 0, const vector3& def = Default_vector);
void file_read_quat(cfile* f, quat* out, int32_t min_version = 0, const quat& def = Default_quat);
void file_read_matrix(cfile* f, matrix3* out, int32_t min_version = 0, const matrix3& def = Default_matrix);
void file_read_transform(cfile* f, matrix43* out, int32_t min_version, const matrix43& def);
// size is the buffer's size (-1: 65535); at most size - 1 characters are kept and terminated,
// the rest of the stored text is consumed.
void file_read_string(cfile* f, char* out, int32_t size, int32_t min_version = 0, const char* def = nullptr);
void file_read_cstring(cfile* f, char* out, int32_t size, int32_t min_version = 0, const char* def = nullptr);
// rgba: four bytes r, g, b, a (the layout of a colour).
void file_read_color(cfile* f, uint8_t* rgba, int32_t min_version = 0, const uint8_t* def = Default_color);
int32_t file_read_text_line(cfile* f, char* out, int32_t size);
int32_t file_read_vectors(cfile* f, vector3* out, int32_t count, int32_t min_version = 0,
                          const vector3& def = Default_vector);
int32_t file_read_ints(cfile* f, int32_t* out, int32_t count);
int32_t file_read_shorts(cfile* f, int16_t* out, int32_t count);

int32_t file_write_bool(cfile* f, int32_t value);
int32_t file_write_char(cfile* f, int8_t value);
int32_t file_write_uchar(cfile* f, uint8_t value);
int32_t file_write_short(cfile* f, int16_t value);
int32_t file_write_ushort(cfile* f, uint16_t value);
int32_t file_write_int(cfile* f, int32_t value);
int32_t file_write_uint(cfile* f, uint32_t value);
int32_t file_write_float(cfile* f, float value);
int32_t file_write_vector(cfile* f, const vector3& v);
int32_t file_write_quat(cfile* f, const quat& q);
int32_t file_write_matrix(cfile* f, const matrix3& m);
int32_t file_write_transform(cfile* f, const matrix43& m);
int32_t file_write_string(cfile* f, const char* text, int32_t length = -1);
int32_t file_write_cstring(cfile* f, const char* text);
int32_t file_write_color(cfile* f, const uint8_t* rgba);
// Straight to the OS file with "\r\n" after it; bypasses the scrambler and the position.
int32_t file_write_line(cfile* f, const char* text, int32_t length = -1);
int32_t file_write_vectors(cfile* f, const vector3* v, int32_t count);
int32_t file_write_ints(cfile* f, const int32_t* v, int32_t count);
int32_t file_write_shorts(cfile* f, const int16_t* v, int32_t count);

// Read into *value when the file is open for reading, else write *value.
void file_serialize_bool(cfile* f, bool* value, int32_t min_version = 0, bool def = false);
void file_serialize_char(cfile* f, int8_t* value, int32_t min_version = 0, int8_t def = 0);
void file_serialize_uchar(cfile* f, uint8_t* value, int32_t min_version = 0, uint8_t def = 0);
void file_serialize_short(cfile* f, int16_t* value, int32_t min_version = 0, int16_t def = 0);
void file_serialize_ushort(cfile* f, uint16_t* value, int32_t min_version = 0, uint16_t def = 0);
void file_serialize_int(cfile* f, int32_t* value, int32_t min_version = 0, int32_t def = 0);
void file_serialize_uint(cfile* f, uint32_t* value, int32_t min_version = 0, uint32_t def = 0);
void file_serialize_float(cfile* f, float* value, int32_t min_version = 0, float def = 0.0f);
void file_serialize_vector(cfile* f, vector3* value, int32_t min_version = 0, const vector3& def = Default_vector);
void file_serialize_quat(cfile* f, quat* value, int32_t min_version = 0, const quat& def = Default_quat);
void file_serialize_matrix(cfile* f, matrix3* value, int32_t min_version = 0, const matrix3& def = Default_matrix);
void file_serialize_transform(cfile* f, matrix43* value, int32_t min_version, const matrix43& def);
void file_serialize_string(cfile* f, char* value, int32_t size, int32_t min_version = 0, const char* def = nullptr);
void file_serialize_bytes(cfile* f, void* data, int32_t n, int32_t min_version = 0);
void file_serialize_color(cfile* f, uint8_t* rgba, int32_t min_version = 0, const uint8_t* def = Default_color);
void file_serialize_vectors(cfile* f, vector3* v, int32_t count, int32_t min_version = 0,
                            const vector3& def = Default_vector);
