// The AI's view of entity damage and targeting: hit locations, hostility, target search,
// visibility, aim points and turning.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct entity;
struct collide_hit;

// Damage: the hit location (0 legs, 1 body, 2 head) and its factor.
int32_t entity_hit_location(const entity* e, const collide_hit* hit);
float entity_location_factor(const entity* e, int32_t location);

// ai_flags bits read by targeting.
enum : uint32_t {
    AIF_PLAYERS_ONLY = 0x10,
    AIF_TARGET_SEEN = 0x80,
    AIF_SKIP_VIEW_TEST = 0x400,
    AIF_EYE_ORIGIN = 0x800,  // the next line test starts at the position
    AIF_TURRET_SIDE = 0x100000,
    AIF_NO_TURRET_SWEEP = 0x800000,
};

// Line tests and cycles of the target searches this frame.
extern int32_t Ai_target_line_tests;
extern int64_t Ai_target_search_cycles;
void ai_reset_target_stats();

void entity_get_aim_point(const entity* shooter, const entity* target, vector3* out);
bool entity_is_hostile(const entity* e, const entity* other);
bool entity_can_target(entity* e, entity* other);
entity* entity_find_target(entity* e, float range);
void entity_scan_for_target(entity* e);
bool entity_target_invalid(entity* e);
bool entity_check_target_visibility(entity* e, entity* target);
void ai_set_target(entity* e, entity* target);
bool entity_can_aim_at(const entity* e, const vector3* point);
float entity_turn_eye_toward(entity* e, const vector3* point, float rate);
float entity_turn_body_toward(entity* e, const vector3* point);
void entity_turret_scan(entity* e);
void entity_turret_idle(entity* e);
// A companion of the player: follows and is protected like the player's body.
bool ai_is_companion(const entity* e);
