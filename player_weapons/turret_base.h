// What the first-person turret and the helicopter turret share: the four-barrel turret model, the
// chin-gun trigger that fires a burst of hit-scan rounds on a re-fire cadence, the model's state
// animations, and the class answers both give. Each turret keeps its own flags word, cadence,
// sounds, zoom and display. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/vehicle_gun.h"

struct entity;
struct shot_info;

struct turret_base : fpgun {
    object_handle mg_flash_effect = -1;
    float burst_ms = 0.0f;
    timestamp burst_timer;
    float zoom = 0.0f;
    int32_t fire_loop_instance = -1;
    turret_view view{};

    bool gun_class_has_flag(int32_t bit) const override;
    // The owner entity's rounds of the turret's ammunition type, up to the type's maximum.
    int32_t gun_get_max_reserve() const override;
    int32_t gun_get_total_ammo() const override;
    void gun_add_rounds(int32_t count) override;
    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    float gun_get_splash_radius() const override { return 0.0f; }
    int32_t gun_get_item_type() const override { return -1; }
    int32_t gun_get_reserve() const override { return gun_get_total_ammo(); }
    float gun_get_clip_fraction() const override { return 1.0f; }
    int32_t gun_get_clip_size() const override { return 1; }
    void gun_add_reserve(int32_t count) override { gun_add_rounds(count); }
    void gun_set_clip_fraction(float) override {}
    bool gun_begin_offhand_throw() override { return false; }
    void gun_render_muzzle_flash() override {}
    bool gun_reload(int32_t) override { return false; }
    int32_t gun_holster() override;
    void gun_fp_restart_animation(int32_t arg) override;
    void gun_set_fp_offset(const vector3* offset) override { view.offset = *offset; }
    void gun_get_fp_offset(vector3* offset) override { *offset = view.offset; }
    void gun_set_fp_angles(float a, float b, float c) override { turret_view_set_angles(&view, a, b, c); }
    void gun_get_fp_angles(float* a, float* b, float* c) override { turret_view_get_angles(&view, a, b, c); }
    void gun_fp_load_muzzle_flash(int32_t arg) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory); }
    virtual void create_models(mem_group* memory) = 0;

    // The model is shown (display flag bit 0).
    bool shown() const { return (display_flags & 1u) != 0; }
    // The primary trigger pressed: only when idle, a new burst (burst time 0, no burst timer)
    // in the firing state.
    bool press_primary();
    // Slot 54: mode 1 answers -1; else presses the primary trigger and, when that started
    // firing, sets the single-shot bit of flags; 0.
    int32_t fire_once(int32_t mode, uint32_t* flags, uint32_t single_shot);
    // One frame while firing: the burst time grows; when the re-fire timer expires it restarts
    // at the cadence less the overshoot and one shot is fired, after which a single shot
    // releases the trigger and clears its bit; when the burst timer expires, idle.
    void fire_step(int32_t refire_ms, uint32_t* flags, uint32_t single_shot, bool (*fire)(gun* g));
    // With the model shown: holstering ends put away, drawing and the off-hand wait end idle,
    // each when its animation has ended.
    void finish_state_anims();
    // With the model shown, its animations advance by the frame time (the unscaled one in a
    // multiplayer game while the owner's powerup 3 is active).
    void advance_anims(const entity* owner);
    // A shot through gun_fire_bullet, then the idle animation restarts on a shown model.
    void shoot(vector3* start, const matrix3* aim, entity* owner, const shot_info* bullet);
    // Enters a new state (false for the same state): restarts the idle animation; idle clears
    // the model's actions and trigger marks, firing sets its cycle phase to 0, clears its
    // trigger marks and fires at once, holstering and drawing on a shown model play their
    // animation (drawing advanced by 0.034 s). The state left is in *old.
    bool enter_state(int32_t new_state, int32_t* old);
};
