// Path nodes: the navigation graph entities walk along. A level's nav points (section 0x20000)
// become pooled nodes (pool "g_path_node pool" of 364): vertical cylinders with nav flags and up
// to eight directed links. Route requests find the cheapest chain of nodes to a goal node, a goal
// position or a kind of node; the search keeps its scratch state in the nodes, so one request runs
// at a time. Main thread only; an empty pool is "Pool exceeded: %s".
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct g_solid;
struct stream_reader;

constexpr int32_t PATH_NODE_POOL_SIZE = 364;
constexpr int32_t PATH_NODE_TABLE_SIZE = 364;
constexpr int32_t PATH_NODE_MAX_NEIGHBOURS = 8;
constexpr int32_t PATH_NODE_MAX_EVENTS = 4;
constexpr int32_t PATH_NODE_ROUTE_SIZE = 4;
constexpr int32_t PATH_NODE_OPEN_LIST_SIZE = 64;
constexpr int32_t PATH_NODE_CANDIDATES = 12;
constexpr int32_t PATH_NODE_AVOID_POINTS = 4;
constexpr float PATH_NODE_NEAREST_RANGE_SQ = 2500.0f;  // 50 units
constexpr float PATH_NODE_COVER_COST_LIMIT = 10.0f;    // goal mode 3 searches this far

enum : uint32_t {
    NAV_CLOSED = 0x1,              // search scratch: closed, or excluded from the nearest search
    NAV_UNUSABLE = 0x2,            // unusable for the current request
    NAV_OPENED = 0x4,              // search scratch: has been on the open list
    NAV_DIRECTIONAL = 0x8,         // orientation and cone_cos are valid
    NAV_NO_WALKERS = 0x10,
    NAV_SPECIAL = 0x20,            // only as the start's first link, or sought by goal mode 3
    NAV_OLD_40 = 0x40,             // read from old files; unused
    NAV_NEVER_GOAL = 0x80,         // never a goal in modes 1, 3, 4, 5, 6 and 8
    NAV_KIND_MODE_5 = 0x100,
    NAV_KIND_MODE_6 = 0x200,
    NAV_KIND_MODE_8 = 0x400,
    NAV_KIND_MODE_4 = 0x800,
    NAV_NO_PASSING = 0x1000,       // pass_radius is 0
    NAV_TYPE_A = 0x2000,           // the three type bits a request's node mask selects from
    NAV_TYPE_B = 0x4000,
    NAV_TYPE_C = 0x8000,
    NAV_TYPE_ALL = 0xE000,
    NAV_KIND_MODE_1 = 0x200000,
};

struct g_path_node {
    vector3 position;
    vector3 search_position;
    float radius;
    float pass_radius;
    float height;
    float aux_value;
    uint32_t flags;
    float cost;
    g_path_node* parent;
    matrix3 orientation;
    float cone_cos;
    int32_t uid;
    int32_t item_handle;
    int32_t object_uid;            // a handle after the level fix-up
    int32_t event_count;
    int32_t events[PATH_NODE_MAX_EVENTS];
    int32_t neighbour_count;
    g_path_node* neighbours[PATH_NODE_MAX_NEIGHBOURS];
    // A point is open to scripted walks while its enabled value is above 0; the level's events
    // close it (0) and open it again (its base value).
    int32_t enabled;
    int32_t enabled_base;
};

// Whether a Goto order may choose the point, by its enabled value above. False for none.
bool path_node_enabled(const g_path_node* node);
void path_node_set_enabled(g_path_node* node, bool on);

struct path_node_table {
    int32_t count;
    g_path_node* nodes[PATH_NODE_TABLE_SIZE];
};

// The level's nav points in file order (a node's index is its record number).
extern path_node_table Path_node_table;

struct path_request {
    g_path_node* start;
    g_path_node* start_link_a;
    g_path_node* start_link_b;
    g_path_node* goal;
    g_path_node* goal_link_a;
    g_path_node* goal_link_b;
    g_path_node* avoid;
    float walker_radius;
    float walker_height;
    bool walking;
    bool goal_is_position;
    const g_solid* level_solid;    // null: every sight test passes
    float goal_range;
    float goal_range_min;
    int32_t goal_mode;             // 0..8
    vector3 target;
    uint32_t node_mask;
    int32_t avoid_count;
    vector3 avoid_points[PATH_NODE_AVOID_POINTS];
    float first_leg_clearance;
    float route_value;
    int32_t route_count;
    g_path_node** route;           // PATH_NODE_ROUTE_SIZE entries, owned by the caller
};

enum : int32_t { PATH_NODE_INSIDE = 0, PATH_NODE_TOUCHING = 1, PATH_NODE_OUTSIDE = 2 };

g_path_node* g_path_node_alloc();
void g_path_node_free(g_path_node* node);
int32_t g_path_node_pool_in_use();

// Section 0x20000; false ends the load (a node unfit for a multiplayer match).
bool level_file_read_nav_points(stream_reader* s);
// After the walk: event uids become event handles (the first miss empties the list), the object
// uid becomes a handle or -1.
void path_node_level_fixup();
// The kind-4 link look-up: the index of the nav point with the uid in the level's table.
int32_t path_node_level_link_index(int32_t uid);

int32_t path_node_index_from_uid(const path_node_table* table, int32_t uid);
bool path_node_find_route(path_node_table* table, path_request* request);
bool path_node_find_goal(path_node_table* table, path_request* request);
bool path_node_find_goal_avoiding(path_node_table* table, path_request* request);
bool path_node_find_wander_route(path_node_table* table, path_request* request);
g_path_node* path_node_find_nearest(path_node_table* table, path_request* request, const vector3* point);
int32_t path_node_reach_test(const vector3* point, float radius, float walker_height, bool walking,
                             g_path_node* node, float margin);
int32_t path_node_link_test(const vector3* point, float radius, const g_path_node* a, const g_path_node* b,
                            float* distance_sq, float margin);
void path_node_unlink(path_node_table* table, g_path_node* node);
void path_node_detach(g_path_node* node);
void path_node_level_reset(path_node_table* table);

// Inner steps, public for the AI and the tests.
void path_node_prepare(path_node_table* table, path_request* request);
bool path_node_link_start(path_node_table* table, path_request* request);
bool path_node_search(path_node_table* table, path_request* request);
void path_node_build_route(path_request* request, g_path_node* node);
bool path_node_sight_test(const g_solid* solid, const g_path_node* node, const vector3* point, float radius);
bool path_node_segment_test(const vector3* p, const vector3* s, const vector3* n, float clearance);
void path_node_random_point(const path_request* request, const g_path_node* node, vector3* out);
