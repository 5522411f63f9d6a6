// Combat (mode 3): target bookkeeping, movement by style, aiming, the trigger, grenades; the
// miss roll of AI hit-scan shots; and the entity weapon inventory every entity carries.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct entity;
struct gun;
struct matrix3;
struct vector3;

// ai_flags bits of combat.
enum : uint32_t {
    AIF_TEAM_ALERTED = 0x400,
    AIF_CORPSE_ALERT = 0x200,  // on the player's body: corpses alert the AI
    AIF_FALLING_FIRE = 0x100,
    AIF_ALERT_ON_CORPSE = 0x40,
    AIF_GRENADIER = 0x4000000,
};
// First-word marks of the shooter.
enum : uint32_t {
    EF_RELOADING = 0x10,
    EF_NEVER_MISSES = 0x4000000,
};
constexpr int32_t COMBAT_STYLE_CAUTIOUS = 2;

// Combat.
void ai_combat_think(entity* e);
bool ai_track_target(entity* e);
void ai_combat_move(entity* e);
void ai_back_off(entity* e, entity* target, bool run);
void ai_close_in(entity* e, bool run);
void ai_stop_and_fight(entity* e);
void ai_combat_aim(entity* e);
void ai_mech_aim(entity* e);
bool ai_can_fire(entity* e);
void ai_try_fire(entity* e);
void ai_fire(entity* e, int32_t spare, int32_t hand);
void ai_combat_grenade(entity* e);
void ai_lost_target_grenade(entity* e);
void ai_combat_arrived(entity* e);
bool entity_is_armed(const entity* e);
float ai_effective_range(const entity* e);
void entity_muzzle(entity* e, vector3* position, matrix3* orientation);
void entity_aim_orientation(const entity* e, const vector3* muzzle, matrix3* out);
// The combat fields of a new entity (ranges, timers).
void ai_combat_init(entity* e);

// Accuracy: whether this AI shot misses.
bool ai_shot_misses(const entity* shooter, const game_object* target);

// The weapon inventory.
void entity_give_weapon(entity* e, int32_t weapon_type, int32_t rounds, bool flag);
gun* entity_find_weapon(entity* e, int32_t weapon_type);
bool entity_has_weapon(const entity* e, int32_t weapon_type);
bool entity_select_weapon(entity* e, int32_t weapon_type);
void entity_free_weapon_type(entity* e, int32_t weapon_type);
void entity_remove_current_weapon(entity* e);
void entity_free_weapons(entity* e);
void entity_drop_weapon(entity* e, bool raise);
bool entity_is_reloading(const entity* e);
void entity_cancel_reload(entity* e);
bool entity_gun_holstered(const entity* e);
bool entity_gun_changing(const entity* e);
void entity_holster_gun(entity* e);
void entity_draw_gun(entity* e);
void entity_set_weapon_ready(entity* e);
void entity_clear_weapon_ready(entity* e);
// The six light pickups, looked up at entity start-up.
void entity_weapons_init();
