// The objects pass of a view, between the world pass and the end pass of the portal renderer:
// the mover brushes and the effects of each visible room, then the objects the game queued; and
// the request that draws one object now, at once or through the BSP's sorted draw.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "world/portal.h"

struct g_room;
struct g_solid;
struct mover_brush_object;

void portal_render_objects(g_solid* level, uint8_t skip_rooms);
// False when the object is left out of this view (culled, or excluded from the mirror).
bool portal_add_object(int32_t handle, const vector3* position, const vector3* centre, float radius,
                       portal_draw_callback callback, uint8_t into_bsp, int32_t bsp_value, uint8_t excluded,
                       uint8_t cull);
// The mover brushes of every visible room in list order, then their effects, each room under
// its clip; the clip is reset after.
void portal_render_visible_rooms(g_solid* level);
void portal_render_room_objects(g_solid* level, g_room* room);
void portal_render_room_effects(g_solid* level, g_room* room);
void portal_render_mover_brush(mover_brush_object* brush);
