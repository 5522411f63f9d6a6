// Entity records and classes: the entity ring, entity.tbl and entity_sounds.tbl.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

struct g_room;
// The blood decals of a room, drawn through the portal renderer's sorted list.
void blood_decal_render_room(g_room* room);

#include <cstdint>

void entity_sounds_load();
void entity_system_init();

#include "objects/object.h"

// The entity record: its object head first.
struct entity {
    game_object head;
};
OBJ_KIND_RECORD(entity);

// The entity a handle names; null when it does not resolve or is not an entity.
entity* entity_from_handle(int32_t handle);
// The entity whose level uid is the value; null when none.
entity* entity_from_uid(int32_t uid);

// The entity kind's hooks of the object core.
void entity_destroy(entity* e);
bool entity_is_player(const entity* e);
bool entity_is_in_vehicle(const entity* e);
void entity_get_eye_position(const entity* e, vector3* out);
float entity_max_life(const entity* e);
// The current target handle (-1 none).
void entity_set_target(entity* e, object_handle target);
// The positions derived from the object's position (eye, feet), after it was placed.
void entity_update_positions(entity* e);
// The entity's part of hiding and showing: glares, looping emitter, gun triggers, the attached
// and class effects, idle timers.
void entity_hide_effects(entity* e);
void entity_unhide_effects(entity* e);
// A kept entity forgets the objects attached to it (level unload).
void entity_clear_attached(entity* e);

// What the physics, the contact tests and the object frame ask of an entity.
struct matrix3;
bool entity_is_dead(const entity* e);
bool entity_is_burning(const entity* e);
bool entity_is_vehicle(const entity* e);
bool entity_is_humanoid(const entity* e);
bool entity_is_submarine(const entity* e);
uint32_t entity_class_flags(const entity* e);
uint32_t entity_flags(const entity* e);   // the first flag word
uint32_t entity_flags2(const entity* e);  // the second flag word
int32_t entity_ai_mode(const entity* e);
int32_t entity_route_length(const entity* e);
int32_t entity_movemode(const entity* e);
bool entity_is_falling(const entity* e);
bool entity_is_walking(const entity* e);  // a ground movement mode
void entity_start_falling(entity* e, bool slow_speed);
float entity_max_speed(const entity* e);
void entity_set_launch_speed(entity* e, float speed);
bool entity_powerup_active(const entity* e, int32_t powerup);
object_handle entity_get_target(const entity* e);
// The entity's external velocity (pushes and carried motion), read and written in place.
vector3* entity_external_velocity(entity* e);
void entity_eye_offset(const entity* e, vector3* out);
void entity_lower_eye(entity* e, float amount);
void entity_set_body_inertia(entity* e, const matrix3* inverse_inertia, const vector3* angular_momentum);
void entity_update_world_inertia(entity* e);
void entity_set_angle_rates(entity* e, const vector3* rates);
void entity_clear_angular_momentum(entity* e);
// Body angle change, eye angle rates and external velocity to zero.
void entity_clear_motion_rates(entity* e);
// Releases both triggers of the current gun and stops its sounds.
void entity_stop_firing(entity* e);
// The entity's stance box in world space.
void entity_stance_box(const entity* e, vector3* min, vector3* max);
// Advances a carried rider's animation by the distance it was carried.
void entity_ride_animate(entity* e, float distance);

// The kind's steps that the object frame runs.
void entity_type_frame(entity* e);
void entity_move_step(entity* e);
void physics_do_frame(entity* e);
int32_t entity_contact_response(entity* e);
void entity_frame_all();
void entity_frame(entity* e);
void entity_reset_frame_stats();
void entity_ground_probe(entity* e);
void entity_post_move(entity* e);
void entity_update_stance_spheres(entity* e);
// The entity ring: first, then next; null at the end.
entity* entity_ring_first();
entity* entity_ring_next(const entity* e);
