// The mesh render queue: static meshes and character instances are added while objects,
// effects and menus draw, and drawn together between mesh_queue_begin and mesh_queue_draw with
// the render state set once per kind. Two levels of 128 entries may be open at once; entries
// point at the callers' models only until the level is drawn. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_mode.h"

struct k3d_mesh;
struct k3d_lod;
struct character_lod_slot;
struct character_instance;

constexpr int32_t MESH_RENDER_SILHOUETTE = 0x1;
constexpr int32_t MESH_RENDER_UNLIT = 0x2;
constexpr int32_t MESH_RENDER_KEEP_POSITION = 0x8;
constexpr int32_t MESH_RENDER_NO_TEXTURES = 0x40;
constexpr int32_t MESH_RENDER_LIGHT_RIG = 0x80;
constexpr int32_t MESH_RENDER_NO_RIG_LIGHTS = 0x100;
constexpr int32_t MESH_RENDER_RIG_ORIENTED = 0x400;

constexpr int32_t MESH_QUEUE_LEVELS = 2;
constexpr int32_t MESH_QUEUE_CAPACITY = 128;
constexpr uint8_t MESH_QUEUE_CHARACTER = 1;
constexpr uint8_t MESH_QUEUE_STATIC = 2;

struct mesh_render_params {
    int32_t flags;             // MESH_RENDER_*
    int32_t lod_index;         // -1 by distance, 0..2 forced, -2 the last level
    int32_t alpha;             // 0..255
    int32_t unused;
    const int32_t* texture_overrides;   // by texture index; below 0 keeps the LOD's own
    uint8_t rig_color[3];
    matrix3 rig_orientation;
    float rig_tint[3];
};

struct mesh_queue_entry {
    character_lod_slot* slot;
    character_instance* instance;
    k3d_mesh* mesh;
    k3d_lod* lod;
    mesh_render_params params;
    vector3 position;
    matrix3 orientation;
    uint8_t kind;              // MESH_QUEUE_*
    uint8_t flag;
};

// The default mesh render mode word (texture 1, colour 2, alpha 3, blend 3, z-buffer 4, fog 0).
extern gr_mode Gr_mesh_mode;

void mesh_render_params_init(mesh_render_params* params);
void mesh_queue_begin();
mesh_queue_entry* mesh_queue_add_character(character_lod_slot* slot, character_instance* instance,
                                           const vector3* position, const matrix3* orientation,
                                           const mesh_render_params* params, uint8_t flag);
mesh_queue_entry* mesh_queue_add_k3d(k3d_mesh* mesh, k3d_lod* lod, const vector3* position,
                                     const matrix3* orientation, const mesh_render_params* params, uint8_t flag);
void mesh_queue_draw();
// The open level's index (-1 when none) and its entry count (tests).
int32_t mesh_queue_level();
int32_t mesh_queue_count();
// Entry i of the open level, null outside it (tests).
const mesh_queue_entry* mesh_queue_entry_at(int32_t index);
