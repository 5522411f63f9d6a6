// What the tests, the benchmark and the entity renderer reach of the needle gun beyond its five
// family functions.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "objects/object.h"

struct auto_glow;
struct entity;
struct gun;

// The entity shown in view, alive, and of team 0 (any team in a match) whose head is drawn
// nearest the centre of the clip rectangle, and its squared distance from there in pixels; none
// (offset untouched) when no head is on screen. The holder is never its own target.
object_handle needle_gun_find_target(const entity* holder, float* offset_sq);
// Where an entity's head is: its class's head bone, else its position.
void needle_head_position(const entity* e, vector3* out);
// One frame of the pointer turning towards an angle: 0.1 rad the shorter way round, none within
// 0.05 rad; the result in 0..2 pi.
float needle_pointer_step(float angle, float towards);

struct needle_gun_view {
    uint32_t gun_flags;  // GF_* with GF_ZOOMED, GF_SCOPE_PRESS and the armed trigger (0x20)
    float zoom_fov;
    float pointer_angle;
    float range_angle;
    float target_offset_sq;
    object_handle target;
    bool scope_sound;  // the zoom sound runs
};
needle_gun_view needle_gun_inspect(const gun* g);
// The family-wide glow of the first-person model (who holds it).
const auto_glow* needle_gun_glow();
