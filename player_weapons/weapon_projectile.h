// The weapon projectile (class kind 1): grenade rounds, thrown frag, incendiary and EMP grenades,
// bomblets, rockets, tank shells and torpedoes, one class told apart by a kind (0-11) that picks a
// row of one data table. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/projectile.h"

constexpr int32_t WPROJ_KIND_COUNT = 12;

// One kind: its effects.tbl and trails.tbl names (null none), explosion scales, fuse at launch
// (ms, -1 none), whether its fuse starts at the first bounce or it goes off on impact, the body's
// elasticity (-1 as created), the direct-hit damage, translucency, gravity and crater radius (0
// none).
struct wproj_kind_row {
    const char* flight;
    const char* trail;
    const char* explosion;
    const char* direct;
    float damage_scale, radius_scale;
    int32_t fuse_ms;
    bool bounce, impact;
    float elasticity;
    bool direct_hit, translucent, gravity;
    float crater;
};
extern const wproj_kind_row Wproj_kinds[WPROJ_KIND_COUNT];

// The explosion values of the level: a player's projectile and another shooter's.
struct wproj_values {
    float player_damage, player_radius, other_damage, other_radius;
};
extern wproj_values Wproj_values;

struct weapon_projectile : projectile {
    collide_hit saved_contact{};
    int32_t kind = 0;
    timestamp fuse;
    float damage_scale = 1.0f;
    float radius_scale = 1.0f;
    object_handle flight_effect = OBJ_HANDLE_NONE;
    int32_t explosion_effect = -1;
    int32_t direct_hit_effect = -1;
    float direct_hit_damage = 0.0f;
    uint8_t contact_flag = 0;
    vector3 orientation_hint{0.0f, 0.0f, 1.0f};
    uint8_t sphere_contact = 0;
    uint8_t detonate = 0;
    uint8_t fuse_armed = 0;

    int32_t proj_get_code() const override;
    bool proj_is_ballistic() const override;
    float proj_get_blast_radius() const override;
    int32_t proj_on_contact() override;
    void proj_frame() override;
    void proj_late_frame() override;
    void proj_render() override;
    void proj_start_effects() override;
    void proj_support_removed() override;
    int32_t proj_state() const override { return kind; }
};

// The record as a weapon projectile; null for any other class.
weapon_projectile* wproj_from(projectile* p);
int32_t wproj_live_count();
// The fuse the first bounce sets (ms) for the kind and shooter, -1 for kinds that do not bounce.
int32_t wproj_bounce_fuse_ms(int32_t kind, bool players_shot);
// The effect name an explosion shows: in liquid, a direct hit on an entity, a blast facing up and
// the split-screen count change the kind's own.
const char* wproj_pick_effect(int32_t kind, bool in_liquid, bool hit_entity, bool faces_up, int32_t local_players);
// Nothing blocks the line from the point to the object (line flags 0x50).
bool wproj_line_clear(const vector3* point, const game_object* obj);
