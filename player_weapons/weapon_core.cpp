// Weapon types by name, allocation by type, and the families' start-up in their fixed orders.
#include "player_weapons/weapon_core.h"

#include <strings.h>

#include "core/console.h"
#include "gameplay/foley.h"
#include "graphics/bitmap.h"
#include "player_weapons/gun.h"
#include "weapons/hand_held.h"

namespace {

// A row of the name tables; the same value may appear in several rows.
struct named_value {
    const char* name;
    int32_t value;
};
// Two types accept a second name.
constexpr named_value Weapon_type_names[] = {
    {"glock", WT_GLOCK},
    {"instagib", WT_INSTAGIB},
    {"glock dual", WT_GLOCK_DUAL},
    {"shotgun", WT_SHOTGUN},
    {"mp dual", WT_MP_DUAL},
    {"mp", WT_MP},
    {"grenade launcher", WT_GRENADE_LAUNCHER},
    {"nano_gl", WT_GRENADE_LAUNCHER},
    {"sniper rifle", WT_SNIPER_RIFLE},
    {"silenced smg", WT_SILENCED_SMG},
    {"helicopter turret", WT_HELICOPTER_TURRET},
    {"railgun", WT_RAILGUN},
    {"assault", WT_ASSAULT},
    {"HMG", WT_HMG},
    {"stinger", WT_STINGER},
    {"oicw", WT_OICW},
    {"nano mp", WT_NANO_MP},
    {"nano mp dual", WT_NANO_MP_DUAL},
    {"needle gun", WT_NEEDLE_GUN},
    {"anti personnel", WT_ANTI_PERSONNEL},
    {"antipersonnel", WT_ANTI_PERSONNEL},
    {"turret rocket", WT_TURRET_ROCKET},
    {"gunship gun", WT_GUNSHIP_GUN},
    {"gunship rocket", WT_GUNSHIP_ROCKET},
    {"turret gun", WT_TURRET_GUN},
    {"gunship supergun", WT_GUNSHIP_SUPERGUN},
    {"tank", WT_TANK},
    {"mech", WT_MECH},
    {"sub", WT_SUB},
    {"fp turret", WT_FP_TURRET},
};
constexpr named_value Ammo_type_names[] = {
    {"small rounds", AT_SMALL_ROUNDS}, {"medium rounds", AT_MEDIUM_ROUNDS},
    {"large rounds", AT_LARGE_ROUNDS}, {"shells", AT_SHELLS},
    {"slugs", AT_SLUGS},               {"grenades", AT_GRENADES},
    {"rockets", AT_ROCKETS},           {"phosphor shells", AT_PHOSPHOR_SHELLS},
    {"melee", AT_MELEE},               {"gunship", AT_GUNSHIP},
    {"huge rounds", AT_HUGE_ROUNDS},
};

template <size_t N>
int32_t find_name(const named_value (&table)[N], const char* name)
{
    // No name and an unknown name give the same -1.
    if (name == nullptr) return -1;
    for (const named_value& v : table)
        if (strcasecmp(v.name, name) == 0) return v.value;
    return -1;
}

// The four entry points of one weapon family, called through the table by weapon type. The flag
// given to alloc says whether to load the model.
struct gun_family {
    void (*load)();
    void (*level_start)();
    gun* (*alloc)(bool);
    void (*free)(gun*);
};
// Builds a row from the family's common prefix, so a family needs all four functions under that
// prefix to compile.
#define FAMILY(prefix) {prefix##_load, prefix##_level_start, prefix##_alloc, prefix##_free}
// The position in the table is the weapon type, so the rows must follow the type numbering. A row
// out of place would allocate a gun of the wrong family under the right type number.
constexpr gun_family Families[WEAPON_TYPE_COUNT] = {
    FAMILY(glock),          FAMILY(instagib),       FAMILY(glock_dual),        FAMILY(shotgun),
    FAMILY(mp_dual),        FAMILY(mp),             FAMILY(grenade_launcher),  FAMILY(sniper_rifle),
    FAMILY(silenced_smg),   FAMILY(helicopter_turret), FAMILY(railgun),        FAMILY(assault),
    FAMILY(hmg),            FAMILY(stinger),        FAMILY(oicw),              FAMILY(nano_mp),
    FAMILY(nano_mp_dual),   FAMILY(needle_gun),     FAMILY(anti_personnel),    FAMILY(turret_rocket),
    FAMILY(gunship_gun),    FAMILY(gunship_rocket), FAMILY(turret_gun),        FAMILY(gunship_supergun),
    FAMILY(tank),           FAMILY(mech),           FAMILY(submarine_weapon),               FAMILY(fp_turret),
};
#undef FAMILY

// Holds each type once. The array has a fixed length, so a dropped entry would be filled with 0
// and load the family of type 0 a second time while its own family is never loaded.
constexpr int32_t Load_order[WEAPON_TYPE_COUNT] = {
    WT_GLOCK,         WT_GLOCK_DUAL,     WT_INSTAGIB,          WT_SHOTGUN,       WT_MP_DUAL,       WT_MP,
    WT_NANO_MP,       WT_NANO_MP_DUAL,   WT_GRENADE_LAUNCHER,  WT_ANTI_PERSONNEL, WT_HMG,          WT_STINGER,
    WT_SNIPER_RIFLE,  WT_NEEDLE_GUN,     WT_SILENCED_SMG,      WT_HELICOPTER_TURRET, WT_ASSAULT,    WT_RAILGUN,
    WT_OICW,          WT_TURRET_ROCKET,  WT_GUNSHIP_GUN,       WT_GUNSHIP_SUPERGUN, WT_GUNSHIP_ROCKET, WT_TURRET_GUN,
    WT_TANK,          WT_MECH,           WT_SUB,               WT_FP_TURRET,
};
// The level start takes shotgun before instagib, mp before mp dual.
constexpr int32_t Level_start_order[WEAPON_TYPE_COUNT] = {
    WT_GLOCK,         WT_GLOCK_DUAL,     WT_SHOTGUN,           WT_INSTAGIB,      WT_MP,            WT_MP_DUAL,
    WT_NANO_MP,       WT_NANO_MP_DUAL,   WT_GRENADE_LAUNCHER,  WT_ANTI_PERSONNEL, WT_HMG,          WT_STINGER,
    WT_SNIPER_RIFLE,  WT_NEEDLE_GUN,     WT_SILENCED_SMG,      WT_HELICOPTER_TURRET, WT_ASSAULT,    WT_RAILGUN,
    WT_OICW,          WT_TURRET_ROCKET,  WT_GUNSHIP_GUN,       WT_GUNSHIP_SUPERGUN, WT_GUNSHIP_ROCKET, WT_TURRET_GUN,
    WT_TANK,          WT_MECH,           WT_SUB,               WT_FP_TURRET,
};

// Indexed by weapon type. A null entry has no icon and keeps -1, and two types may name the same
// picture, as the second and the eleventh do.
const char* const Select_icon_names[WEAPON_TYPE_COUNT] = {
    "ws_pistol.tga",  "ws_rail.tga",       "ws_dpistol.tga",     "ws_shotgun.tga", "ws_dmpistol.tga",
    "ws_mpistol.tga", "ws_glaunchA.tga",   "ws_sniper.tga",      "ws_smg.tga",     nullptr,
    "ws_rail.tga",    "ws_assault.tga",    "ws_hmg.tga",         "ws_stinger.tga", "ws_oicw.tga",
    "ws_nanopistol.tga", "ws_nanopistol2.tga", "ws_needle.tga",  "ws_antipers.tga", nullptr,
    nullptr,          nullptr,             nullptr,              nullptr,          nullptr,
    nullptr,          nullptr,             nullptr,
};
// Filled by weapon_init; until then every type answers -1.
int32_t Select_icons[WEAPON_TYPE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// Also the answer of weapon_names for a type out of range, so callers always get a usable id.
constexpr int32_t NO_WEAPON_NAME = 149;
// Types 26 and 27 have no entry of their own and share the vehicles' name.
constexpr int32_t Weapon_name_ids[WEAPON_TYPE_COUNT] = {
    148, 129, 150, 151, 560, 153, 416, 155, 565, 149, 157, 158, 569, 160,
    161, 573, 575, 164, 165, 149, 149, 149, 149, 149, 149, 149, 149, 149,
};

}  // namespace

// The row is chosen by weapon_max_reserve: 0 for single player, 1 for multiplayer. The rows differ
// only in the fifth column, 12 against 36.
const int32_t max_reserve_table[2][AMMO_TYPE_COUNT] = {
    {256, 192, 297, 96, 12, 30, 6, 16, 12, 256, 999},
    {256, 192, 297, 96, 36, 30, 6, 16, 12, 256, 999},
};

// Runs parallel to Weapon_hit_sounds: the name at an index fills the sound at the same index, so
// both must keep one order.
const char* const Weapon_hit_sound_names[HIT_SOUND_COUNT] = {
    "Near Miss",       "Energy Near Miss", "Gun Hit Flesh",    "Gun Hit Metal",
    "GSGun Hit Flesh", "Damp Hit Flesh",   "Leech Hit Flesh",  "Mech Melee Hit",
    "Melee Thud Flesh", "Melee Thud Metal", "Melee Thud Default", "Melee Thud Rock",
};
int32_t Weapon_hit_sounds[HIT_SOUND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

timestamp_unscaled Impact_surface_throttle, Impact_flesh_throttle, Impact_object_throttle;
timestamp Impact_decal_throttle;
int32_t empty_gun_sound = -1;

bool Show_bullet_rays = false;
bool Use_multi_guns = false;
CONSOLE_BOOL(Cmd_show_bullet_rays, "show_bullet_rays", Show_bullet_rays);
CONSOLE_BOOL(Cmd_use_multi_guns, "use_multi_guns", Use_multi_guns);

int32_t weapon_type_from_name(const char* name) { return find_name(Weapon_type_names, name); }
int32_t ammo_type_from_name(const char* name) { return find_name(Ammo_type_names, name); }

const char* weapon_type_name(int32_t type)
{
    // The first row with the value wins, so for a type with two names the order of the table
    // decides: the grenade launcher gives "grenade launcher", not "nano_gl".
    for (const named_value& v : Weapon_type_names)
        if (v.value == type) return v.name;
    return nullptr;
}

gun* gun_alloc(int32_t type, object_handle owner, int32_t prop_point, bool load_model, int32_t second_prop_point)
{
    // An invalid type is served by the glock family, so the table is never read out of range.
    gun* g = Families[weapon_type_valid(type) ? type : WT_GLOCK].alloc(load_model);
    if (g == nullptr) return nullptr;
    // The type is stored as asked for, even when the glock family stood in. Reading it back later
    // can therefore give a value that is not a valid type.
    g->weapon_type = type;
    g->owner = owner;
    g->prop_point = prop_point;
    g->second_prop_point = second_prop_point;
    // Cleared after the family's alloc, so whatever alloc put in this word does not survive.
    g->family_words[1] = 0;
    return g;
}

void gun_free(gun* g)
{
    if (g == nullptr) return;
    // The same test as in gun_alloc, so a gun with an invalid type goes back to the glock family
    // that made it. Changing weapon_type between the two calls would hand it to the wrong family.
    Families[weapon_type_valid(g->weapon_type) ? g->weapon_type : WT_GLOCK].free(g);
}

int32_t gun_weapon_type(const gun* g) { return g != nullptr ? g->weapon_type : -1; }

void gun_set_clip_fraction(gun* g, float fraction)
{
    if (g != nullptr) g->gun_set_clip_fraction(fraction);
}

void gun_render_callback(gun* g)
{
    if (g != nullptr) g->gun_render_muzzle_flash();
}

void weapon_init()
{
    muzzle_effect_init();
    // The families load after the muzzle effects are set up and in the fixed order of Load_order,
    // not by type number.
    for (int32_t type : Load_order) Families[type].load();
    // The hit sounds are looked up once here and not again at level start.
    for (int32_t i = 0; i < HIT_SOUND_COUNT; ++i) Weapon_hit_sounds[i] = foley_find(Weapon_hit_sound_names[i]);
    for (int32_t type = 0; type < WEAPON_TYPE_COUNT; ++type)
        Select_icons[type] = Select_icon_names[type] != nullptr ? bm_load(Select_icon_names[type]) : -1;
}

void weapon_level_reset()
{
    // The families go first, in their own order, and the projectiles and rockets follow once all
    // of them have been reset.
    for (int32_t type : Level_start_order) Families[type].level_start();
    wproj_level_start();
    rocket_level_start();
    // All four throttles are set anew, so a delay begun in the last level does not hold back the
    // first impacts of this one.
    timestamp_unscaled_set(Impact_surface_throttle, 0);
    timestamp_unscaled_set(Impact_flesh_throttle, 0);
    timestamp_unscaled_set(Impact_object_throttle, 0);
    timestamp_set(Impact_decal_throttle, 0);
    // The index is forgotten with the level, back to the value it has at program start.
    empty_gun_sound = -1;
}

int32_t weapon_get_select_icon(int32_t type) { return weapon_type_valid(type) ? Select_icons[type] : -1; }

int32_t weapon_names(int32_t type) { return weapon_type_valid(type) ? Weapon_name_ids[type] : NO_WEAPON_NAME; }

bool weapon_is_vehicle_type(int32_t type)
{
    // The range test relies on the tank, mech, submarine and first-person turret having
    // consecutive numbers. The helicopter turret lies outside that run and is tested by itself.
    // The gunship weapons and the turret gun and rocket do not count.
    return type == WT_HELICOPTER_TURRET || (type >= WT_TANK && type <= WT_FP_TURRET);
}

int32_t weapon_max_reserve(int32_t ammo, bool multiplayer)
{
    // An ammunition type out of range, such as the -1 from ammo_type_from_name, has a reserve of
    // 0.
    return ammo >= 0 && ammo < AMMO_TYPE_COUNT ? max_reserve_table[multiplayer ? 1 : 0][ammo] : 0;
}
