// The launchers: guns that launch projectiles instead of tracing bullets. The grenade launcher
// and the anti-personnel launcher share one record, state machine, release handling, glow and
// first-person render and differ in what a trigger launches; the stinger is built on the same
// machine with rockets, a lock-on and no glow.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"
#include "weapons/automatic.h"
#include "weapons/family.h"

struct k3d_mesh;
struct projectile;

// Launcher flags, above the family's GF_* bits.
enum : uint32_t {
    GLF_RELEASE_PENDING = 0x10,  // the trigger went up while the re-fire delay ran
    GLF_ALT_LAUNCH = 0x20,       // the grenade launcher's secondary, the anti-personnel's primary
    GLF_LAUNCH = 0x40,
};

constexpr int32_t LAUNCHER_PLAYER_DELAY_MS = 1400;
constexpr int32_t LAUNCHER_PLAYER_SLOW_DELAY_MS = 636;
constexpr int32_t LAUNCHER_OTHER_DELAY_MS = 4000;

// What one launcher family keeps class-wide: its names and values (filled by the family) and the
// statics its load and level start set.
struct launcher_family {
    const char* name;
    int32_t weapon_type;
    int32_t ammo_type;
    uint32_t class_mask;
    float splash_radius, splash_radius_mp;
    int32_t offhand_delay_ms;
    const char* match_item;  // the item type in a match, null: the weapon's own everywhere
    int32_t player_delay_ms, player_slow_delay_ms, other_delay_ms;
    float ai_degrees, ai_degrees_mp, bot_degrees;  // the single-player angle is times the spread scale
    const char* world_meshes[2];    // [1]: the "use_nano_gl" holders' mesh, the only one in a match
    const char* fp_model;
    const char* fp_package;
    const char* fp_skeleton;
    const char* eject_tag;
    const char* glow_tag;
    const char* glow_effect;  // null: no glow
    const char* flash_bitmap;
    bool flash_sprite;        // the first-person flash sprite is drawn
    bool third_person_unholster;
    vector3 fp_offset;
    const char* bitmap_names[4];  // reticle, enemy reticle, selection, second selection
    const char* fire_row;
    const char* alt_row;  // null: the fire row for both controls
    const char* glare_name;
    uint32_t primary_bit;  // the launch bit the primary control sets (the other: the secondary)

    // Set by load and level start.
    int32_t clip_size = 0;
    int32_t default_clip_size = 0;
    family_cone cone{1.0f, 1.0f, 0.0f, 1.0f};
    float player_cos = 1.0f;
    int32_t fire_sound = -1, alt_sound = -1, loop_sound = -1;
    int32_t glare = -1;
    int32_t item = -1;
    k3d_mesh* world[2] = {nullptr, nullptr};
    vector3 muzzle_pos{}, grip_pos{};
    matrix3 muzzle_orient{}, grip_orient{};
    int32_t flame_bitmap = -1;
    int32_t bitmaps[4] = {-1, -1, -1, -1};
    int32_t tag_muzzle = -1, tag_eject = -1, tag_pivot = -1, tag_glow = -1;
    float fp_angles[3] = {0, 0, 0};
    int32_t fp_fov = 60;
    auto_glow glow{};
};

struct launcher_gun : fpgun {
    launcher_family* fam = nullptr;
    uint32_t gun_flags = 0;
    int32_t clip = 0;

    void family_init() {}
    entity* owner_entity() const { return entity_from_handle(owner); }
    bool shown() const { return (display_flags & FPF_SHOWN) != 0; }

    bool gun_class_has_flag(int32_t bit) const override;
    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    bool gun_get_muzzle_transform(vector3* p, matrix3* o) override;
    bool gun_get_grip_transform(vector3* p, matrix3* o) override;
    float gun_get_splash_radius() const override;
    const char* gun_get_name() const override { return fam->name; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_offhand_delay() const override { return fam->offhand_delay_ms; }
    int32_t gun_get_max_reserve() const override { return family_max_reserve(fam->ammo_type); }
    int32_t gun_get_ammo_type() const override { return fam->ammo_type; }
    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    int32_t gun_get_reserve() const override { return family_reserve(owner_entity(), fam->ammo_type); }
    float gun_get_clip_fraction() const override;
    int32_t gun_get_clip_size() const override { return fam->clip_size; }
    float gun_get_fov() const override { return static_cast<float>(fam->fp_fov); }
    void gun_set_fov(float fov) override { fam->fp_fov = static_cast<int32_t>(fov); }
    bool gun_is_firing(int32_t) const override { return state == GUN_FIRING && (gun_flags & GF_PRIMARY_FIRE); }
    void gun_add_rounds(int32_t n) override;
    void gun_add_reserve(int32_t n) override;
    void gun_set_clip_fraction(float f) override;
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    bool gun_begin_offhand_throw() override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    bool gun_reload(int32_t) override;
    int32_t gun_fire_once(int32_t secondary, int32_t) override;
    int32_t gun_holster() override;
    void gun_draw() override;
    int32_t gun_get_reticle_bitmap() override { return fam->bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return fam->bitmaps[1]; }
    int32_t gun_get_select_bitmap() override { return fam->bitmaps[2]; }
    int32_t gun_get_alt_select_bitmap() override { return fam->bitmaps[3]; }
    void gun_fp_restart_animation(int32_t) override;
    void gun_set_fp_offset(const vector3* v) override { fam->fp_offset = *v; }
    void gun_get_fp_offset(vector3* v) override { *v = fam->fp_offset; }
    void gun_set_fp_angles(float a, float b, float c) override;
    void gun_get_fp_angles(float* a, float* b, float* c) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_release_models() override;
    void gun_fp_load_muzzle_flash(int32_t) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory, false); }
    void gun_render_ammo_hud() override;

    void create_models(mem_group* memory, bool preloaded);
    // The family glow from the model's first effect, made by this gun (first-person guns shown).
    bool setup_glow();
    void set_state(int32_t next);
    void finish_reload();
    // Where a launch starts and points: the first-person muzzle, or the muzzle in the owner's
    // hand aimed at its live target; false when the gun cannot launch.
    bool launch_origin(entity* e, vector3* muzzle, matrix3* aim);
    // The shared head of every launch (owner, clip, origin, flash, alert, sound, body action); the
    // clip is not touched. False when nothing may be launched.
    bool launch_begin(entity* e, vector3* muzzle, matrix3* aim, bool alt);
    // A launch direction about the axis: a player's inside player_cos (with its rumble), exact
    // for the never-miss flag, a bot's in a match by accuracy, any other owner's in the AI cone.
    void launch_direction(entity* e, const vector3* axis, float player_cos, int32_t rumble, vector3* out) const;
    // The re-fire delay of the owner after a launch.
    void arm_refire(entity* e);
    // One round off the clip and the player's counter rolled over ms.
    void take_round(entity* e, float ms);
    virtual bool fire();
    // The first-person texture replacement list (null: none).
    virtual const int32_t* fp_textures() const { return nullptr; }
    // What a family adds to the frame before the state step (the glow's update by default), and
    // to the draw after the model.
    virtual void frame_start();
    virtual void render_after_model(const vector3* pos, const matrix3* orient);
    // Called when the firing state ends by a release after the delay.
    virtual void released() {}
};

// The family statics shared by the launchers.
void launcher_family_load(launcher_family* f);
void launcher_family_level_start(launcher_family* f);
void launcher_load_world_model(launcher_family* f);
void launcher_load_bitmaps(launcher_family* f);
gun* launcher_alloc(launcher_gun* g, launcher_family* f, bool load_model);
// A family's free: the flash bitmap's user and, when this gun made them, the glow's emitters go,
// then the gun goes back to the pool (a foreign pointer is ignored).
void launcher_release(launcher_gun* g);
template <typename Pool>
void launcher_free(Pool& pool, gun* g)
{
    for (auto& r : pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) launcher_release(&r);
    pool.give_back(g);
}
// A projectile started by a launch: velocity along dir at speed, its effects started.
void launcher_send(projectile* p, const vector3* dir, float speed);

// What the tests read: a launcher's flags, the family glow and whether a gun's glow is drawn.
uint32_t grenade_launcher_gun_flags(const gun* g);
const auto_glow* grenade_launcher_glow();
const auto_glow* anti_personnel_glow();
bool launcher_glow_drawn(const gun* g);
// What the models' creation does for the glow once the effect file is on the gun.
bool launcher_setup_glow(gun* g);
