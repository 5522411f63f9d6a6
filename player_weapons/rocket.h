// Rockets (class kind 0): the homing rockets of the launchers and the helicopter turret, with an
// optional drop under gravity after a time without a lock, a 15 s lifetime and an impact
// explosion. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/projectile.h"

struct rocket_projectile : projectile {
    int32_t kind = 0;
    timestamp lifetime;
    timestamp drop_timer;
    object_handle flight_effect = OBJ_HANDLE_NONE;
    collide_hit saved_contact{};
    uint8_t contact_flag = 0;
    uint8_t detonate = 0;
    vector3 orientation_hint{0.0f, 0.0f, 1.0f};

    int32_t proj_get_code() const override { return 0; }
    float proj_get_blast_radius() const override;
    int32_t proj_on_contact() override;
    void proj_frame() override;
    void proj_late_frame() override;
    void proj_start_effects() override;
};

// The explosion values of a rocket kind at this level: a player's damage, another shooter's and
// the radius.
struct rocket_values {
    float player_damage, other_damage, radius;
};
extern rocket_values Rocket_values[2];

rocket_projectile* rocket_from(projectile* p);
int32_t rocket_live_count();
void rocket_set_kind(projectile* proj, int32_t kind);
// Starts the timer after which a rocket without a lock falls.
void rocket_set_drop_timer(projectile* proj, int32_t ms);
