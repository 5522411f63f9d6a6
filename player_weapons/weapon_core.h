// The weapon core: the 28 weapon types and 11 ammunition types by name, gun objects created
// and freed by weapon type, every family's start-up and level reset, the shared hit sounds,
// weapon-select icons and display names.
// Main thread only; weapon_init runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"

struct gun;
struct fp_file_list;

enum weapon_type : int32_t {
    WT_GLOCK = 0,
    WT_INSTAGIB = 1,
    WT_GLOCK_DUAL = 2,
    WT_SHOTGUN = 3,
    WT_MP_DUAL = 4,
    WT_MP = 5,
    WT_GRENADE_LAUNCHER = 6,
    WT_SNIPER_RIFLE = 7,
    WT_SILENCED_SMG = 8,
    WT_HELICOPTER_TURRET = 9,
    WT_RAILGUN = 10,
    WT_ASSAULT = 11,
    WT_HMG = 12,
    WT_STINGER = 13,
    WT_OICW = 14,
    WT_NANO_MP = 15,
    WT_NANO_MP_DUAL = 16,
    WT_NEEDLE_GUN = 17,
    WT_ANTI_PERSONNEL = 18,
    WT_TURRET_ROCKET = 19,
    WT_GUNSHIP_GUN = 20,
    WT_GUNSHIP_ROCKET = 21,
    WT_TURRET_GUN = 22,
    WT_GUNSHIP_SUPERGUN = 23,
    WT_TANK = 24,
    WT_MECH = 25,
    WT_SUB = 26,
    WT_FP_TURRET = 27,
};
constexpr int32_t WEAPON_TYPE_COUNT = 28;

enum ammo_type : int32_t {
    AT_SMALL_ROUNDS = 0,
    AT_MEDIUM_ROUNDS = 1,
    AT_LARGE_ROUNDS = 2,
    AT_SHELLS = 3,
    AT_SLUGS = 4,
    AT_GRENADES = 5,
    AT_ROCKETS = 6,
    AT_PHOSPHOR_SHELLS = 7,
    AT_MELEE = 8,
    AT_GUNSHIP = 9,
    AT_HUGE_ROUNDS = 10,
};
constexpr int32_t AMMO_TYPE_COUNT = 11;

inline bool weapon_type_valid(int32_t type) { return type >= 0 && type < WEAPON_TYPE_COUNT; }

// Names compared without regard to case; -1 when unknown.
int32_t weapon_type_from_name(const char* name);
int32_t ammo_type_from_name(const char* name);
// A type's first name; null outside 0-27.
const char* weapon_type_name(int32_t type);

// A gun of the type's family bound to its owner; a type outside 0-27 allocates a glock that
// keeps the type given. Null when the family's pool is full.
gun* gun_alloc(int32_t type, object_handle owner, int32_t prop_point, bool load_model, int32_t second_prop_point);
// Back to the family of its weapon type (a glock outside 0-27); null is ignored.
void gun_free(gun* g);
// The gun's weapon type, -1 for none.
int32_t gun_weapon_type(const gun* g);
void gun_set_clip_fraction(gun* g, float fraction);
// The entity renderer's draw callback of a carried gun.
void gun_render_callback(gun* g);

void weapon_init();
void weapon_level_reset();

// -1 for a type without an icon or outside 0-27.
int32_t weapon_get_select_icon(int32_t type);
// String id of the display name; 149 for the types without one and outside 0-27.
int32_t weapon_names(int32_t type);
bool weapon_is_vehicle_type(int32_t type);
// Largest reserve by ammunition type: [0] single player, [1] multiplayer.
extern const int32_t max_reserve_table[2][AMMO_TYPE_COUNT];
// 0 outside 0-10.
int32_t weapon_max_reserve(int32_t ammo, bool multiplayer);

// The shared hit sound sets, rows of foley.tbl (-1 when missing).
enum : int32_t {
    HIT_NEAR_MISS,
    HIT_ENERGY_NEAR_MISS,
    HIT_GUN_FLESH,
    HIT_GUN_METAL,
    HIT_GS_GUN_FLESH,
    HIT_DAMP_FLESH,
    HIT_LEECH_FLESH,
    HIT_MECH_MELEE,
    HIT_MELEE_FLESH,
    HIT_MELEE_METAL,
    HIT_MELEE_DEFAULT,
    HIT_MELEE_ROCK,
    HIT_SOUND_COUNT,
};
extern int32_t Weapon_hit_sounds[HIT_SOUND_COUNT];
extern const char* const Weapon_hit_sound_names[HIT_SOUND_COUNT];

// Impact throttles of the hit-scan shots: surface effects, flesh, objects (unscaled clock),
// decals (game clock).
extern timestamp_unscaled Impact_surface_throttle, Impact_flesh_throttle, Impact_object_throttle;
extern timestamp Impact_decal_throttle;
// The shared empty-clip click, -1 when none.
extern int32_t empty_gun_sound;

extern bool Show_bullet_rays;
extern bool Use_multi_guns;

// The mounted and vehicle families (their own modules replace these).
#define ZQ2_GUN_FAMILY(prefix)       \
    void prefix##_load();            \
    void prefix##_level_start();     \
    gun* prefix##_alloc(bool load);  \
    void prefix##_free(gun* g);
ZQ2_GUN_FAMILY(helicopter_turret)
ZQ2_GUN_FAMILY(turret_rocket)
ZQ2_GUN_FAMILY(gunship_gun)
ZQ2_GUN_FAMILY(gunship_rocket)
ZQ2_GUN_FAMILY(turret_gun)
ZQ2_GUN_FAMILY(gunship_supergun)
ZQ2_GUN_FAMILY(tank)
ZQ2_GUN_FAMILY(mech)
ZQ2_GUN_FAMILY(submarine_weapon)
ZQ2_GUN_FAMILY(fp_turret)
void wproj_level_start();
void rocket_level_start();
void muzzle_effect_init();
