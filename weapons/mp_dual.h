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
struct mp_dual_gun : fpgun, auto_twin {
    auto_family* fam = nullptr;
    int32_t clip = 0;
    int32_t second_clip = 0;
    uint32_t gun_flags = 0;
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
    entity* holder() const { return entity_from_handle(owner); }
    bool shown() const { return (display_flags & FPF_SHOWN) != 0; }
    int32_t& clip_of(int32_t which) { return which == 1 ? second_clip : clip; }
    int32_t& state_of(int32_t which) { return which == 1 ? second_state : first_state; }
    int32_t state_of(int32_t which) const { return which == 1 ? second_state : first_state; }
    timestamp& refire_of(int32_t which) { return which == 1 ? second_refire_timer : refire_timer; }
    character_instance* model_of(int32_t which) const { return which == 1 ? arm_model : view_model; }
    int32_t twin_clip() const override { return clip; }
    void set_twin_clip(int32_t c) override { clip = c; }

    bool gun_class_has_flag(int32_t bit) const override
    {
        return bit >= 0 && bit < 32 && ((fam->class_mask >> bit) & 1u);
    }
    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    bool gun_get_muzzle_transform(vector3* p, matrix3* o) override;
    bool gun_get_grip_transform(vector3* p, matrix3* o) override;
    float gun_get_splash_radius() const override { return 0.0f; }
    const char* gun_get_name() const override { return fam->name; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_max_reserve() const override { return family_max_reserve(fam->ammo_type); }
    int32_t gun_get_state(int32_t which) const override { return state_of(which); }
    int32_t gun_get_ammo_type() const override { return fam->ammo_type; }
    int32_t gun_get_total_ammo() const override { return clip + second_clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    int32_t gun_get_second_clip() const override { return second_clip; }
    int32_t gun_get_reserve() const override { return family_reserve(holder(), fam->ammo_type); }
    float gun_get_clip_fraction() const override
    {
        return static_cast<float>(clip + second_clip) / (2.0f * fam->clip_size);
    }
    int32_t gun_get_clip_size() const override { return 2 * fam->clip_size; }
    void gun_sync_twin_clip(bool give) override { auto_sync_twin_clip(holder(), fam->twin_type, &clip, give); }
    float gun_get_fov() const override { return static_cast<float>(fam->fp_fov); }
    bool gun_is_firing(int32_t which) const override { return state_of(which) == GUN_FIRING; }
    void gun_set_fov(float fov) override { fam->fp_fov = static_cast<int32_t>(fov); }
    void gun_set_state(int32_t next, int32_t which) override
    {
        state = next;
        (which ? second_state : first_state) = next;
    }
    void gun_add_rounds(int32_t n) override;
    void gun_add_reserve(int32_t n) override;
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
    int32_t gun_get_reticle_bitmap() override { return fam->bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return fam->bitmaps[1]; }
    int32_t gun_get_select_bitmap() override { return fam->bitmaps[2]; }
    int32_t gun_get_alt_select_bitmap() override { return fam->bitmaps[3]; }
    void gun_fp_restart_animation(int32_t which) override;
    void gun_set_fp_offset(const vector3* v) override { fam->fp_offset[0] = *v; }
    void gun_get_fp_offset(vector3* v) override { *v = fam->fp_offset[0]; }
    void gun_set_fp_offset_second(const vector3* v) override { fam->fp_offset[1] = *v; }
    void gun_get_fp_offset_second(vector3* v) override { *v = fam->fp_offset[1]; }
    void gun_set_fp_angles(float a, float b, float c) override { set_angles(0, a, b, c); }
    void gun_get_fp_angles(float* a, float* b, float* c) override { get_angles(0, a, b, c); }
    void gun_set_fp_angles_second(float a, float b, float c) override { set_angles(1, a, b, c); }
    void gun_get_fp_angles_second(float* a, float* b, float* c) override { get_angles(1, a, b, c); }
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_release_models() override;
    void gun_fp_load_muzzle_flash(int32_t) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory, false); }
    void gun_render_ammo_hud() override;

    void set_angles(int32_t which, float a, float b, float c);
    void get_angles(int32_t which, float* a, float* b, float* c);
    void create_models(mem_group* memory, bool preloaded);
    // Every caller passes the release flag 1: leaving firing for idle plays the release sound.
    void set_hand_state(int32_t which, int32_t next);
    void set_one_hand_state(int32_t which, int32_t next);
    // One round of one gun; false when nothing was fired. The update tests and takes the clip.
    bool fire(int32_t which);
    void finish_reload(int32_t which);
    void hand_frame(int32_t which, entity* e);

    // What the dual nano form adds.
    virtual void models_created() {}
    virtual void models_released() {}
    virtual void frame_start() {}
    // Each gun's model transform, and whether it was drawn.
    virtual void render_after_models(const vector3 (&)[2], const matrix3 (&)[2], const bool (&)[2]) {}
    virtual bool casing_allowed() const { return true; }
};
