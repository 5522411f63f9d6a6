// The tank weapon on the test clock: the machine gun's minimum burst, the cannon's reload and its
// hold on the firing state, the cannon trailing the view, the hull link and its read-out.
#include <gtest/gtest.h>

#include <cmath>

#include "player_weapons/tank_weapon.h"
#include "player_weapons/vehicle_gun.h"
#include "vehicle_fixture.h"

namespace {

// Each case starts from the tank gun already allocated to the owner, drawn and idle, with no hull
// attached. The inherited g and tank point at the same record: g drives the common gun interface,
// and run() and TearDown use it, while tank reaches the cannon and hull fields.
struct TankWeapon : vehicle_fixture {
    tank_gun* tank = nullptr;
    void SetUp() override
    {
        vehicle_fixture::SetUp();
        tank_load();
        tank_level_start();
        // The tank's load and level start come before the allocation. The pointer is asserted
        // before the cast because the lines after it dereference it.
        g = gun_alloc(WT_TANK, owner->head.handle, 0, false, -1);
        ASSERT_NE(g, nullptr);
        tank = static_cast<tank_gun*>(g);
        g->gun_draw();
        run(10);  // no draw animation without models: idle at once
        ASSERT_EQ(g->state, GUN_IDLE);
    }
};

TEST_F(TankWeapon, ASingleInstanceThatStartsPutAway)
{
    // SetUp already holds the only instance, so a second allocation is refused until that one is
    // freed. The record then comes back at the same address, which is why tank can still be used
    // to read the reset fields.
    EXPECT_EQ(tank_alloc(false), nullptr);
    gun_free(g);
    gun* again = tank_alloc(false);
    ASSERT_EQ(again, g);
    EXPECT_EQ(again->state, GUN_PUT_AWAY);
    EXPECT_EQ(tank->hull_handle, OBJ_HANDLE_NONE);
    // The value is the largest finite float, used as a mark for a pitch that has not been set.
    EXPECT_EQ(tank->cannon_pitch, 3.4028235e38f) << "unset until a hull gives the pitch floor";
    EXPECT_STREQ(g->gun_get_name(), "glock dual");
    EXPECT_EQ(g->gun_get_total_ammo(), 10000);
    EXPECT_TRUE(g->gun_class_has_flag(9));
    EXPECT_FALSE(g->gun_class_has_flag(3));
}

TEST_F(TankWeapon, AReleaseSoonAfterThePressFiresOnTo450Milliseconds)
{
    ASSERT_TRUE(g->gun_fire_pressed(0));
    run(100);
    // The release is accepted at 100 ms, yet the state stays firing because the minimum burst is
    // not over. It still fires at 430 ms and has stopped by 730 ms.
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_EQ(g->state, GUN_FIRING);
    run(330);
    EXPECT_EQ(g->state, GUN_FIRING);
    run(300);
    EXPECT_EQ(g->state, GUN_IDLE);
    // One shot every 100 ms from the press puts shots near 0, 100, 200, 300 and 400 ms, which
    // makes five. Reading the count also resets it, so the second burst below is counted from
    // zero.
    EXPECT_EQ(bullets(40.0f), 5) << "10 shots a second for 450 ms";
    EXPECT_FALSE(g->gun_is_firing(0));
    // A burst held past the minimum ends on the release.
    g->gun_fire_pressed(0);
    // Stopping at 990 ms leaves room for ten shots, near 0 to 900 ms, and ends just before an
    // eleventh would be due.
    run(990);
    g->gun_fire_released(0);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(bullets(40.0f), 10);
}

TEST_F(TankWeapon, CannonShotsAreAtLeastTwoSecondsApart)
{
    // Shells are counted against this starting value, so only the change in the ring matters.
    const int32_t before = proj_ring_count();
    ASSERT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(g->gun_get_state(1), GUN_FIRING);
    run(10);
    EXPECT_EQ(proj_ring_count(), before + 1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
    EXPECT_FALSE(g->gun_fire_released(1)) << "the shot already ended the request";
    // Presses during the reload do nothing.
    for (int i = 0; i < 19; ++i) {
        g->gun_fire_pressed(1);
        run(100);
        g->gun_fire_released(1);
    }
    EXPECT_EQ(proj_ring_count(), before + 1);
    // A press during the reload still returns true, so the return value does not show that a shell
    // left. The ring count does.
    EXPECT_TRUE(g->gun_fire_pressed(1));  // 90 ms short of the reload
    g->gun_fire_released(1);
    // This brings the clock to 2010 ms after the first press, just past the reload.
    run(100);
    const int32_t live = proj_ring_count();  // the first shell may have burst on a wall by now
    g->gun_fire_pressed(1);
    run(10);
    EXPECT_EQ(proj_ring_count(), live + 1);
    ASSERT_NE(Proj_ring_head, nullptr);
    // The ring is circular, so the entry before the head is its tail, where the newest shell sits.
    projectile* shell = Proj_ring_head->ring_prev;  // the newest
    EXPECT_NEAR(vector_length(&shell->head.physics.velocity), 150.0f, 0.01f);
}

TEST_F(TankWeapon, TheCannonEndsTheFiringStateWhileTheMachineGunIsHeld)
{
    g->gun_fire_pressed(0);
    run(200);
    // The cannon's shot leaves within the next frame and takes the shared state back to idle,
    // although the machine gun's trigger was never released.
    g->gun_fire_pressed(1);
    run(10);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_TRUE(g->gun_is_firing(0)) << "the trigger is still held";
    // The count is thrown away here to discard the bullets of the first 200 ms, so the zero below
    // covers just the time after the cannon shot.
    bullets(40.0f);
    run(500);
    EXPECT_EQ(bullets(40.0f), 0);
    // Holding the trigger does not resume the burst, but a new press does, even with no release in
    // between.
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_EQ(g->state, GUN_FIRING);
    // Shots fall near 0, 100 and 200 ms. The run stops 10 ms before a fourth would be due.
    run(290);
    EXPECT_EQ(bullets(40.0f), 3);
}

TEST_F(TankWeapon, AReleaseBeforeTheShellLeftDoesNotHoldTheFiringState)
{
    g->gun_fire_pressed(1);
    // No frame runs between the press and the release, so the request is withdrawn before a shell
    // can leave. The state must return to idle at once, or the machine gun press below would find
    // the weapon still busy.
    g->gun_fire_released(1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_TRUE(g->gun_fire_pressed(0));
    EXPECT_EQ(g->state, GUN_FIRING);
}

TEST_F(TankWeapon, TheCannonTrailsTheViewByAtMost015)
{
    tank->cannon_heading = 0.0f;
    // The view is 0.5 ahead, more than the allowed lag, so a single call pulls the heading to 0.35
    // whatever the frame time.
    tank->follow_view(0.5f, 0.01f);
    EXPECT_FLOAT_EQ(0.5f - tank->cannon_heading, 0.15f);
    tank->follow_view(0.5f, 0.01f);
    // With the lag at its limit the cannon turns 0.8 * 0.01 = 0.008 in this frame, taking the
    // heading from 0.35 to 0.358 and the lag from 0.15 to 0.142.
    EXPECT_NEAR(0.5f - tank->cannon_heading, 0.15f - 0.8f * 0.01f, 1e-5f) << "0.8 rad/s at the full lag";
    // Five simulated seconds are enough for the remaining lag to close.
    for (int i = 0; i < 500; ++i) tank->follow_view(0.5f, 0.01f);
    EXPECT_NEAR(tank->cannon_heading, 0.5f, 1e-5f);
    // Across the wrap it turns the short way, and trails by the same 0.15.
    tank->cannon_heading = 3.0f;
    // From 3.0 to -3.0 the short way crosses pi and measures 2 pi - 6, about 0.283. That exceeds
    // 0.15, so the limit applies here too.
    tank->follow_view(-3.0f, 0.01f);
    // The plain difference is about -6.13, so remainder folds it into the half turn either side of
    // zero before it is compared with 0.15.
    EXPECT_NEAR(std::remainder(-3.0f - tank->cannon_heading, 6.2831853f), 0.15f, 1e-5f);
}

TEST_F(TankWeapon, TheHullIsTheTanksLife)
{
    clutter_object* h = hull(TANK_HULL);
    ASSERT_NE(h, nullptr);
    // No hull is passed in, so the attach has to find the clutter object created above. It gives
    // that object the life of 3000 in place of the type's 7500.
    tank_attach_hull(g, 3000.0f, -0.25f);
    EXPECT_EQ(tank->hull_handle, h->head.handle);
    EXPECT_FLOAT_EQ(h->head.life, 3000.0f);
    EXPECT_FLOAT_EQ(tank->cannon_pitch, -0.25f);
    EXPECT_EQ(player_get_vehicle_turret(Main_player), -1) << "not the current gun yet";
    owner->current_gun = g;
    EXPECT_EQ(player_get_vehicle_turret(Main_player), h->head.handle);
    // A frame with the hull alive must leave the rider alone, which ties the death below to the
    // hull's deletion.
    run(10);
    EXPECT_FALSE(owner->head.flags & OF_DELETED);
    obj_delete(&h->head);
    run(10);
    EXPECT_TRUE(owner->head.flags & OF_DELETED) << "the rider dies with the hull";
    // TearDown frees g before it destroys the entities, so the owner drops its pointer to the gun
    // first.
    owner->current_gun = nullptr;
}

TEST_F(TankWeapon, NoHullNoDeath)
{
    // With no hull object in the level there is nothing to link, and the handle stays at none. The
    // gun must not take that for a lost hull and kill the rider.
    tank_attach_hull(g, -1.0f, 0.0f);
    EXPECT_EQ(tank->hull_handle, OBJ_HANDLE_NONE);
    run(100);
    EXPECT_FALSE(owner->head.flags & OF_DELETED);
}

TEST_F(TankWeapon, TheHullReadOutInSinglePrecision)
{
    // The percentage is cut down, not rounded: 7499.9 of 7500 reads 99 and is not full. Zero and
    // negative life both read 1.
    const struct {
        float life;
        int32_t percent;
        bool full;
    } rows[] = {{7500.0f, 100, true}, {3750.0f, 50, false}, {0.0f, 1, false}, {-40.0f, 1, false}, {7499.9f, 99, false}};
    for (const auto& r : rows) {
        const float f = vehicle_hull_fraction(r.life);
        EXPECT_EQ(vehicle_hull_percent(f), r.percent) << r.life;
        EXPECT_EQ(f >= 1.0f, r.full) << r.life;
    }
}

TEST_F(TankWeapon, TheCannonAnglesReadBack)
{
    // Three different values, one of them negative, would expose swapped axes or a lost sign.
    g->gun_get_fp_part()->gun_set_fp_angles_second(0.1f, -0.2f, 0.3f);
    float a, b, c;
    g->gun_get_fp_part()->gun_get_fp_angles_second(&a, &b, &c);
    EXPECT_FLOAT_EQ(a, 0.1f);
    EXPECT_FLOAT_EQ(b, -0.2f);
    EXPECT_FLOAT_EQ(c, 0.3f);
}

TEST_F(TankWeapon, NothingWithoutAPlayer)
{
    // The entity and its gun remain, but the link from entity to player is gone, and both triggers
    // refuse the press.
    owner->owner = nullptr;
    EXPECT_FALSE(g->gun_fire_pressed(0));
    EXPECT_FALSE(g->gun_fire_pressed(1));
}

TEST_F(TankWeapon, AnAttachSeatsThePlayerOnTheTankWithItsHull)
{
    // The tank weapon has a single record, so it must be free before the rider can be given one.
    // Clearing g keeps TearDown from freeing that record a second time, and run() must not be
    // called from here on because it dereferences g.
    gun_free(g);  // the rider is given its own
    g = nullptr;
    // Two objects take part: the entry finds this one by its uid and hides it, while the tank hull
    // below becomes the one that carries the life.
    clutter_object* vehicle = hull(LOCKABLE, {3, 0, 3});
    vehicle->head.uid = 501;
    clutter_object* h = hull(TANK_HULL);
    const vehicle_entry unknown = {Main_player, 999, 0, 0, 0, 0, 1, 1, 2};
    player_enter_vehicle(&unknown);
    EXPECT_FALSE(Main_player->flags & PF_PLAYER_ON_TURRET) << "an unknown uid changes nothing";
    EXPECT_EQ(owner->head.host, OBJ_HANDLE_NONE);
    // The first angle, -0.2, ends up as the cannon pitch, and the 2.0 before the last field is
    // stored negated as the yaw rate.
    const vehicle_entry entry = {Main_player, 501, -0.2f, -1.0f, 0.4f, 1.0f, 1.5f, 2.0f, 2};
    player_enter_vehicle(&entry);
    EXPECT_TRUE(vehicle->head.flags & OF_HIDDEN);
    EXPECT_EQ(owner->head.host, vehicle->head.handle);
    EXPECT_TRUE(Main_player->flags & PF_PLAYER_ON_TURRET);
    EXPECT_FLOAT_EQ(Main_player->turret_yaw_rate, -2.0f);
    EXPECT_EQ(Main_player->vehicle_use.turret_kind, 2);
    ASSERT_NE(owner->current_gun, nullptr);
    EXPECT_EQ(owner->current_gun->weapon_type, WT_TANK);
    auto* seated = static_cast<tank_gun*>(owner->current_gun);
    EXPECT_NE(seated->view_model, nullptr) << "the machine gun model";
    EXPECT_NE(seated->arm_model, nullptr) << "the cannon model";
    EXPECT_EQ(player_get_vehicle_turret(Main_player), h->head.handle);
    EXPECT_FLOAT_EQ(seated->cannon_pitch, -0.2f);
    // This gun hangs on the owner and g is null, so it is freed here rather than by TearDown.
    free_guns(owner);
}

}  // namespace
