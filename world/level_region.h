// The game flow's per-level region tables that the level reader fills: 32 climbing regions
// (section 0x0D00) and 64 level regions (section 0x1100). The game flow tests points against
// them; the level unload empties them. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

constexpr int32_t LEVEL_CLIMB_REGION_MAX = 32;
constexpr int32_t LEVEL_REGION_MAX = 64;

enum : int32_t {
    LEVEL_REGION_SPHERE = 1,
    LEVEL_REGION_BOX = 2,          // along the axes
    LEVEL_REGION_ORIENTED_BOX = 3,
};

struct level_climb_region {
    int32_t type;
    vector3 position;
    matrix3 orientation;
    vector3 extents;               // full sizes, as read
};

struct level_region {
    int32_t kind;
    int32_t uid;
    int32_t flags;
    vector3 position;
    matrix3 orientation;
    float radius_squared;          // of the bounding sphere
    vector3 bounds_min;
    vector3 bounds_max;
    vector3 size;                  // as read (kinds 2 and 3)
    float value;
    uint8_t enabled;
};

// Acts on the player alone, and spares falls inside it their damage.
constexpr int32_t LEVEL_REGION_FLAG_PLAYER_ONLY = 0x40;
// A climbing region of this type is a fence.
constexpr int32_t LEVEL_CLIMB_FENCE = 2;

extern level_climb_region Level_climb_regions[LEVEL_CLIMB_REGION_MAX];
extern int32_t Level_climb_region_count;
extern level_region Level_regions[LEVEL_REGION_MAX];
extern int32_t Level_region_count;

void level_regions_reset();
// The first climbing region whose oriented box holds the point, or null.
const level_climb_region* level_find_climbing_region(const vector3* point);
// The first enabled region in table order that holds the point, or null. A region pushes along
// its orientation's forward row with its value as strength, against its squared radius.
const level_region* level_find_region(const vector3* point);
// An enabled player-only region at the point keeps falls from doing damage; disabled regions
// are skipped without hiding the ones after them.
bool level_region_blocks_fall_damage(const vector3* point);
level_region* level_find_region_by_uid(int32_t uid);
