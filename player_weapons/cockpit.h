// What the two cockpit families (mech and submarine) share: their looping cockpit effects, kept
// as module-owned effect objects at tags of the cockpit model; the cockpit's placement before the
// eye and the opening and model steps of its drawing; the table slots of its place, the release
// of its models and the class answers both give; the health read-outs' arithmetic; the level
// sphere aim. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "effects/effect.h"
#include "player_weapons/fpgun.h"

struct character_instance;
struct entity;

// One looping effect per slot, its file taken from the gun's effects and drawn at a model tag.
struct cockpit_effect_set {
    effect_object* objects;
    int32_t count;
    int32_t tags[16];
};
// The emitters of each slot's file, playing in loop mode; slots without a file stay idle.
void cockpit_effects_start(cockpit_effect_set* set, fpgun* g, const char* const* tag_names);
void cockpit_effects_free(cockpit_effect_set* set);
void cockpit_effects_frame(cockpit_effect_set* set);
// Draws slot i at its tag of the model in the given pose.
void cockpit_effect_render(cockpit_effect_set* set, int32_t i, character_instance* model, const vector3* position,
                           const matrix3* orientation);

// The cockpit's pose: the eye plus the offset turned by the eye, the eye turned by the fp angles
// less the player's sway offsets, shifted so that the pivot tag stays where it is unturned.
void cockpit_place(character_instance* model, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                   const vector3* offset, float pitch, float heading, float pitch_offset, float heading_offset,
                   vector3* position, matrix3* orientation);

// Health share f = life / max life: at least 0.01, at most 1; false (no read-out) for a maximum
// of 0 or less, or a value that is not a number.
bool cockpit_health_fraction(float life, float max_life, float* f);
// Percentage digits of f: integer(f), integer(10 f) mod 10 and integer(100 f) mod 10, the last
// 1 when integer(100 f) is 0.
void cockpit_health_digits(float f, int32_t digits[3]);

// The point a sweep of a small sphere from the eye along the direction hits within 1000 units;
// false when it hits nothing (or no level is loaded).
bool cockpit_level_aim(const vector3* eye, const vector3* direction, vector3* hit);

// A family's module record: where its cockpit model sits before the eye (the offset, and pitch,
// heading and bank, which the table slots set) and its looping effects.
struct cockpit_family {
    vector3 offset;
    float angles[3];
    cockpit_effect_set* effects;
};

// One draw of the cockpit: the owner entity, the model's pose and the field of view to restore.
struct cockpit_pose {
    entity* owner;
    vector3 position;
    matrix3 orientation;
    float default_fov;
};

struct cockpit_gun : fpgun {
    virtual cockpit_family* family() const = 0;

    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    model* gun_get_world_model() override { return nullptr; }
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_set_fp_offset(const vector3* offset) override;
    void gun_get_fp_offset(vector3* offset) override;
    void gun_set_fp_angles(float a, float b, float c) override;
    void gun_get_fp_angles(float* a, float* b, float* c) override;
    // The first-person models and the family's cockpit effects go.
    void gun_fp_release_models() override;
    void gun_fp_create_models(mem_group* memory) override { gun_fp_create_models_preloaded(memory); }
    void gun_render_ammo_hud() override {}

    // What freeing an instance gives back: the first-person models, the cockpit effects and the
    // muzzle-flash bitmap.
    void cockpit_release();

    bool shown() const { return (display_flags & 1u) != 0; }
    // Opens the cockpit's draw: false, drawing nothing, without a model, while put away, while
    // drawing with the "draw" animation only pending, without meshes or without an owner entity;
    // else the model's pose before the eye (its pivot tag held in place) under a 3D view of the
    // field of view.
    bool cockpit_begin(bool put_away, bool drawing, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                       float heading_offset, float pitch_offset, float fov, cockpit_pose* pose);
    // The cockpit model itself, queued with render value 0.25 in a mesh-queue level of its own.
    void cockpit_draw_model(const cockpit_pose* pose);
};

// The entity a rider's vehicle is: its host, else the rider itself.
entity* cockpit_launcher(entity* owner);
// A cockpit animation after the model's actions are cleared, advanced by the seconds given
// (none for 0); nothing without a model.
void cockpit_play_anim(fpgun* g, const char* name, float advance);
// An animation has ended, or there is no model to play it.
bool cockpit_anim_ended(const fpgun* g, const char* name);
// A model tag in world space for the pose; the pose's position without a model or tag.
vector3 cockpit_model_tag(character_instance* model, int32_t tag, const vector3* position, const matrix3* orientation);
// A bitmap drawn as a camera-facing square of the size at a point.
void cockpit_draw_bitmap(int32_t bitmap, const vector3* at, float size);
