// Effect files (".zqe") and the pool of 256 entries through which loaded files are shared by name
// and owner: kept files live for the whole run, level files go at the next level initialisation.
// The reader checks every count, index and name against the bytes left and the limits below; a
// damaged file is refused whole (null, the pool as it was). Main thread only; vfx_pool_init runs
// once from the platform start.
#pragma once

#include "core/quat.h"
#include "core/vector.h"

#include <cstdint>

struct stream_reader;
struct k3d_lod;

constexpr int32_t VFX_POOL_SIZE = 256;
constexpr int32_t VFX_SHARED_OWNER = static_cast<int32_t>(0xbaadf00du);
constexpr int32_t VFX_MAGIC = 0x5A514546;  // "ZQEF" read from the most significant byte down
constexpr int32_t VFX_VERSION = 3;
constexpr int32_t VFX_SUB_VERSION = 1;
constexpr int32_t VFX_NAME_SIZE = 24;
constexpr int32_t VFX_MAX_TEXTURES = 64;
constexpr int32_t VFX_MAX_EMITTERS = 64;
constexpr int32_t VFX_MAX_CAPACITY = 4000;

struct vfx_curve_point {
    float time;
    float value;
};

struct vfx_curve {
    int32_t count;
    vfx_curve_point* points;
};

struct vfx_texture {
    int32_t bitmap;       // the name index in the file; the bitmap handle once loaded
    int32_t blend_flags;  // 2 additive, 4 reverse-subtractive (2 wins)
    vfx_curve intensity;
    vfx_curve alpha;
};
// Opens the sprite batch for the texture's blend: true when additive; a reverse-subtractive one
// sets Sprbatch_subtractive.
bool sprbatch_begin_material(const vfx_texture* texture);

struct vfx_vector_track {
    int32_t count;        // 1 or more
    vector3* samples;
};

struct vfx_quat_track {
    int32_t count;
    quat* samples;
};

struct vfx_mesh {
    int32_t facing;       // 0 as posed, 1 faces the camera, 2 turns about its up axis
    int32_t texture;
    vfx_vector_track position;
    vfx_quat_track rotation;
    vfx_vector_track scale;
    k3d_lod* submesh;
};

struct vfx_emitter {
    int32_t shape;        // 0 sphere, 1 rectangle
    int32_t flags;        // 1 gravity, 4 the acceleration below
    int32_t texture;
    int32_t capacity;
    float size, streak, speed_variance, spread, life, life_variance;
    float size_fade_in, size_fade_out, alpha_fade_in, alpha_fade_out;
    float width, height, direction_cone, unused;
    vector3 acceleration;
    vfx_vector_track position;
    vfx_quat_track rotation;
    vfx_curve spawn_rate;
    vfx_curve speed;
};

struct vfx_data {
    int32_t magic;
    int32_t version;
    float duration;
    float second_value;
    int32_t name_count;
    char (*names)[VFX_NAME_SIZE];
    int32_t texture_count;
    vfx_texture* textures;
    int32_t mesh_count;
    vfx_mesh* meshes;
    int32_t emitter_count;
    vfx_emitter* emitters;
};

struct vfx_entry {
    vfx_entry* next;
    vfx_entry* prev;
    uint8_t keep;
    int32_t owner;
    char name[VFX_NAME_SIZE];
    vfx_data* data;
    int32_t named_row;    // first effects-table row naming this file, -1 none
};
// Kept for older callers that name the file by its data.
using vfx_file = vfx_entry;

void vfx_pool_init();
vfx_entry* vfx_alloc(uint8_t keep);
void vfx_free(vfx_entry* entry);
void vfx_free_unreferenced();
int32_t vfx_pool_used_count();
vfx_entry* vfx_find(const char* name, int32_t owner);
vfx_entry* vfx_load(const char* name, int32_t keep, int32_t owner);
vfx_entry* vfx_load_file(const char* name, int32_t keep, int32_t memory_type, int32_t owner);
// Reads a memory stream (its name is the file's); the stream is closed on every path.
vfx_entry* vfx_read(stream_reader* s, int32_t keep, int32_t memory_type, int32_t owner);

float vfx_curve_eval(float time, int32_t count, const vfx_curve_point* points);
// The curve at a fraction of the pass, the time clamped to [0, duration].
float vfx_curve_eval_clamped(float fraction, float duration, int32_t count, const vfx_curve_point* points);
// Tracks at a fraction of the pass; the fraction is clamped to [0, 1].
void vfx_sample_vector(vector3* out, float fraction, int32_t count, const vector3* samples);
void vfx_sample_quat(quat* out, float fraction, int32_t count, const quat* samples);
