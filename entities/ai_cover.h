// Cover: nav nodes held against a target within the fighting band, stepping away from a point
// along the node graph, and the lean and crouch permissions a held node gives.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct entity;
struct g_path_node;

// 0 the node covers, 1 unusable or the target beyond far_sq, 2 nearer than near_sq or outside the
// node's cone.
int32_t ai_evaluate_cover(const g_path_node* node, const vector3* target, float far_sq, float near_sq);
// A route to a cover node against the target entity; with take 1 the route is walked and its goal
// node reserved, otherwise only whether one exists is told.
bool ai_plan_cover_route(entity* e, int32_t take = 1);
void ai_go_to_cover(entity* e);
void ai_cover_arrived(entity* e);
void ai_cover_check(entity* e);
void ai_leave_cover(entity* e);
bool ai_take_cover_from(entity* e, const vector3* point);
void ai_random_node_route(entity* e);
// A gun starting to reload for an AI entity.
void ai_reload_take_cover(entity* e, int32_t ms);
// Leaning out of and crouching at the held node; a withheld lean because of a reload sets *reloading.
bool ai_may_lean_left(const entity* e, bool* reloading);
bool ai_may_lean_right(const entity* e, bool* reloading);
bool ai_may_crouch_at_cover(const entity* e);
// Clears the taken mark of the entity's cover node and forgets it.
void entity_release_node(entity* e);
