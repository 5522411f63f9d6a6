// Flight, search and berserk: rival flights, an unarmed flight that lasts while the threat is in
// view, the search's two ends, and who may go berserk.
#include "tests/entities/combat_scene.h"

#include <cmath>

#include "entities/ai_flee.h"
#include "entities/ai_path.h"
#include "world/path_node.h"

using namespace combat_scene;

namespace {

// Drives the flee, search and berserk code on entities in a combat scene, with the clock stepped
// by hand so that timers run out at known points. Navigation nodes are made and joined first, then
// the entity looks up its node, and only then does a mode start, since its route runs over those
// nodes. The fixture also checks that each test leaves the node pool as full as it found it. Tests
// that walk a route repeat think, walk and clock step once a frame.
struct Flee : Combat {
    int32_t pool_before = 0;
    void SetUp() override
    {
        Combat::SetUp();
        // Read after the base set-up, so nodes that it may take count as part of the baseline.
        pool_before = g_path_node_pool_in_use();
    }
    void TearDown() override
    {
        // The level's nodes must go back before the count is compared.
        path_node_level_reset(&Path_node_table);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
        Combat::TearDown();
    }
    g_path_node* node(float x, float z, uint32_t flags = NAV_TYPE_ALL) { return add_nav_node(x, z, flags); }
};

TEST_F(Flee, AShorterRivalFlightChangesNothingALongerOneTakesTheNewThreat)
{
    entity* first = make({0, 1, 10}, 2);
    entity* rival = make({10, 1, 0}, 2);
    entity* e = make({0, 1, 0});
    ai_flee_from(e, first->head.handle, 10.0f);
    ASSERT_EQ(e->ai_mode, AI_FLEE);
    EXPECT_EQ(e->ai_target, first->head.handle);
    ai_flee_from(e, first->head.handle, 2.0f);
    EXPECT_GT(timestamp_time_left(e->ai.flee_timer), 9000) << "the same threat never shortens the flight";
    // Five seconds is less than the nearly ten left, so the rival is ignored; the twenty asked for
    // below is more, so threat and timer both change.
    ai_flee_from(e, rival->head.handle, 5.0f);
    EXPECT_EQ(e->ai_target, first->head.handle);
    EXPECT_GT(timestamp_time_left(e->ai.flee_timer), 9000);
    ai_flee_from(e, rival->head.handle, 20.0f);
    EXPECT_EQ(e->ai_target, rival->head.handle);
    EXPECT_GT(timestamp_time_left(e->ai.flee_timer), 19000);

    entity* calm = make({3, 1, 0});
    calm->entity_flags |= EF_NO_FLEE;
    ai_flee_from(calm, first->head.handle, 10.0f);
    EXPECT_EQ(calm->ai_mode, AI_WAIT) << "the no-flee mark";
}

TEST_F(Flee, AnUnarmedEntityThatStillSeesItsThreatFleesTenToFifteenSecondsMore)
{
    entity* threat = make({0, 1, -6}, 2);
    g_path_node* here = node(0, 0);
    // Only this node has the extra kind bit, which lets the cover check below tell it from the
    // starting node.
    g_path_node* refuge = node(0, 6, NAV_TYPE_ALL | NAV_KIND_MODE_1);
    join(here, refuge);
    entity* e = make({0, 1, 0});
    entity_find_nav_node(e);
    ai_flee_from(e, threat->head.handle, 3.0f);
    ASSERT_EQ(e->ai_mode, AI_FLEE);
    ASSERT_GE(e->ai.route_length, 2) << "an unarmed entity runs for a flee node";
    EXPECT_EQ(e->ai.cover_node, refuge);
    EXPECT_TRUE(refuge->flags & NAV_TAKEN);
    e->ai_flags |= AIF_TARGET_SEEN;  // the threat stays in view
    int frames = 0;
    // At most 180 frames of 16 ms, 2.88 s, so the three-second flight cannot run out before the
    // route does.
    for (; frames < 60 * 3 && e->ai.route_length > 0; ++frames) {
        e->ai_move_request = {0, 0, 0};
        ai_flee_think(e);
        walk_toward_steer_point(e);
        timestamp_advance_clocks(16, 16);
    }
    ASSERT_EQ(e->ai.route_length, 0) << "reached the flee node";
    // At most 3000 ms could be left before this call, so a reading near 10000 or above shows that
    // it set the timer anew.
    ai_flee_think(e);
    const int left = timestamp_time_left(e->ai.flee_timer);
    EXPECT_GE(left, 9900);
    EXPECT_LE(left, 15000);
    EXPECT_EQ(e->ai_mode, AI_FLEE);
    // The threat drops out of view: the last sighting holds, and says unseen.
    e->ai_flags &= ~AIF_TARGET_SEEN;
    e->ai.target_position_visible = e->ai.target_eye_visible = 0;
    // Longer than the clock step below, so the timer is still running when the entity next thinks.
    timestamp_set(e->ai.visibility_timer, 60000);
    // One millisecond past the longest extension.
    timestamp_advance_clocks(15001, 15001);
    ai_flee_think(e);
    EXPECT_NE(e->ai_mode, AI_FLEE) << "the flight ends when its time is up";
    EXPECT_FALSE(refuge->flags & NAV_TAKEN) << "leaving the flight frees its node";
}

TEST_F(Flee, ASearchEndsTwoToFourSecondsAfterItsRouteOrAfterFortyAtTheLatest)
{
    entity* e = make({0, 1, 0});
    ai_start_search(e);
    ASSERT_EQ(e->ai_mode, AI_SEARCH);
    EXPECT_EQ(e->ai_submode, 8);
    EXPECT_TRUE(e->ai_flags & AIF_LEFT_HOME) << "it will walk back to where it stood";
    const int cap = timestamp_time_left(e->ai.search_end_timer);
    EXPECT_GE(cap, 20000);
    EXPECT_LE(cap, 40000);
    timestamp_invalidate(e->ai.submode_timer);  // as though walking its route
    ai_search_route_done(e);
    // The cap was at least 20000, so a value of 4000 or less shows that the route's end brought
    // the finish forward.
    const int end = timestamp_time_left(e->ai.search_end_timer);
    EXPECT_GE(end, 2000);
    EXPECT_LE(end, 4000);
    // 300 frames of 16 ms make 4.8 s, enough to pass the longest wait of four.
    for (int i = 0; i < 60 * 5 && e->ai_mode == AI_SEARCH; ++i) {
        ai_search_think(e);
        timestamp_advance_clocks(16, 16);
    }
    EXPECT_NE(e->ai_mode, AI_SEARCH);
    EXPECT_TRUE(e->ai_flags & AIF_SEARCH_DONE);
}

TEST_F(Flee, BerserkSparesNoBerserkClassesAndAnAlreadyBerserkEntityUnlessForced)
{
    entity* e = make({0, 1, 0});
    ai_go_berserk(e, 5.0f, 0, 1);
    ASSERT_EQ(e->ai_mode, AI_BERSERK);
    EXPECT_EQ(e->ai.berserk_value, 1);
    // Asks for a value other than the stored 1, so a refused call can be told from an accepted
    // one.
    ai_go_berserk(e, 5.0f, 0, 0);
    EXPECT_EQ(e->ai.berserk_value, 1) << "already berserk";
    ai_go_berserk(e, 5.0f, 1, 0);
    EXPECT_EQ(e->ai.berserk_value, 0) << "forced";

    // A copy, so the mark does not reach the first entity through the shared class.
    entity_class calm = cls;
    calm.flags |= ECF_NO_BERSERK;
    entity* steady = make({3, 1, 0});
    steady->cls = &calm;
    // Forced, yet still refused: the class mark outranks the force argument.
    ai_go_berserk(steady, 5.0f, 1, 1);
    EXPECT_EQ(steady->ai_mode, AI_WAIT);
}

TEST_F(Flee, ABerserkEntityRunsFromNodeToNode)
{
    g_path_node* a = node(0, 0);
    g_path_node* b = node(4, 0);
    g_path_node* c = node(4, 4);
    // The nodes form a chain, with no direct join between the first and the last.
    join(a, b);
    join(b, c);
    entity* e = make({0, 1, 0});
    entity_find_nav_node(e);
    ai_go_berserk(e, 5.0f, 0, 0);
    ASSERT_EQ(e->ai_mode, AI_BERSERK);
    ASSERT_GE(e->ai.route_length, 2);
    int new_goals = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        // Copied before the think, so a goal changed within this frame is counted.
        const vector3 goal = e->ai.goto_pos;
        e->ai_move_request = {0, 0, 0};
        ai_berserk_think(e);
        if (vector_distance_squared(&goal, &e->ai.goto_pos) > 0.0f) ++new_goals;
        walk_toward_steer_point(e);
        timestamp_advance_clocks(16, 16);
    }
    EXPECT_EQ(e->ai_mode, AI_BERSERK);
    EXPECT_GE(new_goals, 2) << "each route's end starts another";
}

}  // namespace
