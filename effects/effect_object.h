// Effect objects: the objects of type 9 (from the 256-record "Effect pool") that play a loaded
// effect file at a place: its time, particle emitters, texture curves, an optional looping
// ambient sound and its draw. An effect may ride a host object and dies with it. All effects are
// on one list; the object system calls their frame, draw and destroy. Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct vfx_entry;
struct particle_emitter;
struct named_effect;

constexpr int32_t EFFECT_MAX_VALUES = 64;

enum : int32_t {
    EFFECT_PLAYING = 0x1,
    EFFECT_VISIBLE = 0x2,
    EFFECT_SECOND_VISION = 0x4,
    EFFECT_AMBIENT = 0x8,
    EFFECT_FADED = 0x10,  // mesh alpha scaled by the fade value
};

// What the end of a pass does (the time reached the duration and no particle lives).
enum : int32_t {
    EFFECT_MODE_STOP = 0,     // stopped and hidden
    EFFECT_MODE_ONE_SHOT = 1, // stopped, hidden and destroyed
    EFFECT_MODE_HOLD = 2,     // stopped, the last pose stays drawn
    EFFECT_MODE_LOOP = 3,     // the time wraps and the pass starts again
};

struct effect_object {
    game_object head;
    effect_object* next;
    effect_object* prev;
    const named_effect* row;     // the effects-table row that made it, or null
    float time;                  // seconds into the current pass
    float intensity[EFFECT_MAX_VALUES];  // per texture record, sampled each frame
    float alpha[EFFECT_MAX_VALUES];
    int32_t ambient_emitter;     // -1 none
    int32_t flags;               // EFFECT_*
    int32_t mode;                // EFFECT_MODE_*
    vfx_entry* effect;
    int32_t emitter_count;
    particle_emitter* emitters[EFFECT_MAX_VALUES];
    float fade;
};
OBJ_KIND_RECORD(effect_object);

// While true no effect object updates or draws ("effects_off").
extern bool Effects_disabled;

void effect_system_reset();
// The effect list (a ring behind a sentinel): first, next (null at the end) and count.
effect_object* effect_list_first();
effect_object* effect_list_next(const effect_object* effect);
int32_t effect_list_count();

effect_object* effect_create_from_vfx(vfx_entry* effect, object_handle owner, g_room* room, const vector3* position,
                                      const matrix3* orientation, float radius, bool static_particles);
// An effect of a file already loaded (shared, else level-scoped); null when none is.
effect_object* effect_create(const char* file_name, object_handle owner, g_room* room, const vector3* position,
                             const matrix3* orientation, float radius, bool static_particles);
void effect_destroy(effect_object* effect);
effect_object* effect_from_handle(object_handle handle);
void effect_play(effect_object* effect, int32_t mode);
// A looping effect with emitters stopped not at once finishes its pass and its particles.
void effect_stop(effect_object* effect, bool at_once);
bool effect_is_idle(const effect_object* effect);
void effect_reattach(object_handle effect, object_handle old_host, object_handle new_host, int32_t host_point);
void effect_frame(effect_object* effect);
void effect_silence(effect_object* effect);
void effect_render(effect_object* effect);
// Advances each emitter by the global frame time at the effect's pose (an unhidden effect's
// particles are spread out by a long step).
void effect_update_emitters(effect_object* effect);
// The level start's pre-warm: every effect with emitters runs 60 steps of 1/30 s.
void effect_prewarm_all();

// The effect that follows the local player's camera (weather, a player-attached effect) is not
// deleted when its host stops resolving during a draw; -1 none.
void effect_set_camera_follower(object_handle effect);
object_handle effect_camera_follower();
