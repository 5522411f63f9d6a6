// The portal renderer. The visible room list is the one record every later pass of the frame
// reads (fast renderer, chunks, shadows, the BSP draw), so it is filled once per world draw.
#include "world/portal.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/intersect.h"
#include "core/matrix.h"
#include "graphics/sprite_batch.h"
#include "core/timer.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "world/bsp.h"
#include "world/dynamic_chunk.h"
#include "world/fast_renderer.h"
#include "world/level_solid.h"
#include "world/level_vb.h"
#include "world/mirror.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/world_game_calls.h"

// Works out which rooms the current view sees and runs the world passes from that list.
// portal_render_world walks the portals from the camera room, adds the sky room, gives each child
// room it can see to one visible parent, rebuilds stale chunks and starts the fast renderer.
// portal_render_end_frame then draws from the same list and stored flags, so it must follow
// portal_render_world. Room depths and seen bits, and the portal flags, are the walk's scratch
// state and are reset before it starts.
bool Show_portals;
bool Debug_portals;
bool Show_blue_portals;
bool Show_brush_types;
bool Disable_reflections;
int32_t Show_obj_times;
bool Draw_portal_objects = true;
bool Show_rooms;
bool Show_lightmaps;
bool Transparent_faces;
bool Fullbright;
bool Portals = true;
bool Draw_sky = true;
bool Show_portal_objects;
bool Show_invisible_faces;
bool Cull_to_portals = true;
bool Show_blocked_rooms;

CONSOLE_BOOL(Cmd_show_portals, "show_portals", Show_portals);
CONSOLE_BOOL(Cmd_debug_portals, "debug_portals", Debug_portals);
CONSOLE_BOOL(Cmd_show_blue_portals, "show_blue_portals", Show_blue_portals);
CONSOLE_BOOL(Cmd_show_brush_types, "show_brush_types", Show_brush_types);
CONSOLE_BOOL(Cmd_no_reflections, "no_reflections", Disable_reflections);
namespace {
void show_obj_times() {
    if (Console_run) {
        console_get_arg(CONSOLE_ARG_INT);
        Show_obj_times = Console_arg_int;
    }
    if (Console_help) console_printf("Usage: show_obj_times <N>\n");
    if (Console_status) console_printf("show_obj_times is %d\n", Show_obj_times);
}
}  // namespace
CONSOLE_COMMAND(Cmd_show_obj_times, "show_obj_times", "Set the number of portal objects to show times for",
                show_obj_times);
CONSOLE_BOOL(Cmd_draw_portal_objects, "draw_portal_objects", Draw_portal_objects);
CONSOLE_BOOL(Cmd_show_rooms, "show_rooms", Show_rooms);
CONSOLE_BOOL(Cmd_show_lightmaps, "show_lightmaps", Show_lightmaps);
CONSOLE_BOOL(Cmd_transparent_faces, "transparent_faces", Transparent_faces);
CONSOLE_BOOL(Cmd_fullbright, "fullbright", Fullbright);
CONSOLE_BOOL(Cmd_portals, "portals", Portals);
CONSOLE_BOOL(Cmd_draw_sky, "draw_sky", Draw_sky);
CONSOLE_BOOL(Cmd_show_portal_objects, "show_portal_objects", Show_portal_objects);
CONSOLE_BOOL(Cmd_show_invisible_faces, "show_invisible_faces", Show_invisible_faces);
CONSOLE_BOOL(Cmd_cull_to_portals, "cull_to_portals", Cull_to_portals);
CONSOLE_BOOL(Cmd_show_blocked_rooms, "show_blocked_rooms", Show_blocked_rooms);

uint32_t Portal_render_flags;
uint8_t Portal_in_object_draw;
g_room* Portal_sky_room;
vector3 Portal_sky_eye_offset;
int32_t Portal_visits;

namespace {

// In draw order; the rooms belong to the level, so the pointers hold only as long as it does.
g_room* Visible[PORTAL_VISIBLE_ROOMS_MAX];
int32_t Visible_count;
// The one room whose portals are followed even when it is marked PORTAL_ROOM_CLOSED.
g_room* Camera_room;
// Set by portal_traverse and read when portals are projected, so portal_traverse_room called alone
// works with the eye of the last traversal.
vector3 Eye;

// Tests the flags kept from the last portal_render_world, which lets the end-frame pass know its
// kind without a parameter.
bool mirror_pass() { return (Portal_render_flags & PORTAL_RENDER_MIRROR) != 0; }

// A full list drops the room. The walk checks for space itself, so this guard matters for the sky
// room.
void append_visible(g_room* room) {
    if (Visible_count < PORTAL_VISIBLE_ROOMS_MAX) Visible[Visible_count++] = room;
}

// A room seen again moves to the end of the list: it is drawn after every room it was seen through.
void move_to_end(g_room* room) {
    g_room** end = Visible + Visible_count;
    g_room** at = std::find(Visible, end, room);
    if (at == end) return;
    // The other rooms keep their order: moving B in A B C D gives A C D B.
    std::rotate(at, at + 1, end);
}

void full_screen(float* r) {
    r[0] = 0.0f;
    r[1] = 0.0f;
    r[2] = static_cast<float>(gr_screen.width);
    r[3] = static_cast<float>(gr_screen.height);
}

// Leaves either a screen rectangle or PORTAL_HIDDEN on the portal. An eye within 1 unit of the
// portal's box gets the full screen, since a box around the eye has no useful projection and the
// room behind would vanish while walking through.
void project_portal(g_portal* p) {
    if (box_expanded_contains_point(&Eye, 1.0f, &p->bbox_min, &p->bbox_max)) {
        full_screen(p->screen_rect);
    } else if (gr_cull_bbox(&p->bbox_min, &p->bbox_max) ||
               !gr_bbox_screen_rect(&p->bbox_min, &p->bbox_max, &p->screen_rect[0], &p->screen_rect[1],
                                    &p->screen_rect[2], &p->screen_rect[3])) {
        p->render_flags |= PORTAL_HIDDEN;
    }
}

}  // namespace

g_room* portal_find_sky_room(const g_solid* level) {
    if (!Draw_sky || level == nullptr) return nullptr;
    for (g_room* room = level->regular_rooms; room != nullptr; room = room->next_regular)
        if (room->flags & G_ROOM_SKY) return room;
    return nullptr;
}

// Depth 255 means not on the current path. Without clearing the seen bit, a room from the last
// traversal would be taken as already listed and never be appended.
void portal_reset_rooms(g_solid* level) {
    for (g_room* room = level->regular_rooms; room != nullptr; room = room->next_regular) {
        room->traversal_depth = PORTAL_DEPTH_OFF_PATH;
        room->flags &= ~PORTAL_ROOM_SEEN;
    }
}

void portal_reset_portals(g_solid* level) {
    for (g_portal* p = level->portals; p != nullptr; p = p->next) p->render_flags = 0;
}

// Enters a room through rect (null: the whole screen) and recurses into the rooms whose portals
// overlap it. The room keeps the union of the rectangles it was entered with, while each path goes
// on with its own narrower one. Entering again is normal, because another path may show more of
// the rooms behind.
void portal_traverse_room(g_room* room, const float* rect, int32_t depth, uint32_t flags) {
    if (room->flags & (G_ROOM_SKY | G_ROOM_DETAIL | G_ROOM_BROKEN)) return;
    if (Portal_visits >= PORTAL_VISITS_MAX) return;
    float whole[4];
    if (rect == nullptr) {
        full_screen(whole);
        rect = whole;
    }
    if (!(room->flags & PORTAL_ROOM_SEEN)) {
        // Returns before the seen bit is set, so a room without a place in the list is neither
        // drawn nor walked through.
        if (Visible_count >= PORTAL_VISIBLE_ROOMS_MAX) return;
        append_visible(room);
        std::memcpy(room->screen_rect, rect, sizeof room->screen_rect);
    } else {
        // The union may cover screen that no path shows: {0,0,100,100} and {200,50,300,150} give
        // {0,0,300,150}. Clipping to it keeps too much rather than too little.
        float* r = room->screen_rect;
        r[0] = std::min(r[0], rect[0]);
        r[1] = std::min(r[1], rect[1]);
        r[2] = std::max(r[2], rect[2]);
        r[3] = std::max(r[3], rect[3]);
        move_to_end(room);
    }
    ++Portal_visits;
    room->flags |= uint32_t{G_ROOM_DRAWN} | uint32_t{PORTAL_ROOM_SEEN};
    // Marks the room as on the current path; the caller sets it back to PORTAL_DEPTH_OFF_PATH
    // after the return.
    room->traversal_depth = depth;

    if ((flags & PORTAL_RENDER_NO_PORTALS) || ((room->flags & PORTAL_ROOM_CLOSED) && room != Camera_room)) return;
    for (int32_t i = 0; i < room->portal_count && i < G_ROOM_MAX_PORTALS; ++i) {
        g_portal* p = room->portals[i];
        if (p == nullptr) continue;
        g_room* other = p->room_a == room ? p->room_b : p->room_a;
        // Rooms on the path have a smaller depth, which stops the walk from turning back. On a
        // path A 0, B 1, C 2, room C skips A and B but enters a room still at 255 with depth 3.
        if (other == nullptr || other->traversal_depth < room->traversal_depth) continue;
        // The eye is fixed during a traversal, so one projection per portal serves every later
        // entry.
        if (!(p->render_flags & PORTAL_PROJECTED)) {
            p->render_flags |= PORTAL_PROJECTED;
            project_portal(p);
        }
        if (p->render_flags & PORTAL_HIDDEN) continue;
        const float* q = p->screen_rect;
        // Overlap of the path's rectangle and the portal's: {0,0,640,480} with {500,100,700,300}
        // gives {500,100,640,300}. Rectangles that only touch have no area and end the path.
        float cut[4] = {std::max(rect[0], q[0]), std::max(rect[1], q[1]), std::min(rect[2], q[2]), std::min(rect[3], q[3])};
        if (cut[0] < cut[2] && cut[1] < cut[3]) {
            portal_traverse_room(other, cut, depth + 1, flags);
            // Frees the room for other paths; otherwise its old depth could keep a shallower or
            // deeper room from entering it properly.
            other->traversal_depth = PORTAL_DEPTH_OFF_PATH;
        }
    }
}

// Refreshes the eye, the counters and the scratch flags, then fills the list. A null level leaves
// it empty with no sky room.
void portal_traverse(g_solid* level, g_room* camera_room, uint32_t flags) {
    gr_get_view(&Eye, nullptr);
    Visible_count = 0;
    Portal_visits = 0;
    if (level == nullptr) {
        Portal_sky_room = nullptr;
        return;
    }
    Portal_sky_room = portal_find_sky_room(level);
    portal_reset_rooms(level);
    portal_reset_portals(level);
    // Following portals needs a camera room and at least two regular rooms. Otherwise the loop
    // below lists rooms with the full screen and without recursion.
    const bool follow = Portals && level->regular_rooms != nullptr && level->regular_rooms->next_regular != nullptr &&
                        camera_room != nullptr;
    if (follow) {
        portal_traverse_room(camera_room, nullptr, 0, flags);
        return;
    }
    // When portals are not followed, a mirror pass takes only rooms whose box meets the mirror's
    // box; with no current mirror it takes them all.
    const mirror_record* mirror = (flags & PORTAL_RENDER_MIRROR) ? mirror_current() : nullptr;
    for (g_room* room = level->regular_rooms; room != nullptr; room = room->next_regular) {
        if (mirror != nullptr && !intersect_box_box(&room->bbox_min, &room->bbox_max, &mirror->bbox_min, &mirror->bbox_max))
            continue;
        portal_traverse_room(room, nullptr, 0, flags | PORTAL_RENDER_NO_PORTALS);
    }
}

void portal_setup_sky_room(g_solid*, g_room* sky) {
    vector3 eye;
    gr_get_view(&eye, nullptr);
    const float s = Level_sky_scale;  // chosen by the previous frame's sky pass
    // The eye minus the scaled centre of the sky room's box. With scale 0.5, box x from 100 to 300
    // and eye x 20, the offset is 20 - 0.5 * (50 + 150) = -80.
    Portal_sky_eye_offset = {eye.x - 0.5f * (s * sky->bbox_min.x + s * sky->bbox_max.x),
                             eye.y - 0.5f * (s * sky->bbox_min.y + s * sky->bbox_max.y),
                             eye.z - 0.5f * (s * sky->bbox_min.z + s * sky->bbox_max.z)};
    if (sky->fast_mesh == nullptr) return;
    // Appended after the walk, so the sky room is last in the list. It gets no screen rectangle,
    // which is why the clip code treats it apart.
    append_visible(sky);
    for (int32_t i = 0, n = g_room_list_count(&sky->child_rooms); i < n; ++i) {
        g_room* child = g_room_list_get(&sky->child_rooms, i);
        if (child != nullptr && !(child->flags & G_ROOM_ALL_FACES_UNTOUCHABLE) && child->fast_mesh != nullptr)
            child->parent_room = sky;
    }
}

// Null or the sky room asks for the unnarrowed frustum. With Cull_to_portals off nothing is
// touched, so culling uses whatever frustum is already set.
void portal_set_room_clip(const g_room* room) {
    if (!Cull_to_portals) return;
    if (room == nullptr || room == Portal_sky_room) {
        gr_frustum_from_rect(true, 0, 0, 0, 0);
        return;
    }
    gr_frustum_from_rect(false, room->screen_rect[0], room->screen_rect[1], room->screen_rect[2], room->screen_rect[3]);
}

namespace {

// The first visible room that sees a child room draws it this frame.
void claim_child_rooms() {
    for (int32_t v = 0; v < Visible_count; ++v) {
        g_room* r = Visible[v];
        r->frame_stamp = Render_frame_number;
        const int32_t n = g_room_list_count(&r->child_rooms);
        if (n == 0) continue;
        portal_set_room_clip(r == Portal_sky_room ? nullptr : r);
        for (int32_t i = 0; i < n; ++i) {
            g_room* s = g_room_list_get(&r->child_rooms, i);
            // A current stamp means an earlier room in the list has claimed the child, which keeps
            // a child shared by two visible rooms from being drawn twice.
            if (s == nullptr || s->frame_stamp >= Render_frame_number) continue;
            // Tested before stamping, so a child outside this room's narrowed frustum can still be
            // claimed by a later room. Sky children skip the test because the sky pass moves the
            // eye.
            if (r != Portal_sky_room && gr_cull_bbox(&s->bbox_min, &s->bbox_max)) continue;
            s->frame_stamp = Render_frame_number;
            s->parent_room = r;
        }
    }
    // Later steps would otherwise cull against the last room's rectangle.
    portal_set_room_clip(nullptr);
}

void update_chunks() {
    for (int32_t v = 0; v < Visible_count; ++v) {
        g_room* r = Visible[v];
        if (r->flags & G_ROOM_DECAL_CHUNKS_STALE) {
            // Cleared before the build, so a mark set again during it would survive to the next
            // draw.
            r->flags &= ~G_ROOM_DECAL_CHUNKS_STALE;
            dynamic_chunk_build_room_decals(r);
        }
        world_for_each_room_brush(r, [](world_brush* b) {
            if (b->solid == nullptr || !b->chunk_rebuild) return;
            b->chunk_rebuild = 0;
            dynamic_chunk_build_brush_decals(b);
        });
        for (int32_t i = 0, n = g_room_list_count(&r->child_rooms); i < n; ++i) {
            g_room* s = g_room_list_get(&r->child_rooms, i);
            // Only the room that claimed the child this frame rebuilds it. Children nobody
            // claimed, and locked ones, keep their stale marks until a later draw.
            if (s == nullptr || s->parent_room != r || s->frame_stamp != Render_frame_number ||
                (s->flags & G_ROOM_CHUNKS_LOCKED))
                continue;
            if (s->flags & G_ROOM_CHUNKS_STALE) {
                s->flags &= ~G_ROOM_CHUNKS_STALE;
                dynamic_chunk_build_room(s);
            }
            if (s->flags & G_ROOM_DECAL_CHUNKS_STALE) {
                s->flags &= ~G_ROOM_DECAL_CHUNKS_STALE;
                dynamic_chunk_build_room_decals(s);
            }
        }
    }
}

}  // namespace

// The flags and camera room are stored first because the steps below read them. Claiming must come
// before the chunk update, which checks parent_room and the frame stamp, and both before the draw
// that uses their results.
void portal_render_world(g_solid* level, g_room* camera_room, uint32_t flags, const matrix3*) {
    gr_set_color(255, 255, 255, 255);
    Portal_render_flags = flags;
    Camera_room = camera_room;
    portal_traverse(level, camera_room, flags);
    if (!Transparent_faces && !mirror_pass() && Portal_sky_room != nullptr) {
        portal_set_room_clip(Portal_sky_room);
        portal_setup_sky_room(level, Portal_sky_room);
        portal_set_room_clip(nullptr);
    }
    claim_child_rooms();
    update_chunks();
    fast_renderer_draw(flags);
}

void portal_queue_in_room(int32_t handle, g_solid* level, portal_draw_callback callback) {
    if (!Draw_portal_objects) return;
    ++Render_object_count;
    if (World_game_calls.mesh_queue_begin != nullptr) World_game_calls.mesh_queue_begin();
    // Set only while the callback runs; the queued meshes are drawn after it is back to 0.
    Portal_in_object_draw = 1;
    if (callback != nullptr) callback(handle, level);
    Portal_in_object_draw = 0;
    if (World_game_calls.mesh_queue_draw != nullptr) World_game_calls.mesh_queue_draw();
}

void portal_render_end_frame(g_solid* level) {
    dynamic_chunk_draw_list(&Chunk_vb_cache);
    sprbatch_frame_reset();
    fast_renderer_draw_bsp_pass();
    if (!mirror_pass() && World_game_calls.draw_before_sorted_faces != nullptr)
        World_game_calls.draw_before_sorted_faces(Visible, Visible_count);
    bsp_draw_sorted(level, Visible, Visible_count);
    // Comes after the sorted draw, so solids queued for freeing outlast the passes above.
    g_solid_free_queued();
    if (World_game_calls.draw_after_sorted_faces != nullptr) World_game_calls.draw_after_sorted_faces();
}

// No capacity is passed, so the caller's array must hold PORTAL_VISIBLE_ROOMS_MAX entries to take
// any list.
int32_t portal_get_visible_rooms(g_room** rooms) {
    std::copy(Visible, Visible + Visible_count, rooms);
    return Visible_count;
}

void portal_get_sky_room_box(vector3* min, vector3* max) {
    // Without a sky room both corners are zero, a box of no size at the origin.
    if (Portal_sky_room == nullptr) {
        *min = {0, 0, 0};
        *max = {0, 0, 0};
        return;
    }
    *min = Portal_sky_room->bbox_min;
    *max = Portal_sky_room->bbox_max;
}

void portal_render_mirror(player* p) { mirror_render(p, nullptr, 0); }

void portal_level_reset() {
    mirror_clear_current();
    level_solid_reset_mirror_faces();
}
