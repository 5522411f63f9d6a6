// Autoaim for controller players: the enemy nearest the aim line slows the look rates while
// the aim is on it and, while the player strafes, turns the view toward it.
// Main thread only; one step per local player and frame, from the player update.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct player;
struct entity;

// The tuning, console commands of one float each.
extern float Aa_turn_rate_min, Aa_turn_rate_max, Aa_turn_rate_min_dist, Aa_turn_rate_max_dist;
extern float Aa_slowdown_factor_min, Aa_slowdown_factor_max, Aa_slowdown_rate, Aa_turn_change_rate;
// Radians per second, shared by all local players.
extern float Autoaim_turn_rate;

constexpr int32_t AUTOAIM_MAX_CANDIDATES = 10;

void autoaim_do_frame(player* p);
void autoaim_turn_toward(player* p, float distance);
void autoaim_reset();
// The target while it resolves, else -1 (and forgotten).
object_handle autoaim_get_target(player* p);
bool autoaim_target_is_enemy(player* p);
bool autoaim_target_is_friend(player* p);
bool autoaim_has_enemy_lock(player* p);
bool autoaim_has_friend_lock(player* p);

// The slowdown floor at the distance; the near factor when the two distances are equal.
float autoaim_slowdown_floor(float distance);
// The goal turn rate at the distance: the maximum near, the minimum far, a line between.
float autoaim_goal_rate(float distance);
// Score of the entity as a candidate for the viewer's aim (-1 when it fails the test).
float autoaim_candidate_score(const entity* viewer, const entity* e);
