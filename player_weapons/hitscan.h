// Hit-scan shots and melee strikes: the stepped ray of one bullet through the level and the
// objects near it, what the first thing hit takes and shows, glass and brushes that a bullet
// breaks and passes, and the impact throttles that bound what automatic fire leaves behind.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "objects/object.h"

struct entity;
struct g_solid;
struct gun;
struct game_object;
struct weapon_stats;

// What one shot carries; the families keep the values and pass pointers to them.
struct shot_info {
    const float* damage;
    const int32_t* ammunition;  // an ammo type
    object_handle ignore;       // -1 none
};

constexpr float SHOT_RANGE = 500.0f;
constexpr float SHOT_SEGMENT = 10.0f;
constexpr float SHOT_SEGMENT_OVERLAP = 0.5f;
constexpr uint32_t SHOT_LINE_FLAGS = 0x50;
constexpr int32_t SHOT_MAX_ROOMS = 64;
constexpr float SHOT_PASS_STEP = 0.0011f;  // past a broken pane
constexpr int32_t SHOT_MAX_PASSES = 16;
constexpr int32_t SHOT_RAY_SLOTS = 8;

// The ray of one shot: hit (face null and object -1 when nothing), the solid hit (null when
// none) and where the ray ends. The ignored object is passed through. True.
bool gun_trace_shot(gun* g, entity* shooter, const vector3* start, const matrix3* orientation, collide_hit* hit,
                    g_solid** solid, vector3* end, float range, object_handle ignore);
// One bullet of range 500; start ends where the last pass began. True.
bool gun_fire_bullet(gun* g, vector3* start, const matrix3* orientation, entity* shooter, const shot_info* info,
                     bool count_shot);
void gun_shot_impact_fx(gun* g, const collide_hit* hit, g_solid* solid, const shot_info* info);
void gun_shot_hit_object(gun* g, const collide_hit* hit, g_solid* solid, const vector3* end,
                         const matrix3* orientation, const shot_info* info);
bool gun_melee_strike(gun* g, const vector3* start, const matrix3* orientation, entity* striker,
                      const shot_info* info, float reach);
// The pieces of the object pass other traces share. The statistics block a shooter's shots count
// in (a bot's, else its player's; null otherwise). The nearest hit of the segment [p0, *p1] on a
// world box, or on the object's mesh: the hit and *p1 at its point. Whether a hit on a player's
// body marks its HUD direction: not between team mates of a team match without friendly fire.
weapon_stats* shot_stats_of(entity* e);
bool shot_segment_box(const vector3& min, const vector3& max, const vector3& p0, vector3* p1, collide_hit* hit);
bool shot_segment_mesh(game_object* obj, const vector3& p0, vector3* p1, collide_hit* hit);
bool shot_marks_player(const game_object* target, const entity* shooter);
// A muzzle point behind level geometry as seen from the eye becomes the eye position.
void gun_fix_muzzle_pos(entity* e, vector3* point);

// The damage of a shell (ammunition 3 and 7) at distance d from the shooter.
float shot_shell_damage(float distance, bool sp_player_shooter);
// Death direction 4 (from behind), 5 (front), 6 (towards the right side) or 7 (left) of a shot.
int32_t shot_death_direction(const entity* e, const vector3* shot_forward);

struct shot_ray {
    vector3 start, end;
    timestamp expires;
};
extern shot_ray Shot_rays[SHOT_RAY_SLOTS];
extern int32_t Shot_ray_next;
