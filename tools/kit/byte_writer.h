// Little-endian byte building for the kit's binary writers and the tests' fixtures: the same
// conventions the game reads (16-bit-length strings, NUL-terminated texts, matrices stored
// forward, right, up, transforms column by column then the origin).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

struct kit_bytes {
    std::vector<uint8_t> data;
};

void kit_put_u8(kit_bytes* b, uint8_t v);
void kit_put_i16(kit_bytes* b, int16_t v);
void kit_put_u16(kit_bytes* b, uint16_t v);
void kit_put_i32(kit_bytes* b, int32_t v);
void kit_put_u32(kit_bytes* b, uint32_t v);
void kit_put_f32(kit_bytes* b, float v);
void kit_put_raw(kit_bytes* b, const void* data, size_t n);
// Characters then a NUL.
void kit_put_cstring(kit_bytes* b, const std::string& text);
// Unsigned 16-bit length, then the characters.
void kit_put_string16(kit_bytes* b, const std::string& text);
void kit_put_vector(kit_bytes* b, const vector3& v);
void kit_put_quat(kit_bytes* b, const quat& q);
void kit_put_matrix(kit_bytes* b, const matrix3& m);
void kit_put_transform(kit_bytes* b, const matrix43& m);

bool kit_write_file(const std::string& path, const std::vector<uint8_t>& data);
bool kit_read_file(const std::string& path, std::vector<uint8_t>* data);
// Text with every line ending made CR-LF (the game's parsers count lines on CR).
std::string kit_crlf(const std::string& text);
