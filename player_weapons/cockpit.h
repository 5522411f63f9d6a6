// What the two cockpit families (mech and submarine) share: their looping cockpit effects, kept
// as module-owned effect objects at tags of the cockpit model; the cockpit's placement before the
// eye; the health read-outs' arithmetic; the level sphere aim. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "effects/effect.h"

struct character_instance;
struct fpgun;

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
