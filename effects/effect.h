// Effect objects, the named effects of effects.tbl and the glass, flash and weather steps the
// rest of the game calls.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "effects/effect_object.h"
#include "effects/effect_table.h"
#include "effects/line_effects.h"
#include "objects/object.h"

// Breaks the glass queued for breaking this frame.
void glass_flush_pending();
struct entity;
// Whether broken glass crunches under the entity's feet.
bool glass_shard_under_foot(const entity* e);
struct player;
// The weather's per-player steps (sky lightning, rain floor) when the level has weather.
void weather_player_frame(player* p);

// Shatters the breakable glass whose bounds overlap the blast box.
void glass_shatter_radius(const vector3* centre, const vector3* box_min, const vector3* box_max, float damage,
                          float radius);
// The per-frame step of the glass shards.
void glass_shard_frame();

struct g_face;
struct mover_brush_object;
// Shatters a pane whose life the caller used up (false when the face is no pane), and the glass
// of a mover brush.
bool glass_shatter_face(g_face* face, const vector3* point, const vector3* direction, float damage);
bool glass_shatter_mover(mover_brush_object* brush, g_face* face, const vector3* point, const vector3* direction,
                         float damage);
// Sprite and glare flashes that live 10 ms: a sprite of the selected bitmaps, a glare of the type,
// and the draw of the live sprite flashes.
void flash_spawn_sprite(const vector3* position, float size, uint32_t render_mode, bool random_roll, bool replace);
void flash_spawn_glare(int32_t glare_type, const vector3* position, const matrix3* orientation, bool random_roll);
void flash_render();
