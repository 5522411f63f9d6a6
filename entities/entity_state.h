// The entity's movement state as one record: what the network game saves before a move and puts
// back to rewind, replay or re-simulate an entity. Kept in memory only (never written to a file or
// a packet), so its layout is free to change.
#pragma once

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"

#include <cstdint>

struct entity;
struct movemode;

struct entity_move_state {
    vector3 position;
    vector3 previous_position;
    matrix3 orientation;
    vector3 physics_position;
    matrix3 physics_orientation;
    vector3 velocity;
    vector3 rot_velocity;
    matrix3 eye_orientation;
    vector3 body_angles;        // pitch, heading, bank
    vector3 view_angles;
    vector3 eye_angles;         // relative to the body
    vector3 eye_rates;
    vector3 pending_turn;
    vector3 move_input;
    vector3 turn_input;
    vector3 external_velocity;
    movemode* mode;
    int32_t speed_mode;
    uint32_t entity_flags;      // bit 1 jumped, bit 9 crouching
    uint32_t entity_flags2;
    float max_speed;
    float fall_start_time;
    float fall_start_height;
    timestamp stance_timer;
    timestamp pain_timer;
};

// Copies the entity's movement state into out; null arguments do nothing.
void entity_state_save(const entity* e, entity_move_state* out);
// Puts a saved movement state back (the entity's eye point follows its new pose).
void entity_state_restore(entity* e, const entity_move_state* state);
