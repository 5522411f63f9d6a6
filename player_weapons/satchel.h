// Satchel charges (class kind 2): the thrown charge (kind 0) and the anti-personnel bomblet
// (kind 1). They stick to what they touch and follow it, and explode when the fuse runs out or
// their life is shot away. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/projectile.h"

struct satchel_projectile : projectile {
    collide_hit saved_contact{};
    uint8_t contact_flag = 0;
    vector3 orientation_hint{0.0f, 0.0f, 1.0f};
    float damage_scale = 1.0f;
    float radius_scale = 1.0f;
    int32_t kind = 0;
    timestamp fuse;
    uint8_t stuck = 0;
    int32_t bone = -1;  // the bone it sticks to on a character, -1 on the object itself
    uint8_t light[3] = {255, 255, 255};
    // What carries it and where on it (in the bone's frame, or the host's own).
    object_handle host = OBJ_HANDLE_NONE;
    vector3 offset{};
    matrix3 offset_orientation{};
    object_handle flight_effect = OBJ_HANDLE_NONE;

    int32_t proj_get_code() const override { return -1; }
    bool proj_is_ballistic() const override { return true; }
    float proj_get_blast_radius() const override;
    int32_t proj_on_contact() override;
    void proj_frame() override;
    void proj_late_frame() override;
    void proj_render() override;
    void proj_start_effects() override;
    void proj_support_removed() override;
    int32_t proj_state() const override { return kind; }
};

satchel_projectile* satchel_from(projectile* p);
int32_t satchel_live_count();
// The lighting of a charge on a face of that colour: doubled (at most 255); all three below 64
// become 64, otherwise each is raised to at least 128.
void satchel_light_colour(uint8_t r, uint8_t g, uint8_t b, uint8_t out[3]);
