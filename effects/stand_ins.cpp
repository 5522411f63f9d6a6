// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.


// Start-up steps of the one-time initialisation.
#include "effects/bolt.h"
#include "graphics/color_cycle.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"

void bolt_init_sound() {}
void sky_lightning_init() {}
void glare_lists_init() {}

// The device set-up and its reset reach the shadow target and the sprite batch.
#include "effects/shadow.h"
#include "graphics/sprite_batch.h"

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
// What the static renderers call of the sprite batch.

// What the portal renderer asks of the effects for each visible room and frame.
#include "effects/bolt.h"
#include "effects/glare.h"
#include "effects/shadow.h"
#include "graphics/sprite_batch.h"
void bolt_room_render(g_room*) {}
void glare_room_render(g_room*) {}
void flash_render_glares() {}
void shadow_render_frame() {}

#include "effects/glare.h"
int32_t glare_type_find(const char*) { return -1; }
glare* glare_create_on_object(int32_t, game_object*, int32_t) { return nullptr; }
void weather_player_frame(player*) {}

// What the object drawing passes call of effects and glares.
bool glare_type_is_sorted(const glare*) { return false; }
int32_t glare_pool_index(const glare*) { return -1; }
void glare_draw_callback(int32_t, g_solid*) {}

void bolt_frame_all() {}
int32_t sky_lightning_state() { return 0; }

// Effects made from effect files, for the items.
// Trails, flashes and effect playback that the projectiles and mounted guns call.
#include "effects/effect.h"
void flash_spawn_sprite(const vector3*, float, uint32_t, bool, bool) {}
void flash_spawn_glare(int32_t, const vector3*, const matrix3*, bool) {}
void flash_render() {}

