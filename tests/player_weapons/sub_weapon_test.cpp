// The submarine weapon on the test clock: the tubes and their reloads for a player and for AI,
// the releases, the hull read-out and the underwater view's waves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/screen_waves.h"
#include "entities/entity_class.h"
#include "fp_fixture.h"
#include "player_fixture.h"
#include "player_weapons/projectile.h"
#include "player_weapons/sub_weapon.h"
#include "player_weapons/weapon_projectile.h"

namespace {

struct SubWeapon : player_fixture {
    entity* owner = nullptr;
    submarine_gun* g = nullptr;
    std::vector<projectile*> seen;
    struct launch {
        int t;
        vector3 at;
    };

    void SetUp() override
    {
        player_fixture::SetUp();
        proj_init();
        wproj_level_start();
        submarine_weapon_load();
        submarine_weapon_level_start();
        screenwave_stop_all();
        owner = body({0, 0, 0});
        g = static_cast<submarine_gun*>(gun_alloc(WT_SUB, owner->head.handle, 0, false, -1));
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override
    {
        gun_free(g);
        screenwave_stop_all();
        obj_destroy_all();
        player_fixture::TearDown();
    }
    // A player at the tubes, its cockpit shown; drawn and ready.
    void make_player()
    {
        main_with(owner);
        owner->head.flags |= OF_PLAYER;
        g->display_flags |= 1u;
        ready();
    }
    void ready()
    {
        g->gun_draw();
        ASSERT_EQ(g->state, GUN_DRAWING);
        if (owner->owner == nullptr) g->state = GUN_IDLE;  // an AI owner with no unholster to wait for
        else g->gun_process();
        ASSERT_EQ(g->state, GUN_IDLE);
    }
    // Runs the gun in 5 ms frames (875 is a multiple of 5); each new torpedo with its time (ms
    // from now) and place.
    std::vector<launch> run(int ms)
    {
        std::vector<launch> out;
        for (int t = 5; t <= ms; t += 5) {
            advance(5);
            g->gun_process();
            for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p))
                if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
                    seen.push_back(p);
                    out.push_back({t, p->head.position});
                }
        }
        return out;
    }
};

TEST_F(SubWeapon, BothTriggersAlternateTheTubes875MsApart)
{
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_FALSE(g->gun_fire_pressed(1));  // already firing; the trigger is still held
    const std::vector<launch> torpedoes = run(3000);
    ASSERT_GE(torpedoes.size(), 3u);
    for (size_t i = 1; i < torpedoes.size(); ++i) {
        EXPECT_EQ(torpedoes[i].t - torpedoes[i - 1].t, SUB_PLAYER_RELOAD_MS) << i;
        // Half a unit to the right of the eye, then to the left, and so on.
        EXPECT_FLOAT_EQ(torpedoes[i].at.x, -torpedoes[i - 1].at.x) << i;
        EXPECT_FLOAT_EQ(std::fabs(torpedoes[i].at.x), 0.5f) << i;
    }
    EXPECT_TRUE(g->gun_is_firing(0));
}

TEST_F(SubWeapon, ReleasingOneTriggerKeepsFiring)
{
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(1));
    g->gun_fire_pressed(0);
    run(10);
    EXPECT_TRUE(g->gun_fire_released(0));
    const std::vector<launch> torpedoes = run(2000);
    EXPECT_EQ(g->state, GUN_FIRING);
    ASSERT_EQ(torpedoes.size(), 2u);
    // The secondary trigger alone fires the left tube.
    for (const launch& l : torpedoes) EXPECT_FLOAT_EQ(l.at.x, -0.5f);
}

TEST_F(SubWeapon, AReleaseDuringTheReloadEndsFiringWithoutAnotherTorpedo)
{
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    ASSERT_EQ(run(10).size(), 1u);
    run(100);
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_TRUE((g->torpedo_flags & SUB_RELEASE_PENDING) != 0);
    EXPECT_EQ(g->state, GUN_FIRING);
    EXPECT_TRUE(run(1500).empty());
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_FALSE(g->gun_fire_released(0));
    // Pressed again once idle: the next torpedo at once.
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_EQ(run(10).size(), 1u);
}

TEST_F(SubWeapon, AnAiSubmarineWaits1750Ms)
{
    ready();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    const std::vector<launch> torpedoes = run(4000);
    ASSERT_EQ(torpedoes.size(), 3u);
    for (size_t i = 1; i < torpedoes.size(); ++i)
        EXPECT_EQ(torpedoes[i].t - torpedoes[i - 1].t, SUB_OTHER_RELOAD_MS) << i;
    // A single shot asked by the AI fires once and lets go.
    g->gun_fire_released(0);
    run(2000);
    ASSERT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_fire_once(0, 0), 0);
    EXPECT_EQ(run(3000).size(), 1u);
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(g->gun_fire_once(1, 0), -1);
}

TEST_F(SubWeapon, HullSegmentsAndDigits)
{
    sub_hull_readout r;
    sub_hull_display(37.5f, 100.0f, &r);
    const int32_t alphas[10] = {255, 255, 255, 197, 64, 64, 64, 64, 64, 64};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(r.segment_alpha[i], alphas[i]) << i;
    EXPECT_EQ(r.digits[0], 0);
    EXPECT_EQ(r.digits[1], 3);
    EXPECT_EQ(r.digits[2], 7);
    for (float max_life : {100.0f, 0.0f}) {
        sub_hull_display(0.0f, max_life, &r);
        EXPECT_EQ(r.digits[0], 0) << max_life;
        EXPECT_EQ(r.digits[1], 0) << max_life;
        EXPECT_EQ(r.digits[2], 1) << max_life;
        EXPECT_EQ(r.segment_alpha[0], static_cast<int32_t>(1 * 19.1f + 64.0f)) << max_life;
        EXPECT_EQ(r.segment_alpha[1], 64) << max_life;
    }
    sub_hull_display(100.0f, 100.0f, &r);
    EXPECT_EQ(r.segment_alpha[9], 255);
    EXPECT_EQ(r.digits[0], 1);
}

TEST_F(SubWeapon, TheUnderwaterViewFillsTheSixteenWaveSlots)
{
    // A player's submarine becoming ready starts the waves: one timed, then the tiling until
    // the slots run out.
    make_player();
    EXPECT_EQ(screenwave_start(0, 0, 10, 10, 1, 1, false), -1);
    screenwave_stop_all();
    EXPECT_EQ(screenwave_start(0, 0, 10, 10, 1, 1, false), 0);
    screenwave_stop_all();
    // An AI submarine's readiness leaves the view alone.
    submarine_gun* ai = g;
    g = nullptr;
    gun_free(ai);
    entity* other = body({5, 0, 0});
    submarine_weapon_level_start();
    g = static_cast<submarine_gun*>(gun_alloc(WT_SUB, other->head.handle, 0, false, -1));
    g->gun_draw();
    submarine_weapon_set_state(g, GUN_IDLE);
    EXPECT_EQ(screenwave_start(0, 0, 10, 10, 1, 1, false), 0);
}

// The submarine gun a player takes in hand, with the demo's cockpit model.
struct SubWeaponCockpit : fp_fixture {
    void SetUp() override
    {
        fp_fixture::SetUp();
        add_loose("fp_subcockpit.zqc", fp_demo_character("fp_subcockpit"));
        proj_init();
        wproj_level_start();
        submarine_weapon_load();
        submarine_weapon_level_start();
        screenwave_stop_all();
    }
    void TearDown() override
    {
        screenwave_stop_all();
        fp_fixture::TearDown();
    }
};

TEST_F(SubWeaponCockpit, TakingTheSeatGivesTheTubesAndTheUnderwaterView)
{
    static entity_class sub_class{};
    sub_class.flags = ECF_SUBMARINE;
    entity* vehicle = body({0, 0, 5});
    vehicle->cls = &sub_class;
    vehicle->seat_count = 1;
    vehicle->seats[0] = {2, OBJ_HANDLE_NONE};
    entity* rider = body({0, 0, 2});
    main_with(rider);
    rider->head.flags |= OF_PLAYER;
    ASSERT_TRUE(entity_attach_rider(vehicle, rider, 2, true));
    gun* g = rider->current_gun;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(gun_weapon_type(g), WT_SUB);
    EXPECT_EQ(g->state, GUN_DRAWING);
    fpgun* fp = g->gun_get_fp_part();
    ASSERT_NE(fp->gun_get_fp_model(), nullptr);
    for (const char* tag : {"muzzle_1", "shell_eject_1", "pivot_1", "effect_3", "effect_4", "effect_5", "effect_24",
                            "effect_21", "effect_6", "effect_8", "effect_10", "effect_19", "life_01", "life_03",
                            "lifeGraphic", "effect_25"})
        EXPECT_GE(character_instance_find_tag(fp->gun_get_fp_model(), tag), 0) << tag;
    // Drawn (no draw animation in this skeleton), it is ready and the view wavers.
    g->gun_process();
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(screenwave_start(0, 0, 10, 10, 1, 1, false), -1);
    // The torpedoes leave from the submarine, not from its rider.
    EXPECT_TRUE(g->gun_fire_pressed(0));
    g->gun_process();
    ASSERT_NE(Proj_ring_head, nullptr);
    EXPECT_EQ(Proj_ring_head->head.room, vehicle->head.room);
    EXPECT_NEAR(std::fabs(Proj_ring_head->head.position.x - vehicle->eye_position.x), 0.5f, 1e-4f);
    free_guns(rider);
    obj_destroy_all();
}

TEST_F(SubWeapon, PoolListAndClass)
{
    std::vector<gun*> more;
    for (int i = 1; i < SUB_POOL_SIZE; ++i) more.push_back(gun_alloc(WT_SUB, owner->head.handle, 0, false, -1));
    for (gun* m : more) EXPECT_NE(m, nullptr);
    EXPECT_EQ(gun_alloc(WT_SUB, owner->head.handle, 0, false, -1), nullptr);
    for (gun* m : more) gun_free(m);
    EXPECT_STREQ(g->gun_get_name(), "submarine weapon");
    EXPECT_TRUE(g->gun_class_has_flag(GUN_CLASS_UNDERWATER));
    EXPECT_TRUE(g->gun_class_has_flag(GUN_CLASS_SPLASH));
    EXPECT_FALSE(g->gun_class_has_flag(GUN_CLASS_DUAL));
    EXPECT_FLOAT_EQ(g->gun_get_splash_radius(), 10.0f);
    EXPECT_EQ(g->gun_get_offhand_delay(), 300);
    // Holstering only from idle; the off-hand wait too.
    EXPECT_EQ(g->gun_holster(), -1);
    fp_file_list list;
    EXPECT_TRUE(submarine_weapon_list_fp_files(&list));
    EXPECT_EQ(hash_table_count(&list.set), 11);  // the model, its package and 9 effects
}

}  // namespace
