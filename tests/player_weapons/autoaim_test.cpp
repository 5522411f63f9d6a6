// Autoaim on the players' small level: the slowdown floor, the scan's candidate filters, the
// slowdown ramp and the turn toward the target.
#include <cmath>

#include "multiplayer/match_settings.h"
#include "entities/entity_class.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/gun.h"
#include "player_weapons/weapon_core.h"
#include "player_fixture.h"

namespace {

// Runs the autoaim step for a local player at the origin who holds a gun, among bodies placed
// around it, and reads back the target, the slowdown and the turn rate. A test usually places
// candidates with add(), steps with frame() and checks the player's fields. The tuning values and
// Autoaim_turn_rate are globals, so SetUp zeroes the rate and TearDown puts the tuning values
// back. A test that rearranges the candidates after a scan unsets the scan time, so that the next
// frame chooses again.
struct Autoaim : player_fixture {
    entity_class humanoid{};
    entity* me = nullptr;
    player* p = nullptr;
    gun* held = nullptr;

    void SetUp() override
    {
        player_fixture::SetUp();
        // Emptied before the first add(), so that bodies left by an earlier test cannot become
        // candidates.
        entity_ring_reset();
        weapon_init();
        humanoid.flags = ECF_HUMANOID;
        humanoid.box_min = {0.3f, 0.0f, 0.3f};
        humanoid.box_max = {0.3f, 1.8f, 0.3f};
        me = add({0, 0, 0});
        p = main_with(me);
        held = gun_alloc(WT_HMG, me->head.handle, 0, false, -1);
        me->current_gun = held;
        // The rate outlives a player, and the strafing test expects to build it up from rest.
        Autoaim_turn_rate = 0.0f;
    }
    void TearDown() override
    {
        gun_free(held);
        entity_ring_reset();
        // The strafing test leaves the maximum rate at 0, which would stop the turn help in
        // whatever test runs next.
        Aa_turn_rate_min_dist = 1.0f;
        Aa_turn_rate_max_dist = 15.0f;
        Aa_turn_rate_max = 2.5f;
        player_fixture::TearDown();
    }
    // Sets OF_COLLIDABLE because the scan skips bodies without it. Team 0 is also the team of the
    // player's own body, and outside a team match such a target still counts as an enemy.
    entity* add(const vector3& at, int32_t team = 0)
    {
        entity* e = body(at);
        e->cls = &humanoid;
        e->head.team = team;
        e->head.flags |= OF_COLLIDABLE;
        return e;
    }
    // The clock moves 10 ms after the step, so one call changes the slowdown by 2.0 * 0.01 = 0.02.
    void frame(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            autoaim_do_frame(p);
            advance(10);
        }
    }
};

// The floor is a straight line, 0.9 - 0.6 * (d - 1) / 14, and goes on past both ends: 0.5 gives
// slightly more than 0.9. The goal rate, 2.5 * (15 - d) / 14, is held between 0 and 2.5. At 8,
// halfway, they give 0.6 and 1.25.
TEST(AutoaimRamp, FloorAndGoalRateByDistance)
{
    const struct {
        float d, floor, rate;
    } rows[] = {{0.5f, 0.9f + 0.6f / 28.0f, 2.5f}, {1.0f, 0.9f, 2.5f}, {8.0f, 0.6f, 1.25f}, {15.0f, 0.3f, 0.0f}};
    for (const auto& r : rows) {
        EXPECT_NEAR(autoaim_slowdown_floor(r.d), r.floor, 1e-5f) << r.d;
        EXPECT_NEAR(autoaim_goal_rate(r.d), r.rate, 1e-5f) << r.d;
    }
    // The line carried on to 20 gives about 0.086, so callers cannot count on 0.3 as the lowest
    // floor.
    EXPECT_LT(autoaim_slowdown_floor(20.0f), 0.3f);
    EXPECT_EQ(autoaim_goal_rate(20.0f), 0.0f);
    // Equal distances would divide by zero.
    Aa_turn_rate_min_dist = Aa_turn_rate_max_dist = 5.0f;
    // With no range left the rate becomes a step: full up to and including 5, zero beyond it.
    EXPECT_EQ(autoaim_slowdown_floor(5.0f), 0.9f);
    EXPECT_EQ(autoaim_goal_rate(4.0f), 2.5f);
    EXPECT_EQ(autoaim_goal_rate(5.0f), 2.5f);
    EXPECT_EQ(autoaim_goal_rate(6.0f), 0.0f);
    // This is a plain TEST without the fixture, so no TearDown restores the distances.
    Aa_turn_rate_min_dist = 1.0f;
    Aa_turn_rate_max_dist = 15.0f;
}

// A valid candidate stands ahead, and slowdown and target start from stale values, so the results
// can only come from the branch for a player without a gun.
TEST_F(Autoaim, WithoutAGunTheSlowdownIsExactlyOne)
{
    add({0, 0, 8});
    me->current_gun = nullptr;
    p->autoaim_slowdown = 0.5f;
    p->autoaim_target = 3;
    frame();
    EXPECT_EQ(p->autoaim_slowdown, 1.0f);
    EXPECT_EQ(autoaim_get_target(p), -1);
}

TEST_F(Autoaim, AHostileHumanoidAtEightPullsTheSlowdownToItsFloor)
{
    entity* enemy = add({0, 0, 8});
    frame();
    EXPECT_EQ(autoaim_get_target(p), enemy->head.handle);
    EXPECT_TRUE(autoaim_target_is_enemy(p));
    EXPECT_FALSE(autoaim_target_is_friend(p));
    EXPECT_NEAR(p->autoaim_slowdown, 1.0f - 0.02f, 1e-5f);
    // Sixteen steps of 0.02 have now passed: 1 - 0.32 = 0.68.
    frame(15);
    EXPECT_NEAR(p->autoaim_slowdown, 0.68f, 1e-4f);  // falling 2.0 per second
    // Ten more steps would reach 0.48, but the floor for distance 8 stops the fall at 0.6.
    frame(10);
    EXPECT_NEAR(p->autoaim_slowdown, 0.6f, 1e-5f);
    // A friend of team 2 is no enemy: the slowdown climbs back.
    enemy->head.team = 2;
    // Climbing uses the same speed as falling: five steps add 0.1 to 0.6.
    frame(5);
    EXPECT_TRUE(autoaim_target_is_friend(p));
    EXPECT_NEAR(p->autoaim_slowdown, 0.7f, 1e-4f);
}

// One row per filter: the entity straight ahead is skipped, so the one off to the side wins.
TEST_F(Autoaim, CandidateFilters)
{
    entity_class emp = humanoid;
    emp.flags |= ECF_EMP_KILLS;
    // Owned by nobody and shared by the rows. It is freed at the end, after the last body that
    // refers to it has been used.
    gun* armed = gun_alloc(WT_GLOCK, -1, 0, false, -1);
    // The lambdas capture nothing, so they convert to plain function pointers. The fixture is
    // passed in because the team row must change the player's own body too.
    const struct {
        const char* filter;
        void (*apply)(entity* e, entity_class* emp, gun* armed, Autoaim* t);
    } rows[] = {
        {"hidden", [](entity* e, entity_class*, gun*, Autoaim*) { e->head.flags |= OF_HIDDEN; }},
        {"not collidable", [](entity* e, entity_class*, gun*, Autoaim*) { e->head.flags &= ~OF_COLLIDABLE; }},
        {"dead", [](entity* e, entity_class*, gun*, Autoaim*) { e->entity_flags |= EF_DEAD; }},
        {"armed team 1", [](entity* e, entity_class*, gun* g, Autoaim*) { e->head.team = 1; e->current_gun = g; }},
        {"EMP kills", [](entity* e, entity_class* c, gun*, Autoaim*) { e->cls = c; }},
        {"cowering", [](entity* e, entity_class*, gun*, Autoaim*) { e->entity_flags |= EF_COWERING; }},
        {"same team in a team match",
         [](entity* e, entity_class*, gun*, Autoaim* t) {
             Multiplayer_active = 1;
             Multi_game_type = 1;
             e->head.team = t->me->head.team = 3;
         }},
    };
    for (const auto& r : rows) {
        // Drops the bodies of the previous row. The player's own body goes with them and has to be
        // appended again, with its team put back after the team row.
        entity_ring_reset();
        entity_ring_append(me);
        me->head.team = 0;
        // Nearer and better centred than the one aside, so it would win if the filter under test
        // did not reject it.
        entity* ahead = add({0, 0, 6});
        entity* aside = add({0.5f, 0, 10});
        r.apply(ahead, &emp, armed, this);
        // Without this the target chosen for the previous row could be kept until the next scan is
        // due.
        timestamp_invalidate(p->autoaim_scan_time);
        frame();
        EXPECT_EQ(autoaim_get_target(p), aside->head.handle) << r.filter;
        // EXPECT does not leave the loop on a failure, so the match settings are always cleared
        // before the next row.
        Multiplayer_active = 0;
        Multi_game_type = 0;
    }
    // The filtered rows pass when the condition is lifted: the friendly mark, a zoomed needle gun.
    entity_ring_reset();
    entity_ring_append(me);
    entity* ahead = add({0, 0, 6});
    ahead->head.team = 1;
    ahead->current_gun = armed;
    // The same armed team 1 body as in the table; the friendly mark alone makes it a target again.
    ahead->entity_flags |= EF_FRIENDLY;
    timestamp_invalidate(p->autoaim_scan_time);
    frame();
    EXPECT_EQ(autoaim_get_target(p), ahead->head.handle);
    // Takes back the first case completely, so that the EMP class is the one remaining reason to
    // skip this body.
    ahead->entity_flags &= ~EF_FRIENDLY;
    ahead->current_gun = nullptr;
    ahead->head.team = 0;
    ahead->cls = &emp;
    gun* needle = gun_alloc(WT_NEEDLE_GUN, me->head.handle, 0, false, -1);
    // With this word set on a needle gun, the scan accepts the class that the HMG's scan rejected.
    needle->family_words[0] = 0x8;
    me->current_gun = needle;
    timestamp_invalidate(p->autoaim_scan_time);
    frame();
    EXPECT_EQ(autoaim_get_target(p), ahead->head.handle);
    gun_free(needle);
    gun_free(armed);
}

TEST_F(Autoaim, BehindTheEyeOrBehindAWallIsNoTarget)
{
    add({0, 0, -6});
    frame();
    EXPECT_EQ(autoaim_get_target(p), -1);
    entity* hidden = add({0, 0, 12});
    // Spans z 5 to 6, between the eye and the body at 12. The body behind the player is still in
    // the ring and must stay rejected as well.
    scene.wall(room, {-3, -10, 5}, {3, 10, 6});
    timestamp_invalidate(p->autoaim_scan_time);
    frame();
    EXPECT_EQ(autoaim_get_target(p), -1) << "the wall blocks the eye line";
    (void)hidden;
}

TEST_F(Autoaim, StrafingTurnsTowardANearTargetAndTheRateDecaysWithoutStrafe)
{
    entity* enemy = add({0.5f, 0, 3});
    p->strafe_input = 1.0f;
    p->turn_input = -0.5f;  // turning the other way does not stop the help
    for (int i = 0; i < 300; ++i) {
        autoaim_do_frame(p);
        // Checked in every frame because a rate that overshoots the goal and settles back would
        // pass the check after the loop. At sqrt(9.25), about 3.04, the goal is about 2.14.
        ASSERT_LE(Autoaim_turn_rate, autoaim_goal_rate(std::sqrt(9.25f)) + 1e-5f);
        advance(10);
    }
    EXPECT_NEAR(Autoaim_turn_rate, autoaim_goal_rate(std::sqrt(9.25f)), 1e-4f);
    const vector3 f = me->head.orientation.forward;
    EXPECT_NEAR(std::atan2(f.x, f.z), std::atan2(0.5f, 3.0f), 0.02f) << "the body faces the target";
    p->strafe_input = 0.0f;
    const float before = Autoaim_turn_rate;
    // The clock stands still from here on, so the decay is applied per call. At 0.15 a call, 2.14
    // is used up in 15 calls, and the rate must then stop at exactly 0 rather than go negative.
    autoaim_do_frame(p);
    EXPECT_NEAR(Autoaim_turn_rate, before - 0.15f, 1e-5f);
    for (int i = 0; i < 20; ++i) autoaim_do_frame(p);
    EXPECT_EQ(Autoaim_turn_rate, 0.0f);
    // Far targets are not turned toward, and a zero maximum never divides.
    enemy->head.position = {3, 0, 20};
    enemy->eye_position = {3, 1.6f, 20};
    // Strafing again, so that the zero rate is due to the distance and not to missing input.
    p->strafe_input = 1.0f;
    autoaim_turn_toward(p, 20.0f);
    EXPECT_EQ(Autoaim_turn_rate, 0.0f);
    Aa_turn_rate_max = 0.0f;
    // A division of 0 by 0 would leave NaN, which never compares equal, so the check below would
    // catch it.
    autoaim_turn_toward(p, 0.5f);
    EXPECT_EQ(Autoaim_turn_rate, 0.0f);
}

TEST_F(Autoaim, ResetForgetsTheTargetOfEveryLocalPlayer)
{
    add({0, 0, 8});
    // Three frames bring the slowdown to 0.94, so the 1.0 checked later must come from the reset.
    frame(3);
    ASSERT_NE(autoaim_get_target(p), -1);
    autoaim_reset();
    EXPECT_EQ(autoaim_get_target(p), -1);
    EXPECT_EQ(p->autoaim_slowdown, 1.0f);
    EXPECT_EQ(p->autoaim_lock, 0);
    EXPECT_EQ(autoaim_get_target(nullptr), -1);
}

}  // namespace
