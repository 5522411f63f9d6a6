// Physics bodies: set-up of the body inside every object head, the integration of bodies that
// are not free entities (gravity, liquid drag), the advance to the contact the sweeps found and
// the bounce and rest that follow, waking and stopping, push regions, liquid splashes, and the
// small geometric helpers the physics shares. Bodies of mass 0 or less take no force, drag or
// push and never produce NaN. Main thread only; the object frame calls the steps.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct game_object;
struct obj_create_info;
struct level_region;

struct physics_constants {
    float gravity;
    float air_control;
    float min_entity_damping;
    float spring_constant;  // set by springc; no step reads it
    float spring_length;    // set by springl; no step reads it
};
extern physics_constants Physics_constants;
extern const vector3 Physics_up;
// The shared default orientation that records may point to.
extern const matrix3 Physics_identity_orientation;

// Contact responses of obj_contact_by_type.
enum : int32_t {
    PHYSICS_CONTACT_STOP = 0,
    PHYSICS_CONTACT_USED = 1,
    PHYSICS_CONTACT_RESPOND = 2,
};

void physics_init_body(game_object* obj, obj_create_info* info);
void physics_info_init(game_object* obj, obj_create_info* info, bool keep_collision_flags);
void obj_radius_from_spheres(game_object* obj);

void physics_integrate(game_object* obj);
void physics_advance_to_contact(game_object* obj);
void physics_take_pose(game_object* obj);
int32_t obj_contact_by_type(game_object* obj);
void physics_update_velocity(game_object* obj);

void physics_wake(game_object* obj);
void physics_stop(game_object* obj);
bool physics_is_active(const game_object* obj);
void physics_set_gravity(float value);
float physics_get_gravity();

void obj_push_regions(game_object* obj, bool forced);
// The push of one region on the object (obj_push_regions once the region is found).
void obj_push_region_apply(game_object* obj, const level_region* region, bool forced);
void obj_liquid_splash(game_object* obj, const vector3* point, int32_t kind);
bool obj_snap_to_floor(game_object* obj);
bool collide_probe_below(vector3 out[2], const game_object* obj, float distance);

// Geometric helpers. matrix_multiply keeps core's order (out = b·a): a caller wanting a·b passes
// the operands swapped. plane_from_normal_point is graphics' (gr_vertex.h).
void matrix_from_pitch_yaw(matrix3* out, const vector3* angles);
void vector_add_scalar(vector3* v, float s);
void vector_sub_scalar(vector3* v, float s);
