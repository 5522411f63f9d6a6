// The machine pistol's gun, shared by the families built like it: the nano machine pistol (its
// own constants and a glow) and the heavy machine gun (its belt, muzzle toggle and loop sound).
// Each family keeps its statics in an auto_family and its own pool; the dual forms reach a
// single form's clip through auto_twin.
// Main thread only.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "player_weapons/fpgun.h"
#include "weapons/automatic.h"

struct mp_gun : auto_gun {
    auto_burst burst;
    float spread_cos = 1.0f;
    int32_t fire_sound = -1;

    void family_init()
    {
        burst = auto_burst{};
        timestamp_invalidate(burst.burst_end_timer);
        fire_sound = -1;
    }
    // A fresh gun of the family: full clip, narrowest cone, put away.
    void start(auto_family* family);

    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    float gun_get_clip_fraction() const override { return static_cast<float>(clip) / fam->clip_size; }
    int32_t gun_get_clip_size() const override { return fam->clip_size; }
    void gun_add_rounds(int32_t n) override;
    void gun_set_clip_fraction(float f) override { clip = static_cast<int32_t>(f * fam->clip_size + 0.5f); }
    void gun_stop_sounds() override;
    bool gun_fire_released(int32_t mode) override;
    bool gun_fire_pressed(int32_t mode) override;
    bool gun_begin_offhand_throw() override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    bool gun_reload(int32_t) override;
    int32_t gun_fire_once(int32_t mode, int32_t) override;
    int32_t gun_holster() override;
    void gun_draw() override;
    void gun_fp_restart_animation(int32_t) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    void gun_fp_release_models() override;
    void gun_render_ammo_hud() override;

    void set_state(int32_t next);
    bool fire();
    // After a round was due: the flash of a shot; a failed shot or an empty clip ends the firing.
    void round_done(bool fired);
    // The AI's single order releases the trigger once its first round is due.
    void release_if_ordered();
    virtual void finish_reload();

    // What the families built like it change.
    virtual void models_released() {}
    virtual void frame_start() {}
    // Drawn after the model inside the first-person pass, at the model's transform.
    virtual void render_after_model(const vector3*, const matrix3*) {}
    virtual void render_done() {}
    virtual const int32_t* fp_textures() const { return nullptr; }
    virtual int32_t fp_muzzle_tag() const { return fam->tag_muzzle[0]; }
    virtual void before_round_direction() {}
    virtual bool casing_allowed() const { return true; }
    virtual bool fire_action_allowed(entity*) const { return true; }
    virtual void reload_starting() {}
    // A gun not shown ends its draw and off-hand wait at once (no body action waited for).
    virtual bool instant_third_person_moves() const { return false; }
    virtual bool stops_fire_sound_on_release() const { return true; }
    // The first-person reload animation, and the flash drawn at the first-person muzzle.
    virtual const char* reload_anim() const { return "reload"; }
    virtual int32_t fp_flash_bitmap() const { return muzzle_flash_bitmap; }
    // Whether the player's cone opens this frame (else it closes).
    virtual bool cone_opening() const { return state == GUN_FIRING; }
    // One frame of the firing state (the automatic burst by default).
    virtual void firing_frame(entity* e);
    // Called by set_state as it enters a state, before the state changes.
    virtual void entering_state(int32_t) {}
    // The release sound when firing ends.
    virtual void play_release(entity* e) { auto_play_release(fam->release_sound, e, 0.0f); }
};

// The machine pistol's first-person replacement bitmaps, shared with its dual form.
const int32_t* mp_fp_texture_handles();

// The family-wide nano glows (tests read who holds them): the nano machine pistol's, and the
// dual form's of each gun.
const auto_glow* nano_mp_glow();
const auto_glow* nano_mp_dual_glow(int32_t which);
// Whether a nano gun's glow (which: the dual form's gun) is drawn now: first-person guns shown and
// that gun not reloading. False for any other gun.
bool nano_glow_drawn(const gun* g, int32_t which);
bool nano_mp_glow_drawn(const gun* g);
