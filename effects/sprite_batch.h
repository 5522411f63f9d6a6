// The sprite batch of camera-facing geometry, drawn through the shared dynamic buffers; the
// device set-up sets its point-sprite states and every new 2D batch flushes it first.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

// Packed colours hold r in the low byte and alpha in the high byte; kind 1 is camera-facing
// geometry. Every begin is followed by sprbatch_end.
bool sprbatch_begin(uint32_t mode, int32_t bitmap, int32_t kind);
// Width and height of -1 make a square of the size; a null orientation faces the camera.
void sprbatch_add_sprite(float x, float y, float z, float size, uint8_t alpha, uint8_t r, uint8_t g, uint8_t b,
                         float width, float height, const matrix3* orient, const void* unused_1,
                         const void* unused_2, const void* unused_3);
void sprbatch_add_strip(const vector3* p0, const vector3* p1, float width, uint32_t color);
void sprbatch_add_lines(const vector3* p0, const vector3* p1, uint32_t color);
void sprbatch_add_indexed(const vector3 points[3], const float u[3], const float v[3], uint32_t color);
void sprbatch_end();
void sprbatch_flush();
// Resets the batch for a new frame when batching is on.
void sprbatch_frame_reset();
void sprbatch_point_states();
struct g_face;
// A level face (its corners with their texture coordinates and colours) into the open batch.
void sprbatch_add_face(const g_face* face);
// Switches batching off and on around passes that draw through their own buffers.
void sprbatch_disable();
void sprbatch_enable();
// The batch buffers, made at the end of loading a level's fast geometry.
void sprbatch_create_buffers();
// Marks each effect tuning record active for the level.
void fxtune_select(const char* level_name);
