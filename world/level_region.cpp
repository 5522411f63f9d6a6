// The region tables of the level.
#include "world/level_region.h"

#include "core/intersect.h"

level_climb_region Level_climb_regions[LEVEL_CLIMB_REGION_MAX];
int32_t Level_climb_region_count;
level_region Level_regions[LEVEL_REGION_MAX];
int32_t Level_region_count;

void level_regions_reset() {
    Level_climb_region_count = 0;
    Level_region_count = 0;
}

const level_region* level_find_region(const vector3* point) {
    for (int32_t i = 0; i < Level_region_count; ++i) {
        const level_region& r = Level_regions[i];
        if (!r.enabled) continue;
        bool inside = false;
        if (r.kind == LEVEL_REGION_SPHERE) {
            vector3 d = {point->x - r.position.x, point->y - r.position.y, point->z - r.position.z};
            inside = d.x * d.x + d.y * d.y + d.z * d.z < r.radius_squared;
        } else if (r.kind == LEVEL_REGION_BOX) {
            inside = box_contains_point(point, &r.bounds_min, &r.bounds_max);
        } else if (r.kind == LEVEL_REGION_ORIENTED_BOX) {
            inside = obox_contains_point(point, &r.position, &r.orientation, &r.size);
        }
        if (inside) return &r;
    }
    return nullptr;
}

const level_climb_region* level_find_climbing_region(const vector3* point) {
    for (int32_t i = 0; i < Level_climb_region_count; ++i) {
        const level_climb_region& c = Level_climb_regions[i];
        if (obox_contains_point(point, &c.position, &c.orientation, &c.extents)) return &c;
    }
    return nullptr;
}
