// Glares and their types (glares_game.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "core/vector.h"

void glare_lists_init();

struct g_room;
// The glares registered with a room; the glare-type flashes of the frame.
void glare_room_render(g_room* room);
void flash_render_glares();
// The breakable-glass pieces attached to a room.
void glass_render_attached(g_room* room);
struct game_object;
struct glare;
// Glare type of the name (case-insensitive), -1 when none.
int32_t glare_type_find(const char* name);
// A glare of the type at the object's prop point; null when none could be made.
glare* glare_create_on_object(int32_t type, game_object* obj, int32_t prop_point);

struct glare_type;
// Glare flags.
enum : int32_t {
    GLARE_ON = 0x1,
    GLARE_QUEUED = 0x2,        // queued for drawing with its host this frame
    GLARE_UNOCCLUDED = 0x4,
    GLARE_LIT_FACES = 0x8,
    GLARE_NO_BLIND = 0x10,
    GLARE_VISIBLE = 0x20,      // the cached line-of-sight result
};
struct glare {
    glare* next;
    glare* prev;
    glare* host_next;
    vector3 position;
    vector3 direction;
    float corona_alpha[4];
    float corona_size[4];
    glare_type* type;
    float draw_radius;
    int32_t host;              // object handle, -1 for level glares
    int32_t flags;             // GLARE_*
    timestamp_unpaused retest;
};
// Whether the glare's type draws depth-sorted (a beam), and the sorted draw callback of one glare,
// given the glare's pool index as its handle.
bool glare_type_is_sorted(const glare* g);
int32_t glare_pool_index(const glare* g);
struct g_solid;
void glare_draw_callback(int32_t glare_index, g_solid* level);
