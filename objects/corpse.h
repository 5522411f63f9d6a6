// Corpses: the bodies dead entities leave. A corpse takes over the entity's pose (its character
// instance, or the class's own corpse mesh in a memory group of the corpse), its props, effects,
// spheres and fire, settles under physics, thuds down and fades away; beyond three unprotected
// corpses the oldest start fading. The record begins with its object head and the corpse list
// links. Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/memory.h"
#include "objects/object.h"

struct entity;
struct entity_class;
struct mesh_render_params;

constexpr int32_t CORPSE_MAX_PROPS = 19;
constexpr int32_t CORPSE_MAX_EFFECTS = 8;
constexpr int32_t CORPSE_UNPROTECTED_LIMIT = 3;
constexpr float CORPSE_FADE_TIME = 1.0f;

// Corpse flags (corpse_object::corpse_flags).
enum : uint32_t {
    CORPSE_FADING = 0x1,
    CORPSE_KEPT = 0x2,             // never faded by the limit or the timer
    CORPSE_ANIMATING = 0x4,        // the animation keeps advancing
    CORPSE_PLAY_DEATH = 0x8,       // play the death animation to its end once
    CORPSE_UNSEEN = 0x10,          // set before rendering while the object is not in view
    CORPSE_LEVEL_KEPT = 0x40,      // kept by its creator
    CORPSE_HUMANOID = 0x80,
    CORPSE_BURNING = 0x200,
    CORPSE_CLOAKED = 0x400,
};

struct corpse_object {
    game_object head;
    corpse_object* next;
    corpse_object* prev;
    float creation_time;           // game seconds; the smallest is the oldest
    float timer;                   // seconds before fading starts, then left in the fade
    uint32_t corpse_flags;
    int32_t class_index;
    object_handle carried_item;
    int32_t animation;             // death animation index, -1 none
    int32_t tag;                   // mesh tag of the body's centre, -1 none
    vector3 offset;                // object origin to mesh origin
    k3d_mesh* static_mesh;         // the class's corpse mesh, held by the group
    mem_group group;
    k3d_mesh* props[CORPSE_MAX_PROPS];
    int32_t prop_tags[CORPSE_MAX_PROPS];
    int32_t effect_count;
    object_handle effects[CORPSE_MAX_EFFECTS];
};
OBJ_KIND_RECORD(corpse_object);

void corpse_init();
void corpse_level_reset();
corpse_object* corpse_create(entity* e, const vector3* position, const matrix3* orientation, bool keep,
                             bool play_death_animation);
void corpse_destroy(corpse_object* corpse);

void corpse_do_frame(corpse_object* corpse);
void corpse_draw(corpse_object* corpse);
void corpse_damage(corpse_object* corpse, float damage, int32_t damage_type);
// The contact response of the physics step: 0 at rest on what it hit, 1 bounced.
int32_t corpse_contact(corpse_object* corpse);
void corpse_settle(corpse_object* corpse);
void corpse_mark_before_render();

void corpse_start_fade(corpse_object* corpse);
bool corpse_is_fading(const corpse_object* corpse);
bool corpse_is_kept(const corpse_object* corpse);
bool corpse_is_burning(const corpse_object* corpse);
int32_t corpse_count();
// Unprotected corpses that are not fading.
int32_t corpse_count_active();
corpse_object* corpse_find_oldest();
corpse_object* corpse_from_handle(object_handle handle);
corpse_object* corpse_list_first();
corpse_object* corpse_list_next(const corpse_object* corpse);
// Where attached objects hang, from the corpse's physics position.
void corpse_offset(const corpse_object* corpse, vector3* out);
// The drawing parameters of the corpse now: lighting, level of detail, the fade's alpha.
void corpse_render_params(const corpse_object* corpse, mesh_render_params* params);

// What corpses ask of the entity Parts: the death animation the body played (the scripted one,
// else the death action; -1 none), the body's centre tag (the lower spine bone, else the head
// bone; -1 none), and the class's render flags (its flag word: 0x400, humanoid, is drawn in its
// own vision mode).
int32_t entity_death_animation(const entity* e);
int32_t entity_body_centre_tag(const entity* e);
void entity_burning_to_corpse(object_handle entity_handle, object_handle corpse_handle);
int32_t entity_class_lod(const vector3* position, int32_t class_index);  // -1: by distance
uint32_t entity_class_render_flags(const entity_class* cls);

void corpse_draw(corpse_object* corpse);
// Whether the corpse is fading out.
bool corpse_is_fading(const corpse_object* corpse);
