// Level sections of the navigation graph and the placed volumes, in the form of any version the
// game reads: nav points (0x20000), climb regions (0x0D00), level regions (0x1100) and level
// decals (0x1000). Fields are written in the order the game reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/vector.h"
#include "tools/kit/byte_writer.h"

struct kit_nav_point {
    int32_t uid = 0;
    float height = 2.0f;
    vector3 position = {0, 0, 0};
    float radius = 1.0f;
    // The whole word from version 213; older files keep 0x10, 0x8, 0x20 and 0x40 as bools.
    uint32_t flags = 0xE000;
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // with flag 0x8
    float cone_degrees = 90.0f;                               // with flag 0x8, from 214
    float aux = 0.0f;
    uint32_t object_uid = 0xFFFFFFFFu;                        // from 277
    std::vector<int32_t> event_uids;                          // more than 4 is fatal in the game
    std::vector<int32_t> neighbours;                          // table indices, at most 255
};

struct kit_climb_region {
    int32_t type = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector3 extents = {1, 1, 1};
};

struct kit_region {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t kind = 2;        // 1 sphere (radius), 2 box, 3 oriented box (size); others no shape
    float radius = 1.0f;
    vector3 size = {1, 1, 1};
    float value = 0.0f;
    int32_t flags = 0;
};

struct kit_level_decal {
    vector3 position = {0, 0, 0};
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector3 extents = {1, 1, 1};
    std::string bitmap;
    int32_t alpha = 255;
    bool keep_color = false;     // decal flag 0x20
    bool flag_4000 = false;      // from 265
    bool editor_only = false;    // from 294
    bool mirror_u = true;        // from 280
    bool mirror_v = true;        // from 280
    int32_t tiling = 0;          // 1 gives 0x40, 2 gives 0x80
    uint32_t blend = 0;          // from 261: 1 additive, 2 subtractive
};

// A mirror (section 0x7677): its plane, reflectivity byte (128 is full), depth and mode flag.
struct kit_mirror {
    vector3 normal = {0, 0, 1};
    float distance = 0.0f;
    uint8_t reflectivity = 64;
    float depth = 1.0f;
    bool flag = false;
};

// Counts written in place of the true ones (damaged files for tests) when not -1.
void kit_put_nav_points(kit_bytes* b, const std::vector<kit_nav_point>& nodes, int32_t version,
                        int64_t stated_count = -1);
void kit_put_climb_regions(kit_bytes* b, const std::vector<kit_climb_region>& regions, int64_t stated_count = -1);
void kit_put_regions(kit_bytes* b, const std::vector<kit_region>& regions, int64_t stated_count = -1);
void kit_put_mirrors(kit_bytes* b, const std::vector<kit_mirror>& mirrors, int64_t stated_count = -1);
void kit_put_level_decals(kit_bytes* b, const std::vector<kit_level_decal>& decals, int32_t version,
                          int64_t stated_count = -1);
