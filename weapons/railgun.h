// The two rail weapons, the railgun and the instagib rail: what both hold alike (the world and
// first-person models, the two family-wide glows, the muzzle flash, the start points and
// direction of a shot, holster, draw and off-hand throw), and what tests and tools read of them.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/hitscan.h"
#include "weapons/automatic.h"
#include "weapons/family.h"

struct entity;
struct g_room;
struct k3d_mesh;

// Railgun flags beside the family ones (GF_*, family.h).
enum : uint32_t {
    RAIL_ZOOMED = 0x8,            // scope on
    RAIL_SCOPE_PRESS = 0x10,      // secondary control held since the last toggle
    RAIL_STOP_AFTER_SHOT = 0x20,  // trigger released during the re-fire wait
};

constexpr float RAIL_PASS_LENGTH = 25.0f;
constexpr float RAIL_SWEEP_LENGTH = 20.0f * RAIL_PASS_LENGTH;
constexpr float RAIL_STEP = 0.0011f;
constexpr int32_t RAIL_MAX_SURFACES = 64;  // surfaces one shot passes at most

// A rail family's statics: its names, models, tags, sounds, view tuning and its two glows.
struct rail_family {
    const char* name;
    int32_t weapon_type;
    uint32_t class_mask;
    float preferred_range, min_range, max_range;
    int32_t offhand_delay_ms;
    const char* bitmap_names[4];  // reticle, enemy reticle, selection, second selection (null: none)
    int32_t bitmaps[4] = {-1, -1, -1, -1};
    k3d_mesh* world_model = nullptr;
    vector3 muzzle_pos{}, grip_pos{};
    matrix3 muzzle_orient{}, grip_orient{};
    int32_t flame_bitmap = -1;
    int32_t glare = -1;
    int32_t fire_row = -1, loop_row = -1, miss_row = -1;
    // The kit's first-person models are built in view space about their grip: no offset of
    // their own; the tuning accessors move them.
    vector3 fp_offset{};
    float fp_angles[3] = {0, 0, 0};
    int32_t fp_fov = 55;
    float ai_cone_cos = 1.0f;
    auto_glow glows[2]{};  // at "AnimGlow" and "GlowProp"
};

// What both rail guns answer alike from their family's statics.
struct rail_gun : fpgun {
    rail_family* fam = nullptr;
    uint32_t gun_flags = 0;

    entity* owner_entity() const;
    bool shown() const { return (display_flags & FPF_SHOWN) != 0; }

    bool gun_class_has_flag(int32_t bit) const override;
    float gun_get_preferred_range() const override { return fam->preferred_range; }
    float gun_get_min_range() const override { return fam->min_range; }
    float gun_get_max_range() const override { return fam->max_range; }
    bool gun_get_muzzle_transform(vector3* p, matrix3* o) override;
    bool gun_get_grip_transform(vector3* p, matrix3* o) override;
    float gun_get_splash_radius() const override { return 0.0f; }
    const char* gun_get_name() const override { return fam->name; }
    int32_t gun_get_item_type() const override;
    int32_t gun_get_offhand_delay() const override { return fam->offhand_delay_ms; }
    float gun_get_fov() const override { return static_cast<float>(fam->fp_fov); }
    void gun_set_fov(float fov) override { fam->fp_fov = static_cast<int32_t>(fov); }
    bool gun_begin_offhand_throw() override;
    void gun_render_muzzle_flash() override;
    int32_t gun_get_reticle_bitmap() override { return fam->bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return fam->bitmaps[1]; }
    int32_t gun_get_select_bitmap() override { return fam->bitmaps[2]; }
    int32_t gun_get_alt_select_bitmap() override { return fam->bitmaps[3]; }
    void gun_fp_restart_animation(int32_t) override;
    void gun_set_fp_offset(const vector3* v) override { fam->fp_offset = *v; }
    void gun_get_fp_offset(vector3* v) override { *v = fam->fp_offset; }
    void gun_set_fp_angles(float a, float b, float c) override;
    void gun_get_fp_angles(float* a, float* b, float* c) override;
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_load_muzzle_flash(int32_t) override;
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory, false); }
    void gun_fp_release_models() override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;

    // The family's state setter; the shared part: slot 67, then the first-person animations of
    // holster, draw and off-hand wait. False when nothing changes (same state, no owner).
    virtual void set_state(int32_t next) = 0;
    bool begin_state(int32_t next);
    void state_animations(int32_t next);
    // The shared head of the update: base update, glows, muzzle flash; false without an owner.
    bool process_head();
    // The ends of holster, draw and off-hand wait, and the first-person animation advance.
    void process_common_states(entity* e);
    void process_tail(entity* e);
    // The start of a shot: the trace start, the beam start and the aim; false when refused.
    bool shot_start(entity* e, vector3* trace_start, vector3* beam_start, matrix3* aim);
    // The shot's direction by shooter: a player's aim exactly, a bot's within its cone, others
    // within the family's AI cone. Rumble for a player.
    void shot_direction(entity* e, const matrix3* aim, vector3* dir);
    void create_models(mem_group* memory, bool preloaded);
    // What the first-person render adds before the model (the railgun's loop and screen wave).
    virtual void render_extras(const vector3*) {}
    virtual bool render_hidden() const { return false; }
};

// The shared statics of a family at program start, level start and allocation.
void rail_family_load(rail_family* f);
void rail_family_level_start(rail_family* f);
void rail_gun_start(rail_gun* g, rail_family* f, bool load_world_model);
// The first-person files both rails preload.
bool rail_list_fp_files(fp_file_list* list);
// Whether the room is a destructible brush still standing.
bool rail_destructible_standing(g_room* room);

// The railgun's shot through the level and everything in the rooms its line crosses; true. The
// shooter's gun is g (may be null in tests: no impact effects then need it).
bool railgun_trace(gun* g, const vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info);
// The instagib's plain trace through glass and live glass movers to the first solid or object;
// the end point.
vector3 instagib_trace(gun* g, const vector3* start, const matrix3* orientation, entity* shooter,
                       const shot_info* info);

// What tests read of a railgun (null or zero for a gun of another family).
struct railgun_view {
    int32_t clip;
    uint32_t flags;  // GF_* and RAIL_*
    int32_t screen_wave;
    float pulse;
    int32_t target_x, target_y, pointer_x, pointer_y;
    object_handle scope_target;
};
bool railgun_read(const gun* g, railgun_view* out);
int32_t railgun_clip_size();
float railgun_xray_reach_squared();
// The alpha (0-255) of a ring at squared distance q within the squared reach, with the fade
// timer's milliseconds left (0 none).
int32_t railgun_ring_alpha(float q, float reach_squared, int32_t fade_ms_left);
// One pointer step toward the target: 5 pixels, or onto it when within 5.
int32_t railgun_pointer_step(int32_t from, int32_t to);
// The multi-kill text for a kill count of 2 or more: the language table's string or the
// built-in one.
const char* railgun_multi_kill_text(int32_t kills);
// The rail families' glows, 0 at "AnimGlow" and 1 at "GlowProp".
const auto_glow* railgun_glow(int32_t which);
const auto_glow* instagib_glow(int32_t which);
// The shared "Rail Loop" instance (-1 none).
int32_t railgun_loop_instance();
