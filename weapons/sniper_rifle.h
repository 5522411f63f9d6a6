// The sniper rifle's gun, and the shape the other bullet guns built like it share (the silenced
// submachine gun, the shotgun and the needle gun): one clip of the family's ammunition, the
// pattern's reload, holster, draw and off-hand moves, a casing thrown on a timer, the scope of
// the scoped rifles, and the first- and third-person draws. Each family keeps its statics in an
// auto_family and answers its own trigger.
// Main thread only.
#pragma once

#include <cstdint>

#include "entities/entity.h"
#include "player_weapons/fpgun.h"
#include "weapons/automatic.h"
#include "weapons/scope.h"

struct rifle_gun : auto_gun {
    timestamp casing_timer;
    gun_scope scope;

    void rifle_init()
    {
        timestamp_invalidate(casing_timer);
        scope = gun_scope{};
    }
    // A fresh gun of the family: full clip, put away, the normal view.
    void start(auto_family* family);

    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    float gun_get_clip_fraction() const override { return static_cast<float>(clip) / fam->clip_size; }
    int32_t gun_get_clip_size() const override { return fam->clip_size; }
    void gun_add_rounds(int32_t n) override;
    void gun_set_clip_fraction(float f) override { clip = static_cast<int32_t>(f * fam->clip_size + 0.5f); }
    bool gun_begin_offhand_throw() override;
    bool gun_reload(int32_t) override;
    int32_t gun_holster() override;
    void gun_draw() override;
    int32_t gun_fire_once(int32_t mode, int32_t) override;
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    void gun_fp_restart_animation(int32_t) override;
    void gun_fp_load_muzzle_flash(int32_t) override;
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    void gun_render_ammo_hud() override;
    int32_t gun_get_reticle_bitmap() override { return scope.zoomed ? -1 : fam->bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return scope.zoomed ? -1 : fam->bitmaps[1]; }
    void gun_leave_zoom() override { scope_leave(&scope, this); }
    void models_created() override;

    // The pattern's state entries (reload, holster, draw, off-hand wait), with the family's own
    // through entering(); each change first re-arms the idle variation.
    void set_state(int32_t next);
    bool refire_running() const { return timestamp_valid(refire_timer) && !timestamp_elapsed(refire_timer); }
    // Where a round starts and points (false when it cannot be fired).
    bool shot_origin(entity* holder, vector3* start, matrix3* aim);
    // The casing from the eject tag of the first-person model at the eye (speed, cone 0.992).
    void throw_casing(entity* holder, float speed);
    // The HUD roll and camera kick every shot gives a holder with a player record.
    void shot_feedback(entity* holder, int32_t from, int32_t to, float roll_ms, int32_t counter);

    // What the families change.
    virtual void entering(int32_t next, int32_t* to) { (void)next, (void)to; }
    virtual void before_states(entity* holder) { (void)holder; }
    virtual void firing_frame(entity* holder) = 0;
    virtual void after_states(entity* holder) { (void)holder; }
    virtual void finish_reload();
    virtual bool wants_reload() const { return clip == 0 && gun_get_reserve() > 0; }
    virtual bool reload_allowed() const { return true; }
    // A third-person draw that waits for the body's unholster action (else it ends at once).
    virtual bool draw_waits_for_action() const { return false; }
    virtual float anim_speed() const { return 1.0f; }
    virtual float reload_roll_ms() const { return 333.33f; }
    virtual const char* flash_bitmap_name() const { return "muzzleflash01.tga"; }
    // Drawn after the model inside the first-person pass.
    virtual void render_after_model(const vector3*, const matrix3*) {}
};

// A round's direction along the aim: a player's inside player_cos with the rumble effect (none
// below 0), a
// never-miss holder's exact, a bot's in a match inside (1 - accuracy / 100) x bot_degrees, any
// other holder's inside the family's non-player cone.
void rifle_direction(entity* holder, const matrix3* aim, float player_cos, const auto_family* f, int32_t rumble,
                     vector3* out);
// Start-up of a family built on the shape: its rows, casing and shot infos, and its glare; the
// rifles' casings bounce less (elasticity and friction of the casing debris).
void rifle_family_load(auto_family* f, const char* glare, float elasticity = 0.5f, float friction = 0.8f);
// The first-person files: the model, the arms, the package, the muzzle-flash bitmap (none when
// null), the arms' package and the extra effects.
bool rifle_list_fp_files(const auto_family* f, const char* flash, fp_file_list* list);
// Whether a match lets a gun reload (always outside one).
bool rifle_reloads_allowed();

// What the tests read of a sniper rifle (zero values for a gun not of the family).
struct sniper_rifle_view {
    uint32_t gun_flags;  // GF_* with GF_ZOOMED and GF_SCOPE_PRESS
    float scope_drift;
    float scope_arc;
    bool holds_capture;
    bool casing_pending;
};
sniper_rifle_view sniper_rifle_inspect(const gun* g);
void sniper_rifle_set_drift(gun* g, float drift);
constexpr uint32_t GF_STOP_AFTER_SHOT = 0x20;
