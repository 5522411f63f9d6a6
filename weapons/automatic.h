// The automatic core the machine pistols, their dual forms and the heavy machine gun share: a
// burst that runs while the trigger is held and for at least a minimum time after the press,
// one round each time the round timer (re-armed per round, so frame-quantised) runs out, a fire
// sound started only when the last one has ended, a release sound at every end of firing, a
// player's cone that widens while firing and closes at rest, every second round of a non-player
// traced, a tracer every fourth third-person round of a family, and the family-wide nano glows.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "effects/debris.h"
#include "effects/effect_object.h"
#include "entities/entity.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/hitscan.h"
#include "weapons/family.h"

struct k3d_mesh;
struct character_instance;
struct vfx_entry;
struct fp_file_list;

constexpr int32_t AUTO_ROUND_MS = 150;
constexpr int32_t AUTO_ROUND_SLOW_MS = 68;  // the holder's slow-motion powerup in a match
constexpr int32_t AUTO_TRACER_EVERY = 4;

// What one automatic family keeps class-wide: the names and rates it is built with (filled by
// the family) and the statics its load and level start set.
struct auto_family {
    const char* name;  // what gun_get_name answers
    int32_t weapon_type;
    int32_t twin_type;  // the other form sharing the first clip, -1 none
    int32_t ammo_type;
    uint32_t class_mask;
    int32_t min_burst_ms;
    int32_t offhand_delay_ms;
    int32_t take_cover_ms;
    float growth;        // cone change per second while firing, x (widest - narrowest)
    float recovery;      // per second at rest, x (narrowest - widest)
    float bot_degrees;   // a bot's cone at accuracy 0
    float sp_damage, mp_damage;
    const char* world_mesh;
    const char* fp_model;
    const char* fp_package;
    const char* fp_skeleton;
    const char* second_model;     // arms, or a dual form's second gun
    const char* second_skeleton;
    const char* eject_tag;
    const char* fire_rows[2];     // first gun, second gun
    const char* release_row;
    const char* casing_mesh;
    const char* bitmap_names[4];  // reticle, enemy reticle, selection, second selection
    const char* const* effect_names;  // first-person extra effects
    int32_t effect_count;
    const char* flash_bitmaps[2] = {"muzzleflash01.tga", nullptr};  // the first-person muzzle flashes
    // The kit's first-person models are built in view space about their grip, so the guns start
    // with no view offset of their own (a dual form's second model sits where it was built); the
    // tuning accessors move them.
    vector3 fp_offset[2]{};

    // Set by the family's load and level start.
    int32_t clip_size = 0;
    family_cone cone{1.0f, 1.0f, 0.0f, 1.0f};
    int32_t fire_sounds[2] = {-1, -1};
    int32_t release_sound = -1;
    int32_t glare = -1;
    debris_info casing{};
    k3d_mesh* world_model = nullptr;
    vector3 muzzle_pos{}, grip_pos{};
    matrix3 muzzle_orient{}, grip_orient{};
    int32_t flame_bitmap = -1;
    int32_t bitmaps[4] = {-1, -1, -1, -1};
    int32_t tag_muzzle[2] = {-1, -1}, tag_eject[2] = {-1, -1}, tag_pivot[2] = {-1, -1};
    int32_t tracer_count[2] = {0, 0};  // one count per first-person model of the family
    float fp_angles[2][3] = {{0, 0, 0}, {0, 0, 0}};
    int32_t fp_fov = 55;
    int32_t ammo_word = 0;  // what the shot infos point at
    shot_info sp_shot{}, mp_shot{};
};

// The cone limits and the non-player cone of a level, in degrees, single player and match; the
// AI's single-player angle is multiplied by the difficulty's spread scale.
struct auto_cone_degrees {
    float narrow, narrow_mp;
    float wide, wide_mp;
    float ai, ai_mp;
};

// Start-up: the sound rows, glare, casing and shot infos of the family.
void auto_family_load(auto_family* f);
// Level start: the world model goes with the level, the clip size and cones are set by whether a
// match runs or is being started.
void auto_family_level_start(auto_family* f, int32_t clip_size, const auto_cone_degrees& deg);
// The third-person mesh, its muzzle and grip tags and the flame bitmap kept with it.
void auto_load_world_model(auto_family* f);
void auto_load_bitmaps(auto_family* f);
// The first-person tags of a model (which 0 the first, 1 the second), kept class-wide.
void auto_find_fp_tags(auto_family* f, character_instance* model, int32_t which);

// The first-person files of a family: its model, second model (arms or second gun), package,
// muzzle flash bitmaps, the second model's package, then its extra effects.
bool auto_list_fp_files(const auto_family* f, fp_file_list* list);
// A family's free: the gun's sounds stop, then it goes back to the pool (a foreign pointer is
// ignored).
template <typename Pool>
void auto_free(Pool& pool, gun* g)
{
    for (auto& r : pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) r.gun_stop_sounds();
    pool.give_back(g);
}

// One trigger's burst: time in the firing state and the end timer a short press sets.
struct auto_burst {
    float burst_time = 0.0f;  // ms
    timestamp burst_end_timer;
};
void auto_burst_press(auto_burst* b);
// A release: true when firing should end now (the minimum burst has passed); else the end timer
// is set for what is left of the minimum, or already runs.
bool auto_burst_release(auto_burst* b, int32_t min_burst_ms);
// What one frame of the firing state does.
enum auto_step : int32_t { AUTO_STEP_NONE = 0, AUTO_STEP_END = 1, AUTO_STEP_ROUND = 2 };
// Adds the frame to the burst; the end timer is tested first, then the round timer, which a due
// round re-arms to the round interval of the holder.
auto_step auto_burst_step(auto_burst* b, timestamp* round_timer, const entity* holder, float frame_seconds);
int32_t auto_round_interval(const entity* holder);

// A player's cone cosine after a frame: wider while firing, narrower at rest, kept in the limits.
void auto_move_cone(float* spread_cos, const auto_family* f, bool firing, float frame_seconds);
// The cosine of a bot's cone at an accuracy percentage (100 exact, 0 the full angle).
float auto_bot_cone_cos(int32_t accuracy, float degrees);
// A round's direction along the aim: a player's inside *spread_cos (and its rumble), a never-miss
// holder's exact, a bot's in a match by its accuracy, any other holder's inside the AI cone.
// The rumble is the player's force-feedback effect.
void auto_round_direction(entity* holder, const matrix3* aim, float spread_cos, const auto_family* f, vector3* out,
                          int32_t rumble = 5);

// Where a round starts and points. A shown gun: the holder's eye along its view, with the muzzle
// point the eye plus the view applied to the offset; a third-person gun: the world muzzle tag in
// the holder's hand, aimed at its live target else along its view. False when it cannot fire.
bool auto_round_origin(entity* holder, bool shown, const auto_family* f, int32_t which, vector3* start,
                       matrix3* aim, vector3* muzzle_point);
// Traces the round as a bullet: a player's always, another holder's every second round
// (round_parity alternating from 0, so a fresh gun's first round is not traced). True when traced.
bool auto_trace_round(gun* g, int32_t* round_parity, entity* holder, vector3* start, const matrix3* shot,
                      const auto_family* f);
// A third-person round: every fourth of the count (or every one given) launches a tracer of the
// kind (0 small) along the aim.
void auto_count_tracer(int32_t* count, entity* holder, const vector3* start, const matrix3* aim,
                       int32_t every = AUTO_TRACER_EVERY, int32_t kind = 0);

// Fire sound of one gun: started only when *instance is not playing, 2D with the pan for a
// player's body, else at the point.
void auto_start_fire_sound(int32_t* instance, int32_t row, entity* holder, float pan, const vector3* at);
void auto_stop_sound(int32_t* instance);
// The release sound: 2D with the pan for a player's body, else at the holder.
void auto_play_release(int32_t row, entity* holder, float pan);

// In a bag game that disarms the carrier, the carrier draws no gun.
bool auto_draw_refused(const entity* holder);

// The per-round player feedback: ammo counter roll on the counter, camera shake.
void auto_player_round_feedback(entity* holder, int32_t from, int32_t to, int32_t counter);

// One first-person model drawn inside the first-person pass, at the view with the gun's offset
// and angles and sway, turned about its pivot; its muzzle flash when flash is set; the texture
// replacement list when given. The world transform of the model and of the muzzle (the tag
// given) come back for what the family draws after.
struct auto_fp_draw {
    character_instance* model;
    int32_t pivot_tag;
    int32_t muzzle_tag;
    const vector3* offset;
    const float* angles;  // pitch, heading, third
    bool flash;
    int32_t flash_bitmap;
    const int32_t* textures;
};
void auto_render_fp_model(const auto_fp_draw& d, entity* holder, const vector3* eye, const matrix3* view,
                          float heading_sway, float pitch_sway, vector3* pos, matrix3* orient);
// The third-person mesh at a hand transform, and the family glare at its muzzle when flash is set.
void auto_render_third_person(auto_family* f, entity* holder, const vector3* hand_pos, const matrix3* hand_orient,
                              bool flash);

// A family-wide glow effect on a first-person model: one effect object and the emitters made
// for it. The emitters belong to the gun that made them; only that gun gives them back, once.
struct auto_glow {
    effect_object obj{};
    const void* maker = nullptr;
};
// Sets the glow up for the gun with the effect: any emitters still held go first.
void auto_glow_setup(auto_glow* glow, const void* gun, vfx_entry* effect);
// The maker's release frees the emitters and clears them; any other gun's does nothing.
void auto_glow_release(auto_glow* glow, const void* gun);
void auto_glow_frame(auto_glow* glow);
// Places the glow at the tag of the model at the model's transform and draws it.
void auto_glow_render(auto_glow* glow, character_instance* model, int32_t tag, const vector3* pos,
                      const matrix3* orient);
bool auto_glow_held_by(const auto_glow* glow, const void* gun);
// The nano models draw their chrome-mapped textures.
void auto_set_chrome(character_instance* model);

// The first clip of a gun that shares it with its twin form.
struct auto_twin {
    virtual ~auto_twin() = default;
    virtual int32_t twin_clip() const = 0;
    virtual void set_twin_clip(int32_t clip) = 0;
};
// Copies the clip to (give) or from the holder's gun of the twin type.
void auto_sync_twin_clip(entity* holder, int32_t twin_type, int32_t* clip, bool give);

// What every automatic family's gun answers alike from its family's statics: class mask,
// ranges, tags, name, item, ammunition, the twin clip, field of view, bitmaps and the first
// gun's view offset and angles.
struct auto_gun : fpgun, auto_twin {
    auto_family* fam = nullptr;
    uint32_t gun_flags = 0;
    int32_t clip = 0;

    entity* holder() const { return entity_from_handle(owner); }
    bool shown() const { return (display_flags & FPF_SHOWN) != 0; }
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
    int32_t gun_get_offhand_delay() const override { return fam->offhand_delay_ms; }
    int32_t gun_get_ammo_type() const override { return fam->ammo_type; }
    int32_t gun_get_reserve() const override { return family_reserve(holder(), fam->ammo_type); }
    void gun_sync_twin_clip(bool give) override { auto_sync_twin_clip(holder(), fam->twin_type, &clip, give); }
    float gun_get_fov() const override { return static_cast<float>(fam->fp_fov); }
    void gun_set_fov(float fov) override { fam->fp_fov = static_cast<int32_t>(fov); }
    void gun_add_reserve(int32_t n) override;
    int32_t gun_get_reticle_bitmap() override { return fam->bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return fam->bitmaps[1]; }
    int32_t gun_get_select_bitmap() override { return fam->bitmaps[2]; }
    int32_t gun_get_alt_select_bitmap() override { return fam->bitmaps[3]; }
    void gun_set_fp_offset(const vector3* v) override { fam->fp_offset[0] = *v; }
    void gun_get_fp_offset(vector3* v) override { *v = fam->fp_offset[0]; }
    void gun_set_fp_angles(float a, float b, float c) override { auto_set_angles(0, a, b, c); }
    void gun_get_fp_angles(float* a, float* b, float* c) override { auto_get_angles(0, a, b, c); }
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_load_muzzle_flash(int32_t) override;

    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory, false); }

    void auto_set_angles(int32_t which, float a, float b, float c);
    void auto_get_angles(int32_t which, float* a, float* b, float* c);
    // The family's models through the weapon layer (the texture package, model, second model and
    // their sets, the extra effects), the first-person tags of each, what the family adds, the
    // muzzle bitmap; then both idle variations are re-armed.
    void create_models(mem_group* memory, bool preloaded);
    virtual void models_created() {}
};

// A fresh gun of the family from its pool (null when full), its world model loaded when asked.
template <typename Pool>
gun* auto_alloc(Pool& pool, auto_family* f, bool load_model)
{
    auto* g = pool.take();
    if (g == nullptr) return nullptr;
    g->start(f);
    if (load_model && f->world_model == nullptr) auto_load_world_model(f);
    return g;
}
