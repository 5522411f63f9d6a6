// The combined rifle's gun: an automatic rifle on the primary control and a grenade launcher on
// the secondary inside one gun, each with its own clip, trigger, timers, sounds and counter,
// both run by the one firing state; the first-person model shows both counts on digit displays
// and carries a glow of its own.
// Main thread only.
#pragma once

#include <cstdint>

#include "weapons/mp.h"

// Combined rifle gun flags (beside GF_IN_USE, GF_MUZZLE_FLASH and GF_AUTO_RELEASE).
enum : uint32_t {
    GF_RIFLE_FIRE = 0x8,      // the rifle trigger is held, or its minimum burst runs
    GF_GRENADE_FLASH = 0x10,  // a grenade left in this render frame
    GF_RIFLE_RELOAD = 0x20,   // the running or next reload is the rifle's, else the launcher's
    GF_GRENADE_FIRE = 0x40,   // the launcher trigger is held, or its minimum hold runs
};
constexpr int32_t OICW_GRENADE_CLIP = 5;

struct oicw_gun : mp_gun {
    int32_t grenade_clip = 0;
    int32_t last_rumble = -1;
    int32_t reload_sound = -1;
    float trigger_held_ms = 0.0f;  // since the last accepted press of either trigger
    timestamp rifle_release_timer;
    timestamp grenade_release_timer;
    timestamp grenade_refire_timer;
    int32_t grenade_flash_bitmap = -1;
    auto_glow glow;  // this gun's own: its emitters go back when its models go
    vector3 drawn_pos{};  // the model's transform in the last first-person draw
    matrix3 drawn_orient{};

    void family_init();
    void start(auto_family* family);

    int32_t gun_get_alt_max_reserve() const override;
    int32_t gun_get_alt_ammo_type() const override;
    int32_t gun_get_alt_reserve() const override;
    int32_t gun_get_alt_clip_size() const override { return OICW_GRENADE_CLIP; }
    void gun_add_alt_rounds(int32_t n) override;
    void gun_add_alt_reserve(int32_t n) override;
    bool gun_fire_pressed(int32_t mode) override;
    bool gun_fire_released(int32_t mode) override;
    bool gun_reload(int32_t) override;
    int32_t gun_fire_once(int32_t mode, int32_t) override;
    void gun_fp_load_muzzle_flash(int32_t) override;
    void gun_render_ammo_hud() override;
    void gun_render_muzzle_flash() override;

    void models_created() override;
    void models_released() override;
    void frame_start() override;
    void render_after_model(const vector3* pos, const matrix3* orient) override;
    void render_done() override;
    int32_t fp_muzzle_tag() const override;
    int32_t fp_flash_bitmap() const override;
    const char* reload_anim() const override;
    void play_release(entity* e) override;
    void entering_state(int32_t next) override;
    void firing_frame(entity* e) override;
    void finish_reload() override;

    // One call for both weapons: a rifle round when it is due, a grenade when the launcher is.
    bool fire_weapons(bool rifle_due, bool launcher_due);
    // Enters the firing state keeping the rifle's round timer: its rhythm is not restarted.
    void enter_firing();
};

// A digit display: the count it shows (rifle 0, launcher 1; below 0 shows nothing), its tens and
// ones clamped to 0..99, and whether it is lit (else dimmed).
struct oicw_digits {
    bool shown;
    int32_t tens, ones;
    bool lit;
};
oicw_digits oicw_digit_display(const oicw_gun* g, int32_t which);
// Guns taken from the pool.
int32_t oicw_pool_used();
