// Effect objects and the named effects of effects.tbl: the effect record begins with its
// object head and the effect list links.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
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
    int32_t mode;                // what the end of a pass does
    vfx_entry* effect;
    int32_t emitter_count;
    particle_emitter* emitters[EFFECT_MAX_VALUES];
    float fade;
};
OBJ_KIND_RECORD(effect_object);

void effect_tbl_init();
void effect_system_reset();

// Row of effects.tbl by name (case-insensitive), -1 when none.
int32_t effect_tbl_find(const char* name);
// A row's effect file name, null for a row outside the table; its tuning record index, -1 none.
const char* effect_tbl_vfx_name(int32_t row);
int32_t effect_tbl_tuning(int32_t row);
// Plays the row at the pose; the effect object's handle or -1.
object_handle effect_tbl_play(int32_t row, g_room* room, const vector3* position, const matrix3* orientation,
                              bool loop, object_handle host, int32_t host_point, object_handle owner);
// An effect object of the loaded effect file at the pose (null when none is loaded), and its
// playback from time 0 (mode 3 loops).
effect_object* effect_create(const char* file_name, object_handle parent, g_room* room, const vector3* position,
                             const matrix3* orientation, float scale, bool static_particles);
void effect_play(effect_object* effect, int32_t mode);
// Unlinks the effect from the effect list and frees its particle emitters.
void effect_destroy(effect_object* effect);
// Advances each of the effect's particle emitters by the global frame time.
void effect_update_emitters(effect_object* effect);

// The effect object's per-type frame.
void effect_frame(effect_object* effect);
// Breaks the glass queued for breaking this frame.
void glass_flush_pending();
struct entity;
// Whether broken glass crunches under the entity's feet.
bool glass_shard_under_foot(const entity* e);
struct player;
// The weather's per-player steps (sky lightning, rain floor) when the level has weather.
void weather_player_frame(player* p);

// Draws the effect object's meshes, sprites and particles at its current placement.
void effect_render(effect_object* effect);

// Shatters the breakable glass whose bounds overlap the blast box.
void glass_shatter_radius(const vector3* centre, const vector3* box_min, const vector3* box_max, float damage,
                          float radius);
// The per-frame steps of the line effects and the glass shards.
void linefx_frame();
void glass_shard_frame();

struct g_face;
struct mover_brush_object;
// Shatters a pane whose life the caller used up (false when the face is no pane), and the glass
// of a mover brush.
bool glass_shatter_face(g_face* face, const vector3* point, const vector3* direction, float damage);
bool glass_shatter_mover(mover_brush_object* brush, g_face* face, const vector3* point, const vector3* direction,
                         float damage);
// The effect object of a handle (type 9), else null.
effect_object* effect_from_handle(object_handle handle);
// Sprite and glare flashes that live 10 ms: a sprite of the selected bitmaps, a glare of the type,
// and the draw of the live sprite flashes.
void flash_spawn_sprite(const vector3* position, float size, uint32_t render_mode, bool random_roll, bool replace);
void flash_spawn_glare(int32_t glare_type, const vector3* position, const matrix3* orientation, bool random_roll);
void flash_render();
// An effect object of a loaded effect file (null when none is loaded) and its playback from time 0
// (mode 3 loops).
effect_object* effect_create(const char* file_name, object_handle owner, g_room* room, const vector3* position,
                             const matrix3* orientation, float radius, bool static_particles);
void effect_play(effect_object* effect, int32_t mode);
