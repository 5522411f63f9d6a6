// Respawn points and the spawn choice.
#include "multiplayer/respawn_points.h"

#include <cmath>
#include <cstring>

#include "core/random.h"
#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"

// Holds the level's respawn points in a fixed array and chooses one for a spawn. Points are added
// after a reset; multi_find_spawn_point then keeps those the team and bot rules allow, drops those
// too close to a living entity, and picks one of the rest at random. If none qualifies, it eases
// the distance step by step.
respawn_point Multi_respawn_points[MULTI_MAX_RESPAWN_POINTS];
int32_t Multi_respawn_point_count;
// Replaceable generator for the pick. It must not return a negative number, since the remainder is
// used as an array index.
int (*Multi_spawn_rand)() = zq2::rand;

namespace {

constexpr float NO_ENTITY_DISTANCE = 100000.0f;

// The bot rule holds in every game, the colour rules only in team games, where a team other than
// red or blue gets no point.
bool point_allowed(const respawn_point& r, int32_t team, bool team_game, bool for_bot)
{
    if (for_bot && !r.bots_allowed) return false;
    if (!team_game) return true;
    if (team == TEAM_RED) return r.red_allowed != 0;
    if (team == TEAM_BLUE) return r.blue_allowed != 0;
    return false;
}

}  // namespace

// Only the count is reset; multi_add_respawn_point clears each old entry when it reuses it.
void multi_reset_respawn_points() { Multi_respawn_point_count = 0; }

int32_t multi_add_respawn_point(const char* name, int32_t team, const vector3* position, const matrix3* orientation,
                                bool red_allowed, bool blue_allowed, bool bots_allowed)
{
    if (Multi_respawn_point_count >= MULTI_MAX_RESPAWN_POINTS) return -1;
    respawn_point& r = Multi_respawn_points[Multi_respawn_point_count++];
    // Also supplies the closing zero that strncpy leaves out when it cuts a long name.
    r = {};
    // The level allows 31 characters; the point keeps 15.
    if (name != nullptr) std::strncpy(r.name, name, sizeof r.name - 1);
    r.team = uint8_t(team);
    if (position != nullptr) r.position = *position;
    if (orientation != nullptr)
        r.orientation = *orientation;
    else
        matrix_identity(&r.orientation);
    r.red_allowed = red_allowed;
    r.blue_allowed = blue_allowed;
    r.bots_allowed = bots_allowed;
    return 0;
}

// With no living entity within the starting distance, returns that distance and leaves nearest
// unwritten.
float multi_nearest_entity_point(const vector3* point, vector3* nearest)
{
    float best = NO_ENTITY_DISTANCE;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (entity_is_dead(e) || (e->head.flags & OF_DELETED)) continue;
        const vector3& p = e->head.position;
        // Sum of the axis differences, not the straight line: an entity 1 away on each axis counts
        // as 3.
        const float d = std::fabs(p.x - point->x) + std::fabs(p.y - point->y) + std::fabs(p.z - point->z);
        if (d < best) {
            best = d;
            if (nearest != nullptr) *nearest = p;
        }
    }
    return best;
}

int32_t multi_find_spawn_point(int32_t team, vector3* position, matrix3* orientation, bool for_bot)
{
    if (Multi_respawn_point_count <= 0) {
        *position = {0.0f, 0.0f, 0.0f};
        matrix_identity(orientation);
        return -1;
    }
    const bool team_game = multi_is_team_game();
    int32_t candidates[MULTI_MAX_RESPAWN_POINTS];
    // Clearances 2.1, 1.1 and 0.1; then the first point, whatever it allows.
    for (float d = 2.1f; d > 0.0f; d -= 1.0f) {
        int32_t n = 0;
        for (int32_t i = 0; i < Multi_respawn_point_count; ++i) {
            const respawn_point& r = Multi_respawn_points[i];
            if (!point_allowed(r, team, team_game, for_bot)) continue;
            vector3 ignored;
            // With the closest entity at 1.5, a point fails the 2.1 round and passes the 1.1
            // round.
            if (multi_nearest_entity_point(&r.position, &ignored) > d) candidates[n++] = i;
        }
        if (n > 0) {
            const respawn_point& r = Multi_respawn_points[candidates[Multi_spawn_rand() % n]];
            *position = r.position;
            *orientation = r.orientation;
            return 0;
        }
    }
    *position = Multi_respawn_points[0].position;
    *orientation = Multi_respawn_points[0].orientation;
    // The fallback also reports 0; -1 is returned only when the level has no points.
    return 0;
}
