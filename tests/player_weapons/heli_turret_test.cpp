// The helicopter turret on the test clock: the chin gun's minimum burst, the two pods and their
// missiles, the target cycle and the lock, the zoom, and the hull.
#include <gtest/gtest.h>

#include "core/console.h"
#include "graphics/gr_view.h"
#include "player_weapons/heli_turret.h"
#include "models/static_mesh.h"
#include "world/room.h"
#include "player_weapons/rocket.h"
#include "vehicle_fixture.h"

namespace {

struct HeliTurret : vehicle_fixture {
    helicopter_turret_gun* heli = nullptr;
    entity_class lockable_class{};
    // The drawing functions are global and shared by the whole test program, so SetUp keeps a copy
    // for TearDown to put back.
    gr_screen_bodies saved_bodies{};

    void SetUp() override
    {
        vehicle_fixture::SetUp();
        saved_bodies = Gr_screen_bodies;
        // What the display draws is not watched here.
        Gr_screen_bodies.bitmap = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     bool, bool, gr_mode) {};
        Gr_screen_bodies.line = [](const gr_vertex*, const gr_vertex*, gr_mode) {};
        Gr_screen_bodies.poly = [](int32_t, gr_vertex**, uint32_t, gr_mode) {};
        gr_reset_clip();
        // Loading and the level start come before the gun is allocated, so each test begins with
        // fresh turret state, such as the left pod being next.
        helicopter_turret_load();
        helicopter_turret_level_start();
        g = gun_alloc(WT_HELICOPTER_TURRET, owner->head.handle, 0, false, -1);
        ASSERT_NE(g, nullptr);
        // The downcast holds because the gun was just allocated as WT_HELICOPTER_TURRET; a test
        // that replaces g leaves heli pointing at the old gun and must not use it.
        heli = static_cast<helicopter_turret_gun*>(g);
        heli->gun_set_fp_visible(true);
        // Setting the state directly skips the draw, so a test can fire at once.
        heli->state = GUN_IDLE;
        lockable_class.flags = ECF_STINGER_TARGET;
        room->flags |= G_ROOM_DRAWN;  // a lock holds only on what was drawn
        // The gunner looks along +z from the eye.
        matrix3 identity;
        matrix_identity(&identity);
        // A square aspect and a 90 degree view make the projection easy to follow: a point as far
        // aside as it is ahead falls on the edge of the screen.
        gr_screen.aspect = 1.0f;
        gr_setup_3d(&identity, &owner->eye_position, 90.0f, true, 1, false, false);
    }
    void TearDown() override
    {
        // Without this, later tests in the same run would keep drawing into the empty functions.
        Gr_screen_bodies = saved_bodies;
        vehicle_fixture::TearDown();
    }
    // A lockable entity at the point, seen this frame.
    entity* lockable(const vector3& at)
    {
        entity* e = body(at);
        // The class flag set up in SetUp is what makes the body a candidate for the lock; the flag
        // below marks it as seen.
        e->cls = &lockable_class;
        e->head.team = 1;
        e->head.flags |= OF_IN_VIEW;
        return e;
    }
    void lock_frames(int ms)
    {
        // The clock and Frametime advance by the same 10 ms, since the lock has a part that waits
        // on time and a part that travels per frame. A length that is no multiple of 10 is rounded
        // up to a whole frame: 384 gives 39 frames.
        for (int t = 0; t < ms; t += 10) {
            advance(10);
            Frametime = 0.01f;
            helicopter_turret_draw_lock(g);
        }
    }
};

TEST_F(HeliTurret, ATapFiresFor333Milliseconds)
{
    // Press and release fall in the same instant, so what follows comes from the minimum burst and
    // not from a held trigger.
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_TRUE(g->gun_fire_released(0));
    run(330);
    EXPECT_EQ(g->state, GUN_FIRING);
    run(20);
    EXPECT_EQ(g->state, GUN_IDLE);
    // Goes on to 650 ms in all. Shots fall at 0 and 200 ms; a third would be due at 400 ms, after
    // the burst ended at 333, so the count stays at two.
    run(300);
    EXPECT_EQ(bullets(150.0f), 2) << "the first at once, the next 200 ms later";
}

TEST_F(HeliTurret, MissilesAlternatePodsAtLeastThreeSecondsApart)
{
    EXPECT_EQ(helicopter_turret_next_pod(), 0) << "the left pod is lit first";
    const int32_t before = proj_ring_count();
    ASSERT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(proj_ring_count(), before + 1);
    EXPECT_EQ(helicopter_turret_next_pod(), 1);
    // A refused press must not restart the wait. If the one at 2990 ms did, the press at 3010 ms
    // would fail as well.
    EXPECT_FALSE(g->gun_fire_pressed(1));
    run(2990);
    EXPECT_FALSE(g->gun_fire_pressed(1));
    run(20);
    EXPECT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(proj_ring_count(), before + 2);
    EXPECT_EQ(helicopter_turret_next_pod(), 0);
}

TEST_F(HeliTurret, AMissileWithoutALockFliesStraightThenDrops)
{
    ASSERT_TRUE(g->gun_fire_pressed(1));
    projectile* missile = Proj_ring_head;
    ASSERT_NE(missile, nullptr);
    EXPECT_EQ(missile->homing_target, OBJ_HANDLE_NONE);
    EXPECT_FALSE(missile->head.physics.flags & PF_GRAVITY);
    EXPECT_NEAR(missile->head.physics.velocity.z, 50.0f, 1e-3f);
    rocket_projectile* r = rocket_from(missile);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(timestamp_time_left(r->drop_timer), 4000);
    // Locked, it homes on the target.
    entity* t = lockable({0, 1.6f, 30});
    // Target and lock are set by hand, so this test depends on neither the scan nor the reticle.
    helicopter_turret_set_target(g, t->head.handle);
    heli->locked = 1;
    // Waits out the three seconds between missiles, or the press below would be refused.
    run(3000);
    ASSERT_TRUE(g->gun_fire_pressed(1));
    // New projectiles join at the end of the ring, so the one before the head is the missile just
    // fired.
    EXPECT_EQ(Proj_ring_head->ring_prev->homing_target, t->head.handle);
}

TEST_F(HeliTurret, TheLockNeeds20VirtualUnitsAnd250Milliseconds)
{
    // Ahead at the screen centre: near enough at once, but not before 250 ms.
    entity* centred = lockable({0, 1.6f, 20});
    helicopter_turret_scan_targets(g);
    ASSERT_EQ(heli->lock_target, centred->head.handle);
    // 240 ms stays just under the 250 the lock needs; the 20 ms after it take the total to 260.
    lock_frames(240);
    EXPECT_FALSE(heli->locked);
    lock_frames(20);
    EXPECT_TRUE(heli->locked);
    // Off the centre: the inner reticle has to travel first, at 400 units a second.
    obj_delete(&centred->head);
    helicopter_turret_set_target(g, OBJ_HANDLE_NONE);
    // The deleted target is also taken out of view, so the next scan has to settle on the new one.
    centred->head.flags &= ~OF_IN_VIEW;
    entity* aside = lockable({12, 1.6f, 20});
    helicopter_turret_scan_targets(g);
    ASSERT_EQ(heli->lock_target, aside->head.handle);
    float sx, sy;
    ASSERT_TRUE(gr_project_point(&aside->head.position, &sx, &sy));
    // Converts pixels from the centre of a 640 wide screen into units of a 512 wide one. At 12
    // aside and 20 ahead the point lies 0.6 of the half width out: 192 pixels, or 153.6 units.
    const float virtual_distance = (sx - 320.0f) * 512.0f / 640.0f;
    ASSERT_GT(virtual_distance, 150.0f);
    lock_frames(260);
    EXPECT_FALSE(heli->locked) << "still on its way";
    // At 400 units a second the reticle needs about 334 ms to come within 20 units of 153.6, and
    // the hold adds 250, so the lock is due near 584 ms. The first 260 ms plus this full travel
    // time of 384 ms go past that.
    lock_frames(static_cast<int>((virtual_distance / 400.0f) * 1000.0f));
    EXPECT_TRUE(heli->locked);
}

TEST_F(HeliTurret, PressesStepThroughTheTargetsFromNearToFar)
{
    // The three are made in an order that is not their order by distance, so stepping through them
    // in creation order would fail.
    entity* far = lockable({0, 1.6f, 30});
    entity* near = lockable({0, 1.6f, 10});
    entity* mid = lockable({0, 1.6f, 20});
    // After the farthest target comes one step with no target, and only then does the cycle start
    // again at the nearest.
    const object_handle expected[] = {near->head.handle, mid->head.handle, far->head.handle, OBJ_HANDLE_NONE,
                                      near->head.handle};
    for (object_handle h : expected) {
        g->gun_special_button(1, true);
        EXPECT_EQ(heli->lock_target, h);
    }
}

TEST_F(HeliTurret, TwentyLockableTargetsCycleWithoutOverflow)
{
    for (int i = 0; i < 30; ++i) {
        // Places 30 hulls in five columns from -2 to 2, each one unit farther out than the last,
        // so there are more candidates than the list can take.
        clutter_object* c = hull(LOCKABLE, {static_cast<float>(i % 5) - 2.0f, 1.6f, 10.0f + i});
        ASSERT_NE(c, nullptr);
        c->head.flags |= OF_IN_VIEW;
    }
    helicopter_turret_scan_targets(g);
    EXPECT_EQ(helicopter_turret_lockable_count(), HELI_LOCKABLE_MAX);
    // Starts at 1 to count the scan above. With 40 more scans the sum could reach 41, so the limit
    // of 40 leaves room for a single scan without a target.
    int picked = 1;
    for (int i = 0; i < 40; ++i) {
        helicopter_turret_scan_targets(g);
        ASSERT_LE(heli->tried_count, HELI_TRIED_MAX);
        picked += heli->lock_target != OBJ_HANDLE_NONE;
    }
    EXPECT_GE(picked, 40) << "a full list starts a new cycle rather than ending in none";
}

TEST_F(HeliTurret, ZoomAndLookRates)
{
    g->gun_special_button(0, true);
    // Zooming in takes 500 ms, so 490 falls just short of full zoom and 510 has reached it.
    run(490);
    EXPECT_LT(heli->zoom, 1.0f);
    run(20);
    EXPECT_FLOAT_EQ(heli->zoom, 1.0f);
    float fov = 90.0f;
    heli->gun_adjust_view_fov(&fov);
    EXPECT_FLOAT_EQ(fov, 50.0f);
    float a = 1.0f, b = 1.0f;
    heli->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 0.5f);
    g->gun_special_button(0, true);
    // Zooming out is quicker than zooming in: 260 ms are enough to come all the way back.
    run(260);
    EXPECT_FLOAT_EQ(heli->zoom, 0.0f);
    // Only a is set back to 1. The other rate still holds the halved value from before, so it is
    // not compared.
    a = 1.0f;
    heli->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(a, 1.0f);
}

TEST_F(HeliTurret, DeletingTheHullDeletesTheGunner)
{
    clutter_object* h = hull(CHOPPER_HULL);
    // With -1 as the life, the hull ends up with the 7500 checked below.
    helicopter_turret_attach_hull(g, -1.0f);
    EXPECT_EQ(heli->hull_handle, h->head.handle);
    EXPECT_FLOAT_EQ(h->head.life, 7500.0f);
    obj_delete(&h->head);
    // The gunner is removed when the turret next runs and finds its hull gone, so one step has to
    // pass after the deletion.
    run(10);
    EXPECT_TRUE(owner->head.flags & OF_DELETED);
}

TEST_F(HeliTurret, TheSlowMotionSwitchIsAConsoleVariable)
{
    EXPECT_TRUE(Heli_slowmo);
    EXPECT_EQ(console_execute("heli_slowmo false"), 0);
    EXPECT_FALSE(Heli_slowmo);
    // Without an argument the command turns the switch back on from false.
    console_execute("heli_slowmo");
    EXPECT_TRUE(Heli_slowmo);
}

}  // namespace

namespace {

TEST_F(HeliTurret, AnAiOwnerFiresFromItsPropPointThroughThePistolModel)
{
    // The gun from SetUp belongs to the player, so it makes way for one owned by the AI body; g
    // takes the new gun.
    gun_free(g);
    entity* ai = body({0, 0, 0});
    ai->entity_flags |= 0x4000000u;  // never misses: straight along the muzzle
    g = gun_alloc(WT_HELICOPTER_TURRET, ai->head.handle, 0, true, -1);
    ASSERT_NE(g, nullptr);
    g->state = GUN_IDLE;
    EXPECT_FALSE(helicopter_turret_fire(g)) << "no model to hold the gun by";
    float radius = 0.0f;
    ai->head.mesh = k3d_load("wep_pistol.zqm", 2, &radius, 0, 0);  // its tag 0 stands as the prop point
    ASSERT_NE(ai->head.mesh, nullptr);
    vector3 muzzle;
    matrix3 orientation;
    EXPECT_TRUE(g->gun_get_muzzle_transform(&muzzle, &orientation));
    EXPECT_FLOAT_EQ(muzzle.z, 0.2f);
    bullets(150.0f);
    EXPECT_TRUE(helicopter_turret_fire(g));
    EXPECT_EQ(bullets(150.0f), 1);
    // The mesh came from the loader and was only lent to this entity, so it is taken off again
    // before the fixture clears the level.
    ai->head.mesh = nullptr;
}

TEST_F(HeliTurret, AnAttachGivesTheGunnerTheTurretAndItsRocketTags)
{
    gun_free(g);
    // The attach hands out its own gun, reached through owner->current_gun. Clearing g keeps the
    // fixture from using the freed one.
    g = nullptr;
    clutter_object* seat = hull(LOCKABLE, {0, 0, -1});
    // The entry below refers to the seat by this number, so the two must match.
    seat->head.uid = 503;
    clutter_object* h = hull(CHOPPER_HULL);
    const vehicle_entry entry = {Main_player, 503, -0.5f, -1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1};
    player_enter_vehicle(&entry);
    ASSERT_NE(owner->current_gun, nullptr);
    EXPECT_EQ(owner->current_gun->weapon_type, WT_HELICOPTER_TURRET);
    EXPECT_EQ(player_get_vehicle_turret(Main_player), h->head.handle);
    EXPECT_FLOAT_EQ(Main_player->turret_pitch, 0.0f) << "no mover carries the hull: the aim starts at 0";
    EXPECT_FLOAT_EQ(Main_player->turret_yaw, 0.0f);
    // The missiles leave from the pods' first rocket tags.
    ASSERT_TRUE(owner->current_gun->gun_fire_pressed(1));
    const projectile* missile = Proj_ring_head->ring_prev;
    EXPECT_LT(missile->head.position.x, owner->eye_position.x - 0.3f) << "the left pod";
    free_guns(owner);
}

}  // namespace
