// The respawn points of the current match level (at most 32, from the level file) and the choice
// of where a player or bot appears: an allowed point clear of every living entity, at random.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

constexpr int32_t MULTI_MAX_RESPAWN_POINTS = 32;

struct respawn_point {
    char name[16];
    uint8_t team;  // kept, not read by the choice
    vector3 position;
    matrix3 orientation;
    uint8_t red_allowed;
    uint8_t blue_allowed;
    uint8_t bots_allowed;
};
extern respawn_point Multi_respawn_points[MULTI_MAX_RESPAWN_POINTS];
extern int32_t Multi_respawn_point_count;

void multi_reset_respawn_points();
// 0, or -1 when 32 points are held (the point is dropped). Names keep 15 characters.
int32_t multi_add_respawn_point(const char* name, int32_t team, const vector3* position, const matrix3* orientation,
                                bool red_allowed, bool blue_allowed, bool bots_allowed);
// 0, or -1 without points (the origin and identity then).
int32_t multi_find_spawn_point(int32_t team, vector3* position, matrix3* orientation, bool for_bot);
// The smallest Manhattan distance from the point to a living entity and that entity's position;
// 100000 without one.
float multi_nearest_entity_point(const vector3* point, vector3* nearest);
// The random numbers the choice draws (the game's own rand; tests fix the pick).
extern int (*Multi_spawn_rand)();
