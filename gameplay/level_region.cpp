// The region tables of the level.
#include "gameplay/level_region.h"

level_climb_region Level_climb_regions[LEVEL_CLIMB_REGION_MAX];
int32_t Level_climb_region_count;
level_region Level_regions[LEVEL_REGION_MAX];
int32_t Level_region_count;

void level_regions_reset() {
    Level_climb_region_count = 0;
    Level_region_count = 0;
}
