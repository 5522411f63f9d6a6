// The mech weapon (weapon type 25): two gatling arms on their own triggers (primary the right
// arm, secondary the left), a rocket pod and a grenade pod on the special button, and for a
// player the mech cockpit around the view. Eight instances, since AI drives mechs too.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "player_weapons/cockpit.h"

struct player;

enum : int32_t { MECH_ARM_RIGHT = 0, MECH_ARM_LEFT = 1, MECH_ARM_BOTH = 2 };
enum : uint32_t {
    MECH_IN_USE = 0x1,
    MECH_LEFT_FLASH = 0x2,
    MECH_RIGHT_FLASH = 0x4,
    MECH_LEFT_SINGLE = 0x8,
    MECH_RIGHT_SINGLE = 0x10,
};
constexpr int32_t MECH_POOL_SIZE = 8;
constexpr int32_t MECH_COCKPIT_EFFECTS = 11;
constexpr int32_t MECH_SHOT_MS = 120;
constexpr float MECH_MIN_BURST_MS = 367.0f;
constexpr int32_t MECH_ROCKET_RELOAD_MS = 2500;
constexpr int32_t MECH_GRENADE_RELOAD_MS = 3500;

struct mech_gun : cockpit_gun {
    object_handle mg_flash_effect = OBJ_HANDLE_NONE;
    object_handle left_flash_effect = OBJ_HANDLE_NONE;
    uint32_t mech_flags = 0;
    int32_t left_state = GUN_PUT_AWAY;
    int32_t right_state = GUN_PUT_AWAY;
    int32_t right_loop_instance = -1, left_loop_instance = -1;
    int32_t spare_instances[2] = {-1, -1};
    timestamp right_burst_timer, left_burst_timer;
    timestamp left_shot_timer;
    timestamp right_spinup_timer, left_spinup_timer;
    timestamp rocket_timer, grenade_timer;
    float right_burst_ms = 0.0f, left_burst_ms = 0.0f;
    timestamp ai_rocket_timer, ai_grenade_timer;
    float scan_offset = 0.0f;

    bool gun_class_has_flag(int32_t bit) const override;
    bool gun_get_muzzle_transform(vector3* position, matrix3* orientation) override;
    bool gun_get_grip_transform(vector3* position, matrix3* orientation) override;
    float gun_get_splash_radius() const override { return 0.0f; }
    const char* gun_get_name() const override { return "mech"; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_state(int32_t hand) const override { return hand != 0 ? left_state : right_state; }
    float gun_get_fov() const override { return 70.0f; }
    void gun_set_fov(float) override {}
    bool gun_is_firing(int32_t mode) const override { return gun_get_state(mode) == GUN_FIRING; }
    void gun_set_state(int32_t state, int32_t hand) override;
    void gun_stop_sounds() override;
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    int32_t gun_fire_once(int32_t mode, int32_t flag) override;
    int32_t gun_special_button(int32_t button, bool pressed) override;
    int32_t gun_holster() override;
    void gun_draw() override;

    int32_t gun_get_reticle_bitmap() override;
    int32_t gun_get_enemy_reticle_bitmap() override;
    void gun_fp_restart_animation(int32_t arg) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override;
    void gun_fp_load_muzzle_flash(int32_t arg) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override;

    cockpit_family* family() const override;
};

void mech_load();
void mech_level_start();
gun* mech_alloc(bool load);
void mech_free(gun* g);
bool mech_list_fp_files(fp_file_list* list);
// One shot of an arm (0 right, 1 left) from the muzzle offset (the cockpit's, for a player);
// false when nothing left the arm (no owner, or the barrels still spinning up).
bool mech_fire(mech_gun* g, int32_t arm, const vector3* muzzle_offset);
// Arm 0 right, 1 left, 2 both (which also sets the common state).
void mech_set_state(mech_gun* g, int32_t arm, int32_t state, bool with_sounds);
// The end of a player's mech boarding blackout (and of the cockpit's holster fade): seats the
// player's entity in the vehicle its parent handle names; false when either is gone.
bool mech_seat_callback(player* p);
// The same, in the form the blackout's end callback takes.
void mech_seat_blackout_done(player* p);
// Set by the seat code while it selects the gun of a seat taken without the entry animation:
// the arms are then ready at once.
extern bool Mech_skip_draw;

// The projected health bar of the cockpit: the screen points of "life_bar" .. "life_bar3" (P0-P1
// the upper edge from empty to full, P3-P2 the lower edge) and the health share f give the
// background quadrilateral and the filled one (corners in drawing order); false when the lower
// edge is shorter than a pixel, so that no bar is drawn.
struct mech_health_bar {
    float background[4][2];
    float filled[4][2];
};
bool mech_health_bar_shape(const float points[4][2], float f, mech_health_bar* out);
// What the cockpit reads of its host's health: the share and the digits; false when the host's
// maximum life is 0 or less, so that nothing is drawn.
bool mech_health_readout(float life, float max_life, float* f, int32_t digits[3]);
