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

// Line tests and cycles of the target searches this frame (entity_reset_frame_stats clears them).
extern int32_t Ai_target_line_tests;
extern int64_t Ai_target_search_cycles;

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

// AI modes.
enum : int32_t {
    AI_UNSET = 0,
    AI_INACTIVE = 1,
    AI_WAIT = 2,
    AI_COMBAT = 3,
    AI_WAYPOINTS = 4,
    AI_GOTO_NOISE = 5,
    AI_FLEE = 6,
    AI_FOLLOW_PLAYER = 7,
    AI_LOOK_AT = 9,
    AI_SHOOT_AT = 10,
    AI_GOTO_PLAYER = 11,
    AI_WATCH = 12,
    AI_RIDE = 13,
    AI_HEAL = 14,
    AI_CAMERA = 15,
    AI_ALARM = 16,
    AI_BERSERK = 17,
    AI_SEARCH = 18,
    AI_HOME = 19,
    AI_CTF_ATTACK = 20,
    AI_CTF_DEFEND = 21,
    AI_BOT = 22,
};

// ai_flags bits the modes share.
enum : uint32_t {
    AIF_WEAPON_READY = 0x1,
    AIF_FACE_TARGET = 0x8,
    AIF_OBLIVIOUS = 0x20000,
    AIF_HAS_HOME = 0x40000,
    AIF_LEFT_HOME = 0x80000,
    AIF_SEARCH_DONE = 0x200000,
    AIF_RETRY_NAMED_PATH = 0x400000,
    AIF_WAYPOINT_WAIT = 0x1000000,
    AIF_HOLD_BEFORE_COVER = 0x8000000,
    AIF_CONGRATULATE = 0x20000000,  // a bystander cheers a kill
    AIF_FRIEND_DIED = 0x40000000,   // a bystander reacts to a friend's death
};
// entity_flags4 bits of the AI.
enum : uint32_t {
    EF4_FIRED_THIS_FRAME = 0x2000,
    EF4_PANICKED_FLIGHT = 0x1,  // flees ignoring everything until the node's wait ends
    EF4_BACK_TO_INACTIVE = 0x2,
    EF4_REPLAN_AT_NODE = 0x40,
};

// Cycles spent thinking since start-up.
extern int64_t Ai_think_total;
int64_t ai_think(entity* e);
void ai_think_entity(entity* e);
void ai_run_mode(entity* e);
void ai_set_mode(entity* e, int32_t mode);
void ai_set_submode(entity* e, int32_t submode, uint8_t force);
void ai_set_default_mode(entity* e, int32_t mode, int32_t submode);
void ai_reset(entity* e, int32_t force);
void ai_enter_wait(entity* e);
void ai_start_path_following(entity* e);
void entity_make_companion(entity* e);
void entity_stop_companion(entity* e);
bool entity_is_companion(const entity* e);
int32_t ai_clear_path(entity* e);
void ai_path_finished(entity* e);
void ai_level_init();
// Whether the entity frame lets the entity think this frame.
bool ai_entity_thinks(const entity* e);

// Waiting and home.
void ai_wait_think(entity* e);
void ai_remember_home(entity* e);
void ai_go_home(entity* e);
void ai_home_think(entity* e);
void ai_home_arrived(entity* e);
bool ai_move_if_mobile(entity* e, const vector3* point);

// The type frame.
void entity_flinch_end_check(entity* e);
void entity_gun_process(entity* e);
