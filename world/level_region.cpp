// The region tables of the level.
#include "world/level_region.h"

#include "core/intersect.h"

// Keeps the current level's climbing and level regions and answers which of them holds a point.
// The lookups scan from entry 0 up to the count, so table order decides between overlapping
// regions. The reset only zeroes the counts: old entries stay in memory but are out of reach, and
// a pointer returned earlier then refers to a slot that the next level may fill.
level_climb_region Level_climb_regions[LEVEL_CLIMB_REGION_MAX];
int32_t Level_climb_region_count;
level_region Level_regions[LEVEL_REGION_MAX];
int32_t Level_region_count;

void level_regions_reset() {
    Level_climb_region_count = 0;
    Level_region_count = 0;
}

namespace {

bool region_contains(const level_region& r, const vector3* point) {
    if (r.kind == LEVEL_REGION_SPHERE) {
        vector3 d = {point->x - r.position.x, point->y - r.position.y, point->z - r.position.z};
        // Squared lengths spare a square root, and the test is strict: with radius_squared 25, a
        // point exactly 5 away is outside.
        return d.x * d.x + d.y * d.y + d.z * d.z < r.radius_squared;
    }
    if (r.kind == LEVEL_REGION_BOX) return box_contains_point(point, &r.bounds_min, &r.bounds_max);
    if (r.kind == LEVEL_REGION_ORIENTED_BOX) return obox_contains_point(point, &r.position, &r.orientation, &r.size);
    return false;
}

}  // namespace

const level_region* level_find_region(const vector3* point) {
    for (int32_t i = 0; i < Level_region_count; ++i)
        if (Level_regions[i].enabled && region_contains(Level_regions[i], point)) return &Level_regions[i];
    return nullptr;
}

bool level_region_blocks_fall_damage(const vector3* point) {
    for (int32_t i = 0; i < Level_region_count; ++i) {
        const level_region& r = Level_regions[i];
        // Scanning goes on past regions without the flag, which level_find_region could have
        // returned first.
        if (r.enabled == 1 && (r.flags & LEVEL_REGION_FLAG_PLAYER_ONLY) && region_contains(r, point)) return true;
    }
    return false;
}

level_region* level_find_region_by_uid(int32_t uid) {
    for (int32_t i = 0; i < Level_region_count; ++i)
        if (Level_regions[i].uid == uid) return &Level_regions[i];
    return nullptr;
}

const level_climb_region* level_find_climbing_region(const vector3* point) {
    for (int32_t i = 0; i < Level_climb_region_count; ++i) {
        const level_climb_region& c = Level_climb_regions[i];
        if (obox_contains_point(point, &c.position, &c.orientation, &c.extents)) return &c;
    }
    return nullptr;
}
