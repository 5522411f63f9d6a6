// The helicopter turret (weapon type 9): the gunship's four-barrel chin gun on the primary
// trigger, fired in bursts of at least 333 ms, and two missile pods on the secondary trigger whose
// missiles home on the target locked through the gunship display. Its first-person view is that
// whole display: the turret model, zoom, scan lines, tapes, pod and lock indicators, reticles and
// the hull's health. The hull is an "FP_Chopper" clutter. An AI owner fires the gun from its
// weapon prop point through the third-person pistol model. Single instance. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/turret_base.h"

struct fp_file_list;

// heli_flags
enum : uint32_t {
    HELI_IN_USE = 0x1,
    HELI_FIRED = 0x2,
    HELI_SINGLE_SHOT = 0x4,
    HELI_ZOOMED = 0x8,
    HELI_ZOOMING_IN = 0x10,
    HELI_ZOOMING_OUT = 0x20,
};
constexpr float HELI_MIN_BURST_MS = 333.0f;
constexpr int32_t HELI_REFIRE_MS = 200;
constexpr int32_t HELI_MISSILE_RELOAD_MS = 3000;
constexpr int32_t HELI_MISSILE_DROP_MS = 4000;
constexpr int32_t HELI_LOCK_MS = 250;
constexpr float HELI_ZOOM_FOV = 50.0f;
constexpr int32_t HELI_TRIED_MAX = 16;
constexpr int32_t HELI_LOCKABLE_MAX = 26;

struct helicopter_turret_gun : turret_base {
    uint32_t heli_flags = 0;
    timestamp missile_timer;
    float scan_offset = 0.0f;
    object_handle hull_handle = -1;
    timestamp lock_timer;
    object_handle lock_target = -1;
    object_handle tried_targets[HELI_TRIED_MAX];
    int32_t tried_count = 0;
    uint8_t locked = 0;
    int32_t lock_x = 0, lock_y = 0;
    int32_t lock_scan_instance = -1;
    int32_t lock_on_instance = -1;
    float reticle_angle = 0.0f;
    float tape_heading = 0.0f, tape_heading_offset = 0.0f;
    float tape_pitch = 0.0f, tape_pitch_offset = 0.0f;
    int32_t fov = 50, alt_fov = 50;
    float zoomed_fov = 50.0f;  // the last view field of view, for the zoom gauge

    bool gun_get_muzzle_transform(vector3* position, matrix3* orientation) override;
    bool gun_get_grip_transform(vector3* position, matrix3* orientation) override;
    const char* gun_get_name() const override { return "glock"; }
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
    int32_t gun_special_button(int32_t which, bool pressed) override;
    void gun_draw() override;

    int32_t gun_get_reticle_bitmap() override;
    int32_t gun_get_enemy_reticle_bitmap() override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override;
    void gun_adjust_view_fov(float* fov) override;
    void gun_scale_look_rates(float* a, float* b) override;
    void gun_render_ammo_hud() override;
    void gun_render_targeting() override;

    void create_models(mem_group* memory) override;
    void draw_display();
    void draw_crosshair(bool red);
};

void helicopter_turret_load();
void helicopter_turret_level_start();
gun* helicopter_turret_alloc(bool load_model);
void helicopter_turret_free(gun* g);
bool helicopter_turret_list_fp_files(fp_file_list* list);
void helicopter_turret_attach_hull(gun* g, float hull_life);
int32_t helicopter_turret_set_target(gun* g, object_handle target);
void helicopter_turret_scan_targets(gun* g);
void helicopter_turret_draw_lock(gun* g);
bool helicopter_turret_fire(gun* g);
void helicopter_turret_set_state(gun* g, int32_t state);
// The pod the next missile leaves from: 0 left, 1 right.
int32_t helicopter_turret_next_pod();
// The lockable clutter list, rebuilt once after each level start (tests read it).
int32_t helicopter_turret_lockable_count();

extern bool Heli_slowmo;
