// The layer every hand-held family is built on: its fixed pool of guns, and the routines the
// families share with the values each varies (shot cone, casing throw, end of a reload, the
// empty-gun press).
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"

struct entity;
struct debris_info;
struct player;

// Family gun flags (per instance).
enum : uint32_t {
    GF_IN_USE = 0x1,
    GF_MUZZLE_FLASH = 0x2,   // fired in the current render frame
    GF_AUTO_RELEASE = 0x4,   // release the trigger after the AI's single shot
    GF_PRIMARY_FIRE = 0x8,   // the firing state was entered by the primary control
};
// First-person display flags the weapon system sets through the gun.
enum : uint32_t { FPF_SHOWN = 0x1, FPF_IDLE_VARIATIONS = 0x2 };

// The names of the first-person animations, one table for every family.
extern const char* const Fp_anim_names[18];

// A family's fixed pool: every record built once, taken while GF_IN_USE is set in its flag word,
// never grown. Gun needs a `uint32_t gun_flags` and a `void family_init()` that clears its own
// fields after the shared constructor.
template <typename Gun, int N>
struct family_pool {
    gun_pool<Gun, N> pool;

    void clear()
    {
        pool.clear();
        for (Gun& g : pool.records) g.gun_flags &= ~GF_IN_USE;
    }
    // A fresh record, or null when all N are taken.
    Gun* take()
    {
        Gun* g = pool.take();
        if (g == nullptr) return nullptr;
        gun_reset_record(g);
        gun_construct(g);
        g->family_init();
        g->gun_flags = GF_IN_USE;
        return g;
    }
    // A pointer that is not one of this pool's records is ignored.
    bool give_back(gun* g)
    {
        for (Gun& r : pool.records)
            if (&r == g && (r.gun_flags & GF_IN_USE)) {
                r.gun_flags &= ~GF_IN_USE;
                pool.give_back(g);
                gun_fp_unload(g);
                return true;
            }
        return false;
    }
    int used() const { return pool.used(); }
};

// Whether a match runs (the family Parts' "in a multiplayer game"); with starting, also a match
// whose level is being started.
bool family_multiplayer(bool starting = false);

// The direction of a shot along the aim's forward axis: a player's inside *player_cone, then
// the cone widened by step and kept in [min_cos, max_cos]; an AI's inside ai_cos.
struct family_cone {
    float min_cos;
    float max_cos;
    float step;    // added to a player's cone per shot (negative widens)
    float ai_cos;
};
void family_shot_direction(const entity* owner, const matrix3* aim, float* player_cone, const family_cone* cone,
                           vector3* out);
// The cone closes while the re-fire timer is set: by rate x frame seconds toward max_cos.
void family_recover_cone(float* player_cone, const family_cone* cone, float rate, float frame_seconds);

// The end of a reload: the clip's rounds go back to the reserve, the clip is filled from it;
// players and bots take nothing with unlimited ammunition (match option or cheat), other owners
// keep their reserve. The new clip count.
int32_t family_finish_reload(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t max_reserve);
// Rounds that come with a pickup: the clip first, the rest to the reserve, capped.
int32_t family_add_rounds(entity* owner, int32_t ammo_type, int32_t clip, int32_t clip_size, int32_t count,
                          int32_t max_reserve);
void family_add_reserve(entity* owner, int32_t ammo_type, int32_t count, int32_t max_reserve);
int32_t family_reserve(const entity* owner, int32_t ammo_type);
// The maximum reserve of an ammo type from the single-player or match table.
int32_t family_max_reserve(int32_t ammo_type);

// An idle gun's frame: true when its clip has run dry with reserve left (the family starts its
// reload); else, with the model of that hand (0 the first, 1 the second) shown and idle
// variations on, one of "idle_1".."idle_3" starts once the timer has run out, re-armed through
// gun_fp_restart_animation; *anim names the variation that runs.
bool family_idle_frame(fpgun* g, int32_t hand, int32_t clip, int32_t reserve, timestamp* timer, const char** anim);

// A primary press with nothing to fire, for a player: its best weapon, else "Negative Beep".
void family_dry_fire(entity* owner);

// A casing thrown from a tag of the first-person model at the gun transform: speed along the
// tag's forward axis inside the cone, plus half the owner's velocity.
void family_throw_casing(entity* owner, character_instance* model, int32_t eject_tag, const vector3* gun_pos,
                         const matrix3* gun_orient, float speed, float cone_cos, debris_info* info);

// The first-person gun transform: the offset carried into the view, turned by heading and then
// pitch, moved so that the gun turns about its pivot tag (-1: no pivot).
void family_fp_transform(character_instance* model, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                         const vector3* offset, float heading, float pitch, vector3* pos, matrix3* orient);

// A first-person animation of the model is running.
bool family_anim_running(character_instance* model, const char* name);

// The first-person models' step: the gun's looping "idle" kept under its one-shots when asked
// (with nothing playing a model has no pose), then both models advanced by the frame, on real
// time while the holder's slow motion runs in a match, times the speed.
void family_fp_animate(fpgun* g, const entity* holder, bool keep_idle, float speed = 1.0f);

// One first-person model queued at the gun transform, lit for the holder.
void family_fp_queue_model(entity* holder, character_instance* model, const vector3* eye, float shine,
                           const vector3* pos, const matrix3* orient);

// A carried gun's world model: its muzzle and grip tags (left as they are where it has none).
struct k3d_mesh;
void family_world_tags(const k3d_mesh* mesh, vector3* muzzle_pos, matrix3* muzzle_orient, vector3* grip_pos,
                       matrix3* grip_orient);

// The carried gun drawn in the holder's hand, with the glare at its muzzle tag when it fired this
// frame. The object pass holds a mesh-queue level open for this draw: the gun is flushed with it
// and the pass given a new one.
void family_render_carried(entity* holder, k3d_mesh* mesh, const vector3* hand_pos, const matrix3* hand_orient,
                           bool flash, int32_t glare, const vector3* muzzle_pos, const matrix3* muzzle_orient);

// A third-person holder's muzzle: the carried gun's muzzle tag at its weapon prop point (without a
// character, the holder's own place on its mesh), and its aim at its target's aim point, else
// along its eye; false when it has no hand to shoot from.
bool family_hand_muzzle(entity* holder, const vector3* muzzle_tag_pos, vector3* muzzle, matrix3* aim);

// The HUD counter of the player's clip rolls from one count to another over ms; counter 1 is
// the second clip's (a dual gun's second gun).
void player_hud_ammo_roll(player* p, int32_t from, int32_t to, float ms, int32_t counter = 0);
