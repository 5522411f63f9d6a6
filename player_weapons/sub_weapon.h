// The submarine weapon (weapon type 26): torpedo tubes on either trigger (primary the right
// tube, secondary the left, both alternating), and for a player the submarine cockpit with its
// hull read-out and the wavering underwater view. Sixteen instances, since AI drives
// submarines too. Main thread only.
#pragma once

#include <cstdint>

#include "player_weapons/cockpit.h"

enum : uint32_t {
    SUB_IN_USE = 0x1,
    SUB_FIRED = 0x2,
    SUB_SINGLE_SHOT = 0x4,
    SUB_TRIGGER_HELD = 0x8,
    SUB_RELEASE_PENDING = 0x10,
    SUB_PRIMARY_HELD = 0x20,
    SUB_SECONDARY_HELD = 0x40,
};
constexpr int32_t SUB_POOL_SIZE = 16;
constexpr int32_t SUB_COCKPIT_EFFECTS = 9;
constexpr int32_t SUB_PLAYER_RELOAD_MS = 875;
constexpr int32_t SUB_OTHER_RELOAD_MS = 1750;
constexpr uint8_t SUB_TUBE_RIGHT = 1, SUB_TUBE_LEFT = 0;

struct submarine_gun : cockpit_gun {
    uint32_t torpedo_flags = 0;
    uint8_t tube_side = SUB_TUBE_RIGHT;

    bool gun_class_has_flag(int32_t bit) const override;
    bool gun_get_muzzle_transform(vector3*, matrix3*) override { return false; }
    bool gun_get_grip_transform(vector3*, matrix3*) override { return false; }
    float gun_get_splash_radius() const override { return 10.0f; }
    const char* gun_get_name() const override { return "submarine weapon"; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_offhand_delay() const override { return 300; }
    float gun_get_fov() const override { return 50.0f; }
    void gun_set_fov(float) override {}
    bool gun_is_firing(int32_t) const override
    {
        return state == GUN_FIRING && (torpedo_flags & SUB_TRIGGER_HELD) != 0;
    }
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    bool gun_begin_offhand_throw() override;
    void gun_process() override;
    void gun_render_muzzle_flash() override {}
    int32_t gun_fire_once(int32_t mode, int32_t flag) override;
    int32_t gun_holster() override;
    void gun_draw() override;

    int32_t gun_get_reticle_bitmap() override;
    int32_t gun_get_enemy_reticle_bitmap() override;
    int32_t gun_get_select_bitmap() override { return -1; }
    int32_t gun_get_alt_select_bitmap() override { return -1; }
    void gun_fp_restart_animation(int32_t arg) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                 float pitch_offset) override;
    void gun_fp_load_muzzle_flash(int32_t arg) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override;

    cockpit_family* family() const override;
};

void submarine_weapon_load();
void submarine_weapon_level_start();
gun* submarine_weapon_alloc(bool load);
void submarine_weapon_free(gun* g);
bool submarine_weapon_list_fp_files(fp_file_list* list);
// One torpedo; false without an owner entity.
bool submarine_weapon_fire(submarine_gun* g);
void submarine_weapon_set_state(submarine_gun* g, int32_t state);
// The wavering view: every wave stopped, then one timed wave and a tiling of untimed ones.
void submarine_weapon_start_waves();

// What the cockpit shows of its host's hull: the ten segments' alpha (255 full, 64 empty) and
// the percentage digits, from the share of life left.
struct sub_hull_readout {
    int32_t segment_alpha[10];
    int32_t digits[3];
};
void sub_hull_display(float life, float max_life, sub_hull_readout* out);
