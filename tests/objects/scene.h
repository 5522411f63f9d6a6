// A small level for the object tests, built in memory through the kit's solid builder: box
// rooms (faces looking in), a pair of rooms joined by a portal, walls of a given thickness
// (detail rooms with faces looking out), and mover brushes for doors and lifts. The scene is
// the level while it lives; its destructor destroys every object and frees the geometry.
#pragma once

#include "core/vector.h"
#include "world/level_region.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"

struct g_room;
struct g_solid;

struct obj_scene {
    g_solid* level = nullptr;

    obj_scene();
    ~obj_scene();
    obj_scene(const obj_scene&) = delete;
    obj_scene& operator=(const obj_scene&) = delete;

    // A closed box room of [lo, hi].
    g_room* box_room(const vector3& lo, const vector3& hi);
    // Two 10-unit rooms side by side along x from `at`, joined by a portal; out gets both.
    void room_pair(const vector3& at, g_room* out[2]);
    // A wall [lo, hi] (thickness = its extent along the thin axis) standing in `room`.
    g_room* wall(g_room* room, const vector3& lo, const vector3& hi);
    // A box solid of the half sizes about its own origin, faces looking out.
    static g_solid* box_solid(const vector3& half);
    // A still brush (a door leaf) at the position.
    mover_brush_object* door(int32_t uid, const vector3& position, const vector3& half, float life = 0.0f);
    // A brush carried by a mover that moves by `step` this frame: the brush stands at `position`
    // and its physics pose lies `step` ahead, with the velocity of one frame of `frame_time`.
    // A body of the type with one sphere of the radius at the position (mass from the material
    // when `mass` is 0), alive and active in its room.
    static game_object* body(int32_t type, const vector3& position, float radius, uint32_t physics_flags,
                             float mass = 0.0f, g_room* room = nullptr);
    mover_brush_object* lift(int32_t uid, const vector3& position, const vector3& half, const vector3& step,
                             float frame_time, mover_object** mover_out = nullptr);
};

// A sphere push region as the object frame reads it: centre, push direction (the forward row),
// squared radius and strength.
inline level_region push_region(uint32_t flags, vector3 centre, vector3 direction, float size, float strength)
{
    level_region r{};
    r.kind = LEVEL_REGION_SPHERE;
    r.flags = static_cast<int32_t>(flags);
    r.position = centre;
    r.orientation.forward = direction;
    r.radius_squared = size;
    r.value = strength;
    r.enabled = 1;
    return r;
}
