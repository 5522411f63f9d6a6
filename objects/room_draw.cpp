// The objects pass of a view: the portal renderer's visible rooms, their mover brushes and
// effects, and the game's queued objects.
#include "objects/room_draw.h"

#include <algorithm>

#include "core/intersect.h"
#include "core/matrix.h"
#include "effects/bolt.h"
#include "effects/debris.h"
#include "effects/glare.h"
#include "entities/entity_death.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_view.h"
#include "objects/mover_brush.h"
#include "objects/object.h"
#include "world/bsp.h"
#include "world/mirror.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// The level record of the room-effects pass while it runs: the effects' draw callbacks run at
// once get it.
g_solid* Effects_level;

// Mirror views differ in two ways: brushes must also meet the mirror's box, and of the room
// effects only the bolts are drawn.
bool mirror_pass() { return (Portal_render_flags & PORTAL_RENDER_MIRROR) != 0; }

}  // namespace

// Draws nothing itself: a brush that passes the tests is handed to the BSP with its pose.
void portal_render_mover_brush(mover_brush_object* brush) {
    if (brush->world.solid == nullptr || Mover_norender) return;
    const g_solid* s = brush->world.solid;
    vector3 min = s->bounds_min, max = s->bounds_max;
    if (mirror_pass()) {
        // Each side is widened by 0.2071 of its length at both ends, so a side of 10 becomes
        // 14.142. Only the mirror test uses the larger box; the view cull below takes the plain
        // bounds.
        const vector3 grow = {(max.x - min.x) * 0.2071f, (max.y - min.y) * 0.2071f, (max.z - min.z) * 0.2071f};
        vector3 lo = {min.x - grow.x, min.y - grow.y, min.z - grow.z};
        vector3 hi = {max.x + grow.x, max.y + grow.y, max.z + grow.z};
        vector3 wlo, whi;
        vector_mul_matrix(&lo, &wlo, &brush->head.orientation);
        vector_mul_matrix(&hi, &whi, &brush->head.orientation);
        vector_add(&wlo, &wlo, &brush->head.position);
        vector_add(&whi, &whi, &brush->head.position);
        // Turning the corners can swap which one is lower on an axis, so the box is sorted again
        // before the overlap test.
        const vector3 a = {std::min(wlo.x, whi.x), std::min(wlo.y, whi.y), std::min(wlo.z, whi.z)};
        const vector3 b = {std::max(wlo.x, whi.x), std::max(wlo.y, whi.y), std::max(wlo.z, whi.z)};
        const mirror_record* m = mirror_current();
        if (m == nullptr || !intersect_box_box(&a, &b, &m->bbox_min, &m->bbox_max)) return;
    }
    if (gr_cull_oriented_box(&brush->head.orientation, &brush->head.position, &min, &max)) return;
    bsp_add_placed_solid(brush->world.solid, &brush->head.position, &brush->head.orientation);
}

void portal_render_room_objects(g_solid*, g_room* room) {
    mover_brush_for_each_in_room(room, [](mover_brush_object* b) { portal_render_mover_brush(b); });
}

void portal_render_room_effects(g_solid* level, g_room* room) {
    if (gr_cull_bbox(&room->bbox_min, &room->bbox_max)) return;
    // Set before the draws because portal_add_object hands it on to callbacks queued in the room,
    // and cleared afterwards so that it never outlives the pass. The cull above returns before it
    // is set.
    Effects_level = level;
    bolt_room_render(room);
    if (!mirror_pass()) {
        blood_pools_draw_room(room);
        debris_render_room(room);
        glare_room_render(room);
    }
    Effects_level = nullptr;
}

void portal_render_visible_rooms(g_solid* level) {
    // Shared between calls, so a nested call would overwrite the list being walked; only the first
    // n entries belong to this view.
    static g_room* visible[PORTAL_VISIBLE_ROOMS_MAX];
    const int32_t n = portal_get_visible_rooms(visible);
    for (int32_t v = 0; v < n; ++v) {
        portal_set_room_clip(visible[v]);
        portal_render_room_objects(level, visible[v]);
    }
    // A second loop, so that the brushes of all visible rooms are in before the first effect is
    // drawn.
    for (int32_t v = 0; v < n; ++v) {
        portal_set_room_clip(visible[v]);
        portal_render_room_effects(level, visible[v]);
    }
    portal_set_room_clip(nullptr);
}

// A non-zero skip_rooms leaves out brushes and room effects, but the game's queued objects are
// still drawn.
void portal_render_objects(g_solid* level, uint8_t skip_rooms) {
    if (skip_rooms == 0) portal_render_visible_rooms(level);
    gameplay_render_queued_objects();
}

// True means only that the object was neither excluded nor culled. The cull uses centre, while the
// sorted draw is given position; both share the radius.
bool portal_add_object(int32_t handle, const vector3* position, const vector3* centre, float radius,
                       portal_draw_callback callback, uint8_t into_bsp, int32_t bsp_value, uint8_t excluded,
                       uint8_t cull) {
    if ((Portal_render_flags & PORTAL_RENDER_MIRROR_EXCLUDING) && excluded == 1) return false;
    if (cull && gr_cull_sphere(centre, radius)) return false;
    if (into_bsp) {
        // A full callback pool leaves the object out of this frame's sorted draw.
        bsp_insert_draw_callback(handle, callback, position, radius, bsp_value);
    } else {
        // Outside the room-effects pass Effects_level is null, and that is what gets passed on
        // here.
        portal_queue_in_room(handle, Effects_level, callback);
    }
    return true;
}
