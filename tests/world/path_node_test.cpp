// Path nodes: reading section 0x20000 in its version forms, the route searches over small
// graphs, the wander route, the point tests, and routes over the compiled demo level.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "level_test_support.h"
#include "multiplayer/multi.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_sections_writer.h"
#include "world/path_node.h"

namespace {

// Reads one 0x20000 body as the level walk would, bounded by the body.
void read_nav_body(const kit_bytes& body, int32_t version, stream_reader* s) {
    // The version must be set before the read, since it picks the form of the records. The chunk
    // end is not part of the stream, so it is put back to INT64_MAX afterwards; otherwise the next
    // read would inherit this body's length as its bound.
    stream_open_memory(s, body.data.data(), static_cast<int32_t>(body.data.size()), "nav");
    stream_set_version(s, version);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    level_file_read_nav_points(s);
    level_file_set_chunk_end(INT64_MAX);
}

// Uses one version number for writing and reading, so that the writer's form and the reader's
// branch match. What stays behind is the nodes in Path_node_table.
void read_nav(const std::vector<kit_nav_point>& nodes, int32_t version) {
    kit_bytes body;
    kit_put_nav_points(&body, nodes, version);
    stream_reader s;
    read_nav_body(body, version, &s);
}

// The tests share the one global Path_node_table, so the fixture empties it before and after.
// Nodes from node() stand in the table and are freed by its reset; nodes from temporary() stand
// outside it and belong to the temporaries list. request starts zeroed, so goal_mode is 0 and no
// link is set until a test does so.
struct PathNode : ::testing::Test {
    int32_t pool_before = 0;
    std::vector<g_path_node*> temporaries;
    g_path_node* route[PATH_NODE_ROUTE_SIZE] = {};
    path_request request = {};

    void SetUp() override {
        // The reset comes before the pool count is taken, so nodes left in the table by an earlier
        // read do not end up in the baseline.
        path_node_level_reset(&Path_node_table);
        pool_before = g_path_node_pool_in_use();
        request.route = route;
        request.node_mask = NAV_TYPE_ALL;
        request.walker_radius = 0.25f;
        request.walker_height = 1.0f;
        request.start = temporary({0, 0, 0});
        request.goal = temporary({0, 0, 0});
    }
    void TearDown() override {
        path_node_level_reset(&Path_node_table);
        // The table reset does not reach these nodes. Tests may point request.goal elsewhere or
        // set it to null, but the list still holds the node, so the pool count must return to the
        // baseline and a node leaked by a read or a search shows up here.
        for (g_path_node* n : temporaries) g_path_node_free(n);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
    }

    g_path_node* temporary(vector3 at) {
        g_path_node* n = g_path_node_alloc();
        n->position = n->search_position = at;
        n->radius = n->pass_radius = 1.0f;
        n->height = 2.0f;
        n->flags = NAV_TYPE_ALL;
        temporaries.push_back(n);
        return n;
    }
    // A table node of radius 1 and height 2.
    g_path_node* node(vector3 at, uint32_t flags = NAV_TYPE_ALL) {
        g_path_node* n = g_path_node_alloc();
        n->position = n->search_position = at;
        n->radius = n->pass_radius = 1.0f;
        n->height = 2.0f;
        n->flags = flags;
        // Taken before the count grows, so the uid is 100 plus the table index: 100 for the first
        // node, 101 for the second.
        n->uid = 100 + Path_node_table.count;
        Path_node_table.nodes[Path_node_table.count++] = n;
        return n;
    }
    // Links in the table are directed, so both lists are written. Entries are appended, which
    // makes the order of join calls the order of the neighbours; the wander test relies on that.
    // The caller keeps each node within its eight slots.
    static void join(g_path_node* a, g_path_node* b) {
        a->neighbours[a->neighbour_count++] = b;
        b->neighbours[b->neighbour_count++] = a;
    }
};

// In versions 213 to 248 the type bits 0xE000 are added to the word, so 0x10 becomes 0xE010; at
// 249 the word 0x2000 comes back unchanged. In the last row pass_radius drops to 0 while radius
// stays 1.5. The bit behind that is 0x1000, since 0x4000 is also among the bits of 0xE010, where
// the radius is kept.
TEST_F(PathNode, ReadsEveryVersionForm) {
    struct Case {
        const char* what;
        int32_t version;
        uint32_t written;
        uint32_t flags;
        float cone_cos;
        float pass_radius;
    } cases[] = {
        {"old bools: no-walkers and directional", 212, 0x10 | 0x8, 0x18, 0.70711f, 1.5f},
        {"old bools: special and 0x40", 212, 0x20 | 0x40, 0x60, 0.0f, 1.5f},
        {"213 to 248 add the type bits", 230, 0x10, 0xE010, 0.0f, 1.5f},
        {"a 213 directional node has a cone of 90 degrees", 213, 0x8, 0xE008, 0.70711f, 1.5f},
        {"from 214 the cone is read", 214, 0x8, 0xE008, std::cos(30.0f * 0.0174533f), 1.5f},
        {"from 249 the word is whole", 249, 0x2000, 0x2000, 0.0f, 1.5f},
        {"no passing", 295, 0x1000 | 0x4000, 0x5000, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        kit_nav_point p;
        p.uid = 7;
        p.radius = 1.5f;
        p.flags = c.written;
        // This is the full cone angle, while the node keeps the cosine of its half: 60 degrees
        // gives cos 30, about 0.866. The directional rows of 212 and 213 get the same 60 but
        // expect 0.70711, the cosine of 45, because there the cone is a fixed 90 degrees.
        p.cone_degrees = 60.0f;
        p.object_uid = 55;
        p.aux = 3.0f;
        p.event_uids = {1, 2};
        kit_nav_point q;
        q.uid = 8;
        q.position = {1, 2, 3};
        read_nav({p, q}, c.version);
        ASSERT_EQ(Path_node_table.count, 2) << c.what;
        const g_path_node* n = Path_node_table.nodes[0];
        EXPECT_EQ(n->flags, c.flags) << c.what;
        EXPECT_EQ(n->radius, 1.5f) << c.what;
        EXPECT_EQ(n->pass_radius, c.pass_radius) << c.what;
        // The 0.0 in the other rows is a filler, so the cosine is compared for directional nodes
        // alone.
        if (c.flags & NAV_DIRECTIONAL) {
            EXPECT_NEAR(n->cone_cos, c.cone_cos, 1e-4f) << c.what;
        }
        EXPECT_EQ(n->aux_value, 3.0f) << c.what;
        // The object uid counts from version 277 on. Of these rows only the one at 295 gives 55;
        // the older ones must leave -1.
        EXPECT_EQ(n->object_uid, c.version >= 277 ? 55 : -1) << c.what;
        EXPECT_EQ(n->event_count, 2) << c.what;
        // The second record still lines up.
        EXPECT_EQ(Path_node_table.nodes[1]->uid, 8) << c.what;
        EXPECT_EQ(Path_node_table.nodes[1]->position.z, 3.0f) << c.what;
        // Without this the next row would find four nodes in the table and stop at the count
        // check.
        path_node_level_reset(&Path_node_table);
    }
}

TEST_F(PathNode, NeighbourListsDropDuplicatesTheNinthAndIndicesOutsideTheTable) {
    std::vector<kit_nav_point> points(10);
    for (int32_t i = 0; i < 10; ++i) points[static_cast<size_t>(i)].uid = i;
    // Taken in order, the second 1 is dropped as a duplicate, 1 to 8 fill the eight slots, 9 is a
    // valid index that finds no slot, and 10 and -1 lie outside the indices 0 to 9. In the list of
    // node 3 the 0 stays and the 12 goes, which leaves one.
    points[0].neighbours = {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1};
    points[3].neighbours = {0, 12};
    read_nav(points, 295);
    ASSERT_EQ(Path_node_table.count, 10);
    const g_path_node* n = Path_node_table.nodes[0];
    ASSERT_EQ(n->neighbour_count, 8);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(n->neighbours[i], Path_node_table.nodes[i + 1]) << i;
    EXPECT_EQ(Path_node_table.nodes[3]->neighbour_count, 1);
    EXPECT_EQ(Path_node_table.nodes[1]->neighbour_count, 0);  // links are directed
}

TEST_F(PathNode, RecordsPastTheTableKeepTheirListsInTheFile) {
    // A table nearly filled by other nodes: the second record has no place, its list is dropped.
    static g_path_node filler;
    for (int32_t i = 0; i < PATH_NODE_TABLE_SIZE - 1; ++i) Path_node_table.nodes[i] = &filler;
    Path_node_table.count = PATH_NODE_TABLE_SIZE - 1;
    std::vector<kit_nav_point> points(2);
    points[0].uid = 1;
    points[0].neighbours = {0};
    points[1].uid = 2;
    points[1].neighbours = {0, 1, 2};
    kit_bytes body;
    kit_put_nav_points(&body, points, 295);
    stream_reader s;
    read_nav_body(body, 295, &s);
    // The reader stands at the last byte of the body, so it consumed the second record and its
    // three list entries although no node was made for them.
    EXPECT_EQ(stream_tell(&s), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(Path_node_table.count, PATH_NODE_TABLE_SIZE);
    g_path_node* kept = Path_node_table.nodes[PATH_NODE_TABLE_SIZE - 1];
    EXPECT_EQ(kept->uid, 1);
    EXPECT_EQ(kept->neighbour_count, 1);
    // filler is a static node, not one from the pool. The one pool node is therefore freed by hand
    // and the count set to 0, so that the reset in TearDown meets an empty table and does not try
    // to free filler.
    g_path_node_free(kept);
    Path_node_table.count = 0;
}

// The fourth argument replaces the record count in the body: first 1000 with a single record
// behind it, then a value that is negative as a signed 32-bit number. Neither may create a node,
// not even for the record that is there.
TEST_F(PathNode, BadCountsReadNothing) {
    kit_nav_point p;
    kit_bytes body;
    kit_put_nav_points(&body, {p}, 295, 1000);
    stream_reader s;
    read_nav_body(body, 295, &s);
    EXPECT_EQ(Path_node_table.count, 0);
    kit_bytes negative;
    kit_put_nav_points(&negative, {p}, 295, 0xFFFFFFFDll);  // -3
    read_nav_body(negative, 295, &s);
    EXPECT_EQ(Path_node_table.count, 0);
}

// Loading takes two steps: the read stores event and object uids, and the fixup resolves them
// later. With nothing to find here, the miss on event 11 empties the whole list, 12 included, and
// object uid 5 turns into -1.
TEST_F(PathNode, FixupEmptiesTheEventsAtTheFirstMissAndClearsUnknownObjects) {
    kit_nav_point with;
    with.event_uids = {11, 12};
    with.object_uid = 5;
    kit_nav_point without;
    read_nav({with, without}, 295);
    ASSERT_EQ(Path_node_table.count, 2);
    path_node_level_fixup();  // no event or object has these uids yet
    EXPECT_EQ(Path_node_table.nodes[0]->event_count, 0);
    EXPECT_EQ(Path_node_table.nodes[0]->object_uid, -1);
    EXPECT_EQ(Path_node_table.nodes[1]->object_uid, -1);
}

// The rows stand on both sides of each limit: radius 0.5 passes and 0.4 does not, height 2 passes
// and 1.9 does not, and 0xE010 is refused for its no-walkers bit 0x10. The steps of read_nav_body
// are repeated here because the reader's return value is needed.
TEST_F(PathNode, AMultiplayerMatchRefusesNodesAPlayerCannotUse) {
    struct Case {
        float radius, height;
        uint32_t flags;
        bool accepted;
    } cases[] = {{0.5f, 2, 0xE000, true}, {0.4f, 2, 0xE000, false}, {1, 1.9f, 0xE000, false}, {1, 2, 0xE010, false}};
    for (const Case& c : cases) {
        kit_nav_point p;
        p.radius = c.radius;
        p.height = c.height;
        p.flags = c.flags;
        kit_bytes body;
        kit_put_nav_points(&body, {p}, 295);
        stream_reader s;
        stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "nav");
        stream_set_version(&s, 295);
        level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
        Multiplayer_active = 1;
        // An EXPECT lets a failed row run on to the lines that clear Multiplayer_active and the
        // chunk end. Both are global and would otherwise change the reads of later tests.
        EXPECT_EQ(level_file_read_nav_points(&s), c.accepted) << c.radius << " " << c.height;
        Multiplayer_active = 0;
        level_file_set_chunk_end(INT64_MAX);
        path_node_level_reset(&Path_node_table);
    }
}

// The read runs in a child process, so its nodes do not reach this process's table and no fixture
// is needed. The parentheses are escaped because the expected message is a regular expression.
TEST(PathNodeDeathTest, FiveLinksAreFatal) {
    kit_nav_point p;
    p.uid = 77;
    p.event_uids = {1, 2, 3, 4, 5};
    EXPECT_DEATH(read_nav({p}, 295), "too many links \\(max 4\\) from nav uid: 77");
}

TEST_F(PathNode, UsabilityFollowsTheRequest) {
    struct Case {
        const char* what;
        uint32_t flags;
        float pass_radius, height;
        bool walking;
        int32_t mode;
        bool usable;
    } cases[] = {
        {"plain", NAV_TYPE_A, 1, 2, false, 0, true},
        {"no type bit of the mask", NAV_KIND_MODE_5, 1, 2, false, 0, false},
        {"no walkers, walking", NAV_TYPE_A | NAV_NO_WALKERS, 1, 2, true, 0, false},
        {"no walkers, flying", NAV_TYPE_A | NAV_NO_WALKERS, 1, 2, false, 0, true},
        {"too narrow", NAV_TYPE_A, 0.2f, 2, false, 0, false},
        {"too low", NAV_TYPE_A, 1, 0.5f, false, 0, false},
        {"special outside mode 3", NAV_TYPE_A | NAV_SPECIAL, 1, 2, false, 0, false},
        {"special in mode 3", NAV_TYPE_A | NAV_SPECIAL, 1, 2, false, 3, true},
    };
    // The limits come from the fixture, walker_radius 0.25 and walker_height 1.0, so a pass radius
    // of 0.2 is too narrow and a height of 0.5 too low. The rows share this node; assigning its
    // flags afresh also removes a NAV_UNUSABLE mark left by the row before.
    g_path_node* n = node({0, 5, 0});
    for (const Case& c : cases) {
        n->flags = c.flags;
        n->pass_radius = c.pass_radius;
        n->height = c.height;
        request.walking = c.walking;
        request.goal_mode = c.mode;
        path_node_prepare(&Path_node_table, &request);
        EXPECT_EQ((n->flags & NAV_UNUSABLE) == 0, c.usable) << c.what;
        if (c.usable) {
            EXPECT_EQ(n->search_position.y, 5.0f) << c.what;  // walkers: 5 - 2/2 + 1
        }
    }
    // The start's first link may be special.
    n->flags = NAV_TYPE_A | NAV_SPECIAL;
    n->pass_radius = 1;
    n->height = 2;
    request.goal_mode = 0;
    // The mode is 0 again, in which a special node was refused above. Being the start link is what
    // changes the answer.
    request.start_link_a = n;
    path_node_prepare(&Path_node_table, &request);
    EXPECT_EQ(n->flags & NAV_UNUSABLE, 0u);
}

TEST_F(PathNode, NearestSkipsNodesPastFiftyUnits) {
    struct Case {
        float distance;
        bool found;
    } cases[] = {{49.9f, true}, {50.0f, true}, {50.1f, false}};
    g_path_node* n = node({0, 0, 0});
    for (const Case& c : cases) {
        // Only position moves here. search_position still holds the old place until
        // path_node_prepare refreshes it, so that call has to be repeated for each row.
        n->position = {c.distance, 0, 0};
        path_node_prepare(&Path_node_table, &request);
        vector3 from = {0, 0, 0};
        EXPECT_EQ(path_node_find_nearest(&Path_node_table, &request, &from), c.found ? n : nullptr) << c.distance;
    }
    // The nearer of two wins; an equal pair gives the first.
    g_path_node* near = node({3, 0, 0});
    g_path_node* twin = node({-3, 0, 0});
    n->position = {10, 0, 0};
    path_node_prepare(&Path_node_table, &request);
    vector3 from = {0, 0, 0};
    EXPECT_EQ(path_node_find_nearest(&Path_node_table, &request, &from), near);
    (void)twin;
}

// The leg to across runs along x straight through the target, a clearance of 0 where 1 is asked
// for. The leg to aside runs along z and stays 5 away from the target, so the farther node, 12
// against 10, is chosen.
TEST_F(PathNode, NearestKeepsTheFirstLegClearOfTheTarget) {
    g_path_node* across = node({10, 0, 0});
    g_path_node* aside = node({0, 0, 12});
    request.goal_mode = 1;
    request.target = {5, 0, 0};
    request.first_leg_clearance = 1.0f;
    path_node_prepare(&Path_node_table, &request);
    vector3 from = {0, 0, 0};
    EXPECT_EQ(path_node_find_nearest(&Path_node_table, &request, &from), aside);
    // The clearance is read by the search itself, so changing it needs no new path_node_prepare.
    request.first_leg_clearance = 0.0f;
    EXPECT_EQ(path_node_find_nearest(&Path_node_table, &request, &from), across);
}

// route_value adds up the accumulated cost at each node of the whole path. For chain[2] the costs
// 1, 2 and 3 give 6, although the walk is 3 long. For chain[4] the sum is 15 over five nodes while
// route holds the start and the first three, so the last kept entry need not be the goal.
TEST_F(PathNode, RouteKeepsFourNodesAndSumsEveryCost) {
    // start -1- a -1- b -1- c -1- d -1- e
    g_path_node* chain[5];
    for (int32_t i = 0; i < 5; ++i) chain[i] = node({static_cast<float>(i + 1), 0, 0});
    for (int32_t i = 0; i < 4; ++i) join(chain[i], chain[i + 1]);
    request.start_link_a = chain[0];
    struct Case {
        int32_t goal;
        int32_t count;
        float value;
    } cases[] = {{2, 4, 1 + 2 + 3}, {4, 4, 1 + 2 + 3 + 4 + 5}, {0, 2, 1}};
    for (const Case& c : cases) {
        request.goal = chain[c.goal];
        ASSERT_TRUE(path_node_find_route(&Path_node_table, &request)) << c.goal;
        EXPECT_EQ(request.route_count, c.count) << c.goal;
        EXPECT_FLOAT_EQ(request.route_value, c.value) << c.goal;
        EXPECT_EQ(route[0], request.start);
        for (int32_t i = 1; i < request.route_count; ++i) EXPECT_EQ(route[i], chain[i - 1]) << c.goal;
    }
    // A goal that cannot be reached fails with no route.
    g_path_node* island = node({50, 0, 0});
    request.goal = island;
    EXPECT_FALSE(path_node_find_route(&Path_node_table, &request));
    EXPECT_EQ(request.route_count, 0);
}

TEST_F(PathNode, EqualCostsExpandTheEarlierOpenEntry) {
    // The legs are all sqrt(2) long, so the costs tie. The table order stays a, b while the start
    // links are swapped, which shows that the order of opening decides; a rule based on the table
    // would give a both times.
    for (bool a_first : {true, false}) {
        path_node_level_reset(&Path_node_table);
        g_path_node* a = node({1, 0, 1});
        g_path_node* b = node({1, 0, -1});
        g_path_node* goal = node({2, 0, 0});
        request.start_link_a = a_first ? a : b;
        request.start_link_b = a_first ? b : a;
        // start -> both, both -> goal, all at the same distance.
        request.start->position = request.start->search_position = {0, 0, 0};
        a->neighbours[a->neighbour_count++] = goal;
        b->neighbours[b->neighbour_count++] = goal;
        request.goal = goal;
        ASSERT_TRUE(path_node_find_route(&Path_node_table, &request));
        EXPECT_EQ(goal->parent, a_first ? a : b);
        EXPECT_EQ(route[1], a_first ? a : b);
    }
}

TEST_F(PathNode, GoalPositionLinksInAndOutAgain) {
    g_path_node* a = node({2, 0, 0});
    g_path_node* full = node({4, 0, 0});
    join(a, full);
    request.start_link_a = a;
    request.goal_is_position = true;
    // Only search_position is set, yet position must read 6 afterwards, so the search copies it
    // over. The goal hangs on goal_link_a for the length of the search; after it full has one
    // neighbour again and the table two nodes.
    request.goal->search_position = {6, 0, 0};
    request.goal_link_a = full;
    ASSERT_TRUE(path_node_find_route(&Path_node_table, &request));
    EXPECT_EQ(request.route_count, 4);
    EXPECT_EQ(route[3], request.goal);
    EXPECT_EQ(request.goal->position.x, 6.0f);
    EXPECT_EQ(full->neighbour_count, 1);
    EXPECT_EQ(Path_node_table.count, 2);

    // A link node that already holds 8 neighbours is left as it was and the goal is not reached.
    g_path_node* others[7];
    // One neighbour from the join and these seven make 8, which leaves no slot for the goal. The
    // links are written one way, by hand.
    for (g_path_node*& o : others) {
        o = node({4, 0, 5});
        full->neighbours[full->neighbour_count++] = o;
    }
    ASSERT_EQ(full->neighbour_count, 8);
    // The copy lets the order be checked as well as the count: taking out a goal link that was
    // never added could drop or shift a real neighbour.
    g_path_node* before[8];
    for (int32_t i = 0; i < 8; ++i) before[i] = full->neighbours[i];
    EXPECT_FALSE(path_node_find_route(&Path_node_table, &request));
    ASSERT_EQ(full->neighbour_count, 8);
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(full->neighbours[i], before[i]) << i;
    EXPECT_EQ(Path_node_table.count, 9);
    // No link node at all fails.
    request.goal_link_a = nullptr;
    EXPECT_FALSE(path_node_find_route(&Path_node_table, &request));
}

// The nodes stand in a row: start, plain, barred, wanted. barred has the right kind and is nearer,
// but must not be the goal, and the route of four entries still runs through it. NAV_NEVER_GOAL
// thus bars a node as an end, not as a way.
TEST_F(PathNode, GoalModesFindTheirKindAndPassOverNeverGoals) {
    struct Case {
        int32_t mode;
        uint32_t kind;
    } cases[] = {{1, NAV_KIND_MODE_1}, {3, NAV_SPECIAL}, {4, NAV_KIND_MODE_4},
                 {5, NAV_KIND_MODE_5}, {6, NAV_KIND_MODE_6}, {8, NAV_KIND_MODE_8}};
    for (const Case& c : cases) {
        path_node_level_reset(&Path_node_table);
        g_path_node* plain = node({1, 0, 0});
        g_path_node* barred = node({2, 0, 0}, NAV_TYPE_ALL | c.kind | NAV_NEVER_GOAL);
        g_path_node* wanted = node({3, 0, 0}, NAV_TYPE_ALL | c.kind);
        join(plain, barred);
        join(barred, wanted);
        request.start_link_a = plain;
        request.goal_mode = c.mode;
        request.target = {3, 0, 0};
        // A range of 0 to 100 takes in all three nodes, so that kind and NAV_NEVER_GOAL alone
        // decide.
        request.goal_range = 100.0f;
        request.goal_range_min = 0.0f;
        request.goal = nullptr;
        ASSERT_TRUE(path_node_find_goal(&Path_node_table, &request)) << c.mode;
        EXPECT_EQ(request.goal, wanted) << c.mode;
        EXPECT_EQ(request.route_count, 4) << c.mode;
        // An avoid point on the node turns modes 3, 5, 6 and 8 away.
        if (c.mode == 3 || c.mode >= 5) {
            request.avoid_count = 1;
            // The point is 0.2 from wanted, and barred cannot take its place, so no goal is left.
            // avoid_count must return to 0 afterwards because request carries over to the next
            // row.
            request.avoid_points[0] = {3.2f, 0, 0};
            request.goal = nullptr;
            EXPECT_EQ(path_node_find_goal(&Path_node_table, &request), false) << c.mode;
            request.avoid_count = 0;
        }
    }
    // Mode 7 asks the item module; other values end at once.
    for (int32_t mode : {7, 9, -1}) {
        path_node_level_reset(&Path_node_table);
        g_path_node* n = node({1, 0, 0});
        n->item_handle = 5;
        request.start_link_a = n;
        request.goal_mode = mode;
        EXPECT_FALSE(path_node_find_goal(&Path_node_table, &request)) << mode;
    }
}

TEST_F(PathNode, CoverSearchStopsOnceTheCostPassesTen) {
    struct Case {
        float far_x;
        bool found;
    } cases[] = {{9.5f, true}, {10.5f, false}};
    for (const Case& c : cases) {
        path_node_level_reset(&Path_node_table);
        g_path_node* near = node({1, 0, 0});
        g_path_node* cover = node({c.far_x, 0, 0}, NAV_TYPE_ALL | NAV_SPECIAL);
        g_path_node* beyond = node({c.far_x, 0, 1}, NAV_TYPE_ALL | NAV_SPECIAL);
        join(near, cover);
        join(cover, beyond);
        request.start_link_a = near;
        request.goal_mode = 3;
        request.target = {c.far_x, 0, 0};
        request.goal_range = 4.0f;
        request.goal_range_min = 0.5f;  // the cover node itself is too close; beyond fits
        request.goal = nullptr;
        EXPECT_FALSE(path_node_find_goal(&Path_node_table, &request)) << c.far_x;  // beyond fits, past 10
        // The target sits on cover, at distance 0, which the minimum of 0.5 ruled out. With the
        // minimum at 0 cover qualifies and its cost alone decides.
        request.goal_range_min = 0.0f;
        EXPECT_EQ(path_node_find_goal(&Path_node_table, &request), c.found) << c.far_x;
        if (c.found) {
            EXPECT_EQ(request.goal, cover);
        }
    }
    // A directional cover node takes the target only inside its cone.
    path_node_level_reset(&Path_node_table);
    g_path_node* cover = node({1, 0, 0}, NAV_TYPE_ALL | NAV_SPECIAL | NAV_DIRECTIONAL);
    matrix_identity(&cover->orientation);  // faces +z
    // This is 45 degrees to each side of +z, and goal_mode is still 3 from the loop. The target
    // (1, 0, 5) lies straight ahead, a cosine of 1. The target (6, 0, 1) is offset by (5, 0, 1), a
    // cosine of 1 / sqrt(26) or about 0.2, and is refused.
    cover->cone_cos = 0.70711f;
    request.start_link_a = cover;
    request.goal_range = 100.0f;
    request.goal_range_min = 0.0f;
    request.target = {1, 0, 5};
    EXPECT_TRUE(path_node_find_goal(&Path_node_table, &request));
    request.target = {6, 0, 1};
    EXPECT_FALSE(path_node_find_goal(&Path_node_table, &request));
}

// b is the one node of the wanted kind, so avoiding it leaves no goal even though a can be
// reached. A null avoid excludes nothing, and the same request then succeeds.
TEST_F(PathNode, AvoidingLeavesTheAvoidedNodeOut) {
    g_path_node* a = node({1, 0, 0});
    g_path_node* b = node({2, 0, 0}, NAV_TYPE_ALL | NAV_KIND_MODE_4);
    join(a, b);
    request.start_link_a = a;
    request.goal_mode = 4;
    request.target = {2, 0, 0};
    request.goal_range = 1.0f;
    request.avoid = b;
    EXPECT_FALSE(path_node_find_goal_avoiding(&Path_node_table, &request));
    request.avoid = nullptr;
    EXPECT_TRUE(path_node_find_goal_avoiding(&Path_node_table, &request));
}

// The choices are the usable neighbours of r in list order and then r itself: 0 is s1, 1 is s2, 2
// is r. barred stands between s1 and s2 in the list and must not take a number, or a draw of 1
// would land on it.
TEST_F(PathNode, WanderRoutesFollowTheDraw) {
    g_path_node* r = node({2, 0, 0});
    g_path_node* s1 = node({4, 0, 0});
    g_path_node* s2 = node({2, 0, 4});
    g_path_node* barred = node({0, 0, 4}, NAV_KIND_MODE_5);  // not of the mask: never drawn
    join(r, s1);
    join(r, barred);
    join(r, s2);
    request.start_link_a = r;
    bool seen[2] = {false, false};
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        // Seeding twice with the same value makes the search draw the number just seen in d, so
        // the outcome is known beforehand. This holds as long as the choice of node is the first
        // draw the search makes.
        zq2::srand(seed);
        int32_t d = zq2::rand() % 3;
        zq2::srand(seed);
        ASSERT_TRUE(path_node_find_wander_route(&Path_node_table, &request)) << seed;
        const g_path_node* home = d == 2 ? r : d == 0 ? s1 : s2;
        // Staying at r gives a route of start and goal alone; a step gives start, r, the neighbour
        // and the goal.
        EXPECT_EQ(request.route_count, d == 2 ? 2 : 4) << seed;
        EXPECT_EQ(route[request.route_count - 1], request.goal) << seed;
        if (d != 2) {
            EXPECT_EQ(route[1], r);
            EXPECT_EQ(route[2], home);
            EXPECT_EQ(request.goal_link_a, home);
        }
        // The same goal node serves all seeds, so a count of 1 also shows that the link from the
        // run before was cleared.
        ASSERT_EQ(request.goal->neighbour_count, 1);
        EXPECT_EQ(request.goal->neighbours[0], home);
        float dx = request.goal->position.x - home->position.x, dz = request.goal->position.z - home->position.z;
        EXPECT_LE(dx * dx + dz * dz, 0.75f * 0.75f + 1e-4f) << seed;
        EXPECT_LE(std::fabs(request.goal->position.y - home->position.y), 0.5f) << seed;
        seen[d == 2 ? 0 : 1] = true;
    }
    // Had all twelve seeds drawn the same kind, the checks for the other would not have run. Both
    // staying and stepping must have occurred.
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(PathNode, ReachTestInsideTouchingOutside) {
    g_path_node* n = node({0, 1, 0});
    n->pass_radius = 2.0f;
    struct Case {
        vector3 p;
        float radius, margin;
        int32_t result;
    } cases[] = {
        {{1, 1, 0}, 0.5f, 0, PATH_NODE_INSIDE},
        {{2.0f, 1, 0}, 0.5f, 0, PATH_NODE_TOUCHING},
        {{2.6f, 1, 0}, 0.5f, 0, PATH_NODE_OUTSIDE},
        {{2.6f, 1, 0}, 0.5f, 1, PATH_NODE_INSIDE},
        {{0, 2.5f, 0}, 0.5f, 0, PATH_NODE_OUTSIDE},
        {{0, -0.5f, 0}, 0.5f, 0, PATH_NODE_OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_node_reach_test(&c.p, c.radius, 1.0f, false, n, c.margin), c.result) << c.p.x << " " << c.p.y;
    // The test also writes to the node: node() set search_position to y 1, and with the fourth
    // argument true it ends at 0.5. p lies on that spot, so the cost is 0. Do not treat the call
    // as read-only.
    vector3 p = {0, 0.5f, 0};
    path_node_reach_test(&p, 0.5f, 1.0f, true, n, 0);
    EXPECT_FLOAT_EQ(n->search_position.y, 0.5f);
    EXPECT_FLOAT_EQ(n->cost, 0.0f);
}

// The points stand halfway along a link on the z axis, so the distance is their offset from that
// axis: 0.9 gives 0.81, 3 gives 9, and 1.5 upwards gives 2.25. Height counts like a sideways
// offset.
TEST_F(PathNode, LinkTestInsideTouchingOutside) {
    g_path_node* a = node({0, 0, 0});
    g_path_node* b = node({0, 0, 10});
    a->pass_radius = 2.0f;
    b->pass_radius = 1.0f;
    struct Case {
        vector3 p;
        int32_t result;
        float distance_sq;
    } cases[] = {
        {{0.2f, 0, 5}, PATH_NODE_INSIDE, -1},
        {{0.9f, 0, 5}, PATH_NODE_TOUCHING, 0.81f},
        {{3.0f, 0, 5}, PATH_NODE_OUTSIDE, 9.0f},
        {{0, 1.5f, 5}, PATH_NODE_OUTSIDE, 2.25f},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that an inside result leaves the distance unwritten, so a caller
        // cannot rely on it in that case.
        float d = -1;
        EXPECT_EQ(path_node_link_test(&c.p, 0.25f, a, b, &d, 0.0f), c.result) << c.p.x;
        EXPECT_NEAR(d, c.distance_sq, 1e-4f) << c.p.x;
    }
}

TEST_F(PathNode, UnlinkDetachAndReset) {
    g_path_node* a = node({0, 0, 0});
    g_path_node* b = node({1, 0, 0});
    g_path_node* item = node({2, 0, 0});
    join(a, item);
    join(b, item);
    join(a, b);
    // At this point each of the three nodes holds the other two. Detaching b takes it out of both
    // lists but leaves it in the table and the pool, unlike the unlink below.
    path_node_detach(b);
    EXPECT_EQ(b->neighbour_count, 0);
    EXPECT_EQ(a->neighbour_count, 1);
    EXPECT_EQ(item->neighbour_count, 1);
    int32_t in_use = g_path_node_pool_in_use();
    // This takes item out of the neighbour lists and the table and returns it to the pool, so the
    // item pointer must not be used afterwards.
    path_node_unlink(&Path_node_table, item);
    EXPECT_EQ(a->neighbour_count, 0);
    EXPECT_EQ(Path_node_table.count, 2);
    EXPECT_EQ(Path_node_table.nodes[1], b);
    EXPECT_EQ(g_path_node_pool_in_use(), in_use - 1);
    EXPECT_EQ(path_node_index_from_uid(&Path_node_table, b->uid), 1);
    EXPECT_EQ(path_node_index_from_uid(&Path_node_table, 9999), -1);
}

// The demo level's own graph, loaded through the level reader with the solid for sight tests.
struct PathNodeDemo : PathNode {
    // The base runs first because it empties the table that the load then fills. A failed ASSERT
    // in here skips the test body, but TearDown still runs.
    void SetUp() override {
        PathNode::SetUp();
        std::vector<uint8_t> text;
        ASSERT_TRUE(kit_read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt", &text));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
        // Both functions must be in place before level_load_memory, so that the load can resolve
        // uids through them.
        Level_file_hooks.fixup_nav_points = path_node_level_fixup;
        Level_link_lookups.nav_point_index = path_node_level_link_index;
        ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);
        // The solid exists only once the level is loaded, so this cannot move into the base's
        // request set-up.
        request.level_solid = Level_state.static_solid;
        request.walking = true;
        request.walker_radius = 0.3f;
        request.walker_height = 1.8f;
    }
    void TearDown() override {
        level_unload_for_test();
        PathNode::TearDown();
    }
    // Takes a table index, not a uid: the node with uid 1012 has index 12.
    g_path_node* named(int32_t index) { return Path_node_table.nodes[index]; }
};

TEST_F(PathNodeDemo, RoutesRunThroughThePortals) {
    ASSERT_EQ(Path_node_table.count, 26);
    EXPECT_EQ(Level_link_lookups.nav_point_index(1012), 12);
    // From beside hall_sw to store_e: through the hall, the corridor and into the store.
    request.start->search_position = {-5, 1.0f, -4.5f};
    // No start link is given, so the search has to find its first node from the start's
    // search_position, which yields hall_sw.
    request.goal = named(12);
    ASSERT_TRUE(path_node_find_route(&Path_node_table, &request));
    ASSERT_EQ(request.route_count, 4);
    EXPECT_EQ(route[1], named(0));  // hall_sw
    EXPECT_EQ(route[2], named(2));  // hall_c
    EXPECT_EQ(route[3], named(3));  // hall_n
    float walk = 5 * std::sqrt(2.0f) + 6 + 4 + 4 + 4 + 5 + 4;
    EXPECT_GT(request.route_value, walk);  // the sum of accumulated costs exceeds the walk
    // Into the side room: its node is found through the portal.
    request.goal = named(6);
    ASSERT_TRUE(path_node_find_route(&Path_node_table, &request));
    EXPECT_EQ(route[request.route_count - 1], named(5));  // side_in, the fourth node is the last kept
}

TEST_F(PathNodeDemo, NearestNeedsASightLine) {
    struct Case {
        vector3 point;
        int32_t node;
    } cases[] = {
        {{-4.5f, 1.0f, 5.8f}, 3},  // north of the slab: hall_n, the nearest, is in sight
        {{-5.0f, 1.0f, 3.5f}, 2},  // south of it: the slab hides hall_n, so hall_c
    };
    // One call serves both rows, because the query point is passed separately and the request does
    // not change.
    path_node_prepare(&Path_node_table, &request);
    for (const Case& c : cases)
        EXPECT_EQ(path_node_find_nearest(&Path_node_table, &request, &c.point), named(c.node)) << c.point.z;
}

}  // namespace
