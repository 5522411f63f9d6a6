// The mech weapon on the test clock: the spin-up and cadence of the arms, the minimum burst,
// the arms' own states, the pods' reloads and alternation, the AI's bullets and tracers, and
// the cockpit's health read-out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "models/static_mesh.h"
#include "fp_fixture.h"
#include "player_fixture.h"
#include "player_weapons/mech_weapon.h"
#include "player_weapons/projectile.h"
#include "player_weapons/tracer.h"
#include "player_weapons/weapon_projectile.h"

namespace {

struct MechWeapon : player_fixture {
    entity_class target_class{};
    entity* owner = nullptr;
    entity* target = nullptr;
    mech_gun* g = nullptr;
    int32_t saved_rows = 0;

    void SetUp() override
    {
        player_fixture::SetUp();
        proj_init();
        wproj_level_start();
        saved_rows = Foley_row_count;
        mech_load();
        mech_level_start();
        owner = body({0, 0, 0});
        owner->entity_flags |= 0x4000000u;  // shoots straight
        target_class.box_min = {1.0f, 1.0f, 1.0f};
        target_class.box_max = {1.0f, 2.0f, 1.0f};
        target = body({0, 0, 15}, 1e6f);
        target->cls = &target_class;
        target->head.team = 1;
        target->max_life[0] = 1e6f;
        g = static_cast<mech_gun*>(gun_alloc(WT_MECH, owner->head.handle, 0, false, -1));
        ASSERT_NE(g, nullptr);
        mech_set_state(g, MECH_ARM_BOTH, GUN_IDLE, false);
    }
    void TearDown() override
    {
        gun_free(g);
        Foley_row_count = saved_rows;
        obj_destroy_all();
        player_fixture::TearDown();
    }
    void make_player()
    {
        main_with(owner);
        owner->head.flags |= OF_PLAYER;
    }
    // Whether the target took a bullet since it was last asked.
    bool hit()
    {
        const bool taken = target->head.life < 1e6f;
        target->head.life = 1e6f;
        return taken;
    }
    // Runs the gun in 10 ms frames; the times (ms from now) at which a bullet hit.
    std::vector<int> run(int ms)
    {
        std::vector<int> shots;
        for (int t = 10; t <= ms; t += 10) {
            advance(10);
            g->gun_process();
            if (hit()) shots.push_back(t);
        }
        return shots;
    }
};

TEST_F(MechWeapon, FirstShotAfterTheSpinUpThenEvery120Ms)
{
    // The first sound of the attack set lasts a second (what the sound layer answers while it is off).
    static int32_t attack_sound[1] = {0};
    foley_row& row = Foley_rows[Foley_row_count++];
    std::strcpy(row.name, "Mech Turret Attack");
    row.count = 1;
    row.sounds = attack_sound;
    mech_load();
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    const std::vector<int> shots = run(2000);
    ASSERT_GE(shots.size(), 5u);
    EXPECT_GT(shots[0], 1000);
    EXPECT_LE(shots[0], 1000 + 2 * MECH_SHOT_MS);
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_EQ(shots[i] - shots[i - 1], MECH_SHOT_MS) << i;
}

TEST_F(MechWeapon, ATapFiresOnTo367Ms)
{
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(0));
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_TRUE(g->gun_fire_released(0));  // the burst runs on
    const std::vector<int> shots = run(360);
    EXPECT_EQ(g->right_state, GUN_FIRING);
    EXPECT_FALSE(shots.empty());
    run(20);
    EXPECT_EQ(g->right_state, GUN_IDLE);
    // Released after a longer burst: at once.
    ASSERT_TRUE(g->gun_fire_pressed(0));
    run(400);
    EXPECT_TRUE(g->gun_fire_released(0));
    EXPECT_EQ(g->right_state, GUN_IDLE);
    EXPECT_FALSE(g->gun_fire_released(0));
}

TEST_F(MechWeapon, ArmsKeepTheirOwnStatesAndHolsteringWaitsForBoth)
{
    make_player();
    ASSERT_TRUE(g->gun_fire_pressed(1));
    EXPECT_EQ(g->gun_get_state(1), GUN_FIRING);
    EXPECT_EQ(g->gun_get_state(0), GUN_IDLE);
    EXPECT_TRUE(g->gun_is_firing(1));
    EXPECT_FALSE(g->gun_is_firing(0));
    EXPECT_FALSE(run(300).empty());  // the left arm alone fires
    EXPECT_EQ(g->gun_holster(), -1);
    EXPECT_FALSE(g->gun_fire_pressed(1));  // already firing
    g->gun_fire_released(1);
    run(100);
    EXPECT_EQ(g->gun_get_state(1), GUN_IDLE);
    EXPECT_EQ(g->gun_holster(), 0);
    EXPECT_EQ(g->gun_get_state(0), GUN_HOLSTERING);
    EXPECT_EQ(g->gun_get_state(1), GUN_HOLSTERING);
    EXPECT_EQ(g->state, GUN_HOLSTERING);
    // Without an owner the triggers do nothing.
    g->owner = -1;
    mech_set_state(g, MECH_ARM_BOTH, GUN_IDLE, false);
    EXPECT_FALSE(g->gun_fire_pressed(0));
    EXPECT_EQ(g->gun_special_button(0, true), -1);
}

TEST_F(MechWeapon, RocketsReloadAndAlternateTheirTags)
{
    // A launcher model with the four pod tags.
    static k3d_tag tags[4];
    const char* const names[] = {"rocket_1", "rocket_2", "rocket_3", "rocket_4"};
    for (int i = 0; i < 4; ++i) {
        tags[i] = {};
        std::strcpy(tags[i].name, names[i]);
        tags[i].bone = -1;
        tags[i].position = {i % 2 == 0 ? 1.0f : -1.0f, 2.0f + i, 0.5f};
        tags[i].orientation = {0, 0, 0, 1};
    }
    static k3d_mesh mesh{};
    mesh.tag_count = 4;
    mesh.tags = tags;
    owner->head.mesh = &mesh;
    owner->ai_flags |= 0x80;  // rockets skip the line test
    auto launched_from = [](int32_t kind) {
        std::vector<vector3> at;
        for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p))
            if (proj_kind(p) == PROJ_WEAPON && wproj_from(p)->kind == kind) at.push_back(p->head.position);
        return at;
    };
    ASSERT_EQ(g->gun_special_button(0, true), 0);
    EXPECT_EQ(g->gun_special_button(0, true), -1);
    advance(MECH_ROCKET_RELOAD_MS - 10);
    EXPECT_EQ(g->gun_special_button(0, true), -1);
    advance(20);
    ASSERT_EQ(g->gun_special_button(0, true), 0);
    advance(MECH_ROCKET_RELOAD_MS + 10);
    ASSERT_EQ(g->gun_special_button(0, true), 0);
    const std::vector<vector3> rockets = launched_from(11);
    ASSERT_EQ(rockets.size(), 3u);
    std::vector<float> heights;
    for (const vector3& r : rockets) heights.push_back(r.y);
    std::sort(heights.begin(), heights.end());
    // Pods 1, 2 and 1 again.
    EXPECT_FLOAT_EQ(heights[0], 2.0f);
    EXPECT_FLOAT_EQ(heights[1], 2.0f);
    EXPECT_FLOAT_EQ(heights[2], 3.0f);
    // The grenade pod has its own reload and tags; a release presses nothing.
    EXPECT_EQ(g->gun_special_button(1, false), -1);
    owner->ai_target = target->head.handle;
    ASSERT_EQ(g->gun_special_button(1, true), 0);
    EXPECT_EQ(g->gun_special_button(1, true), -1);
    const std::vector<vector3> grenades = launched_from(4);
    ASSERT_EQ(grenades.size(), 1u);
    EXPECT_FLOAT_EQ(grenades[0].y, 4.0f);
    owner->head.mesh = nullptr;
}

TEST_F(MechWeapon, AnAiMechHitsEveryThirdShotWithATracerEveryFifth)
{
    const int32_t tracers = tracer_live_count();
    int bullets = 0;
    const vector3 offset{0, 0, 0};
    for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(mech_fire(g, MECH_ARM_RIGHT, &offset));
        bullets += hit();
    }
    EXPECT_EQ(bullets, 5);
    EXPECT_EQ(tracer_live_count() - tracers, 3);
    // The left arm counts its own tracers.
    for (int i = 0; i < 5; ++i) mech_fire(g, MECH_ARM_LEFT, &offset);
    EXPECT_EQ(tracer_live_count() - tracers, 4);
    // The launch timers are running now.
    EXPECT_TRUE(timestamp_valid(g->ai_rocket_timer));
    EXPECT_TRUE(timestamp_valid(g->ai_grenade_timer));
}

TEST_F(MechWeapon, HealthDigitsAndBar)
{
    struct row {
        float life, max_life;
        int32_t digits[3];
    } rows[] = {{100, 100, {1, 0, 0}}, {50, 100, {0, 5, 0}}, {0, 100, {0, 0, 1}}, {250, 100, {1, 0, 0}}};
    for (const row& r : rows) {
        float f;
        int32_t d[3];
        ASSERT_TRUE(mech_health_readout(r.life, r.max_life, &f, d)) << r.life;
        EXPECT_EQ(d[0], r.digits[0]) << r.life;
        EXPECT_EQ(d[1], r.digits[1]) << r.life;
        EXPECT_EQ(d[2], r.digits[2]) << r.life;
    }
    // A class without life shows nothing.
    float f;
    int32_t d[3];
    EXPECT_FALSE(mech_health_readout(10, 0, &f, d));
    EXPECT_FALSE(mech_health_readout(10, -5, &f, d));

    // The filled part ends 7 pixels short of the lower edge's full end.
    const float p[4][2] = {{0, 0}, {100, 0}, {107, 10}, {0, 10}};
    mech_health_bar bar;
    ASSERT_TRUE(mech_health_bar_shape(p, 0.5f, &bar));
    EXPECT_FLOAT_EQ(bar.background[2][0], 100.0f);
    EXPECT_FLOAT_EQ(bar.filled[1][0], 50.0f);
    EXPECT_NEAR(bar.filled[2][0], 46.5f, 1e-4f);
    ASSERT_TRUE(mech_health_bar_shape(p, 0.01f, &bar));
    EXPECT_FLOAT_EQ(bar.filled[2][0], 0.0f);  // never before the empty end
    // A lower edge under a pixel draws no bar.
    const float flat[4][2] = {{0, 0}, {100, 0}, {50.5f, 10}, {50, 10}};
    EXPECT_FALSE(mech_health_bar_shape(flat, 0.5f, &bar));
    const float same[4][2] = {{0, 0}, {100, 0}, {50, 10}, {50, 10}};
    EXPECT_FALSE(mech_health_bar_shape(same, 0.5f, &bar));
}

// The mech gun a player takes in hand, with the demo's cockpit model.
struct MechWeaponCockpit : fp_fixture {
    void SetUp() override
    {
        fp_fixture::SetUp();
        add_loose("fp_mechckpt.zqc", fp_demo_character("fp_mechckpt"));
        mech_load();
        mech_level_start();
    }
};

TEST_F(MechWeaponCockpit, BoardingWaitsForTheBlackoutThenDrawsTheArmsInTheCockpit)
{
    static entity_class mech_class{};
    mech_class.flags = ECF_MECH;
    entity* vehicle = body({0, 0, 5});
    vehicle->cls = &mech_class;
    vehicle->seat_count = 1;
    vehicle->seats[0] = {3, OBJ_HANDLE_NONE};
    entity* rider = body({0, 0, 2});
    player* p = main_with(rider);
    rider->head.flags |= OF_PLAYER;
    // Climbing in: nobody is seated until the screen is black.
    EXPECT_FALSE(entity_attach_rider(vehicle, rider, 3, true));
    EXPECT_EQ(vehicle->seats[0].rider, OBJ_HANDLE_NONE);
    EXPECT_EQ(rider->head.parent, vehicle->head.handle);
    EXPECT_TRUE(vehicle->head.flags & OF_INVULNERABLE);
    EXPECT_EQ(p->blackout_done, &mech_seat_blackout_done);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 0.3f);
    // The blackout's end seats the rider with the mech gun, drawn behind the fade's return.
    p->blackout_progress = 256.0f;
    ASSERT_TRUE(mech_seat_callback(p));
    EXPECT_EQ(vehicle->seats[0].rider, rider->head.handle);
    EXPECT_EQ(rider->head.parent, OBJ_HANDLE_NONE);
    ASSERT_NE(rider->current_gun, nullptr);
    EXPECT_EQ(gun_weapon_type(rider->current_gun), WT_MECH);
    EXPECT_EQ(rider->current_gun->gun_get_state(0), GUN_DRAWING);
    EXPECT_EQ(rider->current_gun->gun_get_state(1), GUN_DRAWING);
    EXPECT_TRUE(p->flags & PF_PLAYER_BLACKOUT_REVERSE);
    EXPECT_FALSE(vehicle->head.flags & OF_INVULNERABLE);
    // The demo's cockpit carries every tag the drawing looks up.
    fpgun* fp = rider->current_gun->gun_get_fp_part();
    ASSERT_NE(fp->gun_get_fp_model(), nullptr);
    for (const char* tag : {"right_muzzle_point", "left_muzzle_point", "pivot_1", "right_gunbarrels", "left_gunbarrels",
                            "life_numbers1", "life_numbers2", "life_numbers3", "life_bar", "life_bar1", "life_bar2",
                            "life_bar3", "Holo_rangenumber1", "Holo_animated_text", "effect_1", "effect_2", "effect_3",
                            "effect_4", "effect_5", "Holo_graphanimate", "bank_1", "bank_2"})
        EXPECT_GE(character_instance_find_tag(fp->gun_get_fp_model(), tag), 0) << tag;
    // Once is enough: a second end finds no vehicle to seat in.
    EXPECT_FALSE(mech_seat_callback(p));
    // A saved game loaded in the mech lets the cockpit go: the next draw loads it again.
    player_restore_after_load(p);
    EXPECT_EQ(fp->gun_get_fp_model(), nullptr);
    free_guns(rider);
}

TEST_F(MechWeapon, PoolListAndClass)
{
    std::vector<gun*> more;
    for (int i = 1; i < MECH_POOL_SIZE; ++i) more.push_back(gun_alloc(WT_MECH, owner->head.handle, 0, false, -1));
    for (gun* m : more) EXPECT_NE(m, nullptr);
    EXPECT_EQ(gun_alloc(WT_MECH, owner->head.handle, 0, false, -1), nullptr);
    for (gun* m : more) gun_free(m);
    EXPECT_STREQ(g->gun_get_name(), "mech");
    EXPECT_TRUE(g->gun_class_has_flag(GUN_CLASS_SPLASH));
    EXPECT_FALSE(g->gun_class_has_flag(GUN_CLASS_DUAL));
    EXPECT_FLOAT_EQ(g->gun_get_fov(), 70.0f);
    // The rocket and grenade pods are ready at once.
    EXPECT_TRUE(timestamp_elapsed(g->rocket_timer));
    EXPECT_TRUE(timestamp_elapsed(g->grenade_timer));
    fp_file_list list;
    EXPECT_TRUE(mech_list_fp_files(&list));
    EXPECT_EQ(hash_table_count(&list.set), 14);  // the model, its package, the muzzle bitmap and 11 effects
}

}  // namespace
