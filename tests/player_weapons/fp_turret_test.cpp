// The first-person turret on the test clock: its cadence without a minimum burst, the zoom
// toggle on unscaled time and what the zoom does to the view, the look rates while firing, and
// its sound handles.
#include <gtest/gtest.h>

#include "core/timer.h"
#include "player_weapons/fp_turret.h"
#include "vehicle_fixture.h"

namespace {

struct FpTurret : vehicle_fixture {
    fp_turret_gun* turret = nullptr;
    void SetUp() override
    {
        vehicle_fixture::SetUp();
        fp_turret_load();
        fp_turret_level_start();
        g = gun_alloc(WT_FP_TURRET, owner->head.handle, 0, false, -1);
        ASSERT_NE(g, nullptr);
        turret = static_cast<fp_turret_gun*>(g);
        turret->gun_set_fp_visible(true);  // the player's view
        g->gun_draw();
        ASSERT_EQ(g->state, GUN_IDLE) << "no draw animation";
    }
    void TearDown() override
    {
        frametime_set_scale(1.0f);
        vehicle_fixture::TearDown();
    }
};

TEST_F(FpTurret, TheFirstShotLeavesOnTheFirstUpdateAndThereIsNoMinimumBurst)
{
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_FALSE(g->gun_fire_pressed(0));
    run(10);
    EXPECT_EQ(bullets(100.0f), 1);
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_EQ(g->state, GUN_IDLE);
    run(200);
    EXPECT_EQ(bullets(100.0f), 0);
    EXPECT_FALSE(g->gun_fire_released(0));
}

TEST_F(FpTurret, HoldingTheTriggerFires20ShotsASecond)
{
    g->gun_fire_pressed(0);
    run(990);
    EXPECT_EQ(bullets(100.0f), 20);
    // An AI owner without a model or prop point fires nothing.
    turret->gun_set_fp_visible(false);
    run(500);
    EXPECT_EQ(bullets(100.0f), 0);
}

TEST_F(FpTurret, TheZoomTogglesOnUnscaledTime)
{
    EXPECT_TRUE(g->gun_fire_pressed(1));
    EXPECT_TRUE(g->gun_is_firing(1));
    g->gun_fire_released(1);
    frametime_set_scale(0.25f);
    for (int t = 0; t < 100; t += 10) {
        advance(10);
        Frametime = 0.0025f;  // slowed, the zoom is not
        Frametime_unscaled = 0.01f;
        g->gun_process();
    }
    EXPECT_NEAR(turret->zoom, 0.4f, 1e-4f);
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f) << "a zoomed view runs at normal speed";
    // A press while it moves is ignored.
    g->gun_fire_pressed(1);
    g->gun_fire_released(1);
    run(140);
    EXPECT_LT(turret->zoom, 1.0f);
    run(20);
    EXPECT_FLOAT_EQ(turret->zoom, 1.0f);
    // At full zoom a 90-degree view becomes 35 degrees.
    float fov = 90.0f;
    turret->gun_adjust_view_fov(&fov);
    EXPECT_FLOAT_EQ(fov, 35.0f);
    EXPECT_FLOAT_EQ(g->gun_get_fov(), 35.0f);
    // The next press zooms out again in 0.25 s.
    g->gun_fire_pressed(1);
    g->gun_fire_released(1);
    run(260);
    EXPECT_FLOAT_EQ(turret->zoom, 0.0f);
    fov = 90.0f;
    turret->gun_adjust_view_fov(&fov);
    EXPECT_FLOAT_EQ(fov, 90.0f);
}

TEST_F(FpTurret, LookRatesAreHalvedWhileFiring)
{
    float a = 1.0f, b = 2.0f;
    turret->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(a, 1.0f);
    g->gun_fire_pressed(0);
    turret->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(a, 0.5f);
    EXPECT_FLOAT_EQ(b, 1.0f);
}

TEST_F(FpTurret, ASingleShotAndTheLoopHandlesOfAFreshInstance)
{
    EXPECT_EQ(g->gun_fire_once(1, 0), -1);
    EXPECT_EQ(g->gun_fire_once(0, 0), 0);
    run(100);
    EXPECT_EQ(bullets(100.0f), 1);
    EXPECT_EQ(g->state, GUN_IDLE);
    // Whatever the last holder left, a new holder's loops are none.
    turret->fire_loop_instance = turret->second_loop_instance = 0x1234;
    gun_free(g);
    EXPECT_EQ(turret->fire_loop_instance, -1);
    g = fp_turret_alloc(false);
    ASSERT_EQ(g, turret);
    EXPECT_EQ(turret->fire_loop_instance, -1);
    EXPECT_EQ(turret->second_loop_instance, -1);
    EXPECT_EQ(fp_turret_alloc(false), nullptr) << "a single instance";
}

TEST_F(FpTurret, AnAttachSeatsThePlayerAtTheTurret)
{
    gun_free(g);
    g = nullptr;
    clutter_object* mount = hull(LOCKABLE, {0, 0, -1});
    mount->head.uid = 502;
    const vehicle_entry entry = {Main_player, 502, -0.3f, -1.2f, 0.5f, 1.2f, 1.5f, 1.5f, 3};
    player_enter_vehicle(&entry);
    EXPECT_EQ(owner->head.host, mount->head.handle);
    ASSERT_NE(owner->current_gun, nullptr);
    EXPECT_EQ(owner->current_gun->weapon_type, WT_FP_TURRET);
    EXPECT_EQ(owner->current_gun->state, GUN_IDLE) << "drawn at once";
    auto* seated = static_cast<fp_turret_gun*>(owner->current_gun);
    ASSERT_NE(seated->view_model, nullptr);
    for (int32_t tag : seated->view.muzzle_tags) EXPECT_GE(tag, 0);
    EXPECT_GE(seated->view.pivot_tag, 0);
    EXPECT_EQ(player_get_vehicle_turret(Main_player), -1) << "a ground turret has no hull";
    // The aim turns the view.
    Main_player->turret_pitch = 0.2f;
    Main_player->turret_yaw = 0.5f;
    owner->current_gun->gun_process();
    EXPECT_FLOAT_EQ(owner->view_angles.x, 0.2f);
    EXPECT_FLOAT_EQ(owner->view_angles.y, -0.5f);
    free_guns(owner);
}

}  // namespace
