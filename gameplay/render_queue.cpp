// The frame's render queue: the objects found visible in the rooms drawn this frame, and their
// queueing with the portal renderer.
#include "gameplay/gameplay.h"

#include "graphics/gr_vertex.h"
#include "objects/object.h"
#include "objects/object_draw.h"
#include "world/portal.h"

// Collects the handles of objects in view from the visible rooms, then draws them in that order.
// Each frame needs a clear, a visibility update and a render pass, in that sequence. Handles are
// stored instead of pointers, so an object that no longer resolves at drawing time is skipped.
int32_t Render_queue[GAMEPLAY_RENDER_QUEUE_MAX];
int32_t Render_queue_count = 0;

namespace {

bool listed_type(int32_t type) {
    return type == OBJ_ENTITY || type == OBJ_ITEM || type == OBJ_WEAPON || type == OBJ_CLUTTER ||
           type == OBJ_CORPSE || type == OBJ_EFFECT;
}

}  // namespace

void gameplay_render_queue_clear() { Render_queue_count = 0; }

void gameplay_update_visibility() {
    g_room* rooms[PORTAL_VISIBLE_ROOMS_MAX];
    const int32_t n = portal_get_visible_rooms(rooms);
    for (int32_t i = 0; i < n; ++i) {
        obj_room_rings* rings = obj_room_rings_of(rooms[i]);
        if (rings == nullptr) continue;
        game_object* obj = rings->objects;
        // The count ends the walk, as the links of a ring need not reach null.
        for (int32_t k = 0; k < rings->object_count && obj != nullptr; ++k, obj = obj->room_next) {
            if (obj_is_hidden(obj) || (obj->frame_state & OBJ_FRAME_QUEUED)) continue;
            if (gr_cull_sphere(&obj->position, obj->radius)) continue;
            // Set even for types that are not queued, or when the queue is full.
            obj->flags |= OF_IN_VIEW;
            if (listed_type(obj->type) && Render_queue_count < GAMEPLAY_RENDER_QUEUE_MAX)
                Render_queue[Render_queue_count++] = obj->handle;
        }
    }
}

void gameplay_render_queued_objects() {
    for (int32_t i = 0; i < Render_queue_count; ++i)
        if (game_object* obj = obj_from_handle(Render_queue[i])) obj_render_by_type(obj);
}
