// Path following: node usability, route requests and their range rules, lanes, the jump pair, a
// level without nodes, a corridor walked to its end, giving way.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/ai_path.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "world/level_region.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "world/path_node.h"
#include "world/room.h"

namespace {

// Checks path following on small node graphs built by hand in a box room. A test lays nodes into
// the global Path_node_table, makes entities on top of them, asks for a route, and then calls
// ai_move_step once or runs walk_frame in a loop, which carries the body along because no physics
// runs here. Nodes have to be laid before an entity that is to start on one, since make() ends by
// looking up where it stands. The node table, clocks, entity ring, Multiplayer_active and
// Local_player_entity are globals, so what one test changes must be put back before the next.
struct AiPath : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};
    int32_t pool_before = 0;

    void SetUp() override
    {
        timestamp_reset_clocks();
        Game_time_ms = 1000;
        Multiplayer_active = 0;
        // Counted before the test lays a node. TearDown compares against it, so a node that never
        // goes back to the pool fails the test that took it.
        pool_before = g_path_node_pool_in_use();
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {40, 10, 40});
        room->flags |= G_ROOM_DRAWN;
        cls.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT;
        cls.max_rot_vel.current = 3.0f;
        entity_ring_reset();
    }
    void TearDown() override
    {
        // The table has to be reset before the count below is compared, or the nodes the test laid
        // would still be in use and look like a leak.
        path_node_level_reset(&Path_node_table);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
        entity_ring_reset();
        delete scene;
    }
    // Nodes stand on the floor at y 0: centre 1, height 2.
    g_path_node* node(float x, float z, float radius = 1.0f, uint32_t flags = NAV_TYPE_ALL)
    {
        g_path_node* n = g_path_node_alloc();
        n->position = n->search_position = {x, 1.0f, z};
        n->radius = n->pass_radius = radius;
        n->height = 2.0f;
        n->flags = flags;
        // -1 is the value for a node without an owner, the same one nav_nodes_unowned_check writes
        // once an owner is gone.
        n->object_uid = -1;
        // The append has no bounds check, so a test may lay at most PATH_NODE_TABLE_SIZE nodes.
        // The slot is also the index that nav_node holds, which is why tests can expect 0 for the
        // first node laid.
        Path_node_table.nodes[Path_node_table.count++] = n;
        return n;
    }
    static void join(g_path_node* a, g_path_node* b)
    {
        // Links are stored at both ends, so a route can run either way. Neither a full list nor a
        // repeated link is checked for; the caller joins each pair once.
        a->neighbours[a->neighbour_count++] = b;
        b->neighbours[b->neighbour_count++] = a;
    }
    std::vector<g_path_node*> corridor(int32_t count, float radius = 1.0f)
    {
        std::vector<g_path_node*> nodes;
        for (int32_t i = 0; i < count; ++i) {
            // Centres are 2 apart, so four nodes stand at x 0, 2, 4 and 6. With the default radius
            // of 1 neighbours just touch; with 1.5 they overlap by 1.
            nodes.push_back(node(2.0f * static_cast<float>(i), 0.0f, radius));
            if (i > 0) join(nodes[static_cast<size_t>(i - 1)], nodes.back());
        }
        return nodes;
    }
    entity* make(const vector3& at, int32_t team = 2)
    {
        // The cast relies on the object being the leading part of an entity, reached from here on
        // as head. The entity is not put on the entity ring; a test that needs it there appends
        // it.
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->head.team = team;
        e->head.life = 100.0f;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        const vector3 fwd = {1, 0, 0};
        matrix_from_forward(&e->eye_orientation, &fwd);
        matrix_from_forward(&e->head.orientation, &fwd);
        e->ai_target = -1;
        e->ai.named_path = -1;
        // These are the sizes a node is measured against: the default node, radius 1 and height 2,
        // fits an entity of 0.5 and 1.8, and leaves 0.5 of spare width.
        e->ai.nav_radius = 0.5f;
        e->ai.nav_height = 1.8f;
        // 0 is a real table index, so "no node" has to be written as -1. This must come before the
        // lookup at the end, which fills in the node when there is one.
        e->ai.nav_node = e->ai.nav_node2 = e->ai.nav_last_node = -1;
        e->ai.wait_mover = -1;
        e->ai.route_index = -1;
        // A running pause timer makes ai_move_step stand still, so a new entity starts with it
        // invalid.
        timestamp_invalidate(e->ai.path_pause_timer);
        timestamp_invalidate(e->ai.waypoint_wait_timer);
        entity_find_nav_node(e);
        return e;
    }
    // One frame of walking: the step, then the body carried 0.1 toward the steering point.
    static int32_t walk_frame(entity* e)
    {
        // Cleared first, so that after the step the request holds only what this frame asked for.
        e->ai_move_request = {0, 0, 0};
        const int32_t result = ai_move_step(e);
        if (e->ai.route_length > 0 && e->ai.steer_moving) {
            // The difference is flattened to y 0: steering points can lie at eye height, and the
            // body must stay at its own height on the floor.
            vector3 d = {e->ai.steer_point.x - e->head.position.x, 0.0f, e->ai.steer_point.z - e->head.position.z};
            const float len = vector_length(&d);
            // The step is 0.1 or the whole remaining distance, whichever is less, so it never
            // overshoots: 2 away scales by 0.05, 0.04 away scales by 1 and lands on the point. A
            // zero distance is left alone to avoid dividing by it.
            if (len > 0.0f) vector_scale_in_place(&d, std::fmin(0.1f, len) / len);
            vector_add_in_place(&e->head.position, &d);
            // The old eye position is saved before the new one is written, so the two span this
            // frame's movement.
            e->previous_eye_position = e->eye_position;
            e->eye_position = {e->head.position.x, e->head.position.y + 1.6f, e->head.position.z};
            matrix_from_forward(&e->head.orientation, &d);
        }
        return result;
    }
};

TEST_F(AiPath, NodeUsability)
{
    entity* e = make({0, 0.5f, 0});
    // The first row is the baseline that passes, and the next five each spoil one thing about it.
    // The team rows drop NAV_TYPE_ALL and set a single bit or none, to show which bit a team
    // needs: 0x8000 for 0, 0x4000 for 1, 0x2000 for 2, nothing for 3 and 7.
    struct row {
        const char* what;
        float radius, height;
        uint32_t flags;
        int32_t team;
        bool usable;
    } rows[] = {
        {"fits", 1.0f, 2.0f, NAV_TYPE_ALL, 2, true},
        {"too low", 1.0f, 1.7f, NAV_TYPE_ALL, 2, false},
        {"too narrow", 0.4f, 2.0f, NAV_TYPE_ALL, 2, false},
        {"never usable 0x20", 1.0f, 2.0f, NAV_TYPE_ALL | 0x20, 2, false},
        {"never usable 0x200000", 1.0f, 2.0f, NAV_TYPE_ALL | 0x200000, 2, false},
        {"flying only", 1.0f, 2.0f, NAV_TYPE_ALL | NAV_NO_WALKERS, 2, false},
        {"team 0 passes 0x8000", 1.0f, 2.0f, 0x8000, 0, true},
        {"team 0 not 0x2000", 1.0f, 2.0f, 0x2000, 0, false},
        {"team 1 passes 0x4000", 1.0f, 2.0f, 0x4000, 1, true},
        {"team 2 passes 0x2000", 1.0f, 2.0f, 0x2000, 2, true},
        {"team 3 needs no bit", 1.0f, 2.0f, 0, 3, true},
        {"team 7 is team 3", 1.0f, 2.0f, 0, 7, true},
    };
    for (const row& r : rows) {
        // A local node outside the table is enough, as the check reads only the entity and the
        // node handed to it.
        g_path_node n{};
        n.radius = r.radius;
        n.height = r.height;
        n.flags = r.flags;
        e->head.team = r.team;
        EXPECT_EQ(ai_node_usable(e, &n), r.usable) << r.what;
    }
}

TEST_F(AiPath, ArrivalDistanceAndRangeRules)
{
    std::vector<g_path_node*> c = corridor(3, 1.5f);  // x from -1.5 to 5.5, z within 1.5
    entity* e = make({0, 0.5f, 0});
    ASSERT_EQ(e->ai.nav_node, 0);
    // A negative range accepts a goal however far it ends up from the point, 0 wants the point
    // itself to be reachable, and a positive range is the gap allowed. For the point at z 3 the
    // entity fits no further out than z 1.5 - 0.5 = 1, a gap of 2: range 1 refuses and 2.5
    // accepts.
    struct row {
        const char* what;
        vector3 point;
        float range;
        bool planned;
    } rows[] = {
        {"0.6 away plans", {0.6f, 0.5f, 0}, 0.0f, true},
        {"0.5 away is there", {0.5f, 0.5f, 0}, 0.0f, false},
        {"far node, range 0", {4.0f, 0.5f, 0}, 0.0f, true},
        {"outside, no limit", {4.0f, 0.5f, 3.0f}, -1.0f, true},
        {"outside, range 0", {4.0f, 0.5f, 3.0f}, 0.0f, false},
        {"outside, range too short", {4.0f, 0.5f, 3.0f}, 1.0f, false},
        {"outside, range enough", {4.0f, 0.5f, 3.0f}, 2.5f, true},
    };
    for (const row& r : rows) {
        // Without this the route planned for an earlier row would still be there when the next one
        // is asked for.
        ai_clear_path(e);
        EXPECT_EQ(ai_move_to_point(e, &r.point, r.range), r.planned) << r.what;
        if (!r.planned) continue;
        ASSERT_GE(e->ai.route_length, 2) << r.what;
        // Slot 0 is where the route begins, so the walker heads for slot 1 at once.
        EXPECT_EQ(e->ai.route_index, 1);
        // The last point is the goal node held inside the entity itself, not one the test laid.
        EXPECT_EQ(e->ai.route[e->ai.route_length - 1], &e->ai.route_goal) << r.what;
        // The goal is the nearest point the entity fits in: inside the last node less its radius.
        const vector3 g = e->ai.route_goal.position;
        EXPECT_LE(std::fabs(g.z), 1.0f + 1e-4f) << r.what;
    }
    bool arrived = false;
    // This point is about 0.36 away, inside the 0.5 that counts as there. The arrived flag tells
    // this false from the false of a route that could not be found.
    const vector3 here = {0.3f, 0.5f, 0.2f};
    EXPECT_FALSE(ai_move_unless_there(e, &here, &arrived));
    EXPECT_TRUE(arrived);
    (void)c;
}

TEST_F(AiPath, LevelWithoutNodes)
{
    entity* e = make({0, 0.5f, 0});
    EXPECT_EQ(e->ai.nav_node, -1);
    const vector3 there = {5, 0.5f, 0};
    // Even with no limit on the range there is nothing to route over. The step then answers -1 for
    // having no route, unlike the 0 or -2 it gives while one exists.
    EXPECT_FALSE(ai_move_to_point(e, &there, -1.0f));
    EXPECT_EQ(e->ai.route_length, 0);
    EXPECT_EQ(ai_move_step(e), -1);
    g_path_node *a = nullptr, *b = nullptr;
    EXPECT_FALSE(nav_find_node_near(&there, &a, &b));
}

TEST_F(AiPath, FindsNodeInsideThenOnLink)
{
    g_path_node* a = node(0, 0);
    g_path_node* b = node(6, 0);
    join(a, b);
    entity* inside = make({6.2f, 0.5f, 0});
    EXPECT_EQ(inside->ai.nav_node, 1);
    // Standing inside a node needs no second one; nav_node2 is filled only for an entity on the
    // link between two.
    EXPECT_EQ(inside->ai.nav_node2, -1);
    entity* between = make({3, 0.5f, 0.1f});
    // At x 3 the entity is outside both nodes, which reach to x 1 and from x 5, so it is placed on
    // the link. Which end comes first is left open: the check only wants the second to be the
    // other end.
    EXPECT_EQ(nav_node_at(between->ai.nav_node) == a ? b : a, nav_node_at(between->ai.nav_node2));
    EXPECT_TRUE(nav_node_not_linked(a, node(20, 20)));
    EXPECT_FALSE(nav_node_not_linked(a, b));
    // A missing second node does not count as unlinked, so a caller may pass null when there is
    // nothing to compare.
    EXPECT_FALSE(nav_node_not_linked(a, nullptr));
}

TEST_F(AiPath, CorridorOfTenWalkedToItsEnd)
{
    std::vector<g_path_node*> c = corridor(10);
    entity* e = make({0, 0.5f, 0});
    e->ai_mode = AI_HOME;
    // Sub-mode 1 is the walk home. The end of the route moves it on to 8, which is how the test
    // below sees the arrival.
    e->ai_submode = 1;
    e->ai_flags |= AIF_HAS_HOME;
    e->ai.home_pos = {18.0f, 0.5f, 0.0f};
    ASSERT_TRUE(ai_move_to_point(e, &e->ai.home_pos, 0.0f));
    // Routes hold four points: the ten-node trip is planned again on the way.
    EXPECT_EQ(e->ai.route_length, 4);
    int32_t frames = 0;
    // At 0.1 a frame the 18 units take about 180 frames. The limit of 600 only stops a walker that
    // never arrives from looping for ever.
    while (e->ai.route_length > 0 && frames < 60 * 10) {
        walk_frame(e);
        ++frames;
    }
    EXPECT_LT(frames, 600);
    EXPECT_EQ(e->ai.route_length, 0);
    EXPECT_EQ(e->ai_submode, 8) << "arrived home";
    EXPECT_NEAR(e->head.position.x, 18.0f, 0.6f);
    // It stands in the last node, or on the link into it.
    EXPECT_TRUE(nav_node_at(e->ai.nav_node) == c.back() || nav_node_at(e->ai.nav_node2) == c.back());
}

TEST_F(AiPath, CoincidentStartSteersToTheNextPoint)
{
    std::vector<g_path_node*> c = corridor(3);
    entity* e = make({0, 0.5f, 0});
    e->ai.route_start.position = c[0]->position;
    e->ai.route[0] = c[0];
    // The same node fills slots 0 and 1, so the leg under way has no length and no direction.
    // Dividing by that length would give NaN, which the finite checks catch. The route is written
    // by hand to get this shape.
    e->ai.route[1] = c[0];
    e->ai.route[2] = c[1];
    e->ai.route_length = 3;
    e->ai.previous_route_index = 0;
    e->ai.route_index = 1;
    ai_move_step(e);
    EXPECT_TRUE(std::isfinite(e->ai.steer_point.x));
    EXPECT_TRUE(std::isfinite(e->ai_move_request.x));
}

TEST_F(AiPath, LanesKeepToTheirShareOfTheSpareWidth)
{
    corridor(4, 1.5f);  // spare width 1.5 - 0.5 = 1
    const float lanes[] = {0.0f, 0.5f, -0.5f};
    for (float lane : lanes) {
        entity* e = make({0, 0.5f, 0});
        // The lane is a fraction of the spare width, not a distance, so the same value would lie
        // closer to the centre line in a narrower corridor.
        e->ai.path_offset = lane;
        e->ai_mode = AI_HOME;
        e->ai_submode = 1;
        e->ai.home_pos = {6.0f, 0.5f, 0.0f};
        ASSERT_TRUE(ai_move_to_point(e, &e->ai.home_pos, 0.0f));
        std::vector<float> offsets;
        for (int32_t f = 0; f < 120 && e->ai.route_length > 0; ++f) {
            walk_frame(e);
            // Between real nodes; the last leg narrows to the goal point.
            if (e->ai.route_length > 0 && e->ai.route[e->ai.route_index] != &e->ai.route_goal)
                offsets.push_back(e->ai.steer_point.z);
        }
        // An empty list would mean the walker never steered between two real nodes, and back()
        // below would then be undefined.
        ASSERT_FALSE(offsets.empty()) << "lane " << lane;
        // Eastward along the corridor the lane's side offset is +lane x spare width.
        EXPECT_NEAR(offsets.back(), lane * 1.0f, 1e-3f) << "lane " << lane;
        obj_destroy(&e->head);
    }
}

TEST_F(AiPath, JumpPairJumpsInsteadOfWalking)
{
    // The flag sits on both ends of the first link only. The nodes end at x 1 and begin at x 3, so
    // walking the link would carry the body over the gap.
    g_path_node* a = node(0, 0, 1.0f, NAV_TYPE_ALL | NAV_JUMP);
    g_path_node* b = node(4, 0, 1.0f, NAV_TYPE_ALL | NAV_JUMP);
    g_path_node* c = node(8, 0);
    join(a, b);
    join(b, c);
    entity* e = make({0, 0.5f, 0});
    const vector3 far = {8.0f, 0.5f, 0.0f};
    ASSERT_TRUE(ai_move_to_point(e, &far, 0.0f));
    for (int32_t f = 0; f < 120 && e->ai.route_length > 0; ++f) walk_frame(e);
    EXPECT_EQ(e->ai.route_length, 0) << "the route ends at the jump";
    // The landing node is already recorded as the current one when the jump starts, although the
    // body has not left the first node.
    EXPECT_EQ(nav_node_at(e->ai.nav_node), b);
    EXPECT_EQ(nav_node_at(e->ai.jump_to), b);
    EXPECT_LT(e->head.position.x, 1.5f) << "it did not walk across";
}

// A climb pair: a foot node and one up the wall from it. Standing in a climbing region the
// walker steps from one onto the climb; without one it walks the link as any other.
TEST_F(AiPath, ClimbPairClimbsInsideAClimbingRegion)
{
    for (const bool region : {true, false}) {
        SCOPED_TRACE(region ? "in a climbing region" : "no climbing region");
        // Each round lays its own pair, so the nodes of the round before must go first; otherwise
        // the new ones would follow them in the table and overlap them.
        path_node_level_reset(&Path_node_table);
        g_path_node* foot = node(0, 0, 1.0f, NAV_TYPE_ALL | NAV_CLIMB_START);
        g_path_node* top = node(3, 0, 1.0f, NAV_TYPE_ALL | NAV_CLIMB_END);
        join(foot, top);
        Level_climb_region_count = 0;
        if (region) {
            level_climb_region& c = Level_climb_regions[Level_climb_region_count++];
            c.type = 1;
            // The box is centred one unit ahead of the walker and still covers its starting point,
            // so it stands in the region from the first step.
            c.position = {1.0f, 1.0f, 0.0f};
            matrix_identity(&c.orientation);
            c.extents = {4.0f, 4.0f, 4.0f};
        }
        entity* e = make({0, 0.5f, 0});
        // The class is shared by the whole fixture, so the climbing flag is set for the walk and
        // taken off again at the end of the round.
        cls.flags |= ECF_CLIMB;
        e->ai_mode = AI_WATCH;  // a mode that keeps its route at each node
        ASSERT_TRUE(ai_request_path(e, top, false));
        for (int32_t f = 0; f < 120 && e->ai.route_length > 0; ++f) walk_frame(e);
        EXPECT_EQ(e->climb_region, region ? &Level_climb_regions[0] : nullptr) << "the climb starts in its region";
        if (region) {
            EXPECT_EQ(nav_node_at(e->ai.jump_from), foot);
            EXPECT_EQ(nav_node_at(e->ai.jump_to), top);
            EXPECT_LT(e->head.position.x, 1.0f) << "it climbs instead of walking on";
        } else {
            // The top node reaches from x 2 to 4, so passing 2 means the walker got into it on
            // foot.
            EXPECT_GT(e->head.position.x, 2.0f) << "walked to the top node";
        }
        cls.flags &= ~ECF_CLIMB;
        // TearDown does not touch the climb regions, so the round empties them itself. The
        // entity's pointer leads into that global array and is cleared along with it.
        Level_climb_region_count = 0;
        e->climb_region = nullptr;
        obj_delete(&e->head);
    }
}

// Climbing links, as movement modes read them: the route runs between two nodes flagged 0x40.
TEST_F(AiPath, RouteOnAClimbingLinkNeedsBothEndsFlagged)
{
    const struct {
        uint32_t first, second;
        bool on_link;
    } rows[] = {{NAV_CROUCH, NAV_CROUCH, true}, {NAV_CROUCH, 0, false}, {0, NAV_CROUCH, false}, {0, 0, false}};
    for (const auto& r : rows) {
        path_node_level_reset(&Path_node_table);
        g_path_node* a = node(0, 0, 1.0f, NAV_TYPE_ALL | r.first);
        g_path_node* b = node(2, 0, 1.0f, NAV_TYPE_ALL | r.second);
        join(a, b);
        entity* e = make({0, 0.5f, 0});
        EXPECT_FALSE(entity_route_on_climb_link(e)) << "no route";
        e->ai.route[0] = a;
        e->ai.route[1] = b;
        // The slots must be filled before this call, which takes only their number and sets the
        // route going.
        ai_start_route(e, 2);
        EXPECT_EQ(entity_route_on_climb_link(e), r.on_link) << r.first << " " << r.second;
        obj_delete(&e->head);
    }
}

TEST_F(AiPath, GivingWay)
{
    corridor(4);
    entity* walker = make({0, 0.5f, 0});
    entity* other = make({1.0f, 0.5f, 0});
    const vector3 far = {6.0f, 0.5f, 0.0f};
    ASSERT_TRUE(ai_move_to_point(other, &far, 0.0f));
    // The steering point lies at x 4 and the other entity at x 1, so the other is right between
    // the walker and where it is heading.
    walker->ai.steer_point = {4.0f, 2.1f, 0.0f};
    ai_give_way(walker, other);
    EXPECT_TRUE(timestamp_valid(other->ai.path_pause_timer));
    EXPECT_TRUE(walker->entity_flags4 & EF4_REPLAN_AT_NODE) << "the other stands in its way";
    other->ai_move_request = {0, 0, 0};
    // A paused step answers 0, just like a walking one; only the untouched move request shows that
    // it stood still.
    EXPECT_EQ(ai_move_step(other), 0);
    EXPECT_FLOAT_EQ(other->ai_move_request.x, 0.0f) << "paused";
    // The clocks move by 501 ms, enough for the pause to run out. No frame of walking is needed
    // for that, since the pause is held by a timer.
    timestamp_advance_clocks(501, 501);
    ai_move_step(other);
    EXPECT_GT(other->ai_move_request.x, 0.0f) << "moves again once the pause is over";

    // An oblivious waypoint walker makes the bumping entity wait instead.
    entity* a = make({0, 0.5f, 0});
    entity* b = make({1, 0.5f, 0});
    b->ai_mode = AI_WAYPOINTS;
    b->ai_flags |= AIF_OBLIVIOUS;
    // The roles are now reversed: the bumping entity gets the pause and the one it ran into keeps
    // an invalid timer.
    ai_give_way(a, b);
    EXPECT_TRUE(timestamp_valid(a->ai.path_pause_timer));
    EXPECT_FALSE(timestamp_valid(b->ai.path_pause_timer));
}

TEST_F(AiPath, NodesOfVanishedOwnersCloseUp)
{
    g_path_node* owned = node(0, 0);
    entity* owner = make({10, 0.5f, 10});
    owned->object_uid = owner->head.handle;
    node(4, 0);
    // The first check runs while the owner still exists and must leave the radius alone, which
    // shows that the later closing comes from the owner's loss.
    nav_nodes_unowned_check();
    EXPECT_FLOAT_EQ(owned->radius, 1.0f);
    obj_destroy(&owner->head);
    nav_nodes_unowned_check();
    // With radius 0 no entity of any width fits, so the usability rule turns the node down without
    // the node being taken out of the table.
    EXPECT_FLOAT_EQ(owned->radius, 0.0f);
    EXPECT_EQ(owned->object_uid, -1);
}

}  // namespace

namespace {

// A guard drawn away round an L-shaped passage walks home along it, not across the corner.
TEST_F(AiPath, GuardDrawnAwayWalksHomeAroundTheCorner)
{
    g_path_node* nodes[] = {node(0, 0), node(2, 0), node(4, 0), node(4, 2), node(4, 4)};
    for (int32_t i = 1; i < 5; ++i) join(nodes[i - 1], nodes[i]);
    entity* e = make({0, 0.5f, 0});
    e->ai_default_mode = AI_WAIT;
    // Home is taken from where the guard stands now, so this has to come before it is moved away.
    ai_remember_home(e);
    ASSERT_TRUE(e->ai_flags & AIF_HAS_HOME);
    e->head.position = {4, 0.5f, 4};
    e->eye_position = {4, 2.1f, 4};
    // Moving the body by hand leaves the recorded node at the old place. Without a new lookup the
    // way home would be planned from the west end.
    entity_find_nav_node(e);
    ASSERT_EQ(nav_node_at(e->ai.nav_node), nodes[4]);
    ai_go_home(e);
    ASSERT_EQ(e->ai_mode, AI_HOME);
    bool cut_corner = false;
    for (int32_t f = 0; f < 600 && e->ai_submode == 1; ++f) {
        walk_frame(e);
        // The passage covers z up to 1 on its first leg and x from 3 on its second. The straight
        // line home runs through (2, 2), which is outside both and inside the region tested here.
        if (e->head.position.x < 3.0f && e->head.position.z > 1.5f) cut_corner = true;
    }
    EXPECT_FALSE(cut_corner);
    EXPECT_EQ(e->ai_submode, 8) << "arrived and turns to its post";
    // The limit is on the squared distance, so 0.6 allows about 0.77 units.
    EXPECT_LT(vector_distance_squared(&e->head.position, &e->ai.home_pos), 0.6f);
}

}  // namespace

namespace {

// With all 364 table slots taken the goal point stays out of the table, yet still routes.
TEST_F(AiPath, AFullNodeTableStillRoutesToAPoint)
{
    // This lays as many nodes as the table has slots, which leaves none for the goal point.
    corridor(PATH_NODE_TABLE_SIZE);
    entity* e = make({0, 0.5f, 0});
    const vector3 goal = {6.0f, 0.5f, 0.3f};
    ASSERT_TRUE(ai_move_to_point(e, &goal, 0.0f));
    EXPECT_EQ(e->ai.route_length, 4);
}

}  // namespace

namespace {

// Re-planning at a route point, by mode, on a corridor of ten nodes (x 0 to 18) with the walker
// at its west end: what the route, the sub-mode and the answer become.
TEST_F(AiPath, ReplanningAtANodeByMode)
{
    std::vector<g_path_node*> c = corridor(10);
    // One target and one partner serve all the rows: the target is moved for each row, while the
    // partner plays the local player at x 12.
    entity* target = make({18, 0.5f, 0}, 1);
    entity* partner = make({12, 0.5f, 0});
    // Copied, so the extra flag stays off the fixture's class, which the unarmed row still uses.
    entity_class armed = cls;
    armed.flags |= ECF_KAMIKAZE;  // armed without a gun to carry
    enum goal { KEEP, NONE, TO_TARGET, TO_PLAYER, TO_COVER };
    // The attack range is set to 5 below. A target at x 18 has to be walked to and one at x 1 is
    // already in range. One at z 30 can't be: the corridor lets the walker out to z 0.5 at most,
    // still 29.5 away.
    struct row {
        const char* name;
        int32_t mode, submode;
        bool has_target, companion, has_cover, armed, panicked, has_player;
        vector3 target_at;
        bool answer;
        goal route;
        int32_t submode_after;
        bool cover_kept;
    };
    const row rows[] = {
        {"combat closes in within its range", AI_COMBAT, 1, true, false, false, true, false, true, {18, 0.5f, 0}, true,
         TO_TARGET, 1, false},
        {"combat already there stands to fight", AI_COMBAT, 1, true, false, false, true, false, true, {1, 0.5f, 0},
         false, NONE, 2, false},
        {"combat without a way in range stops", AI_COMBAT, 1, true, false, false, true, false, true, {2, 0.5f, 30},
         false, NONE, 2, false},
        {"combat without a target keeps going", AI_COMBAT, 1, false, false, false, true, false, true, {}, true, KEEP, 1,
         false},
        {"combat to its reserved node", AI_COMBAT, 7, true, false, true, true, false, true, {18, 0.5f, 0}, true,
         TO_COVER, 7, true},
        {"combat without a reserved node waits", AI_COMBAT, 9, true, false, false, true, false, true, {18, 0.5f, 0},
         false, NONE, 8, false},
        {"combat in another sub-mode keeps going", AI_COMBAT, 4, true, false, false, true, false, true, {18, 0.5f, 0},
         true, KEEP, 4, false},
        {"a companion in combat follows the player", AI_COMBAT, 1, true, true, false, true, false, true,
         {18, 0.5f, 0}, true, TO_PLAYER, 1, false},
        {"following the player", AI_FOLLOW_PLAYER, 0, false, false, false, true, false, true, {}, true, TO_PLAYER, 0,
         false},
        {"following in sub-mode 11 keeps going", AI_FOLLOW_PLAYER, 11, false, false, false, true, false, true, {},
         true, KEEP, 11, false},
        {"going to an absent player ends the step", AI_GOTO_PLAYER, 1, false, false, false, true, false, false, {},
         false, KEEP, 1, false},
        {"an armed flight keeps going", AI_FLEE, 1, true, false, true, true, false, true, {18, 0.5f, 0}, true, KEEP, 1,
         true},
        {"a panicked flight to its reserved node", AI_FLEE, 1, true, false, true, true, true, true, {18, 0.5f, 0}, true,
         TO_COVER, 1, true},
        {"an unarmed flight without a node cowers", AI_FLEE, 1, true, false, false, false, false, true,
         {18, 0.5f, 0}, false, NONE, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        entity* e = make({0, 0.5f, 0});
        e->ai_mode = r.mode;
        e->ai_submode = r.submode;
        e->ai.attack_range_max = 5.0f;
        target->head.position = r.target_at;
        e->ai_target = r.has_target ? target->head.handle : -1;
        e->entity_flags2 = r.companion ? uint32_t(EF2_COMPANION) : 0u;
        e->entity_flags4 = r.panicked ? uint32_t(EF4_PANICKED_FLIGHT) : 0u;
        e->ai.cover_node = nullptr;
        // A reservation has two halves, the entity's pointer and the taken flag on the node, and
        // both are set as they would be for a held node.
        if (r.has_cover) {
            e->ai.cover_node = c[2];
            c[2]->flags |= NAV_TAKEN;
        }
        e->cls = r.armed ? &armed : &cls;
        Local_player_entity = r.has_player ? partner : nullptr;
        // A route already under way, to the next node.
        ASSERT_TRUE(ai_request_path(e, c[1], false));
        // The last point is remembered before re-planning. The other outcomes end elsewhere or
        // leave no route, so finding the same pointer afterwards means the route was kept.
        g_path_node* const old_last = e->ai.route[e->ai.route_length - 1];
        const bool answer = ai_replan_at_node(e);
        EXPECT_EQ(answer, r.answer);
        EXPECT_EQ(e->ai_submode, r.submode_after);
        EXPECT_EQ(e->ai.cover_node != nullptr, r.cover_kept);
        const g_path_node* last = e->ai.route_length > 0 ? e->ai.route[e->ai.route_length - 1] : nullptr;
        switch (r.route) {
        case KEEP: EXPECT_EQ(last, old_last); break;
        case NONE: EXPECT_EQ(e->ai.route_length, 0); break;
        case TO_TARGET:
            ASSERT_GE(e->ai.route_length, 2);
            EXPECT_LT(vector_distance(&e->ai.route_goal.position, &target->head.position), 0.01f);
            break;
        case TO_PLAYER:
            ASSERT_GE(e->ai.route_length, 2);
            EXPECT_LT(vector_distance(&e->ai.route_goal.position, &partner->head.position), 0.01f);
            break;
        case TO_COVER: EXPECT_EQ(last, c[2]); break;
        }
        // The nodes outlive the row, so the flag is taken off again; otherwise c[2] would look
        // reserved to the rows that follow.
        c[2]->flags &= ~NAV_TAKEN;
        obj_delete(&e->head);
    }
    Local_player_entity = nullptr;
}

// In a multiplayer game the bots re-plan their own way.
TEST_F(AiPath, ReplanningInAMultiplayerGameIsTheBots)
{
    std::vector<g_path_node*> c = corridor(4);
    entity* e = make({0, 0.5f, 0});
    e->ai_mode = AI_GOTO_PLAYER;
    ASSERT_TRUE(ai_request_path(e, c[3], false));
    Multiplayer_active = 1;
    EXPECT_TRUE(ai_replan_at_node(e)) << "no local player needed";
    Multiplayer_active = 0;
    // Nothing but the multiplayer flag has changed since the call above. Without it the mode needs
    // a local player, finds none and ends the step.
    EXPECT_FALSE(ai_replan_at_node(e));
}

// Combat, a walk to a noise and flight stop short of a vehicle with no one aboard; a hidden one,
// or any other mode, walks on.
TEST_F(AiPath, AnEmptyVehicleInTheWayStopsTheStep)
{
    std::vector<g_path_node*> c = corridor(4);
    entity_class car{};
    car.use_kind = ENTITY_USE_VEHICLE;
    entity* v = make({1.0f, 0.5f, 0});
    v->cls = &car;
    v->head.radius = 1.0f;
    // make() leaves entities off the ring, so the vehicle is added here by hand. The walkers below
    // stay off it.
    entity_ring_append(v);
    const struct {
        int32_t mode;
        bool hidden;
        int32_t result;
    } rows[] = {
        {AI_COMBAT, false, -2}, {AI_GOTO_NOISE, false, -2}, {AI_FLEE, false, -2},
        {AI_WAIT, false, 0},    {AI_HOME, false, 0},        {AI_COMBAT, true, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << (r.hidden ? " hidden" : ""));
        entity* e = make({0, 0.5f, 0});
        e->ai_mode = r.mode;
        e->ai_submode = 1;
        // The one vehicle is shared by all the rows, so it is hidden for this row alone and shown
        // again after the step.
        if (r.hidden) obj_hide(&v->head);
        ASSERT_TRUE(ai_request_path(e, c[3], false));
        EXPECT_EQ(ai_move_step(e), r.result);
        if (r.hidden) obj_unhide(&v->head);
        obj_delete(&e->head);
    }
}

TEST_F(AiPath, AGuardThatReachesAHeardNoiseSearchesThereForTwentyToFortySeconds)
{
    std::vector<g_path_node*> c = corridor(6);
    entity* e = make({0, 0.5f, 0});
    e->ai_mode = AI_GOTO_NOISE;
    e->ai_default_mode = AI_WAIT;
    e->ai_submode = 8;
    e->ai.goto_pos = c[3]->position;
    // The timer has already run out, so the first think can leave the standing sub-mode and set
    // off.
    timestamp_set(e->ai.submode_timer, 0);
    int32_t frames = 0;
    while (e->ai_mode == AI_GOTO_NOISE && frames < 60 * 10) {
        ai_think(e);
        walk_frame(e);
        // Timers read the clocks, not the frame count, so time must pass in the loop: 600 frames
        // of 16 ms are 9.6 seconds.
        timestamp_advance_clocks(16, 16);
        ++frames;
    }
    ASSERT_EQ(e->ai_mode, AI_SEARCH) << "it reached the noise";
    EXPECT_NEAR(e->head.position.x, c[3]->position.x, 1.5f);
    const int left = timestamp_time_left(e->ai.search_end_timer);
    // The bound lies a little under twenty seconds because the clocks move on once more after the
    // frame that starts the search.
    EXPECT_GT(left, 19000);
    EXPECT_LE(left, 40000);
    EXPECT_EQ(e->ai_submode, 8) << "it first stands and looks around";
    // It keeps searching, and walks home only once the search is over.
    for (int32_t i = 0; i < 60; ++i) {
        ai_think(e);
        walk_frame(e);
        timestamp_advance_clocks(16, 16);
    }
    EXPECT_EQ(e->ai_mode, AI_SEARCH);
    EXPECT_FALSE(e->ai_flags & AIF_SEARCH_DONE);
}

}  // namespace
