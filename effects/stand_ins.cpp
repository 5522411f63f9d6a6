// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "effects/particle.h"

void particle_emitters_clear() {}

// Start-up steps of the one-time initialisation.
#include "effects/bolt.h"
#include "effects/color_cycle.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "effects/screen_wave.h"
#include "effects/trails.h"

void bolt_init_sound() {}
void sky_lightning_init() {}
void glare_lists_init() {}
void effect_tbl_init() {}
void effect_system_reset() {}
void screenwave_clear_all() {}

// The device set-up and its reset reach the shadow target and the sprite batch.
#include "effects/shadow.h"
#include "effects/sprite_batch.h"

void shadow_create_target() {}
void shadow_release_target() {}
bool shadow_target_exists() { return false; }
// A unit step turns a zero vector into (1, 0, 0).
void bolt_segment_build(const vector3* eye, vector3* side_1, vector3* side_2, const vector3* direction,
                        const vector3* point, float width)
{
    vector3 to_eye, across;
    vector_sub(&to_eye, eye, point);
    vector_normalize_safe(&to_eye);
    vector_cross(direction, &across, &to_eye);
    vector_normalize_safe(&across);
    float h = width / 2.0f;
    *side_1 = {point->x + across.x * h, point->y + across.y * h, point->z + across.z * h};
    *side_2 = {point->x - across.x * h, point->y - across.y * h, point->z - across.z * h};
}


#include "effects/effect.h"
int32_t effect_tbl_find(const char*) { return -1; }
object_handle effect_tbl_play(int32_t, g_room*, const vector3*, const matrix3*, bool, object_handle, int32_t,
                              object_handle)
{
    return -1;
}
void effect_destroy(effect_object*) {}
void effect_update_emitters(effect_object*) {}
// What the static renderers call of the sprite batch.

void effect_frame(effect_object*) {}
void glass_flush_pending() {}
// What the portal renderer asks of the effects for each visible room and frame.
#include "effects/bolt.h"
#include "effects/glare.h"
#include "effects/shadow.h"
#include "effects/sprite_batch.h"
void bolt_room_render(g_room*) {}
void glare_room_render(g_room*) {}
void flash_render_glares() {}
void shadow_render_frame() {}

#include "effects/glare.h"
int32_t glare_type_find(const char*) { return -1; }
glare* glare_create_on_object(int32_t, game_object*, int32_t) { return nullptr; }
void weather_player_frame(player*) {}

// What the object drawing passes call of effects and glares.
void effect_render(effect_object*) {}
bool glare_type_is_sorted(const glare*) { return false; }
int32_t glare_pool_index(const glare*) { return -1; }
void glare_draw_callback(int32_t, g_solid*) {}

// Carves and glass of blasts and breaking brushes.
#include "effects/carvex_fx.h"
#include "effects/effect.h"
void glass_shatter_radius(const vector3*, const vector3*, const vector3*, float, float) {}
// Shards never exist yet, so none lies in a carved hole.
void glass_remove_shards_near(const vector3*, float) {}
// The in-game frame's per-frame effect steps.
void linefx_frame() {}
void glass_shard_frame() {}
void screenwave_frame() {}
void bolt_frame_all() {}
int32_t sky_lightning_state() { return 0; }

// The effects table's rows (no table yet: no row names a file or a tuning record), the particle
// drawing and the glass module's room lists, which stay empty until glass breaks.
#include "effects/glass_shard.h"
const char* effect_tbl_vfx_name(int32_t) { return nullptr; }
int32_t effect_tbl_tuning(int32_t) { return -1; }
void particle_emitter_draw(particle_emitter*, const fxtune_record*) {}
glass_room_list Glass_room_lists[GLASS_ROOM_LIST_SIZE];
bool Glass_use_vfx_renderer = true;
int32_t Glass_bitmap = -1;
// Shards never come to rest, so nothing crunches under foot.
bool glass_shard_under_foot(const entity*) { return false; }
// The glass a bullet breaks: a pane is marked broken (its room's life gone), a brush is gone
// from the lists; no shards or sound yet.
#include "objects/mover_brush.h"
#include "world/face.h"
#include "world/room.h"
bool glass_shatter_face(g_face* face, const vector3*, const vector3*, float)
{
    if (face == nullptr || !g_face_is_glass(face)) return false;
    face->room->flags |= G_ROOM_LIFE_GONE;
    return true;
}
bool glass_shatter_mover(mover_brush_object* brush, g_face*, const vector3*, const vector3*, float)
{
    if (brush == nullptr) return false;
    mover_brush_breakable_unlink(brush);
    mover_brush_list_unlink(brush);
    return true;
}
// Effects made from effect files, for the items.
// Trails, glass, flashes and effect playback that the projectiles and mounted guns call.
#include "effects/effect.h"
effect_object* effect_from_handle(object_handle handle)
{
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_EFFECT ? reinterpret_cast<effect_object*>(obj) : nullptr;
}
void flash_spawn_sprite(const vector3*, float, uint32_t, bool, bool) {}
void flash_spawn_glare(int32_t, const vector3*, const matrix3*, bool) {}
void flash_render() {}
effect_object* effect_create(const char*, object_handle, g_room*, const vector3*, const matrix3*, float, bool)
{
    return nullptr;
}
void effect_play(effect_object*, int32_t) {}

// Moving an effect to a new host, asked for by entity deaths.
#include "entities/entity_death.h"
void effect_reattach(object_handle effect, object_handle, object_handle new_host, int32_t host_point)
{
    if (game_object* fx = obj_from_handle(effect)) {
        fx->host = new_host;
        fx->host_tag = host_point;
    }
}
