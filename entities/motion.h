// Motion states and entity actions: the two animation vocabularies of an entity's body, the
// per-frame state choice and blend, one-shot actions, and the small behaviours built on them
// (weapon posture, flinches, idle fidgets, the speaking loop, death and melee actions).
// Main thread only; every operation copes with an entity that has no character.
#pragma once

#include <cstdint>

struct entity;

constexpr int32_t ENTITY_STATE_COUNT = 38;
constexpr int32_t ENTITY_ACTION_COUNT = 43;

enum entity_state : int32_t {
    ES_STAND = 0,
    ES_ATTACK_STAND = 1,
    ES_WALK = 2,
    ES_ATTACK_WALK = 3,
    ES_RUN = 4,
    ES_ATTACK_RUN = 5,
    ES_SWAT_STAND = 6,
    ES_SWAT_WALK = 7,
    ES_SWAT_RUN = 8,
    ES_RUN_BACKWARDS = 9,
    ES_SWAT_RUN_BACKWARDS = 10,
    ES_RUN_LEFT = 11,
    ES_SWAT_RUN_LEFT = 12,
    ES_RUN_RIGHT = 13,
    ES_SWAT_RUN_RIGHT = 14,
    ES_PROC_STAND = 15,
    ES_PROC_ATTACK_STAND = 16,
    ES_PROC_WALK = 17,
    ES_PROC_ATTACK_WALK = 18,
    ES_PROC_WALK_BACKWARDS = 19,
    ES_PROC_WALK_LEFT = 20,
    ES_PROC_WALK_RIGHT = 21,
    ES_FLEE_RUN = 22,
    ES_FLAIL_RUN = 23,
    ES_FIRE_PAT_RUN = 24,
    ES_CROUCH = 28,
    ES_ATTACK_CROUCH = 29,
    ES_ATTACK_CROUCH_WALK = 30,
    ES_COWER = 31,
    ES_FREEFALL = 32,
    ES_SWIM_STAND = 33,
    ES_SWIM_WALK = 34,
    ES_LEAN_LEFT = 35,
    ES_LEAN_RIGHT = 36,
    ES_CUSTOM = 37,
};

enum entity_action : int32_t {
    EA_FIRE_STAND = 0,
    EA_ALT_FIRE_STAND = 1,
    EA_MELEE_FIRE_STAND = 2,
    EA_OFFHAND_THROW = 3,
    EA_DEATH_BLAST_FORWARD = 4,
    EA_DEATH_HEAD_BACKWARD = 9,
    EA_DEATH1 = 10,
    EA_DEATH7 = 16,
    EA_DEATH_CROUCH = 17,
    EA_ROLL_LEFT = 18,
    EA_ROLL_RIGHT = 19,
    EA_FLINCH1 = 20,
    EA_FLINCH4 = 23,
    EA_EMP_FLINCH = 24,
    EA_EXPLOSION_FLINCH = 25,
    EA_IDLE_TO_READY = 26,
    EA_READY_TO_IDLE = 27,
    EA_IDLE_1 = 28,
    EA_IDLE_4 = 31,
    EA_RELOAD = 35,
    EA_UNHOLSTER = 36,
    EA_SPEAK = 37,
    EA_SPEAK_SHORT = 38,
    EA_HEAL_LIGHT = 39,
    EA_HIT_ALARM = 40,
};

// Marks of the fourth flag word that the motion and combat steps keep.
enum : uint32_t {
    EF4_SATCHEL_STUCK = 0x400,
    EF4_RAPID_FIRE = 0x1000,
    EF4_MOUTH_FORCED = 0x8000,
    EF4_NO_FLINCH = 0x10000,
    EF4_MARKSMAN = 0x20000,
    EF4_WEAPON_ALWAYS_READY = 0x100000,
    EF4_CUSTOM_STANCE = 0x200000,
    EF4_CUSTOM_STATE = 0x400000,
};
// ai_flags bits of the posture and the motion choice.
enum : uint32_t {
    AIF_RAISING = 0x2,
    AIF_LOWERING = 0x4,
    AIF_SWAT = 0x2000000,
};

extern const char* const Entity_state_names[ENTITY_STATE_COUNT];
extern const char* const Entity_action_names[ENTITY_ACTION_COUNT];

int32_t entity_state_from_name(const char* name);
int32_t entity_action_from_name(const char* name);
// The group a state or action is looked up in: the current gun's name, or the class's name for
// the speak actions; null for none.
const char* entity_anim_group(const entity* e, int32_t action);
bool entity_has_state_anim(const entity* e, int32_t state);
bool entity_has_action_anim(const entity* e, int32_t action);

bool entity_start_action(entity* e, int32_t action, float weight, int32_t flags, bool with_sound);
bool entity_action_playing(const entity* e, int32_t action);
void entity_play_fire_action(entity* e, int32_t alt);
int32_t entity_action_length_ms(const entity* e, int32_t action);
void entity_stop_action(entity* e);
void entity_stop_idle_action(entity* e);

void entity_set_motion_state(entity* e, int32_t state, float blend_seconds);
bool entity_in_motion_state(const entity* e, int32_t state);
void entity_update_motion(entity* e);
// The motion fields and timers of a new entity.
void entity_motion_init(entity* e);

// Weapon posture (raise and lower), and whether the weapon should be ready.
void entity_update_posture(entity* e);
bool entity_wants_weapon_ready(const entity* e);

void entity_flinch(entity* e);
bool entity_is_flinching(const entity* e);
bool entity_is_stunned(const entity* e);

void entity_idle_fidget(entity* e);
void entity_speaking_loop(entity* e);
void entity_choose_death_action(entity* e);
void ai_melee_swing(entity* e);
void ai_melee_strike(entity* e);

// The flinch throttle and the death pick are shared by all entities (level start resets them).
void entity_motion_statics_reset();
