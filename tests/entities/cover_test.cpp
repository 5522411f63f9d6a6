// Cover: the node evaluation, reserving nodes so that two entities never share one, giving a node
// up when the target comes too close or leaves its cone, and stepping away from a point.
#include "tests/entities/combat_scene.h"

#include <cmath>

#include "entities/ai_cover.h"
#include "entities/ai_path.h"
#include "world/path_node.h"

using namespace combat_scene;

namespace {

// Checks how guards pick, hold and give up cover on small nav graphs built by hand. The guard
// tests place and join nodes, make guards already bound to the graph, then plan a route, arrive
// and check again, reading the outcome from the entity's ai fields and the node's flags. A
// reservation lives in two places, cover_node on the guard and NAV_TAKEN on the node, and both
// have to change together. Nodes come from a shared pool, so teardown also compares its count with
// the one taken at setup.
struct Cover : Combat {
    int32_t pool_before = 0;
    void SetUp() override
    {
        Combat::SetUp();
        pool_before = g_path_node_pool_in_use();
    }
    void TearDown() override
    {
        // The reset hands the table's nodes back to the pool, so it has to come before the
        // comparison; otherwise the nodes a test added would count as leaked.
        path_node_level_reset(&Path_node_table);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
        Combat::TearDown();
    }
    g_path_node* node(float x, float z, uint32_t flags = NAV_TYPE_ALL, float radius = 1.0f)
    {
        return add_nav_node(x, z, flags, radius);
    }
    // A guard fighting the target within a 4..20 band, placed on the nav graph.
    entity* guard(const vector3& at, const entity* target)
    {
        entity* e = make(at);
        e->ai_mode = AI_COMBAT;
        e->ai_submode = 2;
        e->ai_target = target->head.handle;
        e->ai.attack_range_max = 20.0f;
        e->ai.attack_range_min = 4.0f;
        entity_find_nav_node(e);
        return e;
    }
};

TEST_F(Cover, EvaluationTellsRangeNearnessAndTheCone)
{
    g_path_node* plain = node(0, 0);
    g_path_node* cone = node(5, 0, NAV_TYPE_ALL | NAV_DIRECTIONAL);
    cone->cone_cos = 0.5f;  // 60 degrees either side of +z
    g_path_node* gone = node(10, 0, NAV_TYPE_ALL, 0.0f);
    // Result 0 means usable, 1 too far or a node of radius 0, 2 too near or outside the cone. From
    // the cone node at x 5, a target at (12, 4) is 7 across and 4 ahead: 4 / 8.06 is about 0.496,
    // just under 0.5, so 2. At (13, 10) it is 10 / 12.8, about 0.78, so 0.
    struct row {
        const g_path_node* n;
        vector3 target;
        int32_t result;
    } rows[] = {
        {plain, {0, 1, 10}, 0}, {plain, {0, 1, 25}, 1},  {plain, {0, 1, 3}, 2},  {gone, {10, 1, 10}, 1},
        {cone, {5, 1, 10}, 0},  {cone, {12, 1, 4}, 2},   {cone, {5, 1, -10}, 2}, {cone, {13, 1, 10}, 0},
    };
    // Both limits are passed squared, the far one first.
    for (const row& r : rows)
        EXPECT_EQ(ai_evaluate_cover(r.n, &r.target, 20.0f * 20.0f, 4.0f * 4.0f), r.result)
            << "node at " << r.n->position.x << " target " << r.target.x << "," << r.target.z;
}

TEST_F(Cover, TwoGuardsNeverHoldTheSameNode)
{
    entity* target = make({0, 1, 15}, 2);
    g_path_node* a = node(-2, 0);
    g_path_node* b = node(4, 0);
    g_path_node* c1 = node(-2, 3, NAV_TYPE_ALL | NAV_SPECIAL);
    join(a, b);
    join(a, c1);
    entity* first = guard({-2, 1, 0}, target);
    entity* second = guard({4, 1, 0}, target);
    EXPECT_TRUE(ai_plan_cover_route(first, 0)) << "asking only reserves nothing";
    EXPECT_EQ(first->ai.cover_node, nullptr);
    ASSERT_TRUE(ai_plan_cover_route(first));
    EXPECT_EQ(first->ai.cover_node, c1);
    EXPECT_TRUE(c1->flags & NAV_TAKEN);
    ASSERT_TRUE(ai_plan_cover_route(first)) << "its own reservation does not bar it";
    EXPECT_EQ(first->ai.cover_node, c1);
    EXPECT_TRUE(c1->flags & NAV_TAKEN);
    // The second guard could reach c1 through b and a, so it is the reservation that makes this
    // fail, not a missing path.
    EXPECT_FALSE(ai_plan_cover_route(second)) << "the only cover node is taken";
    EXPECT_EQ(second->ai.cover_node, nullptr);
    g_path_node* c2 = node(4, 3, NAV_TYPE_ALL | NAV_SPECIAL);
    join(b, c2);
    ASSERT_TRUE(ai_plan_cover_route(second));
    EXPECT_EQ(second->ai.cover_node, c2);
    // Leaving frees the node for the other guard.
    ai_leave_cover(first);
    EXPECT_FALSE(c1->flags & NAV_TAKEN);
    EXPECT_EQ(first->ai_submode, 8);
    entity* third = guard({-2, 1, 0}, target);
    ASSERT_TRUE(ai_plan_cover_route(third));
    EXPECT_EQ(third->ai.cover_node, c1) << "the freed node";
    EXPECT_TRUE(ai_plan_cover_route(second));
    EXPECT_EQ(second->ai.cover_node, c2) << "the others' nodes stay barred";
}

TEST_F(Cover, AGuardRunsToCoverHoldsItAndGivesItUpWhenTheTargetComesTooClose)
{
    entity* target = make({0, 1, 15}, 2);
    g_path_node* a = node(0, 0);
    g_path_node* c = node(0, 3, NAV_TYPE_ALL | NAV_SPECIAL | NAV_CROUCH);
    join(a, c);
    entity* e = guard({0, 1, 0}, target);
    ASSERT_TRUE(ai_plan_cover_route(e));
    ai_go_to_cover(e);
    EXPECT_TRUE(e->ai_flags & AIF_FACE_TARGET);
    // At most 300 steps of 16 ms, or 4.8 seconds, so a guard that never arrives fails the test
    // instead of hanging it.
    for (int i = 0; i < 60 * 5 && e->ai_submode == 9; ++i) {
        e->ai_move_request = {0, 0, 0};
        ai_combat_think(e);
        walk_toward_steer_point(e);
        timestamp_advance_clocks(16, 16);
    }
    ASSERT_EQ(e->ai_submode, 10) << "arrived at the node";
    EXPECT_LT(vector_distance(&e->head.position, &c->position), 1.0f);
    EXPECT_FALSE(e->ai_flags & AIF_FACE_TARGET);
    EXPECT_EQ(e->ai.cover_is_crouch, 1);
    ai_cover_check(e);
    EXPECT_EQ(e->ai.cover_check, 0);
    EXPECT_EQ(e->ai_submode, 10) << "the target is within the band";
    // The node is at z 3, so the target goes from 12 away, inside the band, to 2 away.
    target->head.position = {0, 1, 5};  // within 4 of the node
    ai_cover_check(e);
    EXPECT_EQ(e->ai.cover_check, 2);
    EXPECT_EQ(e->ai_submode, 8) << "no other cover: it goes looking for the target";
    EXPECT_EQ(e->ai.cover_node, nullptr);
    EXPECT_FALSE(c->flags & NAV_TAKEN);
    EXPECT_EQ(e->ai.cover_is_crouch, 0);
}

TEST_F(Cover, ADirectionalNodeWhoseConeMissesTheTargetIsGivenUp)
{
    entity* target = make({0, 1, 15}, 2);
    g_path_node* a = node(0, 0);
    g_path_node* c = node(0, 3, NAV_TYPE_ALL | NAV_SPECIAL | NAV_DIRECTIONAL);
    c->cone_cos = 0.9f;
    join(a, c);
    entity* e = guard({0, 1, 0}, target);
    ASSERT_TRUE(ai_plan_cover_route(e));
    ai_cover_arrived(e);
    ai_cover_check(e);
    EXPECT_EQ(e->ai_submode, 10);
    // Seen from the node this is 14 across and 1 ahead, a cosine of about 0.07 against the 0.9
    // needed. The distance of about 14 stays within 4..20, so only the cone can cause the result
    // 2.
    target->head.position = {14, 1, 4};  // in range, far outside the cone
    ai_cover_check(e);
    EXPECT_EQ(e->ai.cover_check, 2);
    EXPECT_EQ(e->ai_submode, 8);
    EXPECT_FALSE(c->flags & NAV_TAKEN);
}

TEST_F(Cover, TakingCoverFromAPointStepsAwayAlongTheGraph)
{
    // b in the middle, links east and west; the threat stands north-east.
    g_path_node* b = node(0, 0, NAV_TYPE_ALL, 1.5f);
    g_path_node* west = node(-4, 0);
    g_path_node* east = node(4, 0);
    join(b, west);
    join(b, east);
    entity* e = make({0.5f, 1, 0});
    entity_find_nav_node(e);
    const vector3 threat = {6, 1, 3};
    // Seen from b, west lies about 27 degrees from the way straight away from the threat and east
    // about 153, so only west is a step away.
    ASSERT_TRUE(ai_take_cover_from(e, &threat));
    ASSERT_EQ(e->ai.route_length, 3);
    EXPECT_EQ(e->ai.route[1], b);
    EXPECT_EQ(e->ai.route[2], west);
    e->ai.nav_node = -1;
    EXPECT_FALSE(ai_take_cover_from(e, &threat)) << "without a current node";
}

TEST_F(Cover, APointStraightAheadOfEveryLinkOnlyWalksToTheBaseNode)
{
    // Both links lie toward the point, more than 135 degrees from the way away.
    g_path_node* b = node(0, 0, NAV_TYPE_ALL, 1.5f);
    g_path_node* n1 = node(-1, 5);
    g_path_node* n2 = node(1, 5);
    join(b, n1);
    join(b, n2);
    const vector3 threat = {0, 1, 10};
    entity* inside = make({0, 1, 0});
    entity_find_nav_node(inside);
    // There is neither a link to step to nor a base node left to walk to, so no route is made.
    EXPECT_FALSE(ai_take_cover_from(inside, &threat)) << "already in the base node";
    // Standing on the link toward n1, still outside b: the walk goes back into b only.
    entity* outside = make({-0.5f, 1, 2.5f});
    entity_find_nav_node(outside);
    ASSERT_TRUE(ai_take_cover_from(outside, &threat));
    EXPECT_EQ(outside->ai.route_length, 2);
    EXPECT_EQ(outside->ai.route[1], b);
}

}  // namespace
