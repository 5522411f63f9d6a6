// What the static renderers read of the portal renderer and the mirrors: the visible room list
// of the current view (at most 1024, in traversal order), the sky room and the eye offset of
// the sky pass, and the mirror pick of the frame.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_room;

constexpr int32_t PORTAL_VISIBLE_ROOMS_MAX = 1024;

// Render flags of a world draw.
enum : uint32_t {
    PORTAL_RENDER_NO_PORTALS = 0x1,
    PORTAL_RENDER_MIRROR = 0x4,
    PORTAL_RENDER_MIRROR_EXCLUDING = 0x10,
};

// Fills rooms (at most PORTAL_VISIBLE_ROOMS_MAX) and returns the count.
int32_t portal_get_visible_rooms(g_room** rooms);
// The level's sky room (null when none) and how far the sky pass moves the eye back.
extern g_room* Portal_sky_room;
extern vector3 Portal_sky_eye_offset;
// Picks the mirror of the frame from the visible rooms; false when none (the current mirror is
// then cleared).
bool mirror_pick(g_room** rooms, int32_t count);
