// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"
void profile_system_init() {}
void gun_fp_create_models_preloaded(gun*, mem_group*) {}
void gun_fp_release_models(gun*) {}
void gun_fp_unload(gun*) {}


// The mounted and vehicle gun families: their pools only, guns put away that fire nothing.
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#define VEHICLE_STAND_IN(prefix, size)                          \
    namespace {                                                 \
    gun_pool<gun, size> prefix##_pool;                          \
    }                                                           \
    void prefix##_load() { prefix##_pool.clear(); }             \
    void prefix##_level_start() {}                              \
    gun* prefix##_alloc(bool)                                   \
    {                                                           \
        gun* g = prefix##_pool.take();                          \
        if (g != nullptr) gun_reset_record(g);                  \
        return g;                                               \
    }                                                           \
    void prefix##_free(gun* g) { prefix##_pool.give_back(g); }
VEHICLE_STAND_IN(helicopter_turret, 1)
VEHICLE_STAND_IN(tank, 1)
VEHICLE_STAND_IN(mech, 8)
VEHICLE_STAND_IN(sub, 16)
VEHICLE_STAND_IN(fp_turret, 1)
void muzzle_effect_init() {}

// What the players call of the inventory, weapon selection, controls, first-person guns,
// autoaim, cheats and profiles.
#include "player_weapons/player.h"
bool player_host_mover_flag(player*) { return false; }
void player_arm_animation(player*) {}
#include "player_weapons/controls.h"
void player_gun_sway(player* p) { player_gun_sway_step(p); }
void player_play_fp_anim(player*, const char*) {}
bool player_gun_is_idle(player*) { return false; }
void player_show_fp_guns(player*) {}
void player_render_fp_gun(player*) {}
void player_render_turret_model(player*) {}
void player_release_vehicle_fp_models(player*) {}
void player_clear_crouch_held(player*) {}
uint8_t Fpguns_enabled = 1;
uint8_t Cheat_stand_in_active[CHEAT_COUNT];
bool cheat_is_active(int32_t cheat) { return cheat >= 0 && cheat < CHEAT_COUNT && Cheat_stand_in_active[cheat]; }
const weapon_stats* profile_lifetime_stats(const player_profile*) { return nullptr; }

// What clutter and the object drawing passes ask of players, cameras, guns and cheats.
#include "player_weapons/weapon.h"
int32_t player_get_vehicle_turret(player*) { return -1; }
gun* gun_get_fp_part(gun*) { return nullptr; }
void gun_fp_before_clutter_draw(gun*, game_object*, mesh_render_params*) {}
bool gun_get_grip_transform(gun*, vector3*, matrix3*) { return false; }
void gun_set_hand_transform(gun*, const vector3*, const matrix3*) {}
void gun_set_second_hand_transform(gun*, const vector3*, const matrix3*) {}
bool gun_class_has_flag(const gun*, uint32_t) { return false; }
void gun_process(gun*) {}

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
void player_mark_hit_direction(player*, float, const vector3*) {}
void stats_count_brush_destroyed(int32_t) {}
#include "player_weapons/fpgun.h"
#include "player_weapons/profile.h"
void fpgun_preload_skeleton_anims(const char*) {}
// No profile store yet: nothing is named, so an autosave saves nothing (outcome 0).
bool profile_current_is_named() { return false; }
void profile_add_level_stats(player*) {}
void profile_record_level_end(player*, const char*) {}
bool profile_select_save_device() { return false; }
bool profile_test_save_device() { return false; }
bool profile_write_current() { return false; }

// The first-person arms and draw set-up of the off-hand throw.
#include "player_weapons/fpgun.h"
character_instance* gun_get_fp_arm_model(gun*) { return nullptr; }
void fpgun_prepare_render(entity*, const vector3*, float, int32_t, int32_t, mesh_render_params*) {}
void fpgun_render_model(entity*, mesh_render_params*) {}

// The hit-scan bullet of the mounted guns.
#include "player_weapons/hitscan.h"
hitscan_stand_in_record Hitscan_stand_in = {};
bool gun_fire_bullet(gun*, vector3*, const matrix3*, entity*, shot_info* info, bool)
{
    ++Hitscan_stand_in.bullets;
    Hitscan_stand_in.last_damage = info != nullptr && info->damage != nullptr ? *info->damage : 0.0f;
    return true;
}
