// Path following: each entity's place in the nav graph, route requests onto the graph's search,
// and the once-a-frame movement step toward a steering point along the route.
#pragma once

#include <cstdint>

#include "core/vector.h"
#include "entities/ai_seams.h"
#include "world/path_node.h"

struct entity;
struct game_object;

// Nav flag bits the AI reads from the level's file bits.
constexpr uint32_t NAV_CROUCH = 0x40;
constexpr uint32_t NAV_JUMP = 0x40000;
constexpr uint32_t NAV_CLIMB_START = 0x80000;
constexpr uint32_t NAV_CLIMB_END = 0x100000;

constexpr uint32_t NAV_TAKEN = NAV_NEVER_GOAL;  // reserved as cover by an entity
constexpr uint32_t NAV_LEAN_LEFT = 0x10000;
constexpr uint32_t NAV_LEAN_RIGHT = 0x20000;

// Starts walking the first length points the entity's route already holds.
void ai_start_route(entity* e, int32_t length);
bool ai_node_usable(const entity* e, const g_path_node* n);
uint32_t ai_team_passage_mask(int32_t team);
void ai_route_request_setup(entity* e, path_request* r);
bool ai_request_path(entity* e, g_path_node* node, bool keep_goal);
bool ai_move_unless_there(entity* e, const vector3* point, bool* arrived);
bool nav_find_node_near(const vector3* point, g_path_node** node, g_path_node** second);
bool nav_node_not_linked(const g_path_node* node, const g_path_node* other);
bool ai_get_target_position(const entity* e, vector3* out);
bool ai_nearest_reachable(entity* e, const vector3* point, vector3* out, g_path_node** node, g_path_node** second);
bool ai_replan_at_node(entity* e);
void nav_nodes_unowned_check();
void ai_give_way(entity* e, entity* other);
g_path_node* nav_node_at(int32_t index);
int32_t nav_node_index(const g_path_node* n);
