// Movement modes (movemodes.tbl, 16 modes): in which frame each axis of the control inputs is
// meant; the mode groups, speed modes, mode switches, jumping, crouching, leaning and the
// stance box. Main thread only; its start-up runs once, from the one-time initialisation.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct entity;
struct level_climb_region;

constexpr int32_t MOVEMODE_COUNT = 16;

enum : int32_t {
    MM_NONE = 0,
    MM_RUN = 1,
    MM_CLIMB = 2,
    MM_FALL = 3,
    MM_SWIM = 4,
    MM_APC = 5,
    MM_APC_FALL = 6,
    MM_SUB = 7,
    MM_SUB_FALL = 8,
    MM_FIGHTER = 9,
    MM_TURRET = 10,
    MM_ROBOT_FLY = 11,
    MM_HOVER = 12,
    MM_FREELOOKCAM = 13,
    MM_DEADCAM = 14,
    MM_DESCENT = 15,
};
// Move references and rotation references.
enum : int32_t { MOVE_REF_NONE = 0, MOVE_REF_EYE = 1, MOVE_REF_BODY = 2, MOVE_REF_PARENT = 3 };
enum : int32_t { ROT_REF_NONE = 0, ROT_REF_EYE_OBJ = 1, ROT_REF_BODY_OBJ = 2, ROT_REF_BODY_WORLD = 3 };
enum : int32_t { SPEED_SLOW = 0, SPEED_NORMAL = 1, SPEED_FAST = 2 };

struct movemode {
    uint8_t defined;
    int32_t index;
    int32_t move_ref[3];
    int32_t rot_ref[3];
};

extern const char* const Movemode_names[MOVEMODE_COUNT];

void movemodes_load();
movemode* movemode_from_index(int32_t index);
movemode* movemode_index_from_name(const char* name);
// The world vector of a local movement input.
void movemode_frame_vector(vector3* out, const entity* e, const vector3* local);
void entity_rotation_eye_part(const entity* e, vector3* angles);
void entity_rotation_body_part(const entity* e, vector3* angles);
bool movemode_is_fall_kind(int32_t mode, int32_t flags);

bool entity_is_ground_mode(const entity* e);
bool entity_is_climbing(const entity* e);
bool entity_is_swimming(const entity* e);
bool entity_is_flying(const entity* e);
bool entity_is_moving_slow(const entity* e);
bool entity_is_moving_normal(const entity* e);

bool entity_can_walk(const entity* e);
bool entity_can_climb(const entity* e);
bool entity_can_swim(const entity* e);
bool entity_can_crouch(const entity* e);

void entity_set_speed_mode(entity* e, int32_t mode);
void entity_set_movemode(entity* e, int32_t mode);

void entity_reset_movemode(entity* e);
void entity_enter_run(entity* e, bool crouch);
void entity_enter_freelook(entity* e);
void entity_enter_climb(entity* e, const level_climb_region* region, int32_t region_kind, const struct matrix3* frame);
// Stamps a movement event (the player's controls moved the body).
void entity_mark_moved(entity* e);
void entity_enter_swim(entity* e);
// A jump from the ground (or the allowed mid-air one); direction may be null.
bool entity_jump(entity* e, const vector3* direction);
void entity_crouch(entity* e);
// False when something stops it (flinching, falling, a ceiling within 0.55).
bool entity_stand_up(entity* e);
void entity_set_lean_left(entity* e);
void entity_clear_lean_left(entity* e);
void entity_set_lean_right(entity* e);
void entity_clear_lean_right(entity* e);
void entity_add_move(entity* e, const vector3* direction, float amount);
// The latest of the movement event times (game seconds).
float entity_latest_move_time(const entity* e);
float entity_jump_speed(const entity* e);
