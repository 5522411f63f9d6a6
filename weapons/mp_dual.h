// The dual machine pistols' gun, shared by the dual nano form: two automatic pistols in one gun
// object, the first (right) worked by the primary control and the second (left) by the
// secondary, each with its own clip, state, round timer, burst, cone, fire sound, model and
// flash; holstering, put away and drawing are entered and left by both together.
// Main thread only.
#pragma once

#include <cstdint>

#include "weapons/mp.h"

// Dual gun flags.
enum : uint32_t {
    GF_SECOND_MUZZLE_FLASH = 0x4,
    GF_AUTO_RELEASE_FIRST = 0x8,
    GF_AUTO_RELEASE_SECOND = 0x10,
};

// A "which" argument: 0 the first gun, 1 the second, 2 both.
struct mp_dual_gun : auto_gun {
    int32_t second_clip = 0;
    timestamp second_idle_timer;
    timestamp second_refire_timer;
    auto_burst bursts[2];
    const char* second_fp_anim = nullptr;
    int32_t second_state = GUN_IDLE;
    int32_t first_state = GUN_PUT_AWAY;
    float spread[2] = {1.0f, 1.0f};
    int32_t fire_sounds[2] = {-1, -1};

    void family_init()
    {
        timestamp_invalidate(second_idle_timer);
        timestamp_invalidate(second_refire_timer);
        for (auto_burst& b : bursts) auto_press_reset(&b);
        second_fp_anim = nullptr;
        fire_sounds[0] = fire_sounds[1] = -1;
    }
    static void auto_press_reset(auto_burst* b)
    {
        *b = auto_burst{};
        timestamp_invalidate(b->burst_end_timer);
    }
    void start(auto_family* family);
    int32_t& clip_of(int32_t which) { return which == 1 ? second_clip : clip; }
    int32_t& state_of(int32_t which) { return which == 1 ? second_state : first_state; }
    int32_t state_of(int32_t which) const { return which == 1 ? second_state : first_state; }
    timestamp& refire_of(int32_t which) { return which == 1 ? second_refire_timer : refire_timer; }
    character_instance* model_of(int32_t which) const { return which == 1 ? arm_model : view_model; }

    int32_t gun_get_state(int32_t which) const override { return state_of(which); }
    int32_t gun_get_total_ammo() const override { return clip + second_clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    int32_t gun_get_second_clip() const override { return second_clip; }
    float gun_get_clip_fraction() const override
    {
        return static_cast<float>(clip + second_clip) / (2.0f * fam->clip_size);
    }
    int32_t gun_get_clip_size() const override { return 2 * fam->clip_size; }
    bool gun_is_firing(int32_t which) const override { return state_of(which) == GUN_FIRING; }
    void gun_set_state(int32_t next, int32_t which) override
    {
        state = next;
        (which ? second_state : first_state) = next;
    }
    void gun_add_rounds(int32_t n) override;
    void gun_set_clip_fraction(float f) override
    {
        clip = second_clip = static_cast<int32_t>(f * fam->clip_size + 0.5f);
    }
    void gun_stop_sounds() override;
    bool gun_fire_released(int32_t which) override;
    bool gun_fire_pressed(int32_t which) override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    bool gun_reload(int32_t which) override;
    int32_t gun_fire_once(int32_t which, int32_t) override;
    int32_t gun_holster() override;
    void gun_draw() override;
    void gun_fp_restart_animation(int32_t which) override;
    void gun_set_fp_offset_second(const vector3* v) override { fam->fp_offset[1] = *v; }
    void gun_get_fp_offset_second(vector3* v) override { *v = fam->fp_offset[1]; }
    void gun_set_fp_angles_second(float a, float b, float c) override { auto_set_angles(1, a, b, c); }
    void gun_get_fp_angles_second(float* a, float* b, float* c) override { auto_get_angles(1, a, b, c); }
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    void gun_fp_release_models() override;
    void gun_render_ammo_hud() override;

    // Every caller passes the release flag 1: leaving firing for idle plays the release sound.
    void set_hand_state(int32_t which, int32_t next);
    virtual void set_one_hand_state(int32_t which, int32_t next);
    // One round of one gun; false when nothing was fired. The update tests and takes the clip.
    bool fire(int32_t which);
    void finish_reload(int32_t which);
    void hand_frame(int32_t which, entity* e);
    // One frame of a firing gun.
    virtual void firing_frame(int32_t which, entity* e);
    // The guns reloaded when that one's clip has run dry in an idle frame.
    virtual int32_t dry_reload_hands(int32_t which, const entity*) const { return which; }

    // What the dual nano form adds.
    virtual void models_released() {}
    virtual void frame_start() {}
    // Each gun's model transform, and whether it was drawn.
    virtual void render_after_models(const vector3 (&)[2], const matrix3 (&)[2], const bool (&)[2]) {}
    virtual bool casing_allowed() const { return true; }
};
