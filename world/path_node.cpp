// Path nodes: the pool, the nav point table, route requests and the point tests.
#include "world/path_node.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/intersect.h"
#include "core/random.h"
#include "world/collide.h"
#include "world/world_game_calls.h"

// Owns the navigation nodes and finds routes over their links with a cheapest-first search. A
// request clears its old route, has path_node_prepare mark the nodes its walker can't use, links
// its start node into the graph and runs path_node_search, which asks goal_test about each node it
// takes and has path_node_build_route write the result. Cost, parent, search position and search
// flags live in the nodes themselves, so two searches over one table must not be interleaved.
// Start and position goals are nodes of the request that are tied to the graph for its duration.
path_node_table Path_node_table;

namespace {

// Nodes made elsewhere, such as a request's end points, have a negative index in this pool; the
// enable functions tell them apart by that.
fixed_pool<g_path_node, PATH_NODE_POOL_SIZE> Path_node_pool("g_path_node pool");

// Appends at most eight links; false when the list is full.
bool link(g_path_node* node, g_path_node* other) {
    if (node->neighbour_count >= PATH_NODE_MAX_NEIGHBOURS) return false;
    // The link runs one way. A two-way connection takes a second call with the nodes swapped.
    node->neighbours[node->neighbour_count++] = other;
    return true;
}

void remove_link(g_path_node* node, const g_path_node* other) {
    for (int32_t i = 0; i < node->neighbour_count; ++i) {
        if (node->neighbours[i] != other) continue;
        // Closing the gap keeps the order of the remaining links. Just the first match goes, so a
        // link added twice needs two calls.
        std::memmove(&node->neighbours[i], &node->neighbours[i + 1],
                     sizeof(g_path_node*) * static_cast<size_t>(node->neighbour_count - i - 1));
        node->neighbour_count -= 1;
        return;
    }
}

void table_remove(path_node_table* table, const g_path_node* node) {
    for (int32_t i = 0; i < table->count; ++i) {
        if (table->nodes[i] != node) continue;
        std::memmove(&table->nodes[i], &table->nodes[i + 1],
                     sizeof(g_path_node*) * static_cast<size_t>(table->count - i - 1));
        table->count -= 1;
        return;
    }
}

// Decides whether this request's walker may pass the node: it needs a flag in common with
// node_mask and room for the walker's radius and height.
bool usable(const g_path_node* n, const path_request* r) {
    if ((n->flags & r->node_mask) == 0) return false;
    if (r->walking && (n->flags & NAV_NO_WALKERS)) return false;
    if (n->pass_radius < r->walker_radius || n->height < r->walker_height) return false;
    // Special nodes are closed to ordinary routes, except for the one the walker starts from and
    // in goal mode 3, which looks for them.
    if ((n->flags & NAV_SPECIAL) && n != r->start_link_a && r->goal_mode != 3) return false;
    return true;
}

bool near_avoid_point(const path_request* r, const vector3* p) {
    for (int32_t i = 0; i < r->avoid_count && i < PATH_NODE_AVOID_POINTS; ++i) {
        // The distance is squared, so 0.25 means within half a unit.
        if (vector_distance_squared(&r->avoid_points[i], p) < 0.25f) return true;
    }
    return false;
}

// The test of goal modes 5, 6 and 8: the kind bit, within reach of the target and of no avoid point.
bool kind_in_range(const g_path_node* n, const path_request* r, uint32_t kind) {
    if (!(n->flags & kind) || (n->flags & NAV_NEVER_GOAL)) return false;
    // goal_range is a plain distance here and is squared for the comparison.
    if (vector_distance_squared(&n->position, &r->target) > r->goal_range * r->goal_range) return false;
    return !near_avoid_point(r, &n->position);
}

bool cover_node_fits(const g_path_node* n, const path_request* r) {
    if (!(n->flags & NAV_SPECIAL) || (n->flags & NAV_NEVER_GOAL)) return false;
    float d = vector_distance_squared(&n->position, &r->target);
    // Both limits are compared with a squared distance, so a band from 5 to 20 units is given as
    // 25 and 400.
    if (d < r->goal_range_min || d > r->goal_range) return false;
    if (near_avoid_point(r, &n->position)) return false;
    if (n->flags & NAV_DIRECTIONAL) {
        vector3 dir;
        vector_sub(&dir, &r->target, &n->position);
        vector_normalize_safe(&dir);
        // The direction runs from the node to the target. A cone_cos of 0.5 admits targets up to
        // 60 degrees off the node's forward axis.
        if (vector_dot(&dir, &n->orientation.forward) < n->cone_cos) return false;
    }
    return true;
}

// What the search does next: GOAL_NO goes on to the neighbours, GOAL_ACCEPT ends at this node,
// GOAL_STORE does so and also makes it the request's goal. GOAL_END stops at once and keeps only a
// result drawn earlier.
enum goal_answer { GOAL_NO, GOAL_ACCEPT, GOAL_STORE, GOAL_END };

// Called once for each node taken from the open list, the start included. Nodes arrive in order of
// rising cost, so the first one accepted is the cheapest that fits.
goal_answer goal_test(g_path_node* n, path_request* r, g_path_node** candidates, int32_t* candidate_count) {
    switch (r->goal_mode) {
    case 0:
        if (r->goal == nullptr) return GOAL_NO;
        // A node near the goal and in sight of it will do, so the route may end before the goal
        // itself. goal_range is compared with a squared distance: 9 means 3 units.
        if (r->goal_range > 0.0f && vector_distance_squared(&n->search_position, &r->goal->position) < r->goal_range &&
            path_node_sight_test(r->level_solid, n, &r->goal->position, 0.1f))
            return GOAL_ACCEPT;
        return n == r->goal ? GOAL_ACCEPT : GOAL_NO;
    case 1:
        return (n->flags & NAV_KIND_MODE_1) && !(n->flags & NAV_NEVER_GOAL) ? GOAL_STORE : GOAL_NO;
    case 2:
        // Looks for a node that the target can't be seen from. The start is excluded, as accepting
        // it would leave an empty route.
        return n != r->start && !path_node_sight_test(r->level_solid, n, &r->target, 0.0f) ? GOAL_ACCEPT : GOAL_NO;
    case 3:
        // Later nodes cost at least as much, so once the limit is passed the search can end.
        if (n->cost > PATH_NODE_COVER_COST_LIMIT) return GOAL_END;
        return cover_node_fits(n, r) ? GOAL_STORE : GOAL_NO;
    case 4:
        return (n->flags & NAV_KIND_MODE_4) && !(n->flags & NAV_NEVER_GOAL) &&
                       vector_distance_squared(&n->search_position, &r->target) <= r->goal_range
                   ? GOAL_STORE
                   : GOAL_NO;
    case 5:
    case 6:
        if (kind_in_range(n, r, r->goal_mode == 5 ? NAV_KIND_MODE_5 : NAV_KIND_MODE_6)) {
            // Candidates are gathered while the search goes on, and path_node_search draws among
            // them. A full list ends the search before the array can overflow.
            candidates[(*candidate_count)++] = n;
            if (*candidate_count >= PATH_NODE_CANDIDATES) return GOAL_END;
        }
        return GOAL_NO;
    case 7:
        return n->item_handle != -1 && World_game_calls.item_is_path_goal && World_game_calls.item_is_path_goal(r, n)
                   ? GOAL_STORE
                   : GOAL_NO;
    case 8:
        return kind_in_range(n, r, NAV_KIND_MODE_8) ? GOAL_STORE : GOAL_NO;
    default:
        return GOAL_END;
    }
}

void clear_route(path_request* r) {
    r->route_count = 0;
    // The start node is used again from request to request; links left from the last one would
    // lead into the graph at the wrong place.
    r->start->neighbour_count = 0;
}

}  // namespace

// A new node starts without links, events or item, and switched on. An empty pool is fatal, so
// callers need not test for null.
g_path_node* g_path_node_alloc() {
    g_path_node* node = fixed_pool_take(&Path_node_pool);
    if (node == nullptr) fatal_error("Pool exceeded: %s", Path_node_pool.name);
    node->flags = 0;
    node->neighbour_count = 0;
    node->event_count = 0;
    node->item_handle = -1;
    node->enabled = node->enabled_base = 1;
    return node;
}

bool path_node_enabled(const g_path_node* node) {
    if (node == nullptr) return false;
    // A route's own end points, made outside the pool, are never turned off.
    return fixed_pool_index_of(&Path_node_pool, node) < 0 || node->enabled > 0;
}

void path_node_set_enabled(g_path_node* node, bool on) {
    // Switching on restores enabled_base, so a node whose base is 0 stays off. Nodes from outside
    // the pool are left alone.
    if (fixed_pool_index_of(&Path_node_pool, node) >= 0) node->enabled = on ? node->enabled_base : 0;
}

// Gives back the node alone. Links from other nodes and the table entry must be gone first, or
// they would point at a free slot; path_node_unlink does all three.
void g_path_node_free(g_path_node* node) {
    if (node == nullptr) return;
    node->neighbour_count = 0;
    node->event_count = 0;
    fixed_pool_give(&Path_node_pool, node);
}

int32_t g_path_node_pool_in_use() { return Path_node_pool.in_use; }

// Returns the first match, or -1 when no node has the uid.
int32_t path_node_index_from_uid(const path_node_table* table, int32_t uid) {
    for (int32_t i = 0; i < table->count; ++i) {
        if (table->nodes[i]->uid == uid) return i;
    }
    return -1;
}

int32_t path_node_level_link_index(int32_t uid) { return path_node_index_from_uid(&Path_node_table, uid); }

// Works out NAV_UNUSABLE afresh for each request, so a caller that wants to override the flag on a
// node must do so after this call.
void path_node_prepare(path_node_table* table, path_request* r) {
    for (int32_t i = 0; i < table->count; ++i) {
        g_path_node* n = table->nodes[i];
        if (!usable(n, r)) {
            n->flags |= NAV_UNUSABLE;
            continue;
        }
        n->flags &= ~NAV_UNUSABLE;
        n->search_position = n->position;
        // For a walker the point lies its own height above the node's floor: centre 10, node
        // height 4 and walker height 1.5 give 10 - 2 + 1.5 = 9.5.
        if (r->walking) n->search_position.y = n->position.y - n->height * 0.5f + r->walker_height;
    }
}

// Sweeps a sphere from the node's search position to the point; the way is clear when nothing is
// hit. It needs a search position that is up to date, and without a solid it finds every way
// clear.
bool path_node_sight_test(const g_solid* solid, const g_path_node* node, const vector3* point, float radius) {
    if (solid == nullptr) return true;
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = node->search_position;
    vector_sub(&q.movement, point, &node->search_position);
    q.radius = radius;
    q.flags = COLLIDE_FIRST_HIT | COLLIDE_IN_FRAME | 0x40;  // 0x40: pass faces with face flag 0x80
    collide_result result = {};
    collide_sphere_level(solid, &q, &result, true);
    return result.hit_count == 0;
}

// Tells whether the leg from s to n keeps away from p. clearance is a squared distance: with s at
// x = 0, n at x = 10 and p 2 units beside the middle, 4 passes and 9 fails.
bool path_node_segment_test(const vector3* p, const vector3* s, const vector3* n, float clearance) {
    if (clearance == 0.0f) return true;
    vector3 c;
    vector_closest_on_segment(p, s, n, &c);
    // When the start is the closest point, the leg leads away from p, and it passes however near p
    // is.
    if (c.x == s->x && c.y == s->y && c.z == s->z) return true;
    return vector_distance_squared(p, &c) >= clearance;
}

g_path_node* path_node_find_nearest(path_node_table* table, path_request* r, const vector3* point) {
    if (table->count == 0) return nullptr;
    int32_t left = 0;
    for (int32_t i = 0; i < table->count; ++i) {
        g_path_node* n = table->nodes[i];
        n->flags &= ~NAV_CLOSED;
        if (n->flags & NAV_UNUSABLE) {
            n->flags |= NAV_CLOSED;
            continue;
        }
        // cost is borrowed for the squared distance to the point. path_node_search resets it
        // before its own use.
        n->cost = vector_distance_squared(point, &n->search_position);
        if (n->cost > PATH_NODE_NEAREST_RANGE_SQ) {
            n->flags |= NAV_CLOSED;
            continue;
        }
        ++left;
    }
    while (left > 0) {
        // The nearest node left is tried first, so the costly sight test runs just until one
        // passes. A node that fails stays closed and is not picked again.
        g_path_node* best = nullptr;
        for (int32_t i = 0; i < table->count; ++i) {
            g_path_node* n = table->nodes[i];
            if (!(n->flags & NAV_CLOSED) && (best == nullptr || n->cost < best->cost)) best = n;
        }
        if (best == nullptr) return nullptr;
        best->flags |= NAV_CLOSED;
        --left;
        const vector3* away = r->goal_mode == 1 ? &r->target
                              : r->goal_mode == 2 && r->avoid != nullptr ? &r->avoid->position
                                                                         : nullptr;
        // In goal modes 1 and 2 the walker is getting away from something, so a first leg that
        // passes too close to it is turned down.
        if (away != nullptr && !path_node_segment_test(away, point, &best->search_position, r->first_leg_clearance))
            continue;
        if (path_node_sight_test(r->level_solid, best, point, r->walker_radius)) {
            best->flags &= ~NAV_CLOSED;
            return best;
        }
    }
    return nullptr;
}

bool path_node_link_start(path_node_table* table, path_request* r) {
    g_path_node* start = r->start;
    // Links given by the caller are taken as they are, without a sight or range test. Only when
    // both are null is the nearest visible node looked for.
    if (r->start_link_a != nullptr || r->start_link_b != nullptr) {
        if (r->start_link_a != nullptr) link(start, r->start_link_a);
        if (r->start_link_b != nullptr) link(start, r->start_link_b);
        return true;
    }
    g_path_node* nearest = path_node_find_nearest(table, r, &start->search_position);
    if (nearest == nullptr) return false;
    link(start, nearest);
    return true;
}

void path_node_build_route(path_request* r, g_path_node* node) {
    // Parents never loop, but a damaged chain must not keep the walk going.
    const int32_t limit = PATH_NODE_POOL_SIZE + 2;
    int32_t length = 0;
    float value = 0.0f;
    bool broken = false;
    for (g_path_node* n = node; n != nullptr && length < limit; n = n->parent) {
        ++length;
        if (n == r->start) break;
        // Each cost is already measured from the start, so route_value is a sum of running totals:
        // nodes at 5 and 12 give 17.
        value += n->cost;
        // A chain that ends before it reaches the start is marked by a route_value of FLT_MAX.
        if (n->parent == nullptr) broken = true;
    }
    r->route_value = broken ? FLT_MAX : value;
    r->route_count = length < PATH_NODE_ROUTE_SIZE ? length : PATH_NODE_ROUTE_SIZE;
    // Parents lead backwards, so the route is filled from its end: with four nodes the goal goes
    // to index 3 and the start to 0. A route that is too long keeps its first part and loses the
    // goal end.
    int32_t index = length - 1;
    for (g_path_node* n = node; n != nullptr && index >= 0; n = n->parent, --index) {
        if (index < PATH_NODE_ROUTE_SIZE) r->route[index] = n;
        if (n == r->start) break;
    }
}

bool path_node_search(path_node_table* table, path_request* r) {
    for (int32_t i = 0; i < table->count; ++i) {
        g_path_node* n = table->nodes[i];
        if (n->flags & NAV_UNUSABLE) continue;
        n->cost = FLT_MAX;
        n->parent = nullptr;
        n->flags &= ~(NAV_CLOSED | NAV_OPENED);
    }
    g_path_node* start = r->start;
    // The start is usually not in the table, so the loop above doesn't reset it. Closing it keeps
    // links from leading back to it.
    start->cost = 0.0f;
    start->parent = nullptr;
    start->flags |= NAV_CLOSED;

    g_path_node* open[PATH_NODE_OPEN_LIST_SIZE];
    int32_t open_count = 1;
    open[0] = start;
    g_path_node* candidates[PATH_NODE_CANDIDATES];
    int32_t candidate_count = 0;
    g_path_node* result = nullptr;
    const bool drawing = r->goal_mode == 5 || r->goal_mode == 6;

    while (open_count > 0) {
        int32_t pick = 0;
        // Takes the cheapest open node. On a tie the one queued first wins, as the removal below
        // keeps the order.
        for (int32_t i = 1; i < open_count; ++i) {
            if (open[i]->cost < open[pick]->cost) pick = i;
        }
        g_path_node* n = open[pick];
        std::memmove(&open[pick], &open[pick + 1], sizeof(g_path_node*) * static_cast<size_t>(open_count - pick - 1));
        --open_count;

        goal_answer answer = goal_test(n, r, candidates, &candidate_count);
        if (answer == GOAL_END) break;
        if (answer != GOAL_NO) {
            result = n;
            if (answer == GOAL_STORE) r->goal = n;
            break;
        }
        if (drawing && candidate_count > 0) {
            // The draw is repeated after each node while candidates exist, so the last one stands
            // when the search ends. That gives a random node among those found rather than the
            // nearest.
            result = candidates[zq2::rand() % candidate_count];
            r->goal = result;
        }

        for (int32_t k = 0; k < n->neighbour_count; ++k) {
            g_path_node* m = n->neighbours[k];
            if (m->flags & (NAV_UNUSABLE | NAV_CLOSED)) continue;
            // A node taken from the list keeps NAV_OPENED and is not queued again. Its cost is
            // final by then, because distances are never negative.
            if (!(m->flags & NAV_OPENED)) {
                m->flags |= NAV_OPENED;
                if (open_count < PATH_NODE_OPEN_LIST_SIZE) open[open_count++] = m;
            }
            float c = n->cost + vector_distance(&m->search_position, &n->search_position);
            // A cheaper way replaces the old one even while the node waits in the list: 12 plus a
            // step of 5 gives 17, which beats 20.
            if (c < m->cost) {
                m->cost = c;
                m->parent = n;
            }
        }
    }
    if (result == nullptr) return false;
    // When the start itself meets the goal, the answer is true with route_count still 0, so
    // callers must allow for an empty route.
    if (result != start) path_node_build_route(r, result);
    return true;
}

// Needs r->goal to be set: either a node of the table or, with goal_is_position, a node of the
// request that is tied in through goal_link_a and goal_link_b.
bool path_node_find_route(path_node_table* table, path_request* r) {
    clear_route(r);
    path_node_prepare(table, r);
    if (!path_node_link_start(table, r)) return false;
    bool found = false;
    g_path_node* goal = r->goal;
    if (r->goal_is_position) {
        if (r->goal_link_a == nullptr) return false;
        bool linked_a = link(r->goal_link_a, goal);
        bool linked_b = r->goal_link_b != nullptr && link(r->goal_link_b, goal);
        bool in_table = table->count < PATH_NODE_TABLE_SIZE;
        // The goal joins the table so that the search resets its cost and parent. It comes after
        // path_node_prepare, which would have overwritten its search position.
        if (in_table) table->nodes[table->count++] = goal;
        found = path_node_search(table, r);
        // The level's nodes outlive the request, so each link that was really added is taken out
        // again, whether a route was found or not.
        if (linked_a) remove_link(r->goal_link_a, goal);
        if (linked_b) remove_link(r->goal_link_b, goal);
        if (in_table) table_remove(table, goal);
        if (found) goal->position = goal->search_position;
    } else {
        // The named goal and the start's own node are allowed even if they failed the walker tests
        // in path_node_prepare.
        goal->flags &= ~NAV_UNUSABLE;
        if (r->start_link_a != nullptr) r->start_link_a->flags &= ~NAV_UNUSABLE;
        found = path_node_search(table, r);
    }
    if (!found) r->route_count = 0;
    return found;
}

bool path_node_find_goal(path_node_table* table, path_request* r) {
    clear_route(r);
    path_node_prepare(table, r);
    if (!path_node_link_start(table, r)) return false;
    bool found = path_node_search(table, r);
    if (!found) r->route_count = 0;
    return found;
}

bool path_node_find_goal_avoiding(path_node_table* table, path_request* r) {
    clear_route(r);
    path_node_prepare(table, r);
    // Must come after path_node_prepare, which would clear the flag, and before the start is
    // linked, so that the first leg avoids the node too.
    if (r->avoid != nullptr) r->avoid->flags |= NAV_UNUSABLE;
    if (!path_node_link_start(table, r)) return false;
    bool found = path_node_search(table, r);
    if (!found) r->route_count = 0;
    return found;
}

// Picks a point where the walker fits inside the node. For a flyer of height 2 in a node of height
// 6, y varies by up to 2 either side of the centre. Both ranges rely on the node being at least as
// large as the walker.
void path_node_random_point(const path_request* r, const g_path_node* node, vector3* out) {
    float y = r->walking ? node->search_position.y
                         : rand_float(-1.0f, 1.0f) * (node->height - r->walker_height) * 0.5f + node->position.y;
    float radius = rand_float(0.0f, node->pass_radius - r->walker_radius);
    float angle = rand_float(0.0f, 6.2831855f);
    out->x = node->position.x + radius * std::cos(angle);
    out->y = y;
    out->z = node->position.z + radius * std::sin(angle);
}

bool path_node_find_wander_route(path_node_table* table, path_request* r) {
    clear_route(r);
    path_node_prepare(table, r);
    if (!path_node_link_start(table, r) || r->start->neighbour_count == 0) return false;
    g_path_node* first = r->start->neighbours[0];
    int32_t usable_count = 0;
    for (int32_t i = 0; i < first->neighbour_count; ++i) usable_count += !(first->neighbours[i]->flags & NAV_UNUSABLE);
    int32_t k = 1 + usable_count;
    // One choice for each usable neighbour and one for staying: with three neighbours k is 4, 0 to
    // 2 pick a neighbour and 3 picks a point in the first node.
    int32_t d = zq2::rand() % k;
    g_path_node* goal = r->goal;
    goal->neighbour_count = 0;
    if (d == k - 1) {
        path_node_random_point(r, first, &goal->search_position);
        link(goal, first);
        // The point lies within the first node, so the route goes straight to it without passing
        // the node's centre.
        r->route[0] = r->start;
        r->route[1] = goal;
        r->route_count = 2;
    } else {
        g_path_node* second = nullptr;
        for (int32_t i = 0, seen = 0; i < first->neighbour_count; ++i) {
            if (first->neighbours[i]->flags & NAV_UNUSABLE) continue;
            // d counts usable neighbours only, so it can't serve as an index into the list.
            if (seen++ == d) {
                second = first->neighbours[i];
                break;
            }
        }
        r->goal_link_a = second;
        path_node_random_point(r, second, &goal->search_position);
        link(goal, second);
        r->route[0] = r->start;
        r->route[1] = first;
        r->route[2] = second;
        r->route[3] = goal;
        r->route_count = 4;
    }
    goal->position = goal->search_position;
    return true;
}

// Compares a point with the node's upright cylinder. search_position and cost are written on every
// call, even when the answer is outside.
int32_t path_node_reach_test(const vector3* p, float radius, float walker_height, bool walking, g_path_node* node,
                             float margin) {
    node->search_position = node->position;
    if (walking) node->search_position.y = node->position.y - node->height * 0.5f + walker_height * 0.5f;
    node->cost = vector_distance_squared(p, &node->search_position);
    float half = node->height * 0.5f;
    if (p->y > node->position.y + half || p->y < node->position.y - half) return PATH_NODE_OUTSIDE;
    float dx = p->x - node->position.x;
    float dz = p->z - node->position.z;
    float q = dx * dx + dz * dz;
    float reach = (margin + node->pass_radius) * (margin + node->pass_radius);
    float a = radius * radius;
    // With pass_radius 3, no margin and radius 1, reach is 9 and a is 1: a squared distance below
    // 8 is inside, below 10 touching.
    if (q < reach - a) return PATH_NODE_INSIDE;
    if (q < reach + a) return PATH_NODE_TOUCHING;
    return PATH_NODE_OUTSIDE;
}

// Tests a point against a box laid along the link between two nodes, as wide and high as the
// smaller of them allows. distance_sq is left unwritten when the answer is inside.
int32_t path_node_link_test(const vector3* p, float radius, const g_path_node* a, const g_path_node* b,
                            float* distance_sq, float margin) {
    vector3 axis;
    vector_sub(&axis, &a->position, &b->position);
    matrix3 orient;
    matrix_from_forward(&orient, &axis);
    vector3 centre = {(a->position.x + b->position.x) * 0.5f, (a->position.y + b->position.y) * 0.5f,
                      (a->position.z + b->position.z) * 0.5f};
    float pass = std::fmin(margin + a->pass_radius, margin + b->pass_radius);
    vector3 size = {2.0f * pass - 2.0f * radius, std::fmin(a->height, b->height), vector_length(&axis)};
    if (obox_contains_point(p, &centre, &orient, &size)) return PATH_NODE_INSIDE;
    vector3 closest;
    vector_closest_on_segment(p, &a->position, &b->position, &closest);
    *distance_sq = vector_distance_squared(p, &closest);
    // Widens the box from radius inside the edge to radius outside it: with pass 3 and radius 1
    // the width goes from 4 to 8.
    size.x += 4.0f * radius;
    return obox_contains_point(p, &centre, &orient, &size) ? PATH_NODE_TOUCHING : PATH_NODE_OUTSIDE;
}

// Finds the nodes to clean up through this node's own links, so a link that only the other node
// holds stays. The node keeps its place in the table and the pool.
void path_node_detach(g_path_node* node) {
    for (int32_t i = 0; i < node->neighbour_count; ++i) remove_link(node->neighbours[i], node);
    node->neighbour_count = 0;
}

// The node goes back to the pool at the end, so pointers to it must not be used afterwards.
void path_node_unlink(path_node_table* table, g_path_node* node) {
    for (int32_t i = 0; i < node->neighbour_count; ++i) remove_link(node->neighbours[i], node);
    table_remove(table, node);
    g_path_node_free(node);
}

void path_node_level_reset(path_node_table* table) {
    for (int32_t i = 0; i < table->count; ++i) {
        // All nodes of the table go together, so there is no need to take each one out of its
        // neighbours' lists.
        table->nodes[i]->neighbour_count = 0;
        g_path_node_free(table->nodes[i]);
    }
    table->count = 0;
}
