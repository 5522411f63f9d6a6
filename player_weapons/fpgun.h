// The first-person gun class.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/hash_table.h"

// Gathers every hand-held family's first-person files and loads each once, for the whole run,
// under the shared owner; true in every case.
bool fpgun_preload_all();
// A vehicle type's first-person files, loaded for the level; nothing for other types.
void fpgun_preload_vehicle(int32_t weapon_type);
// Loads the "idle", "run", "draw" and "fire" animations of the loaded first-person skeleton of
// that name (compared without regard to case) that it has and that are not loaded yet.
void fpgun_preload_skeleton_anims(const char* skeleton_name);
constexpr uint32_t FP_PRELOAD_OWNER = 0xBAADF00D;

// Kinds of listed first-person files.
enum : int32_t { FP_FILE_EFFECT = 0, FP_FILE_CHARACTER = 1, FP_FILE_PEG = 2, FP_FILE_BITMAP = 3 };
constexpr int32_t FP_FILE_LIST_CAPACITY = 200;

// The names the families list, each once; a name listed again takes the later kind.
struct fp_file_key {
    using key_type = const char*;
    static uint64_t hash(const char* key);  // case matters
    static bool equal(const char* a, const char* b);
};
struct fp_file_entry {
    char* name;
    int32_t kind;
};
struct fp_file_list {
    fp_file_list();
    ~fp_file_list();
    fp_file_list(const fp_file_list&) = delete;
    fp_file_list& operator=(const fp_file_list&) = delete;
    hash_table<fp_file_entry, fp_file_key> set;
    bool vehicle = false;  // how a name that finds the set full is loaded at once
};
// A null name is ignored; the name is copied.
void fp_file_list_add(fp_file_list* list, const char* name, int32_t kind);
void fp_file_list_load_all(fp_file_list* list, bool vehicle);
// One file by kind: the whole-run settings, or the vehicle ones (level memory, no owner).
void fp_file_load(const char* name, int32_t kind, bool vehicle);

struct gun;
struct mem_group;
// The first-person models of a gun (nothing for a gun without a first-person part): made in the
// player's memory group (at once, from the preloaded files), released, unloaded.
void gun_fp_create_models_preloaded(gun* g, mem_group* memory);
void gun_fp_release_models(gun* g);
void gun_fp_unload(gun* g);
// Whether first-person data are ready: always, since everything is preloaded.
bool fpgun_preload_done();
bool fpgun_type_ready(int32_t weapon_type);
bool fpgun_gun_ready(gun* g);
void fpgun_release_stream(gun* g);
// A switch completes: the new current gun creates its first-person models in the memory group
// (the incoming gun is not used, as every file is preloaded).
void fpgun_create_models_now(mem_group* memory, gun* incoming, gun* current);
// The tank, helicopter and turret families' first-person files (their own modules replace this).
bool vehicle_list_fp_files(int32_t weapon_type, fp_file_list* list);

// ---- The first-person gun class ----

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "player_weapons/gun.h"

struct character_instance;
struct vfx_entry;
struct entity;
struct player;
struct game_object;
struct mesh_render_params;

constexpr int32_t FPGUN_MAX_EFFECTS = 11;

// Every gun seen in first person: the view model, the arms (or second gun), its effect files,
// muzzle-flash bitmap and idle timer, and the operations the player code, the renderer and the
// HUD drive the view through (declared in their table order after those of the gun).
struct fpgun : gun {
    fpgun* gun_get_fp_part() override;
    float gun_get_fov() const override;
    void gun_set_fov(float fov) override;
    void gun_process() override;

    virtual character_instance* gun_get_fp_model();
    virtual character_instance* gun_get_fp_arm_model();
    virtual int32_t gun_get_reticle_bitmap();
    virtual int32_t gun_get_enemy_reticle_bitmap();
    virtual int32_t gun_get_select_bitmap();
    virtual int32_t gun_get_alt_select_bitmap();
    virtual int32_t gun_get_loop_sound();
    virtual void gun_set_fp_visible(bool on);
    virtual void gun_set_fp_idle_enabled(bool on);
    virtual void gun_fp_restart_animation(int32_t arg);
    virtual void gun_set_fp_offset(const vector3* offset);
    virtual void gun_set_fp_offset_second(const vector3* offset);
    virtual void gun_get_fp_offset(vector3* offset);
    virtual void gun_get_fp_offset_second(vector3* offset);
    virtual void gun_set_fp_angles(float a, float b, float c);
    virtual void gun_get_fp_angles(float* a, float* b, float* c);
    virtual void gun_set_fp_angles_second(float a, float b, float c);
    virtual void gun_get_fp_angles_second(float* a, float* b, float* c);
    virtual void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_offset,
                                         float pitch_offset);
    virtual int32_t gun_get_fp_spare_value(int32_t arg);
    virtual void gun_fp_release_models();
    virtual void gun_fp_load_muzzle_flash(int32_t arg);
    virtual void gun_fp_unload();
    virtual void gun_fp_create_models_preloaded(mem_group* memory);
    virtual bool gun_fp_before_clutter_draw(game_object* clutter, mesh_render_params* params);
    virtual bool gun_fp_spare_hook(game_object* obj, mesh_render_params* params);
    virtual bool gun_fp_before_corpse_draw(game_object* corpse, mesh_render_params* params);
    virtual void gun_player_view_frame(player* p);
    virtual void gun_adjust_view_fov(float* fov);
    virtual void gun_adjust_view_camera(float* value);
    virtual void gun_on_owner_eye_update(entity* owner);
    virtual void gun_render_targeting();
    virtual void gun_scale_look_rates(float* a, float* b);
    virtual void gun_render_ammo_hud();
    virtual void gun_leave_zoom();
    virtual void gun_fp_create_models(mem_group* memory);

    character_instance* view_model = nullptr;
    const char* current_animation = nullptr;
    character_instance* arm_model = nullptr;
    vfx_entry* effects[FPGUN_MAX_EFFECTS] = {};
    int32_t effect_count = 0;
    timestamp idle_timer;
    int32_t muzzle_flash_bitmap = -1;
    int32_t loop_sound = -1;  // the instance of gun_get_loop_sound the player update keeps going
};

// The constructor every first-person family runs at allocation.
void gun_construct(fpgun* g);

// The shared routines of the families.
void fpgun_load_models(fpgun* g, mem_group* memory, const char* package, const char* model_file,
                       const char* model_skeleton, const char* arms_file, const char* arms_skeleton,
                       const char* const* effect_names, int32_t effect_count);
bool fpgun_load_models_preloaded(fpgun* g, mem_group* memory, const char* package, const char* model_file,
                                 const char* model_skeleton, const char* arms_file, const char* arms_skeleton,
                                 const char* const* effect_names, int32_t effect_count);
void fpgun_release_models(fpgun* g);
void fpgun_release(fpgun* g);
// The sound instance the animation started, 0 without a view model or the animation, -1 when it
// names no sound.
int32_t fpgun_play_anim(fpgun* g, const char* name, const char* group);
int32_t fpgun_play_anim_second(fpgun* g, const char* name, const char* group);
void fpgun_prepare_render(entity* owner, const vector3* position, float value, int32_t a, int32_t b,
                          mesh_render_params* params);
void fpgun_render_model(entity* owner, mesh_render_params* params);
bool fpgun_is_shown();
bool fpgun_use_alt_view();
void fpgun_process_base(fpgun* g);
// The targeting read-out over the owner's view (default of gun_render_targeting).
void fpgun_draw_target_info(fpgun* g);
// Alpha of a health read-out at squared distance d2, -1 when nothing is drawn.
int32_t fpgun_health_readout_alpha(float d2);
// Columns of a health bar filled in (-1: no bar, for a class without life or an empty box).
int32_t fpgun_health_bar_filled(float life, float max_life, int32_t columns);
// Whether the level (by file name) carries the far-lock limit of the lock-on launcher.
bool fpgun_level_has_far_lock_limit(const char* level_file);

extern bool Fpguns_enabled;
extern bool Fpgun_show_shell_points;
extern int32_t Fpgun_grip_tag;
extern int32_t Fpgun_muzzle_effect;
// The start-up step of weapon_init: the generic muzzle effect row.
void muzzle_effect_init();

// What the recorded read-out draws (tests watch it): lines, labels and the health bar columns.
struct fpgun_readout_painter {
    void (*line)(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void (*text)(int32_t x, int32_t y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
};
extern fpgun_readout_painter Fpgun_readout_painter;
