// Cover nodes and repositioning.
#include "entities/ai_cover.h"

#include <cmath>

#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "multiplayer/multi.h"
#include "world/path_node.h"

namespace {

// Cover here is a graph node the entity holds in ai.cover_node, and the NAV_TAKEN flag on that
// node marks the reservation. Planning finds and reserves a node, ai_go_to_cover walks there in
// sub-mode 9, arrival switches to 10, and ai_cover_check then tests the node against the target
// and either plans again or leaves. Stepping away from a point works differently: it picks a
// neighbour of the current node and builds a two or three point route by hand, reserving nothing.
// Whoever replaces cover_node after a plan must release the old node first, or its mark stays set.
constexpr float STRAIGHT_BACK = -0.7071f;

// The horizontal unit direction from a to b (zero when they stand on one vertical).
vector3 flat_direction(const vector3& a, const vector3& b)
{
    vector3 d = {b.x - a.x, 0.0f, b.z - a.z};
    vector_normalize_safe(&d);
    return d;
}

float flat_distance(const vector3& a, const vector3& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Links are one-way entries, so this says nothing about a way back from to to from.
bool lists(const g_path_node* from, const g_path_node* to)
{
    for (int32_t i = 0; i < from->neighbour_count; ++i)
        if (from->neighbours[i] == to) return true;
    return false;
}

bool walks(const entity* e) { return !entity_is_flying(e) && !entity_is_swimming(e); }

bool in_cover_submode(const entity* e) { return e->ai_mode == AI_COMBAT && e->ai_submode == 10; }

// *reloading is written only when the reload alone withholds the lean, so the caller must clear it
// beforehand.
bool may_lean(const entity* e, int32_t state, uint32_t flag, bool* reloading)
{
    if (!in_cover_submode(e) || e->ai.cover_node == nullptr || !(e->ai.cover_node->flags & flag)) return false;
    if (!entity_has_state_anim(e, state)) return false;
    if (entity_is_reloading(e)) {
        if (reloading != nullptr) *reloading = true;
        return false;
    }
    return true;
}

}  // namespace

// The limits are squared distances and are tested before the cone. With ranges 5 and 30 the caller
// passes 25 and 900, so a target 20 away gives 400 and goes on to the cone test.
int32_t ai_evaluate_cover(const g_path_node* node, const vector3* target, float far_sq, float near_sq)
{
    if (node == nullptr || node->radius == 0.0f) return 1;
    const float d2 = vector_distance_squared(&node->position, target);
    if (d2 > far_sq) return 1;
    if (d2 < near_sq) return 2;
    if (!(node->flags & NAV_DIRECTIONAL)) return 0;
    const vector3 to = flat_direction(node->position, *target);
    // With cone_cos 0.5 a target 45 degrees off a level forward gives 0.71 and is covered, while
    // one 70 degrees off gives 0.34 and returns 2.
    return vector_dot(&to, &node->orientation.forward) < node->cone_cos ? 2 : 0;
}

void entity_release_node(entity* e)
{
    if (e->ai.cover_node != nullptr) e->ai.cover_node->flags &= ~NAV_TAKEN;
    e->ai.cover_node = nullptr;
}

// The old path is dropped before the search, even when take only asks whether a route exists.
bool ai_plan_cover_route(entity* e, int32_t take)
{
    const entity* t = entity_from_handle(e->ai_target);
    if (!entity_is_humanoid(e) || t == nullptr) return false;
    ai_clear_path(e);
    path_request r;
    ai_route_request_setup(e, &r);
    r.goal_mode = 3;
    // Ranges go into the request squared, the same form ai_evaluate_cover takes.
    r.goal_range = e->ai.attack_range_max * e->ai.attack_range_max;
    r.goal_range_min = e->ai.attack_range_min * e->ai.attack_range_min;
    r.target = t->head.position;
    if (Local_player_entity != nullptr) r.avoid_points[r.avoid_count++] = Local_player_entity->head.position;
    // The entity's own reservation must not keep it from its own node (a first sighting can cut
    // the run short); a node it holds that no longer covers fails the search's own test anyway.
    g_path_node* held = e->ai.cover_node;
    if (held != nullptr) held->flags &= ~NAV_TAKEN;
    const bool found = path_node_find_goal(&Path_node_table, &r);
    // The mark goes back on whatever the search found, because on a failure the entity still holds
    // this node.
    if (held != nullptr) held->flags |= NAV_TAKEN;
    if (take != 1) return found;
    if (!found || r.route_count < 2 || r.goal == nullptr) return false;
    ai_start_route(e, r.route_count);
    // Release comes before the new reservation: when the goal is the node already held, the other
    // order would leave it unmarked.
    entity_release_node(e);
    e->ai.cover_node = r.goal;
    r.goal->flags |= NAV_TAKEN;
    return true;
}

void ai_go_to_cover(entity* e)
{
    e->ai_flags |= AIF_FACE_TARGET;
    ai_set_submode(e, 9, 0);
}

void ai_cover_arrived(entity* e)
{
    e->ai_flags &= ~AIF_FACE_TARGET;
    ai_set_submode(e, 10, 0);
    e->ai.cover_is_crouch = e->ai.cover_node != nullptr && (e->ai.cover_node->flags & NAV_CROUCH) ? 1 : 0;
}

// Results 1 and 2 are treated alike: either one starts a new plan. Without a target the last
// cover_check value stays.
void ai_cover_check(entity* e)
{
    const entity* t = entity_from_handle(e->ai_target);
    if (t == nullptr) return;
    const float far = e->ai.attack_range_max, near = e->ai.attack_range_min;
    e->ai.cover_check = ai_evaluate_cover(e->ai.cover_node, &t->head.position, far * far, near * near);
    if (e->ai.cover_check == 0) return;
    if (ai_plan_cover_route(e, 1)) ai_go_to_cover(e);
    else ai_leave_cover(e);
}

void ai_leave_cover(entity* e)
{
    e->ai.cover_is_crouch = 0;
    ai_set_submode(e, 8, 0);
    timestamp_set_random(e->ai.lost_target_timer, 1000, 2000);
    timestamp_set_random(e->ai.cover_retry_timer, 1000, 2000);
    entity_release_node(e);
    if (entity_is_leaning_left(e)) entity_clear_lean_left(e);
    else if (entity_is_leaning_right(e)) entity_clear_lean_right(e);
}

// Works only from the nodes the entity stands on, with no graph search. It returns true once a
// route has been started; on false the old path has already been cleared.
bool ai_take_cover_from(entity* e, const vector3* point)
{
    g_path_node* cur = nav_node_at(e->ai.nav_node);
    if (cur == nullptr) return false;
    g_path_node* sec = nav_node_at(e->ai.nav_node2);
    ai_clear_path(e);
    path_request r;
    ai_route_request_setup(e, &r);  // the route's start point is the entity
    const vector3 at = e->head.position;
    const vector3 away = flat_direction(*point, at);

    g_path_node* b = cur;
    // sec has no link back to cur, so the walk can only go on to sec. It is refused when that
    // heads more than 135 degrees away from the escape direction.
    if (sec != nullptr && !lists(sec, cur)) {
        const vector3 d = flat_direction(cur->position, sec->position);
        if (vector_dot(&d, &away) < STRAIGHT_BACK) return false;
        b = sec;
    } else if (sec != nullptr) {
        // On a two-way link the end lying further along the escape direction becomes the base: 0.8
        // for sec against -0.8 for cur picks sec.
        const vector3 dc = flat_direction(at, cur->position), ds = flat_direction(at, sec->position);
        b = vector_dot(&ds, &away) > vector_dot(&dc, &away) ? sec : cur;
    }
    if (b->neighbour_count == 0) return false;

    g_path_node* chosen = nullptr;
    float best = -2.0f;
    for (int32_t i = 0; i < b->neighbour_count; ++i) {
        g_path_node* n = b->neighbours[i];
        // The loop also refreshes NAV_UNUSABLE on every neighbour it passes, for this entity's
        // size, team and way of moving.
        if (!ai_node_usable(e, n)) {
            n->flags |= NAV_UNUSABLE;
            continue;
        }
        n->flags &= ~NAV_UNUSABLE;
        const vector3 d = flat_direction(b->position, n->position);
        const float dot = vector_dot(&d, &away);
        if (chosen == nullptr || dot > best) {
            chosen = n;
            best = dot;
        }
    }
    if (chosen == nullptr) return false;

    e->ai.route[0] = &e->ai.route_start;
    e->ai.route[1] = b;
    // Even the best neighbour leads back toward the point, so the route ends at b, unless the
    // entity is already inside it and would gain nothing.
    if (best < STRAIGHT_BACK) {
        if (path_node_reach_test(&at, e->ai.nav_radius, e->ai.nav_height, walks(e), b, 0.0f) == PATH_NODE_INSIDE)
            return false;
        ai_start_route(e, 2);
        return true;
    }
    // Going on to cur or sec would only walk back along the link the entity stands on.
    if (chosen == cur || chosen == sec) return false;
    // From a single node the step must gain distance. A node 12 from the point with radius 3 and a
    // body radius of 1 counts as 10, so an entity already 10 away refuses it.
    if (sec == nullptr &&
        flat_distance(chosen->position, *point) - (chosen->radius - e->ai.nav_radius) <= flat_distance(at, *point))
        return false;
    e->ai.route[2] = chosen;
    ai_start_route(e, 3);
    return true;
}

void ai_random_node_route(entity* e)
{
    // An empty table must return here, since the count is the divisor below.
    if (Path_node_table.count <= 0) return;
    g_path_node* n = Path_node_table.nodes[zq2::rand() % Path_node_table.count];
    ai_request_path(e, n, false);
    e->ai.cover_node = n;
}

// Sub-mode 10 is excluded because the entity is already at its cover node. ms becomes the length
// of sub-mode 11.
void ai_reload_take_cover(entity* e, int32_t ms)
{
    if (multi_game_active() || e == Local_player_entity || e->ai_mode != AI_COMBAT || !entity_is_humanoid(e) ||
        entity_is_companion(e) || (entity_class_flags(e) & ECF_PROCESSED) || e->ai_submode == 10)
        return;
    const entity* t = entity_from_handle(e->ai_target);
    if (t == nullptr || !(e->ai.target_position_visible || e->ai.target_eye_visible)) return;
    if (ai_take_cover_from(e, &t->head.position)) {
        ai_set_submode(e, 11, 0);
        e->ai_flags &= ~AIF_FACE_TARGET;
        e->speed_mode = SPEED_NORMAL;
        timestamp_set(e->ai.submode_timer, ms);
    } else if (e->ai_submode == 11) {
        // An earlier reload step was running and no further one is possible, so the entity leaves
        // sub-mode 11.
        ai_set_submode(e, 2, 0);
    }
}

bool ai_may_lean_left(const entity* e, bool* reloading) { return may_lean(e, ES_LEAN_LEFT, NAV_LEAN_LEFT, reloading); }

bool ai_may_lean_right(const entity* e, bool* reloading)
{
    return may_lean(e, ES_LEAN_RIGHT, NAV_LEAN_RIGHT, reloading);
}

bool ai_may_crouch_at_cover(const entity* e)
{
    if (entity_is_flying(e) || entity_is_companion(e) || e->ai_mode != AI_COMBAT) return false;
    if (!entity_has_state_anim(e, ES_ATTACK_CROUCH) || e->ai.combat_style == COMBAT_STYLE_CAUTIOUS) return false;
    const int32_t s = e->ai_submode;
    // In sub-modes 1, 7 and 9 replan_combat renews a walking route, so crouching is withheld
    // there.
    return e->ai.cover_is_crouch == 1 && s != 1 && s != 7 && s != 9;
}
