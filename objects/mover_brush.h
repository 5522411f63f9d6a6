// Mover brushes: level geometry (one g_solid from level section 0x2000) that a mover carries or
// that stands still and may break. Every brush is on the mover-brush list; those created with
// life are also on the breakable ring. The collision queries test each brush in its own frame.
// Main thread only; created by the level reader, destroyed by the object core.
#pragma once

#include <cstdint>

#include "objects/object.h"
#include "world/world_brush.h"

struct g_solid;

struct mover_brush_object {
    game_object head;
    mover_brush_object* next;           // the mover-brush list
    mover_brush_object* prev;
    mover_brush_object* breakable_next;  // the breakable ring
    mover_brush_object* breakable_prev;
    // The solid and the renderer's fields; its position and orientation point into head.
    world_brush world;
    int32_t words[3];                   // cleared at creation
    // Links of the room's moving-brush and static-brush rings.
    mover_brush_object* moving_next;
    mover_brush_object* moving_prev;
    mover_brush_object* static_next;
    mover_brush_object* static_prev;
};
OBJ_KIND_RECORD(mover_brush_object);

// Console switch mover_norender: while on, the portal renderer draws no mover brush.
extern bool Mover_norender;

mover_brush_object* mover_brush_create(int32_t uid, g_solid* solid, const vector3* position,
                                       const matrix3* orientation, float life);
void mover_brush_follow(mover_brush_object* brush);
void mover_brush_destroy(mover_brush_object* brush);
mover_brush_object* mover_brush_from_handle(object_handle handle);
mover_brush_object* mover_brush_find_by_uid(int32_t uid);
// The world's answers: a room's brushes in the renderer's order (at most WORLD_ROOM_BRUSHES_MAX),
// and the brush of a uid (null when none).
int32_t mover_brush_room_list(const g_room* room, world_brush** brushes);
world_brush* mover_brush_world_of_uid(int32_t uid);

// The list in creation order (first, then next; null at the end) and the breakable ring.
mover_brush_object* mover_brush_list_first();
mover_brush_object* mover_brush_list_next(const mover_brush_object* brush);
mover_brush_object* mover_brush_breakable_head();
int32_t mover_brush_breakable_count();
// Takes a brush off the breakable ring (the glass code, when it shatters one); idempotent.
void mover_brush_breakable_unlink(mover_brush_object* brush);
// Takes a brush off the mover-brush list; idempotent (the glass code and the destroy hook both
// may call it).
void mover_brush_list_unlink(mover_brush_object* brush);

// Every brush of the room: its moving-brush ring, then its static-brush ring (the renderer's
// order). fn(mover_brush_object*) must not relink brushes.
template <typename Fn>
void mover_brush_for_each_in_room(const g_room* room, Fn&& fn) {
    const obj_room_rings* rings = obj_room_rings_of(room);
    if (rings == nullptr) return;
    if (mover_brush_object* head = rings->moving_brushes) {
        mover_brush_object* b = head;
        do {
            fn(b);
            b = b->moving_next;
        } while (b != head);
    }
    if (mover_brush_object* head = rings->static_brushes) {
        mover_brush_object* b = head;
        do {
            fn(b);
            b = b->static_next;
        } while (b != head);
    }
}
