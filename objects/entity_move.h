// Entity movement physics: the turns (rigid bodies by angular momentum, the mounted turn, turning
// in place, the free turn) and the moves (network drive, rigid ground, walking, falling, swimming
// and flying) of one physics sub-step, with the angle helpers and the world inertia. The aim
// orientation is the entity's eye orientation; the rest of the moving state lives in one motion record per object slot, cleared when the entity's body is
// set up. Also the contact steps that follow the sweep (advance, contact answer, velocity
// response, impact damage) and the ground probe with the floor colour. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

struct entity;
struct game_object;

// What moves an entity besides its object head.
struct entity_motion {
    vector3 body_angle_change;  // this step's change of the body angles
    vector3 eye_angles;         // relative to the body: pitch, heading, bank
    vector3 eye_rates;          // eye angle change of this step
    vector3 pending_turn;       // turn deltas (pitch, heading) still to apply
    vector3 angle_drift;
    vector3 angular_momentum;   // rigid bodies
    matrix3 body_inverse_inertia;
    matrix3 world_inverse_inertia;
    vector3 position_bend;      // dt²/2 × this is the curve of the step's path, reused by later sub-steps
    float launch_speed;
    float aim_pitch_offset;
    float aim_bank_offset;
    timestamp contact_timer;    // bounce faces re-arm it every two seconds
    timestamp floor_timer;
    uint8_t turn_in_place;
};

constexpr float ENTITY_PITCH_LIMIT = 1.5707964f;
constexpr float ENTITY_TWO_PI = 6.2831855f;
constexpr float ENTITY_HEADING_RESET = 6283.1855f;  // a thousand turns

// The entity's motion record (never null: a handle outside the table shares a spare record).
entity_motion* entity_motion_of(const entity* e);

void entity_move_step(entity* e);
void physics_update_angles(entity* e);
void entity_clamp_angles(entity* e);
void physics_add_angles(vector3* out, const vector3* angles, const vector3* change, bool free_pitch);
void entity_world_inertia(entity* e);

void physics_do_frame(entity* e);
void physics_apply_move(entity* e);
int32_t entity_contact_response(entity* e);
void physics_step(entity* e);
void physics_impact_damage(entity* e, float speed);
// True when nothing happened; false when the vehicle killed the other outright.
bool entity_vehicle_crush(entity* vehicle, entity* other);
void entity_ground_probe(entity* e);
void entity_floor_color(entity* e, uint8_t r, uint8_t g, uint8_t b);

// Seams of the entity, AI, player and game-flow work that the movement calls; stand-ins until
// their owners land.
void entity_land(entity* e);
// Damage of life + 1 of the kill-outright kind from the attacker, then the squash sound.
void entity_kill_outright(entity* e, int32_t attacker);
void entity_vehicle_hit_sound(entity* e);
void entity_impact_death_sound(entity* e);
bool entity_seat_occupied(const entity* e, int32_t seat);  // -1: only the occupied mark counts
void entity_bump_reaction(entity* e, game_object* other);
// An oblivious waypoint walker is not pushed by the entities it meets.
bool entity_waypoints_refuse_push(const entity* e, const game_object* other);
int32_t entity_class_death_tag(const entity* e);  // the class's head bone, -1 none
// A player's body crouched by a contact: its player's crouch follows.
void entity_note_crouch(entity* e);
// A player's body hurt by an impact: its player notes the side (the contact normal).
void entity_note_hit_direction(entity* e);
