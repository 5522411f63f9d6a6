// Off-hand throws on the test clock: the three timers, refusals, the raised aim, the thrower's
// velocity and a full projectile pool.
#include <gtest/gtest.h>

#include <cmath>

#include "multiplayer/multi.h"
#include "player_fixture.h"
#include "player_weapons/grenade.h"
#include "player_weapons/projectile.h"
#include "player_weapons/satchel.h"
#include "player_weapons/weapon_projectile.h"

namespace {

// A gun that holds the off hand like any single-handed one, or a dual gun that never lets go.
struct test_gun : gun {
    // Off by default; the refusal test turns it on to make the same gun a dual one.
    bool dual = false;
    bool gun_class_has_flag(int32_t bit) const override { return dual && bit == GUN_CLASS_DUAL; }
};

// A player with an idle gun in hand and five frags. The gun is a member of the fixture, so the
// entity only borrows it.
struct Grenade : player_fixture {
    test_gun held;
    entity* thrower = nullptr;
    player* p = nullptr;

    void SetUp() override
    {
        player_fixture::SetUp();
        proj_init();
        grenade_init();
        thrower = body({0, 0, 0});
        p = main_with(thrower);
        held.state = GUN_IDLE;
        held.dual = false;
        held.owner = thrower->head.handle;
        thrower->current_gun = &held;
        // Later tests count on this stack: it is the selected grenade, and its count of 5 is read
        // back.
        player_add_item(p, FRAG, 5, true);
    }
    void TearDown() override
    {
        // Detached before the objects are destroyed, because the gun belongs to the fixture and
        // must not be handled as one of the game's own.
        thrower->current_gun = nullptr;
        obj_destroy_all();
        player_fixture::TearDown();
    }
    // Advances the clock and the throw; the live projectiles afterwards.
    int32_t step(entity* e, int ms)
    {
        // The clock moves first, so a step of 0 ms runs the throw once at the present time.
        advance(ms);
        grenade_throw(e);
        return proj_ring_count();
    }
};

// The timers run in a chain: 100 ms until the arm starts, 33 ms more until the frag leaves, and
// the end at 167 ms after the arm's start. From the pick that is 100, 133 and 267 ms, and each
// limit is tried 1 ms early and then on time.
TEST_F(Grenade, APlayersThrowRunsItsThreeTimers)
{
    ASSERT_EQ(grenade_pick_for_throw(thrower), 0);
    EXPECT_EQ(held.state, GUN_OFFHAND_WAIT);
    EXPECT_EQ(step(thrower, 99), 0);
    EXPECT_EQ(step(thrower, 1), 0);   // 100 ms: the arm starts
    EXPECT_EQ(step(thrower, 32), 0);
    EXPECT_EQ(step(thrower, 1), 1);   // 33 ms later the frag leaves
    weapon_projectile* w = wproj_from(Proj_ring_head);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->kind, 3);
    EXPECT_EQ(w->head.parent, thrower->head.handle);
    // The item stays set after the frag has left, since the throw lasts until the arm is done; -1
    // marks that no throw is under way.
    EXPECT_NE(grenade_state(thrower)->item, -1);
    EXPECT_EQ(step(thrower, 133), 1);  // 166 ms after the arm started
    EXPECT_NE(grenade_state(thrower)->item, -1);
    step(thrower, 1);
    EXPECT_EQ(grenade_state(thrower)->item, -1);  // over at 167 ms
    EXPECT_EQ(held.state, GUN_IDLE);
    EXPECT_EQ(grenade_pick_for_throw(thrower), 0);  // ready for the next
}

TEST_F(Grenade, AnAisThrowHoldsItsGun)
{
    entity* ai = body({5, 0, 0});
    // Choice 1 leaves as kind 3, the same as the player's frag, so the choice number is not the
    // projectile kind.
    grenade_set_ai_choice(ai, 1);
    ASSERT_EQ(grenade_pick_for_throw(ai), 0);  // no gun: at once
    EXPECT_EQ(step(ai, 0), 0);
    EXPECT_TRUE(grenade_fire_blocked(ai));
    EXPECT_EQ(step(ai, 166), 0);
    EXPECT_EQ(step(ai, 1), 1);
    EXPECT_EQ(wproj_from(Proj_ring_head)->kind, 3);
    // The block on firing outlasts the launch by 1033 ms: 167 + 1033 = 1200 ms in all. It is
    // checked 1 ms before that and then on it.
    step(ai, 1032);
    EXPECT_TRUE(grenade_fire_blocked(ai));
    step(ai, 1);
    EXPECT_FALSE(grenade_fire_blocked(ai));
    EXPECT_EQ(grenade_state(ai)->item, -1);
    grenade_set_ai_choice(ai, 4);
    EXPECT_EQ(grenade_pick_for_throw(ai), -1);
}

// Each case puts one obstacle in the way of a throw that would otherwise be allowed, and the pick
// must return -1.
TEST_F(Grenade, Refusals)
{
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas cannot capture and get the fixture as an
        // argument.
        void (*set)(Grenade&);
    };
    const Case cases[] = {
        {"dual gun", [](Grenade& t) { t.held.dual = true; }},
        {"under water", [](Grenade& t) { t.thrower->entity_flags |= EF_EYE_UNDER_LIQUID; }},
        {"throw under way", [](Grenade& t) { ASSERT_EQ(grenade_pick_for_throw(t.thrower), 0); }},
        {"gun in off-hand wait", [](Grenade& t) { t.held.state = GUN_OFFHAND_WAIT; }},
        {"nothing selected", [](Grenade& t) { player_clear_inventory(t.p); }},
        {"not a grenade", [](Grenade& t) {
             player_clear_inventory(t.p);
             player_add_item(t.p, HEALTH_KIT, 1, true);
             // Selects the kit explicitly, so the refusal comes from the kind of item and not from
             // an empty selection.
             t.p->inventory_selected = 0;
         }},
        {"gun will not let go", [](Grenade& t) { t.held.state = GUN_FIRING; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture for each case keeps one obstacle from hiding the next. Tearing down
        // first matches the SetUp that the framework already ran, and the last SetUp is left for
        // its own TearDown.
        TearDown();
        SetUp();
        c.set(*this);
        EXPECT_EQ(grenade_pick_for_throw(thrower), -1);
    }
}

TEST_F(Grenade, ThrowsAreAimedHigherExceptStraightUp)
{
    constexpr float DEG = 0.017453292f;
    // The raise shrinks evenly with the pitch in either direction: 30 x (1 - 60/90) = 10 degrees.
    EXPECT_NEAR(grenade_pitch_raise(0.0f) / DEG, 30.0f, 1e-3f);
    EXPECT_NEAR(grenade_pitch_raise(60.0f * DEG) / DEG, 10.0f, 1e-3f);
    EXPECT_NEAR(grenade_pitch_raise(-60.0f * DEG) / DEG, 10.0f, 1e-3f);
    EXPECT_EQ(grenade_pitch_raise(-1.5707964f), 0.0f);
    // This is 0.005 short of straight up. The even slope would still give about 0.1 degrees there,
    // so an exact 0 shows a cut-off just before the vertical.
    EXPECT_EQ(grenade_pitch_raise(1.5657964f), 0.0f);
    // A level throw leaves 30 degrees up, with the thrower's running velocity.
    thrower->head.physics.velocity = {3, 0, 0};
    ASSERT_EQ(grenade_pick_for_throw(thrower), 0);
    step(thrower, 100);
    ASSERT_EQ(step(thrower, 33), 1);
    const projectile* w = Proj_ring_head;
    // The sine of 30 degrees is 0.5.
    EXPECT_NEAR(w->head.orientation.forward.y, 0.5f, 1e-4f);
    EXPECT_NEAR(w->head.physics.velocity.x, 3.0f, 1e-4f);
    // The thrower moves only along x, so y and z hold the throw's own speed and their ratio gives
    // its angle.
    const vector3& v = w->head.physics.velocity;
    EXPECT_NEAR(v.y / v.z, std::tan(30.0f * DEG), 1e-3f);
    // Launched beside the eye: 0.15 to the left, 0.1 ahead.
    EXPECT_NEAR(w->head.position.x, -0.15f, 1e-4f);
    EXPECT_NEAR(w->head.position.z, 0.1f, 1e-4f);
}

TEST_F(Grenade, ASatchelLeavesFromTheEyeWithItsLifeAndMaterial)
{
    player_add_item(p, SATCHEL, 2, true);
    // The frags hold slot 0, so the satchel added after them is in slot 1.
    p->inventory_selected = 1;
    ASSERT_EQ(grenade_pick_for_throw(thrower), 0);
    step(thrower, 100);
    ASSERT_EQ(step(thrower, 33), 1);
    satchel_projectile* s = satchel_from(Proj_ring_head);
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->head.life, 10.0f);
    EXPECT_EQ(s->head.material, 8);
    EXPECT_EQ(s->kind, 0);
    // The full 10 s are left because the clock has not moved since the launch; the fuse counts in
    // milliseconds and the life in seconds.
    EXPECT_EQ(timestamp_time_left(s->fuse), 10000);
    EXPECT_NEAR(s->head.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(s->head.position.y, 1.6f, 1e-5f);
}

TEST_F(Grenade, AFullPoolEndsTheThrowCleanly)
{
    matrix3 facing;
    matrix_identity(&facing);
    const vector3 far = {20, 0, 20};
    // Fills every slot far from the thrower, so that the launch finds none free.
    for (int i = 0; i < PROJ_WEAPON_POOL_SIZE; ++i) ASSERT_NE(proj_create(PROJ_WEAPON, room, -1, &far, &facing), nullptr);
    ASSERT_EQ(grenade_pick_for_throw(thrower), 0);
    step(thrower, 100);
    // The count is unchanged, so the frag was not made, yet the throw must run on to its end: 33 +
    // 134 = 167 ms.
    EXPECT_EQ(step(thrower, 33), PROJ_WEAPON_POOL_SIZE);
    step(thrower, 134);
    EXPECT_EQ(grenade_state(thrower)->item, -1);
    EXPECT_EQ(grenade_pick_for_throw(thrower), 0);
}

TEST_F(Grenade, TheChoiceIsTheSelectedGrenade)
{
    // Starting values that differ from the expected ones, so a result left unwritten would show.
    int32_t count = -1, bitmap = 0;
    grenade_get_choice(p, &count, &bitmap);
    EXPECT_EQ(count, 5);
    player_clear_inventory(p);
    grenade_get_choice(p, &count, &bitmap);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bitmap, -1);
    grenade_get_choice(nullptr, &count, &bitmap);
    EXPECT_EQ(count, 0);
}

}  // namespace
