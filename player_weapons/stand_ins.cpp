// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"
void proj_init() {}
void grenade_init() {}
void profile_system_init() {}
void gun_fp_create_models_preloaded(gun*, mem_group*) {}
void gun_fp_release_models(gun*) {}
void gun_fp_unload(gun*) {}

#include "player_weapons/projectile.h"
projectile* proj_alloc(int32_t) { return nullptr; }
void proj_free(projectile*) {}
void proj_destroy(projectile*) {}
game_object* proj_head(projectile*) { return nullptr; }
projectile* proj_from_head(game_object*) { return nullptr; }
void proj_support_removed(projectile*) {}

#include "core/vector.h"
int32_t proj_kind(const projectile*) { return 0; }
bool proj_is_swept(const projectile*) { return true; }
bool proj_sphere_contact(const projectile*) { return false; }
int32_t proj_state(const projectile*) { return 0; }
void proj_direction(const projectile*, vector3* out) { *out = {0, 0, 1}; }
void proj_frame(projectile*) {}
void proj_late_frame(projectile*) {}
int32_t proj_contact(projectile*) { return 0; }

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
VEHICLE_STAND_IN(turret_rocket, 4)
VEHICLE_STAND_IN(gunship_gun, 48)
VEHICLE_STAND_IN(gunship_rocket, 16)
VEHICLE_STAND_IN(turret_gun, 32)
VEHICLE_STAND_IN(gunship_supergun, 16)
VEHICLE_STAND_IN(tank, 1)
VEHICLE_STAND_IN(mech, 8)
VEHICLE_STAND_IN(sub, 16)
VEHICLE_STAND_IN(fp_turret, 1)
void wproj_level_start() {}
void rocket_level_start() {}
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
void proj_render(projectile*) {}

// What blasts and breaking brushes ask of the players and projectiles.
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
void player_mark_hit_direction(player*, float, const vector3*) {}
void stats_count_brush_destroyed(int32_t) {}
void proj_take_damage(projectile*, float, int32_t, int32_t, const collide_hit*) {}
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

// Hit-scan shots until the shared shot path lands: a bullet follows the aim to the first level
// hit (500 at most) and hurts the first live entity whose body it passes, unless an AI shooter
// rolls a miss; a melee strike does the same over its reach.
#include "entities/combat.h"
#include "entities/entity.h"
#include "objects/collide.h"
#include "objects/damage.h"
#include "objects/object_pool.h"
namespace {
bool stand_in_trace(vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info, float range)
{
    const vector3& f = orientation->forward;
    vector3 end = {start->x + f.x * range, start->y + f.y * range, start->z + f.z * range};
    collide_hit hit{};
    hit.fraction = 1.0f;
    if (collide_line(start, &end, 1, &hit)) end = hit.hit_point;
    entity* best = nullptr;
    float best_t = 2.0f;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (e == shooter || e->head.handle == info->ignore || entity_is_dead(e) || (e->head.flags & OF_HIDDEN)) continue;
        vector3 d, to;
        vector_sub(&d, &end, start);
        vector_sub(&to, &e->head.position, start);
        const float len2 = vector_length_squared(&d);
        if (len2 <= 0.0f) continue;
        const float t = vector_dot(&to, &d) / len2;
        if (t < 0.0f || t > 1.0f || t >= best_t) continue;
        const vector3 closest = {start->x + d.x * t, start->y + d.y * t, start->z + d.z * t};
        const float dx = closest.x - e->head.position.x, dz = closest.z - e->head.position.z;
        const float dy = closest.y - e->head.position.y;
        // The body as an upright column about its position.
        if (dx * dx + dz * dz > 0.25f || dy < -1.0f || dy > 1.0f) continue;
        best = e;
        best_t = t;
    }
    if (best == nullptr) return true;
    if (shooter != nullptr && !entity_is_player(shooter) && ai_shot_misses(shooter, &best->head)) return true;
    obj_apply_damage(best->head.handle, info->damage != nullptr ? *info->damage : 10.0f,
                     shooter != nullptr ? shooter->head.handle : -1, 1, nullptr, -1);
    return true;
}
}  // namespace
bool gun_fire_bullet(gun*, vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info, bool)
{
    return stand_in_trace(start, orientation, shooter, info, 500.0f);
}
bool gun_melee_strike(gun*, vector3* start, const matrix3* orientation, entity* striker, const shot_info* info,
                      float reach)
{
    return stand_in_trace(start, orientation, striker, info, reach);
}
float Proj_stand_in_blast_radius = 5.0f;
float proj_blast_radius(const game_object*) { return Proj_stand_in_blast_radius; }
// No grenades to throw until the grenades land.
bool grenade_pick_for_throw(entity*) { return false; }
