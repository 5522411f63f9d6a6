// Object pools, creation and destruction: one fixed pool per kind, the creation record every
// kind fills before obj_create, deferred deletion (obj_delete flags, the object frame destroys),
// the level-change and program-end clean-ups, hiding, and the carve clean-up of items and
// projectiles. A full pool or handle table makes creation give null without a message.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

constexpr int32_t OBJ_ENTITY_POOL_SIZE = 128;
constexpr int32_t OBJ_ITEM_POOL_SIZE = 96;
constexpr int32_t OBJ_CLUTTER_POOL_SIZE = 400;
constexpr int32_t OBJ_TRIGGER_POOL_SIZE = 192;
constexpr int32_t OBJ_CORPSE_POOL_SIZE = 20;
constexpr int32_t OBJ_MOVER_POOL_SIZE = 128;
constexpr int32_t OBJ_MOVER_BRUSH_POOL_SIZE = 128;
constexpr int32_t OBJ_EFFECT_POOL_SIZE = 256;

enum : int32_t {
    OBJ_CREATE_NO_MESH = 0x1,  // take no mesh even if a name is given
};

struct obj_create_info {
    const char* mesh_name;      // or the character's name when a skeleton is given
    const char* skeleton_name;  // non-null: a character instance instead of a static mesh
    const char* package_name;
    int32_t create_flags;
    float drag;
    int32_t material;
    float mass;                 // 0 or less: from the density, for a body with a shape
    matrix3 inertia;
    vector3 position;
    matrix3 orientation;
    vector3 velocity;
    vector3 rot_velocity;
    float radius;               // below 0: the mesh's radius, written back here
    int32_t sphere_count;       // 0: from the mesh or character
    physics_sphere spheres[OBJ_MAX_SPHERES];
    uint32_t physics_flags;
};

// Zero, identity orientation and inertia, no names.
void obj_create_info_init(obj_create_info* info);

game_object* obj_create(int32_t type, int32_t proj_kind, object_handle parent, obj_create_info* info,
                        uint32_t flags, g_room* room);
game_object* obj_alloc(int32_t type, int32_t proj_kind);
void obj_delete(game_object* obj);
void obj_destroy(game_object* obj);
void obj_free_slot(int32_t slot);
void obj_destroy_all();
void obj_destroy_level_objects(bool force);
void obj_hide(game_object* obj);
void obj_unhide(game_object* obj);
void obj_free_mesh_instance(game_object* obj);

struct obj_box {
    vector3 min;
    vector3 max;
};
void obj_carve_cleanup(const vector3* centre, float radius, const obj_box* boxes, int32_t count);

// The sound set the push regions play, looked up at level start (-1 none).
extern int32_t Obj_push_sound;
