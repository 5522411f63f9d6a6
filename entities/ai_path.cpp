// Path following: the entity's nodes, route requests and the movement step along the route.
#include "entities/ai_path.h"

#include <algorithm>
#include <cmath>

#include "core/intersect.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/ai_flee.h"
#include "entities/combat.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/perception.h"
#include "world/level_region.h"
#include "multiplayer/multi.h"

namespace {

// Moves entities along short routes of nodes. A request is filled from the entity's position and
// current nodes, the search writes its points into ai.route, and ai_move_step follows them one leg
// at a time. Two nodes belong to the entity itself, route_start and route_goal, and stand for
// points that are not in the table. At each point reached, arrive lets the mode plan again, which
// may replace the route under the caller, so route pointers must be read again afterwards.
// nav_node and nav_node2 hold table indices of the node or link the entity is on, with -1 for
// none.
constexpr float ARRIVE_SQ = 0.3f;
constexpr float PAUSE_MS = 500;

bool walks(const entity* e) { return !entity_is_flying(e) && !entity_is_swimming(e); }

float horizontal_distance(const vector3* a, const vector3* b)
{
    const float dx = a->x - b->x, dz = a->z - b->z;
    return std::sqrt(dx * dx + dz * dz);
}

// One direction only: from may list to without the reverse.
bool links_to(const g_path_node* from, const g_path_node* to)
{
    for (int32_t i = 0; i < from->neighbour_count; ++i)
        if (from->neighbours[i] == to) return true;
    return false;
}

// The point nearest to p inside node n for an entity of radius r.
void point_in_node(const g_path_node* n, const vector3* p, float r, vector3* out)
{
    vector3 d;
    vector_sub(&d, p, &n->position);
    const float len = vector_length(&d);
    // The body has to fit inside the node, so the centre may stray only by the difference in
    // radii. With node radius 3 and body radius 1, a point 5 away is pulled in to 2 from the
    // centre, and one 1.5 away is kept.
    const float room = std::fmax(0.0f, n->radius - r);
    if (len <= room || len < 1e-6f) {
        *out = *p;
        return;
    }
    vector_scale_in_place(&d, room / len);
    vector_add(&n->position, out, &d);
}

void point_on_link(const entity* e, const g_path_node* a, const g_path_node* b, const vector3* p, vector3* out)
{
    vector3 lo = a->position, hi = b->position;
    // Puts each end where the body's middle is when it stands on the node's floor: a body 2 high
    // in a node 4 high lowers the end by 1.
    lo.y += e->ai.nav_height * 0.5f - a->height * 0.5f;
    hi.y += e->ai.nav_height * 0.5f - b->height * 0.5f;
    vector3 c;
    vector_closest_on_segment(p, &lo, &hi, &c);
    vector3 d;
    vector_sub(&d, p, &c);
    const float len = vector_length(&d);
    // The narrower end limits the whole link.
    const float room = std::fmax(0.0f, std::fmin(a->radius, b->radius) - e->ai.nav_radius);
    if (len > room && len > 1e-6f) vector_scale_in_place(&d, room / len);
    vector_add(&c, out, &d);
}

// All type bits are set so that no team mask rejects the point. Zero height also makes arrive skip
// its inside test, leaving only the distance test.
void reset_pseudo(g_path_node* n, const vector3* at)
{
    n->position = *at;
    n->search_position = *at;
    n->radius = 0.0f;
    n->pass_radius = 0.0f;
    n->height = 0.0f;
    n->flags = NAV_TYPE_ALL;
    n->neighbour_count = 0;
    n->event_count = 0;
    n->item_handle = -1;
    n->object_uid = -1;
    n->parent = nullptr;
    // A full node table leaves the goal out of the search's reset: it starts unreached here.
    n->cost = INFINITY;
}

// Point 0 is where the entity stands, so walking begins toward point 1. Callers must have filled
// the route array up to length.
void start_route(entity* e, int32_t length)
{
    e->ai.route_length = length;
    e->ai.previous_route_index = 0;
    e->ai.route_index = 1;
    e->ai.steer_moving = 0;
    timestamp_set(e->ai.waypoint_wait_timer, 0);
    e->ai.route_eye_at_start = e->eye_position;
}

bool search(entity* e, path_request* r)
{
    if (!path_node_find_route(&Path_node_table, r) || r->route_count < 2) {
        // A zero length makes ai_move_step return -1, so leftovers in the array are never
        // followed.
        e->ai.route_length = 0;
        return false;
    }
    start_route(e, r->route_count);
    return true;
}

// The count is checked because the second slot can hold a pointer from an earlier goal.
g_path_node* goal_link(const entity* e, int32_t i)
{
    const g_path_node& g = e->ai.route_goal;
    return i < g.neighbour_count ? g.neighbours[i] : nullptr;
}

}  // namespace

void ai_start_route(entity* e, int32_t length) { start_route(e, length); }

bool entity_route_on_climb_link(const entity* e)
{
    const int32_t prev = e->ai.previous_route_index, cur = e->ai.route_index;
    if (e->ai.route_length <= 0 || prev < 0 || cur < 0 || prev >= e->ai.route_length || cur >= e->ai.route_length)
        return false;
    return (e->ai.route[prev]->flags & NAV_CROUCH) && (e->ai.route[cur]->flags & NAV_CROUCH);
}

// -1 and indices past the table give null, so callers can pass the stored values straight in.
g_path_node* nav_node_at(int32_t index)
{
    return index >= 0 && index < Path_node_table.count ? Path_node_table.nodes[index] : nullptr;
}

// Searches the whole table; route_start, route_goal and null give -1.
int32_t nav_node_index(const g_path_node* n)
{
    for (int32_t i = 0; n != nullptr && i < Path_node_table.count; ++i)
        if (Path_node_table.nodes[i] == n) return i;
    return -1;
}

// Only the low two bits count, so team 5 is treated as team 1 and gets NAV_TYPE_B.
uint32_t ai_team_passage_mask(int32_t team)
{
    switch (team & 3) {
    case 0: return NAV_TYPE_C;
    case 1: return NAV_TYPE_B;
    case 2: return NAV_TYPE_A;
    default: return NAV_TYPE_ALL;
    }
}

bool ai_node_usable(const entity* e, const g_path_node* n)
{
    if (n->height < e->ai.nav_height || n->radius < e->ai.nav_radius) return false;
    if (n->flags & (NAV_SPECIAL | NAV_KIND_MODE_1)) return false;
    // Team value 3 skips the type test altogether.
    if ((e->head.team & 3) != 3 && !(n->flags & ai_team_passage_mask(e->head.team))) return false;
    return !(walks(e) && (n->flags & NAV_NO_WALKERS));
}

// Resets route_start to the current position and wipes the request, so it must run before the
// caller fills in a goal.
void ai_route_request_setup(entity* e, path_request* r)
{
    *r = {};
    reset_pseudo(&e->ai.route_start, &e->head.position);
    if (!walks(e)) e->ai.route_start.flags |= NAV_NO_WALKERS;
    r->start = &e->ai.route_start;
    g_path_node* a = nav_node_at(e->ai.nav_node);
    g_path_node* b = nav_node_at(e->ai.nav_node2);
    r->start_link_a = a;
    // The second node serves as a start only if it lists the first as a neighbour.
    if (b != nullptr && !nav_node_not_linked(a, b)) r->start_link_b = b;
    r->walker_radius = e->ai.nav_radius;
    r->walker_height = e->ai.nav_height;
    r->walking = walks(e);
    r->node_mask = ai_team_passage_mask(e->head.team);
    // The search writes straight into the entity's array, so even a failed one may overwrite the
    // old points.
    r->route = e->ai.route;
}

bool ai_request_path(entity* e, g_path_node* node, bool keep_goal)
{
    if (node == nullptr) return false;
    path_request r;
    ai_route_request_setup(e, &r);
    r.goal = node;
    if (!search(e, &r)) return false;
    if (keep_goal) e->ai.goto_pos = node->position;
    return true;
}

// A null other counts as linked, so callers need their own null test.
bool nav_node_not_linked(const g_path_node* node, const g_path_node* other)
{
    return other != nullptr && !links_to(other, node);
}

bool ai_get_target_position(const entity* e, vector3* out)
{
    const game_object* t = obj_from_handle(e->ai_target);
    if (t == nullptr) return false;
    *out = t->position;
    return true;
}

namespace {

// The node search of entity_find_nav_node for a body of the given size at a point.
bool find_node(const vector3* p, float radius, float height, bool walking, float margin, g_path_node** node,
               g_path_node** second)
{
    *node = *second = nullptr;
    path_node_table& t = Path_node_table;
    // An inside hit ends the search at once. Touching nodes are only candidates, and the one with
    // the lowest cost is kept.
    g_path_node* touching = nullptr;
    for (int32_t i = 0; i < t.count; ++i) {
        g_path_node* n = t.nodes[i];
        if (n->radius < radius || n->height < height) continue;
        const int32_t reach = path_node_reach_test(p, radius, height, walking, n, margin);
        if (reach == PATH_NODE_INSIDE) {
            *node = n;
            return true;
        }
        if (reach == PATH_NODE_TOUCHING && (touching == nullptr || n->cost < touching->cost)) touching = n;
    }
    // Any touching node is preferred to a link, even to one that would contain the point.
    if (touching != nullptr) {
        *node = touching;
        return true;
    }
    float best = 0.0f;
    for (int32_t i = 0; i < t.count; ++i) {
        g_path_node* a = t.nodes[i];
        if (a->radius < radius || a->height < height) continue;
        for (int32_t k = 0; k < a->neighbour_count; ++k) {
            g_path_node* b = a->neighbours[k];
            if (b->radius < radius || b->height < height) continue;
            // A two-way link is tested only from the end with the lower address; a one-way link is
            // tested wherever it is listed.
            if (links_to(b, a) && b < a) continue;  // each pair once
            float d2 = 0.0f;
            const int32_t reach = path_node_link_test(p, radius, a, b, &d2, margin);
            if (reach == PATH_NODE_INSIDE) {
                *node = a;
                *second = b;
                return true;
            }
            if (reach == PATH_NODE_TOUCHING && (*node == nullptr || d2 < best)) {
                *node = a;
                *second = b;
                best = d2;
            }
        }
    }
    return *node != nullptr;
}

}  // namespace

// When nothing fits, both indices become -1, and route functions that need a current node then
// fail.
void entity_find_nav_node(entity* e, float margin)
{
    g_path_node *a, *b;
    find_node(&e->head.position, e->ai.nav_radius, e->ai.nav_height, walks(e), margin, &a, &b);
    e->ai.nav_node = nav_node_index(a);
    e->ai.nav_node2 = nav_node_index(b);
}

// Uses a fixed walking body of radius 0.5 and height 2, as no entity is given.
bool nav_find_node_near(const vector3* point, g_path_node** node, g_path_node** second)
{
    return find_node(point, 0.5f, 2.0f, true, 0.0f, node, second);
}

void ai_release_nav_node(entity* e)
{
    e->ai.nav_node = -1;
    e->ai.nav_node2 = -1;
}

void ai_land_check_node(entity* e) { entity_find_nav_node(e); }

// The next step is treated as the first of its leg again.
void ai_restart_move_step(entity* e) { e->ai.steer_moving = 0; }

// Finds the spot nearest to point that the entity's body can occupy, along with the node or link
// holding it. It returns true even if that spot is far off, so the caller must judge the distance.
bool ai_nearest_reachable(entity* e, const vector3* point, vector3* out, g_path_node** node, g_path_node** second)
{
    g_path_node* a = nav_node_at(e->ai.nav_node);
    g_path_node* b = nav_node_at(e->ai.nav_node2);
    if (a == nullptr) return false;
    if (b != nullptr && nav_node_not_linked(a, b)) b = nullptr;
    const float r = e->ai.nav_radius;
    const bool walking = walks(e);
    float best = INFINITY;
    vector3 best_point = *point;
    g_path_node *best_a = nullptr, *best_b = nullptr;
    // Offers a node, or a link when m is given, and returns true once the spot is within 0.1 of
    // the point, which ends the search.
    auto consider = [&](g_path_node* n, g_path_node* m) {
        vector3 p;
        if (m == nullptr) point_in_node(n, point, r, &p);
        else point_on_link(e, n, m, point, &p);
        float d2 = vector_distance_squared(&p, point);
        // A point already inside the node needs no pulling in and counts as an exact hit.
        if (m == nullptr && path_node_reach_test(point, r, e->ai.nav_height, walking, n, 0.0f) == PATH_NODE_INSIDE)
            d2 = 0.0f, p = *point;
        if (d2 < best) {
            best = d2;
            best_point = d2 < 0.01f ? *point : p;
            best_a = n;
            best_b = m;
        }
        return d2 < 0.01f;
    };
    // Most short moves end here: the current node or link already holds the point, and no flags in
    // the table are touched.
    if (consider(a, nullptr) || (b != nullptr && (consider(b, nullptr) || consider(a, b)))) {
        *out = best_point, *node = best_a, *second = best_b;
        return true;
    }
    // Breadth-first over usable nodes inside a sphere around the midpoint of the walk.
    path_node_table& t = Path_node_table;
    // These marks are shared by the whole table, so leftovers from an earlier search would hide
    // nodes from this one.
    for (int32_t i = 0; i < t.count; ++i) t.nodes[i]->flags &= ~(NAV_CLOSED | NAV_OPENED);
    vector3 mid = {(e->head.position.x + point->x) * 0.5f, (e->head.position.y + point->y) * 0.5f,
                   (e->head.position.z + point->z) * 0.5f};
    // For a walk of 30 the sphere has radius 15 + 20 = 35, which leaves room for detours without
    // flooding the level.
    const float limit = std::sqrt(vector_distance_squared(&e->head.position, point)) * 0.5f + 20.0f;
    g_path_node* queue[PATH_NODE_TABLE_SIZE];
    int32_t head = 0, tail = 0;
    queue[tail++] = a;
    a->flags |= NAV_OPENED;
    if (b != nullptr) queue[tail++] = b, b->flags |= NAV_OPENED;
    bool found = false;
    while (head < tail && !found) {
        g_path_node* n = queue[head++];
        if (consider(n, nullptr)) found = true;
        for (int32_t k = 0; k < n->neighbour_count && !found; ++k) {
            g_path_node* m = n->neighbours[k];
            if (!ai_node_usable(e, m)) continue;
            // The link is tried before the visited and distance tests: it may pass close to the
            // point even when its far node is already queued or lies outside the sphere.
            if (consider(n, m)) found = true;
            if (m->flags & NAV_OPENED) continue;
            if (vector_distance_squared(&m->position, &mid) > limit * limit) continue;
            m->flags |= NAV_OPENED;
            if (tail < PATH_NODE_TABLE_SIZE) queue[tail++] = m;
        }
    }
    for (int32_t i = 0; i < t.count; ++i) t.nodes[i]->flags &= ~NAV_OPENED;
    *out = best_point, *node = best_a, *second = best_b;
    return best_a != nullptr;
}

// range is how far from point the route may end: negative accepts any distance, 0 only the point
// itself, and a positive value that many units.
bool ai_move_to_point(entity* e, const vector3* point, float range)
{
    reset_pseudo(&e->ai.route_goal, point);
    // Being within about 0.55 also returns false, so false alone does not mean that no way exists;
    // ai_move_unless_there tells the two apart.
    if (vector_distance_squared(&e->head.position, point) < ARRIVE_SQ) return false;
    path_request r;
    ai_route_request_setup(e, &r);
    // Sub-mode 3 walks straight to the point, with no node check at all.
    if (e->ai_mode == AI_COMBAT && e->ai_submode == 3) {
        e->ai.route[0] = &e->ai.route_start;
        e->ai.route[1] = &e->ai.route_goal;
        start_route(e, 2);
        return true;
    }
    g_path_node& goal = e->ai.route_goal;
    if (!walks(e)) goal.flags |= NAV_NO_WALKERS;
    vector3 reach;
    g_path_node *na, *nb;
    if (!ai_nearest_reachable(e, point, &reach, &na, &nb)) return false;
    const float off2 = vector_distance_squared(&reach, point);
    if (range == 0.0f && off2 >= 0.01f) return false;
    if (range > 0.0f && off2 > range * range) return false;
    goal.position = goal.search_position = reach;
    goal.neighbours[0] = na;
    goal.neighbour_count = 1;
    if (nb != nullptr) goal.neighbours[goal.neighbour_count++] = nb;
    g_path_node* cur = nav_node_at(e->ai.nav_node);
    g_path_node* cur2 = nav_node_at(e->ai.nav_node2);
    // Start and goal share one node or link, so a straight line will do. Jump links are left out
    // because steering_point starts a jump only between two real nodes, not from route_start to
    // route_goal.
    const bool same_node = nb == nullptr && cur2 == nullptr && na == cur;
    const bool same_link = nb != nullptr && cur2 != nullptr && ((na == cur && nb == cur2) || (na == cur2 && nb == cur)) &&
                           !((na->flags & NAV_JUMP) && (nb->flags & NAV_JUMP));
    if (same_node || same_link) {
        e->ai.route[0] = &e->ai.route_start;
        e->ai.route[1] = &goal;
        start_route(e, 2);
        return true;
    }
    r.goal = &goal;
    r.goal_is_position = true;
    r.goal_link_a = na;
    r.goal_link_b = nb;
    // The search borrows the goal's link slots; keep ours.
    const int32_t links = goal.neighbour_count;
    g_path_node* kept[2] = {goal.neighbours[0], goal.neighbours[1]};
    goal.neighbour_count = 0;
    const bool ok = search(e, &r);
    // The links must come back even after a failure: arrive and steering_point read them to tell
    // which node or link the entity ends up on.
    goal.neighbour_count = links;
    goal.neighbours[0] = kept[0];
    goal.neighbours[1] = kept[1];
    goal.position = reach;
    return ok;
}

// Only an exact route is accepted, so a point outside the graph fails rather than being
// approached.
bool ai_move_unless_there(entity* e, const vector3* point, bool* arrived)
{
    *arrived = vector_distance_squared(&e->head.position, point) < ARRIVE_SQ;
    if (*arrived) return false;
    return ai_move_to_point(e, point, 0.0f);
}

namespace {

// A failed re-plan: the sub-mode that waits before trying again, and no route meanwhile.
bool replan_failed(entity* e, int32_t wait_min_ms, int32_t wait_max_ms)
{
    ai_set_submode(e, 8, 0);
    timestamp_set_random(e->ai.submode_timer, wait_min_ms, wait_max_ms);
    ai_clear_path(e);
    return false;
}

bool replan_to_point(entity* e, const vector3* point, float range)
{
    const int32_t last = e->ai.route_length - 1;
    // The route still ahead already ends at the exact goal, so it is kept. Otherwise it was cut
    // short at a node and is planned afresh.
    if (last >= e->ai.route_index && e->ai.route[last] == &e->ai.route_goal) return true;
    return ai_move_to_point(e, point, range);
}

bool replan_toward_player(entity* e, int32_t wait_max_ms)
{
    if (Local_player_entity == nullptr) return false;
    if (ai_move_to_point(e, &Local_player_entity->head.position, -1.0f)) return true;
    return replan_failed(e, 1000, wait_max_ms);
}

// True lets the walk go on with whatever route is now stored; false means the walk is over and the
// sub-mode has been dealt with.
bool replan_combat(entity* e)
{
    game_object* t = obj_from_handle(e->ai_target);
    if (t == nullptr) return true;
    switch (e->ai_submode) {
    case 1: {
        const float range = e->ai.attack_range_max;
        if (!ai_move_to_point(e, &t->position, range)) {
            // Nothing leads within attack range, so the entity stops advancing and goes to
            // sub-mode 2.
            ai_set_submode(e, 2, 0);
            ai_clear_path(e);
            return false;
        }
        // Already about where the new route would lead, and in range: stand and fight.
        const vector3& from = e->ai.route[0]->position;
        const vector3& to = e->ai.route[e->ai.route_length - 1]->position;
        // The limit of 4 is squared, so a new route that ends less than 2 units from its start
        // counts as already there.
        if (vector_distance_squared(&from, &to) < 4.0f &&
            vector_distance_squared(&e->head.position, &t->position) <= range * range) {
            ai_clear_path(e);
            ai_set_submode(e, 2, 0);
            timestamp_set_random(e->ai.submode_timer, 1000, 1500);
            return false;
        }
        return true;
    }
    case 7:
        if (ai_request_path(e, e->ai.cover_node, false)) return true;
        ai_clear_path(e);
        return false;
    case 9:
        if (ai_request_path(e, e->ai.cover_node, false)) return true;
        // An unreachable cover node is given up so that others can take it, and the entity waits a
        // second.
        entity_release_node(e);
        return replan_failed(e, 1000, 1000);
    default: return true;
    }
}

bool replan_flight(entity* e)
{
    // Armed flight walks a route built by ai_take_cover_from, which has no reserved goal to
    // request again.
    if (entity_is_armed(e) && !(e->entity_flags4 & EF4_PANICKED_FLIGHT)) return true;
    if (ai_request_path(e, e->ai.cover_node, false)) return true;
    entity_release_node(e);
    timestamp_set(e->ai.submode_timer, 1000);
    ai_clear_path(e);
    ai_face_threat_or_cower(e);
    return false;
}

}  // namespace

// Called from arrive at a reached point. On true the caller goes on with the stored route, which
// may be a new one; on false the step ends.
bool ai_replan_at_node(entity* e)
{
    if (Multiplayer_active) return bot_replan_at_node(e);
    switch (e->ai_mode) {
    case AI_WAIT:
    case AI_GOTO_NOISE:
    case AI_ALARM:
        if (replan_to_point(e, &e->ai.goto_pos, -1.0f)) return true;
        // A failed alarm run keeps its mode and sub-mode, and only this step ends.
        if (e->ai_mode != AI_ALARM) replan_failed(e, 1000, 1000);
        return false;
    case AI_COMBAT:
        // In sub-mode 11 the companion's current route is left alone; in other sub-modes it is led
        // back to the player.
        if (entity_is_companion(e)) return e->ai_submode == 11 || replan_toward_player(e, 1500);
        return replan_combat(e);
    case AI_FOLLOW_PLAYER: return e->ai_submode == 11 || replan_toward_player(e, 1500);
    case AI_WAYPOINTS: return ai_route_to_waypoint(e);
    case AI_FLEE: return replan_flight(e);
    case AI_GOTO_PLAYER: return replan_toward_player(e, 1000);
    case AI_SEARCH:
        if (!ai_search_route(e)) ai_search_route_done(e);
        return true;
    case AI_HOME: {
        if (replan_to_point(e, &e->ai.home_pos, 0.0f)) return true;
        // ai_move_to_point also fails when the entity is already there, and that case has to count
        // as coming home.
        if (vector_distance_squared(&e->head.position, &e->ai.home_pos) < ARRIVE_SQ) ai_path_finished(e);
        return false;
    }
    default: return true;
    }
}

namespace {

// Arrival at the point being approached; false ends the step.
bool arrive(entity* e, g_path_node* r, bool* finished)
{
    *finished = false;
    const bool walking = walks(e);
    vector3 at = r->position, eye = e->eye_position, prev = e->previous_eye_position;
    // Walkers compare on the level only, since eye height would otherwise keep them from ever
    // arriving.
    if (walking) eye.y = prev.y = at.y;
    // The previous position counts too, so a fast entity does not step over the point unnoticed.
    const bool close = std::fmin(vector_distance_squared(&eye, &at), vector_distance_squared(&prev, &at)) <= ARRIVE_SQ;
    const bool inside = r->height > 0.0f && path_node_reach_test(&e->head.position, e->ai.nav_radius, e->ai.nav_height,
                                                                 walking, r, 0.0f) == PATH_NODE_INSIDE;
    const bool replan = e->entity_flags4 & EF4_REPLAN_AT_NODE;
    // A leg needs one steering step before it can end, which keeps a new route from finishing at
    // once.
    if (!(e->ai.steer_moving && (replan || close || inside))) return true;
    e->entity_flags4 &= ~EF4_REPLAN_AT_NODE;
    e->ai.steer_moving = 0;
    const bool at_goal = r == &e->ai.route_goal;
    // Read before any re-plan, because ai_move_to_point resets route_goal and its links.
    g_path_node* ga = goal_link(e, 0);
    g_path_node* gb = goal_link(e, 1);
    // Only the last point of a short route: re-planning would replace the route being finished.
    if (e->ai.route_index < e->ai.route_length - 1 || !at_goal) {
        if (!ai_replan_at_node(e)) return false;
        // If the same node is still at this index, the arrival below applies to it; otherwise the
        // entity has to walk to the new point first.
        if (e->ai.route[e->ai.route_index] != r) return true;  // a fresh route
    }
    if (at_goal) {
        e->ai.nav_node = nav_node_index(ga);
        e->ai.nav_node2 = nav_node_index(gb);
        *finished = true;
        ai_path_finished(e);
        return false;
    }
    e->ai.nav_node = nav_node_index(r);
    e->ai.nav_node2 = -1;
    if (e->ai.route_index + 1 >= e->ai.route_length) {
        *finished = true;
        ai_path_finished(e);
        return false;
    }
    // Routes hold four points: a longer trip is planned again from each node reached.
    if (e->ai.route_index + 1 == e->ai.route_length - 1 && e->ai.route[e->ai.route_length - 1] != &e->ai.route_goal &&
        e->ai.route_goal.neighbour_count > 0) {
        // A copy, because the call rewrites route_goal. With four points this happens on reaching
        // index 2, when point 3 is still not the real goal.
        const vector3 goal = e->ai.route_goal.position;
        if (ai_move_to_point(e, &goal, -1.0f)) return true;
    }
    e->ai.previous_route_index = e->ai.route_index;
    e->ai.route_index += 1;
    return true;
}

bool steering_point(entity* e, vector3* out)
{
    const int32_t cur = e->ai.route_index;
    if (cur < 0 || cur >= e->ai.route_length) return false;
    bool finished;
    // This can replace the route or advance it, which is why both ends of the leg are read only
    // afterwards.
    if (!arrive(e, e->ai.route[e->ai.route_index], &finished)) return false;
    g_path_node* m = e->ai.route[e->ai.previous_route_index];
    g_path_node* o = e->ai.route[e->ai.route_index];
    vector3 seg;
    vector_sub(&seg, &o->position, &m->position);
    vector3 E = {seg.x, 0.0f, seg.z};
    vector_normalize_safe(&E);
    const vector3 G = {-E.z, 0.0f, E.x};
    // Flips the sideways direction so that a link has the same offset side both ways: heading
    // (0,0,1) and heading (0,0,-1) both give (1,0,0).
    const float s = (E.z > 0.01f || (std::fabs(E.z) <= 0.01f && E.x < 0.0f)) ? -1.0f : 1.0f;
    // Radii 3 and 2 with a body of 0.5 leave 1.5, and a path_offset of 0.5 then shifts the line by
    // 0.75.
    const float spare = std::fmax(0.0f, std::fmin(m->radius, o->radius) - e->ai.nav_radius);
    vector3 offset = G;
    vector_scale_in_place(&offset, s * e->ai.path_offset * spare);
    vector3 target = o->position;
    if (walks(e)) target.y = e->eye_position.y;
    vector_add_in_place(&target, &offset);
    if (!e->ai.steer_moving) {
        const float len = vector_length(&seg);
        // Coincident points (a start at a node's centre) steer straight to o.
        const float f = len < 1e-4f ? 1.0f : std::clamp((m->radius - e->ai.nav_radius) / len, 0.0f, 1.0f);
        // The first step of a leg aims at the spot where the body leaves the node. With radius 3,
        // body 0.5 and length 10, f is 0.25, so the spot is 2.5 along.
        vector3 p = {m->position.x + seg.x * f, m->position.y + seg.y * f, m->position.z + seg.z * f};
        if (walks(e)) p.y = e->eye_position.y;
        // The start point is the entity's own position, so shifting it would only cause a
        // sidestep.
        if (m != &e->ai.route_start) vector_add_in_place(&p, &offset);
        vector3 eye = e->eye_position;
        const bool reached = vector_distance_squared(&eye, &p) <= ARRIVE_SQ;
        if (!reached && !(e->entity_flags4 & EF4_REPLAN_AT_NODE) && !entity_is_submarine(e)) target = p;
    }
    // Remembers the node just left, which ai_search_route later avoids.
    if (m != &e->ai.route_start && (e->ai_mode == AI_GOTO_NOISE || e->ai_mode == AI_SEARCH ||
                                     (e->ai_mode == AI_COMBAT && e->ai_submode == 1)))
        e->ai.nav_last_node = nav_node_index(m);
    // Keeps the current node or link in step with the walk. On the leg from the start to the first
    // node the old values stay, as they still describe where the entity is.
    if (o == &e->ai.route_goal) {
        e->ai.nav_node = nav_node_index(goal_link(e, 0));
        e->ai.nav_node2 = nav_node_index(goal_link(e, 1));
    } else if (m != &e->ai.route_start) {
        e->ai.nav_node = nav_node_index(m);
        e->ai.nav_node2 = nav_node_index(o);
    }
    if (!entity_is_falling(e) && o != &e->ai.route_goal && m != &e->ai.route_start) {
        // Nodes almost straight above each other are left out, since there is no level direction
        // to jump in.
        if ((m->flags & NAV_JUMP) && (o->flags & NAV_JUMP) && horizontal_distance(&m->position, &o->position) > 0.1f) {
            ai_clear_path(e);
            // Set after the path is cleared: the entity is booked on the landing node, and
            // jump_from and jump_to keep the link being crossed.
            e->ai.nav_node = nav_node_index(o);
            e->ai.nav_node2 = -1;
            e->ai.jump_from = nav_node_index(m);
            e->ai.jump_to = nav_node_index(o);
            vector3 dir;
            vector_sub(&dir, &o->position, &m->position);
            entity_jump(e, &dir);
            return false;
        }
        // The flags alone are not enough. Unless a climbing region is found at the entity's
        // position, the leg is walked like any other.
        const level_climb_region* climb =
            (m->flags & NAV_CLIMB_START) && (o->flags & NAV_CLIMB_END) ? level_find_climbing_region(&e->head.position)
                                                                       : nullptr;
        if (climb != nullptr) {
            e->ai.jump_from = nav_node_index(m);
            e->ai.jump_to = nav_node_index(o);
            ai_clear_path(e);
            e->ai.nav_node = nav_node_index(o);
            e->ai.nav_node2 = -1;
            entity_enter_climb(e, climb, climb->type, &climb->orientation);
            return false;
        }
    }
    e->ai.steer_moving = 1;
    e->ai.steer_point = target;
    *out = target;
    return true;
}

// A vehicle with no one aboard that the entity's sphere runs into blocks the way.
bool empty_vehicle_in_way(const entity* e)
{
    // Spheres decide it: with radii 1 and 3, an empty vehicle closer than 4 units blocks.
    for (entity* v = entity_ring_first(); v != nullptr; v = entity_ring_next(v)) {
        if (v == e || !entity_is_vehicle(v) || obj_is_hidden(&v->head) || entity_first_rider(v) != OBJ_HANDLE_NONE)
            continue;
        const float reach = e->head.radius + v->head.radius;
        if (vector_distance_squared(&e->head.position, &v->head.position) < reach * reach) return true;
    }
    return false;
}

}  // namespace

// Returns -1 when the entity cannot move or has no route, -2 when an empty vehicle blocks it, and
// 0 otherwise, including while it waits. The route may have finished and the mode changed during
// the call.
int32_t ai_move_step(entity* e, int32_t)
{
    if (entity_is_dead(e) || entity_is_falling(e) || entity_is_stunned(e)) return -1;
    if (e->ai.route_index < 0 || e->ai.route_index >= e->ai.route_length) return -1;
    if (timestamp_valid(e->ai.waypoint_wait_timer) && !timestamp_elapsed(e->ai.waypoint_wait_timer)) return 0;
    if (game_object* mover = obj_from_handle(e->ai.wait_mover); mover != nullptr && e->ai.wait_mover != -1) {
        // The entity waits for as long as the mover has any speed, then forgets it.
        if (vector_length(&mover->physics.velocity) > 0.0f) return 0;
        e->ai.wait_mover = -1;
    }
    vector3 steer;
    if (!steering_point(e, &steer)) {
        vector3 aim;
        // With nowhere to steer, the entity keeps its eye on the target, except in flight.
        if (e->ai_mode != AI_FLEE && ai_get_target_position(e, &aim)) entity_turn_eye_toward(e, &aim, 3.0f);
        return 0;
    }
    vector3 face = steer;
    // Levelled to eye height so that the entity does not look up or down at its route.
    face.y = e->eye_position.y;
    if (!entity_is_mech(e)) {
        entity_turn_body_toward(e, &face);
        entity_turn_eye_toward(e, &face, 3.0f);
    }
    // Tested after the turn, so a paused entity still turns toward its route but does not move.
    if (timestamp_valid(e->ai.path_pause_timer)) {
        if (!timestamp_elapsed(e->ai.path_pause_timer)) return 0;
        timestamp_invalidate(e->ai.path_pause_timer);
    }
    if ((e->ai_mode == AI_COMBAT || e->ai_mode == AI_GOTO_NOISE || e->ai_mode == AI_FLEE) && empty_vehicle_in_way(e))
        return -2;
    vector3 dir;
    vector_sub(&dir, &steer, &e->eye_position);
    vector_normalize_safe(&dir);
    float factor = 1.0f;
    // Unless it must face a target, a single-player entity slows until it has turned: 60 degrees
    // off gives 0.5, and 90 or more gives 0.
    if (!Multiplayer_active && !(e->ai_flags & AIF_FACE_TARGET) && !entity_is_submarine(e))
        factor = std::clamp(vector_dot(&dir, &e->head.orientation.forward), 0.0f, 1.0f);
    entity_add_move(e, &dir, factor);
    return 0;
}

void nav_nodes_unowned_check()
{
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        g_path_node* n = Path_node_table.nodes[i];
        if (n->object_uid == -1 || obj_from_handle(n->object_uid) != nullptr) continue;
        // With zero radius the node fails the size tests for any body with a radius, so a node
        // whose object is gone drops out of routes.
        n->radius = 0.0f;
        n->pass_radius = 0.0f;
        n->object_uid = -1;
    }
}

// Normally the other entity stops for half a second. If it is on an oblivious scripted walk, e
// stops instead, and if only e is on such a walk, nobody does.
void ai_give_way(entity* e, entity* other)
{
    if (Multiplayer_active && entity_is_player(e) != entity_is_player(other)) return;
    const bool other_oblivious = other->ai_mode == AI_WAYPOINTS && (other->ai_flags & AIF_OBLIVIOUS);
    const bool self_oblivious = e->ai_mode == AI_WAYPOINTS && (e->ai_flags & AIF_OBLIVIOUS);
    if (other_oblivious) {
        timestamp_set(e->ai.path_pause_timer, PAUSE_MS);
        return;
    }
    if (self_oblivious) return;
    if (entity_is_player(e) && entity_is_companion(other)) return;
    timestamp_set(other->ai.path_pause_timer, PAUSE_MS);
    const float to_other = horizontal_distance(&e->head.position, &other->head.position) + other->head.radius;
    // The other body lies no further off than the steering point, so e may plan again from here.
    // At distance 2 with radius 1 it counts as 3, so a point 5 away sets the flag and one 2.5 away
    // does not.
    if (to_other <= horizontal_distance(&e->head.position, &e->ai.steer_point)) e->entity_flags4 |= EF4_REPLAN_AT_NODE;
}

// The physics step's contact with another entity.
void entity_bump_reaction(entity* e, game_object* other)
{
    // The type test has to come first, as the cast is valid only for an object that is the head of
    // an entity.
    if (other->type == OBJ_ENTITY) ai_give_way(e, reinterpret_cast<entity*>(other));
}

bool entity_waypoints_refuse_push(const entity* e, const game_object* other)
{
    // A scripted walk that ignores the world keeps its line: bodies it meets do not push it off.
    return e->ai_mode == AI_WAYPOINTS && (e->ai_flags & AIF_OBLIVIOUS) && other->type == OBJ_ENTITY;
}

// ai_move_step then holds the entity until this object stands still.
void entity_remember_mover(entity* e, object_handle mover) { e->ai.wait_mover = mover; }
