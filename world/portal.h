// The portal renderer: for one camera, which rooms are visible and in what order (a walk through
// the portals that narrows a screen rectangle at each one), the sky room, the frustum narrowed to
// a room's rectangle, and two of the frame's three passes (world, and the passes after objects;
// objects/room_draw.h holds the objects pass between them). Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_room;
struct g_solid;
struct matrix3;
struct player;

// The list holds every room a frame can see; the traversal stops taking rooms once it is full.
constexpr int32_t PORTAL_VISIBLE_ROOMS_MAX = 1024;
// Room re-entry along another path can grow without bound on grids of rooms: one traversal
// enters rooms at most this often.
constexpr int32_t PORTAL_VISITS_MAX = 16384;
constexpr int32_t PORTAL_DEPTH_OFF_PATH = 255;

// Render flags of a world draw.
enum : uint32_t {
    PORTAL_RENDER_NO_PORTALS = 0x1,
    PORTAL_RENDER_MIRROR = 0x4,
    PORTAL_RENDER_MIRROR_EXCLUDING = 0x10,
};

// Room flags the traversal reads and sets.
enum : uint32_t {
    PORTAL_ROOM_CLOSED = 0x1,  // portals followed only from the camera room
    PORTAL_ROOM_SEEN = 0x200,
};

// Portal flags of one traversal.
enum : uint32_t {
    PORTAL_PROJECTED = 0x1,
    PORTAL_HIDDEN = 0x2,
};

// An object's draw callback: handle, and the level record of the pass (may be null).
using portal_draw_callback = void (*)(int32_t handle, g_solid* level);

// Console variables.
extern bool Show_portals;
extern bool Debug_portals;
extern bool Show_blue_portals;
extern bool Show_brush_types;
extern bool Disable_reflections;
extern int32_t Show_obj_times;
extern bool Draw_portal_objects;
extern bool Show_rooms;
extern bool Show_lightmaps;
extern bool Transparent_faces;
extern bool Fullbright;
extern bool Portals;
extern bool Draw_sky;
extern bool Show_portal_objects;
extern bool Show_invisible_faces;
extern bool Cull_to_portals;
extern bool Show_blocked_rooms;

// Render state.
extern uint32_t Portal_render_flags;
extern uint8_t Portal_in_object_draw;  // an object's draw callback runs
// The level's sky room of this traversal (null when none) and how far the sky pass moves the eye.
extern g_room* Portal_sky_room;
extern vector3 Portal_sky_eye_offset;
// Room entries of the last traversal (at most PORTAL_VISITS_MAX).
extern int32_t Portal_visits;

void portal_render_world(g_solid* level, g_room* camera_room, uint32_t flags, const matrix3* sky_orient);
void portal_render_end_frame(g_solid* level);
void portal_queue_in_room(int32_t handle, g_solid* level, portal_draw_callback callback);
void portal_set_room_clip(const g_room* room);
void portal_render_mirror(player* p);
void portal_level_reset();

// Fills rooms (at most PORTAL_VISIBLE_ROOMS_MAX) and returns the count.
int32_t portal_get_visible_rooms(g_room** rooms);
void portal_get_sky_room_box(vector3* min, vector3* max);

// The steps of a traversal.
void portal_traverse(g_solid* level, g_room* camera_room, uint32_t flags);
void portal_traverse_room(g_room* room, const float* rect, int32_t depth, uint32_t flags);
g_room* portal_find_sky_room(const g_solid* level);
void portal_reset_rooms(g_solid* level);
void portal_reset_portals(g_solid* level);
void portal_setup_sky_room(g_solid* level, g_room* sky);

// Picks the mirror of the frame from the visible rooms and draws its faces; the number of mirror
// faces drawn, 0 when none (the current mirror is then cleared).
int32_t mirror_pick(g_room** rooms, int32_t count);
