// Mounted guns on the test clock: bursts, single shots, bullets and tracers by owner, the facing
// test, the rocket families and the shared muzzle tags.
#include <gtest/gtest.h>

#include <cstring>

#include "entities/combat.h"
#include "entities/entity_class.h"
#include "entities/entity_eye.h"
#include "gameplay/gameplay.h"
#include "player_fixture.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/mounted_guns/mounted_gun.h"
#include "player_weapons/projectile.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"

namespace {

struct MountedGun : player_fixture {
    entity_class turret_class{};
    entity_class target_class{};
    entity* owner = nullptr;
    entity* target = nullptr;  // ahead of the guns, so that their bullets are counted by the damage taken
    int32_t Bullets = 0;       // since the last reset
    gun* g = nullptr;

    void SetUp() override
    {
        player_fixture::SetUp();
        proj_init();
        wproj_level_start();
        for (auto load : {turret_gun_load, gunship_gun_load, gunship_supergun_load, gunship_rocket_load,
                          turret_rocket_load})
            load();
        for (auto start : {turret_gun_level_start, gunship_gun_level_start, gunship_supergun_level_start,
                           gunship_rocket_level_start, turret_rocket_level_start})
            start();
        turret_class.flags = ECF_TURRET;
        turret_class.head_bone = -1;
        owner = body({0, 0, 0});
        owner->entity_flags |= EF_NEVER_MISSES;
        target_class.box_min = {1.0f, 1.0f, 1.0f};  // reaches below and behind the position
        target_class.box_max = {1.0f, 2.0f, 1.0f};
        place_target();
        std::strcpy(Level_file_name, "l01s1.zql");
    }
    void TearDown() override
    {
        gun_free(g);
        obj_destroy_all();
        player_fixture::TearDown();
    }
    void place_target()
    {
        target = body({0, 0, 15}, 1e6f);
        target->cls = &target_class;
        target->head.team = 1;  // bullets pass between two of side 0
        target->max_life[0] = 1e6f;
    }
    // The damage the target took since it was placed or last asked.
    float damage_taken()
    {
        const float taken = 1e6f - target->head.life;
        target->head.life = 1e6f;
        return taken;
    }
    gun* arm(int32_t type)
    {
        gun_free(g);
        g = gun_alloc(type, owner->head.handle, 0, false, -1);
        return g;
    }
    // Runs the gun for the milliseconds in 10 ms frames; the shots it fired.
    int32_t run(int ms)
    {
        const int32_t before = proj_ring_count();
        int32_t bullets = 0;
        for (int t = 0; t < ms; t += 10) {
            advance(10);
            Frametime = 0.01f;
            const float life = target->head.life;
            g->gun_process();
            // A hit-scan bullet shows as damage to the target (one a frame at these rates).
            if (target->head.life < life) ++bullets;
        }
        Bullets += bullets;
        return bullets + proj_ring_count() - before;
    }
};

TEST_F(MountedGun, ABurstLastsAtLeastThreeSeconds)
{
    arm(WT_GUNSHIP_GUN);
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_FALSE(g->gun_fire_pressed(0));  // still stopping
    run(2990);
    EXPECT_EQ(g->state, GUN_FIRING);
    run(20);
    EXPECT_EQ(g->state, GUN_IDLE);
    // Released after 4 s of firing: at once.
    ASSERT_TRUE(g->gun_fire_pressed(0));
    run(4000);
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_FALSE(g->gun_fire_released(0));
    EXPECT_EQ(g->gun_get_total_ammo(), 1000);
    EXPECT_STREQ(g->gun_get_name(), "gunship gun");
    EXPECT_EQ(g->gun_get_max_reserve(), 297);
}

TEST_F(MountedGun, BulletsAndTracersByOwner)
{
    // An AI owner: 10 shots a second but only 5 bullets; tracers with every other shot.
    arm(WT_GUNSHIP_GUN);
    g->gun_fire_pressed(0);
    Bullets = 0;
    run(990);  // the first shot at once, then every 100 ms
    EXPECT_EQ(Bullets, 5);
    EXPECT_EQ(tracer_live_count(), 5);
    EXPECT_FLOAT_EQ(damage_taken(), 5 * 30.0f);
    // A player's entity: every shot a bullet.
    main_with(owner);
    obj_destroy_all();
    owner = body({0, 0, 0});
    main_with(owner);
    owner->head.flags |= OF_PLAYER;  // as a spawned player's body: its shots roll no miss
    place_target();
    arm(WT_GUNSHIP_GUN);
    g->gun_fire_pressed(0);
    Bullets = 0;
    run(990);
    EXPECT_EQ(Bullets, 10);
}

TEST_F(MountedGun, ATurretGunSoundsLikeAGunbotOnAnyOtherOwner)
{
    arm(WT_TURRET_GUN);
    g->gun_fire_pressed(0);
    Bullets = 0;
    run(990);  // 200 ms apart, every other one a bullet
    EXPECT_EQ(Bullets, 2);
    EXPECT_FLOAT_EQ(damage_taken(), 2 * 5.0f);
    EXPECT_EQ(tracer_live_count(), 0);
    owner->cls = &turret_class;
    Bullets = 0;
    run(1000);
    EXPECT_EQ(Bullets, 5);
    EXPECT_FLOAT_EQ(damage_taken(), 5 * 100.0f);
    EXPECT_GT(tracer_live_count(), 0);
    owner->cls = nullptr;
}

TEST_F(MountedGun, FireOnceGivesOneRocketOrOneBurst)
{
    arm(WT_GUNSHIP_ROCKET);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_fire_once(0, 0), 0);
    run(10);
    EXPECT_EQ(proj_ring_count(), 1);
    EXPECT_EQ(g->state, GUN_IDLE);
    weapon_projectile* w = wproj_from(Proj_ring_head);
    EXPECT_EQ(w->kind, 10);
    EXPECT_NEAR(vector_length(&w->head.physics.velocity), 50.0f, 1e-3f);
    run(5000);
    EXPECT_EQ(proj_ring_count(), 1);
    // A bullet family keeps firing for the whole burst.
    arm(WT_GUNSHIP_SUPERGUN);
    g->gun_fire_once(0, 0);
    run(2990);
    EXPECT_EQ(g->state, GUN_FIRING);
    run(20);
    EXPECT_EQ(g->state, GUN_IDLE);
}

TEST_F(MountedGun, NoShotWhileTheHeadLooksAway)
{
    matrix_from_forward(&owner->eye_orientation, &owner->head.orientation.right);  // eye 90 degrees off
    arm(WT_GUNSHIP_GUN);
    g->gun_fire_pressed(0);
    EXPECT_EQ(run(10), 0);
    EXPECT_EQ(g->state, GUN_IDLE);  // a bullet family gives up
    arm(WT_GUNSHIP_ROCKET);
    g->gun_fire_pressed(0);
    EXPECT_EQ(run(10), 0);
    EXPECT_EQ(g->state, GUN_FIRING);  // a rocket family waits
    matrix_identity(&owner->eye_orientation);
    EXPECT_EQ(run(3690), 0);
    EXPECT_EQ(run(620), 1);  // at the next due time
}

TEST_F(MountedGun, TurretRocketsByLevelAndTheirFuse)
{
    arm(WT_TURRET_ROCKET);
    g->gun_fire_pressed(0);
    EXPECT_EQ(run(10), 1);
    weapon_projectile* w = wproj_from(Proj_ring_head);
    EXPECT_EQ(w->kind, 6);
    EXPECT_EQ(timestamp_time_left(w->fuse), 10000);
    EXPECT_NEAR(w->head.physics.velocity.z, 30.0f, 1e-4f);
    EXPECT_EQ(run(4490), 0);
    EXPECT_EQ(run(10), 1);
    // On that one level the launcher reloads in half the time.
    std::strcpy(Level_file_name, "l00s2.ZQL");
    arm(WT_TURRET_ROCKET);
    g->gun_fire_pressed(0);
    EXPECT_EQ(run(10), 1);
    EXPECT_EQ(run(2240), 0);
    EXPECT_EQ(run(10), 1);
}

TEST_F(MountedGun, MuzzleTagsOutsideTheModelAnswerTheOwnersPose)
{
    // The owner has no model: every tag index, found or shared from another owner, gives its pose.
    owner->head.position = {2, 3, 4};
    matrix3 o;
    vector3 at;
    for (int32_t tag : {-1, 0, 3, 1000}) {
        obj_get_tag_world(&owner->head, tag, &owner->head.orientation, &owner->head.position, &o, &at);
        EXPECT_FLOAT_EQ(at.x, 2.0f);
        EXPECT_FLOAT_EQ(at.z, 4.0f);
    }
    Gunship_gun_family.tags[0] = 7;  // as if found on another gunship
    target->head.position = {2, 3, 15};  // ahead of the owner's pose, where the bullet starts
    arm(WT_GUNSHIP_GUN);
    g->gun_fire_pressed(0);
    EXPECT_EQ(run(110), 2);  // an AI's bullet and tracer come with every other shot
    EXPECT_EQ(Gunship_gun_family.tags[0], 7);
}

// The frame step moves the frame on: the muzzle flash of a shot shows in its own frame only.
struct FrameCounter : MountedGun {};
TEST_F(FrameCounter, AVehicleGunsFlashMarkClearsTheFrameAfterItsShot)
{
    auto* m = static_cast<mounted_gun*>(arm(WT_GUNSHIP_GUN));
    // The frame that ends the time since the last test's frame: a long one would make the
    // second shot overdue at once.
    frametime_update();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    frametime_update();
    g->gun_process();  // the first shot goes at once
    EXPECT_TRUE(m->flags_word & MOUNTED_FLASH) << "the shot's frame";
    frametime_update();
    g->gun_process();  // the next shot is 100 ms away
    EXPECT_FALSE(m->flags_word & MOUNTED_FLASH) << "the frame after";
}

}  // namespace
