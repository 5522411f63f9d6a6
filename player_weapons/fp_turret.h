// The first-person turret (weapon type 27): a four-barrel ground turret the player mans, firing
// hit-scan rounds 20 times a second with no minimum burst, the secondary trigger toggling a zoom
// that runs on unscaled time. An AI owner fires it from its weapon prop point through the
// third-person pistol model. Single instance. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/turret_base.h"

struct fp_file_list;

// turret_flags
enum : uint32_t {
    FP_TURRET_IN_USE = 0x1,
    FP_TURRET_FIRED = 0x2,
    FP_TURRET_SINGLE_SHOT = 0x4,
    FP_TURRET_ZOOM_HELD = 0x8,
    FP_TURRET_ZOOMING_IN = 0x10,
    FP_TURRET_ZOOMING_OUT = 0x20,
    FP_TURRET_ZOOM_ARMED = 0x40,
};
constexpr int32_t FP_TURRET_REFIRE_MS = 50;
constexpr float FP_TURRET_ZOOM_FOV = 35.0f;

struct fp_turret_gun : turret_base {
    uint32_t turret_flags = 0;
    int32_t second_loop_instance = -1;
    int32_t base_fov = 65, alt_fov = 65;
    float draw_fov = 65.0f;

    bool gun_get_muzzle_transform(vector3* position, matrix3* orientation) override;
    bool gun_get_grip_transform(vector3* position, matrix3* orientation) override;
    const char* gun_get_name() const override { return "fp turret"; }
    int32_t gun_get_ammo_type() const override;
    float gun_get_fov() const override;
    void gun_set_fov(float value) override;
    bool gun_is_firing(int32_t alt) const override;
    void gun_set_state(int32_t new_state, int32_t) override;
    void gun_stop_sounds() override;
    bool gun_fire_released(int32_t alt) override;
    bool gun_fire_pressed(int32_t alt) override;
    void gun_process() override;
    int32_t gun_fire_once(int32_t mode, int32_t flag) override;
    void gun_draw() override;

    int32_t gun_get_reticle_bitmap() override;
    int32_t gun_get_enemy_reticle_bitmap() override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override;
    void gun_adjust_view_fov(float* fov) override;
    void gun_scale_look_rates(float* a, float* b) override;
    void gun_render_ammo_hud() override {}

    void create_models(mem_group* memory) override;
};

void fp_turret_load();
void fp_turret_level_start();
gun* fp_turret_alloc(bool load_model);
void fp_turret_free(gun* g);
bool fp_turret_list_fp_files(fp_file_list* list);
bool fp_turret_fire(gun* g);
void fp_turret_set_state(gun* g, int32_t state);
