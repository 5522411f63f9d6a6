// The tank weapon (weapon type 24): the machine gun on the primary trigger, fired in bursts of at
// least 450 ms, and the main cannon on the secondary trigger, one shell every 2 s at most. The
// turret is drawn from the two models over the hull the player rides, the cannon turning after
// the view. The hull is an "FP_Tank" clutter whose life is the tank's health. Single instance.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"
#include "player_weapons/fpgun.h"

struct fp_file_list;

// tank_flags
enum : uint32_t {
    TANK_IN_USE = 0x1,
    TANK_MG_FLASH = 0x2,
    TANK_CANNON_FLASH = 0x4,
    TANK_MG_HELD = 0x8,
    TANK_CANNON_REQUESTED = 0x10,
    TANK_MG_RELEASE_PENDING = 0x20,
};
constexpr float TANK_MIN_BURST_MS = 450.0f;
constexpr int32_t TANK_CANNON_RELOAD_MS = 2000;
constexpr int32_t TANK_MG_REFIRE_MS = 100;
constexpr float TANK_CANNON_LAG = 0.15f;   // the most the cannon trails the view, radians
constexpr float TANK_CANNON_RATE = 0.8f;   // radians a second

struct tank_gun : fpgun {
    object_handle mg_flash_effect = -1;
    object_handle cannon_flash_effect = -1;
    uint32_t tank_flags = 0;
    float mg_pitch = 0.0f, mg_heading = 0.0f;
    float cannon_pitch = 0.0f, cannon_heading = 0.0f;
    float pitch_floor = 0.0f;
    timestamp cannon_timer;
    timestamp burst_timer;
    timestamp spare_timer;
    float burst_ms = 0.0f;
    int32_t mg_loop_instance = -1;
    object_handle hull_handle = -1;

    bool gun_class_has_flag(int32_t bit) const override;
    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    float gun_get_splash_radius() const override { return 0.0f; }
    const char* gun_get_name() const override { return "glock dual"; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_max_reserve() const override;
    int32_t gun_get_state(int32_t alt) const override;
    int32_t gun_get_ammo_type() const override;
    int32_t gun_get_total_ammo() const override { return 10000; }
    int32_t gun_get_reserve() const override;
    float gun_get_fov() const override { return static_cast<float>(fov); }
    void gun_set_fov(float value) override { fov = static_cast<int32_t>(value); }
    bool gun_is_firing(int32_t alt) const override;
    void gun_set_state(int32_t new_state, int32_t) override;
    void gun_add_reserve(int32_t count) override;
    bool gun_fire_released(int32_t alt) override;
    bool gun_fire_pressed(int32_t alt) override;
    void gun_process() override;
    int32_t gun_holster() override;
    void gun_draw() override;

    int32_t gun_get_reticle_bitmap() override;
    int32_t gun_get_enemy_reticle_bitmap() override;
    void gun_set_fp_offset(const vector3* offset) override { mg_offset = *offset; }
    void gun_set_fp_offset_second(const vector3* offset) override { cannon_offset = *offset; }
    void gun_get_fp_offset(vector3* offset) override { *offset = mg_offset; }
    void gun_get_fp_offset_second(vector3* offset) override { *offset = cannon_offset; }
    void gun_set_fp_angles(float a, float b, float c) override;
    void gun_get_fp_angles(float* a, float* b, float* c) override;
    void gun_set_fp_angles_second(float a, float b, float c) override;
    void gun_get_fp_angles_second(float* a, float* b, float* c) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override;
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_load_muzzle_flash(int32_t arg) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory); }
    void gun_render_ammo_hud() override;

    void create_models(mem_group* memory);
    // Steps the cannon's heading after the view's for one frame (the turret drawing's step 3).
    void follow_view(float heading, float frame_time);

    int32_t fov = 55;
    vector3 mg_offset = {0.0f, -0.1f, 0.0f};
    vector3 cannon_offset = {0.0f, -0.655f, 0.0f};
    vector3 mg_angles = {0, 0, 0};
    vector3 cannon_angles = {0, 0, 0};
};

void tank_load();
void tank_level_start();
gun* tank_alloc(bool load_model);
void tank_free(gun* g);
bool tank_list_fp_files(fp_file_list* list);
void tank_attach_hull(gun* g, float hull_life, float pitch_min);
void tank_set_state(gun* g, int32_t state);
