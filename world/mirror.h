// Mirrors: up to 16 planar mirrors from level section 0x7677, matched after the level walk with
// the mirror rooms of the static solid; each frame the first visible mirror room picks its
// mirror, whose faces are drawn translucent and through which the scene is drawn once more.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_room;
struct g_solid;
struct player;
struct stream_reader;

constexpr int32_t MIRROR_MAX = 16;
constexpr uint32_t MIRROR_FACE_MODE = 0x418021;

struct mirror_record {
    vector3 normal;
    float distance;      // a point p lies on the mirror when normal . p + distance = 0
    float depth;         // 1 / the file value
    float reflectivity;  // the file byte / 128
    uint8_t flag;        // the mirror pass follows portals (mode 4) rather than every room (20)
    vector3 bbox_min;
    vector3 bbox_max;
    g_room* room;
};

extern mirror_record Mirrors[MIRROR_MAX];
extern int32_t Mirror_count;

// Section 0x7677.
bool level_file_read_mirrors(stream_reader* s);
// After the level walk: each mirror takes its room, or is removed.
void mirror_match_rooms(g_solid* static_solid);
// The current mirror of the frame (null when none) and the one mirror_render draws.
const mirror_record* mirror_current();
const mirror_record* mirror_drawn();
void mirror_clear_current();
// The alpha byte of a mirror's faces for a reflectivity (detail option 14 on).
uint8_t mirror_face_alpha(float reflectivity);
void mirror_render(player* p, g_solid* solid, int32_t argument);
// Level unload.
void mirror_level_unload();
