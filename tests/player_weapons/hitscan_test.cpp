// Hit-scan shots on the small in-memory level: where the ray ends, what stops it, what a bullet
// breaks and passes, the decal throttle, shell falloff, death directions and melee reach.
#include <gtest/gtest.h>

#include "entities/combat.h"
#include "entities/entity_class.h"
#include "effects/glass_shatter.h"
#include "objects/clutter.h"
#include "entities/combat.h"
#include "player_fixture.h"
#include "player_weapons/hitscan.h"
#include "world/decal.h"
#include "world/material.h"
#include "world/room.h"
#include "models/static_mesh.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/mesh_writer.h"

namespace {

// On a device, so that a test can make a mesh.
struct HitScan : player_fixture_on<mesh_fixture> {
    entity_class cls{};
    gun* g = nullptr;
    entity* shooter = nullptr;
    matrix3 ahead{};  // facing +z

    void SetUp() override
    {
        player_fixture_on<mesh_fixture>::SetUp();
        cls.flags = ECF_WALK | ECF_HUMANOID;
        // For an entity the box is given as distances from its position, so the minimum is
        // positive too: a body at z 0 has its near face at -0.5, and its feet are at its own
        // height.
        cls.box_min = {0.5f, 0.0f, 0.5f};
        cls.box_max = {0.5f, 2.0f, 0.5f};
        matrix_identity(&ahead);
        // The shots start here at z -40 and run along +z, with the origin as the usual place for a
        // target and the far wall at z 50.
        shooter = target({0, 0, -40});
        shooter->head.team = 1;
        shooter->entity_flags |= EF_NEVER_MISSES;  // these shots roll no miss
        g = gun_alloc(WT_GLOCK, shooter->head.handle, -1, false, -1);
        decal_init();
        // Material 0 gets a decal for small rounds; without one the shots would leave nothing for
        // the decal counts to measure.
        Material_table[0].hit_decal[AT_SMALL_ROUNDS] = 1;
        Material_table[0].hit_decal_size[AT_SMALL_ROUNDS] = 0.2f;
        Impact_decal_throttle = {};
        // A timer set to 0 has already run out, so the first shot of each test may place its
        // decal.
        timestamp_set(Impact_decal_throttle, 0);
    }
    void TearDown() override
    {
        gun_free(g);
        decal_shutdown();
        player_fixture_on<mesh_fixture>::TearDown();
    }

    entity* target(const vector3& at)
    {
        // The box reaches from the given height to 2 above it, so shots at height 1 meet a target
        // standing at y 0 in the middle.
        entity* e = body(at);
        e->cls = &cls;
        e->head.team = 1;
        return e;
    }

    collide_hit trace(vector3 from, float range, vector3* end, g_solid** solid = nullptr,
                      object_handle ignore = OBJ_HANDLE_NONE)
    {
        collide_hit hit;
        // Takes the solid when the caller did not ask for it, as the trace gets a place to write
        // to in either case.
        g_solid* s = nullptr;
        gun_trace_shot(g, shooter, &from, &ahead, &hit, solid != nullptr ? solid : &s, end, range, ignore);
        return hit;
    }

    float fire(float damage, vector3 from = {0, 1, -40}, int32_t ammo = AT_SMALL_ROUNDS)
    {
        // The shot refers to damage and ammo by pointer. Both are parameters passed by value, so
        // nothing done to them reaches the test.
        shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
        gun_fire_bullet(g, &from, &ahead, shooter, &info, true);
        // The bullet moves its start forward each time it passes a pane, so this is the depth from
        // which the last pass began, not the point it hit.
        return from.z;
    }

    g_room* pane(float z, float life)
    {
        // A pane is 0.2 thick and 10 wide and high, so a shot along the z axis cannot go round it.
        // What makes it glass is the flag; its life decides how many shots it takes.
        g_room* w = scene.wall(room, {-5, -5, z}, {5, 5, z + 0.2f});
        w->flags |= G_ROOM_GLASS;
        w->life = life;
        return w;
    }
};

TEST_F(HitScan, RayEndsAtTheFirstWallOrItsRange)
{
    vector3 end;
    g_solid* solid = nullptr;
    collide_hit hit = trace({0, 1, 0}, 500.0f, &end, &solid);
    ASSERT_NE(hit.face, nullptr);
    EXPECT_NEAR(end.z, 50.0f, 1e-3f);
    EXPECT_EQ(solid, scene.level);
    // A range that stops short of the wall, also between two segment ends, ends at the range.
    for (float range : {25.0f, 34.5f}) {
        hit = trace({0, 1, 0}, range, &end);
        EXPECT_EQ(hit.face, nullptr) << range;
        EXPECT_FLOAT_EQ(end.z, range);
    }
    // Outside every room nothing stops the ray: it ends at 500 and nothing is placed.
    const int32_t decals = Decal_in_use_count;
    hit = trace({0, 1, 100}, 500.0f, &end);
    EXPECT_EQ(hit.face, nullptr);
    EXPECT_EQ(hit.object, OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(end.z, 600.0f);
    // The trace alone places nothing, so a real shot is fired from the same spot to show that a
    // miss leaves the decal count alone.
    fire(10.0f, {0, 1, 100});
    EXPECT_EQ(Decal_in_use_count, decals);
}

TEST_F(HitScan, NearestObjectWinsAndTheIgnoredOnePassesIt)
{
    entity* near_one = target({0, 0, 0});
    entity* far_one = target({0, 0, 10});
    vector3 end;
    collide_hit hit = trace({0, 1, -40}, 500.0f, &end);
    EXPECT_EQ(hit.object, near_one->head.handle);
    // The near target stands at 0 and its box begins 0.5 before it.
    EXPECT_NEAR(end.z, -0.5f, 1e-3f);
    hit = trace({0, 1, -40}, 500.0f, &end, nullptr, near_one->head.handle);
    EXPECT_EQ(hit.object, far_one->head.handle);
}

TEST_F(HitScan, EntityFilters)
{
    // Each row changes one thing about a pair that is otherwise on team 1 and would be hit, as the
    // plain row shows. The rows with team 0 belong together: such a shooter passes its own team
    // but still hits team 1.
    struct row {
        const char* what;
        void (*set)(entity* shooter, entity* target);
        bool hit;
    } rows[] = {
        {"plain", [](entity*, entity*) {}, true},
        {"hidden", [](entity*, entity* t) { t->head.flags |= OF_HIDDEN; }, false},
        {"dead", [](entity*, entity* t) { t->entity_flags |= EF_DEAD; }, false},
        {"team 0 on team 0", [](entity* s, entity* t) { s->head.team = t->head.team = 0; }, false},
        {"team 0 on team 1", [](entity* s, entity*) { s->head.team = 0; }, true},
        {"team 2 on a player's body", [](entity* s, entity* t) { s->head.team = 2; t->head.flags |= OF_PLAYER; }, false},
        {"the vehicle the shooter rides", [](entity* s, entity* t) { s->head.host = t->head.handle; }, false},
    };
    for (const row& r : rows) {
        entity* t = target({0, 0, 0});
        // Puts the shooter back to the common starting point before the row makes its change.
        shooter->head.team = 1;
        shooter->head.host = OBJ_HANDLE_NONE;
        r.set(shooter, t);
        vector3 end;
        const collide_hit hit = trace({0, 1, -40}, 500.0f, &end);
        EXPECT_EQ(hit.object == t->head.handle, r.hit) << r.what;
        obj_destroy_level_objects(true);
        // Clearing the level took the shooter along with the target. The gun outlives it, so its
        // owner handle has to be pointed at the new one, or the next row would fire for a body
        // that is gone.
        shooter = target({0, 0, -40});
        g->owner = shooter->head.handle;
    }
}

TEST_F(HitScan, ClutterStopsBulletsOnlyWhenItsClassIsShootable)
{
    // Both types start out empty and differ in the single flag set below, so a different result
    // can only come from it.
    clutter_type solid_type{}, ghost_type{};
    solid_type.flags = CLUTTER_COLLIDE_WEAPON;
    for (clutter_type* type : {&solid_type, &ghost_type}) {
        game_object* obj = obj_scene::body(OBJ_CLUTTER, {0, 1, 0}, 0.5f, PF_COLLIDE, 0.0f, room);
        ASSERT_NE(obj, nullptr);
        reinterpret_cast<clutter_object*>(obj)->type = type;
        obj->physics.box_min = {-0.5f, 0.5f, -0.5f};
        obj->physics.box_max = {0.5f, 1.5f, 0.5f};
        vector3 end;
        const collide_hit hit = trace({0, 1, -40}, 500.0f, &end);
        // Compares two truth values: the solid one has to be hit and the ghost has to be missed,
        // so a trace that ignored the flag would fail in one of the rounds.
        EXPECT_EQ(hit.object == obj->handle, type == &solid_type);
        obj_delete(obj);
        obj_destroy_level_objects(true);
        shooter = target({0, 0, -40});
        g->owner = shooter->head.handle;
    }
}

// A shootable crate's mesh stops the shot where the crate stands and faces, not at its
// mesh-frame point near the world's origin.
TEST_F(HitScan, ACrateMeshStopsTheShotOnItsNearFaceInTheWorld)
{
    kit_mesh m;
    std::string error;
    // The part is a box around its own origin with half sizes of 0.5, so in the mesh frame the
    // near face lies at z -0.5.
    ASSERT_TRUE(kit_mesh_compile("kind static\nlods 1 inf\npart box crate.tga - 0 0 0 0.5 0.5 0.5\n", &m, &error))
        << error;
    const std::vector<uint8_t> bytes = kit_mesh_bytes(m);
    k3d_mesh crate_mesh{};
    ASSERT_TRUE(k3d_parse("crate", &crate_mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(),
                          static_cast<int32_t>(bytes.size())));
    clutter_type shootable{};
    shootable.flags = CLUTTER_COLLIDE_WEAPON;
    // The crate stands at x 3, so a hit point left in the mesh frame would show an x near 0 where
    // the check expects 3.
    game_object* crate = obj_scene::body(OBJ_CLUTTER, {3, 1, 0}, 0.9f, PF_COLLIDE, 0.0f, room);
    ASSERT_NE(crate, nullptr);
    reinterpret_cast<clutter_object*>(crate)->type = &shootable;
    crate->physics.box_min = {2.5f, 0.5f, -0.5f};  // the bounds are kept in the world
    crate->physics.box_max = {3.5f, 1.5f, 0.5f};
    // Turned a quarter about y: its near face still faces the shooter, and its normal points back.
    matrix_from_angles(&crate->orientation, 0.0f, 0.0f, 1.5707964f);
    crate->mesh = &crate_mesh;
    vector3 end;
    const collide_hit hit = trace({3, 1, -40}, 500.0f, &end);
    // The mesh is a local of this test, so the crate must let go of it before the function ends.
    // It happens ahead of the ASSERT because a failed one returns at once and would leave the
    // pointer behind for TearDown.
    crate->mesh = nullptr;
    ASSERT_EQ(hit.object, crate->handle);
    EXPECT_NEAR(hit.hit_point.x, 3.0f, 1e-3f);
    EXPECT_NEAR(hit.hit_point.y, 1.0f, 1e-3f);
    EXPECT_NEAR(hit.hit_point.z, -0.5f, 1e-3f);
    EXPECT_NEAR(end.z, -0.5f, 1e-3f);
    // The ray runs along +z, so the face it meets points along -z once its normal has been turned
    // with the crate.
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
}

TEST_F(HitScan, BulletHurtsAndIsCounted)
{
    entity* t = target({0, 0, 0});
    // Shots are counted in the statistics of a player, so the shooter is tied to one in three
    // ways: its owner, its player flag and the handle kept in the statistics.
    Main_player = player_create(true);
    shooter->owner = Main_player;
    shooter->head.flags |= OF_PLAYER;
    Main_player->level_stats.owner = shooter->head.handle;
    fire(10.0f);
    EXPECT_LT(t->head.life, 100.0f);
    // The counters are kept by weapon type, and one call to fire counts as one shot.
    EXPECT_EQ(Main_player->level_stats.counters[WT_GLOCK][STATS_SHOTS], 1);
    EXPECT_TRUE(shooter->entity_flags4 & 0x2000u);
}

TEST_F(HitScan, GlassLosesTheDamageAndTheBulletGoesOn)
{
    // The first pane has less life than the 10 points of damage and breaks; the second drops from
    // 25 to 15 and stays whole. It loses the full 10, so the first pane took nothing from the
    // bullet.
    g_room* weak = pane(-20.0f, 5.0f);
    g_room* strong = pane(-10.0f, 25.0f);
    entity* t = target({0, 0, 0});
    const float last_start = fire(10.0f);
    EXPECT_TRUE(glass_pane_is_pending(weak)) << "spent pane shatters";
    EXPECT_FLOAT_EQ(strong->life, 15.0f);
    EXPECT_FALSE(glass_pane_is_pending(strong));
    EXPECT_LT(t->head.life, 100.0f) << "what lies behind is hit";
    EXPECT_NEAR(last_start, -10.0f + SHOT_PASS_STEP, 1e-3f) << "the last pass starts just past the pane it broke";
}

TEST_F(HitScan, PassesAreBounded)
{
    // The panes stand 1.5 apart from z -38 to -9.5, all of them before the target. Each has 1000
    // life against 1 damage, so none breaks and only the limit on passes can stop the bullet; the
    // 17th is at z -14.
    for (int i = 0; i < 20; ++i) pane(-38.0f + static_cast<float>(i) * 1.5f, 1000.0f);
    entity* t = target({0, 0, 0});
    fire(1.0f);
    EXPECT_FLOAT_EQ(t->head.life, 100.0f) << "the 17th pane ends the bullet";
}

TEST_F(HitScan, AiShotsPlaceOneDecalPer250ms)
{
    const int32_t before = Decal_in_use_count;
    fire(1.0f);
    // Fired in the same instant as the first, so the throttle swallows its decal.
    fire(1.0f);
    EXPECT_EQ(Decal_in_use_count, before + 1);
    advance(250);
    fire(1.0f);
    EXPECT_EQ(Decal_in_use_count, before + 2);
    // The flag alone turns the shooter into a player, and both of the following shots leave a
    // decal without any time between them.
    shooter->head.flags |= OF_PLAYER;
    fire(1.0f);
    fire(1.0f);
    EXPECT_EQ(Decal_in_use_count, before + 4) << "a player's shots are not throttled";
}

TEST(HitScanFalloff, ShellDamageByDistance)
{
    const struct {
        float d, ai, sp_player;
    } rows[] = {{1, 20, 35}, {2, 20, 35}, {8.5f, 15, 22.5f}, {15, 10, 10}, {20, 10, 10}};
    // Damage is flat up to 2, falls in a straight line until 15 and is flat again beyond. At 8.5
    // the shot is (8.5 - 2) / 13 = half way, which gives 15 between 20 and 10, and 22.5 between 35
    // and 10.
    for (const auto& r : rows) {
        EXPECT_FLOAT_EQ(shot_shell_damage(r.d, false), r.ai) << r.d;
        EXPECT_FLOAT_EQ(shot_shell_damage(r.d, true), r.sp_player) << r.d;
    }
}

TEST_F(HitScan, DeathDirectionFromTheShotsHeading)
{
    entity* t = target({0, 0, 0});  // faces +z
    // The heading is judged against the way the target faces. A shot along +z comes from behind it
    // and gives 4, one along -z comes from the front and gives 5. The small side parts in the
    // second and third rows must not change the outcome.
    const struct {
        vector3 forward;
        int32_t direction;
    } rows[] = {{{0, 0, 1}, 4}, {{0, -0.5f, -1}, 5}, {{1, 0, 0.2f}, 6}, {{-1, 0, 0}, 7}};
    for (const auto& r : rows) EXPECT_EQ(shot_death_direction(t, &r.forward), r.direction);
}

TEST_F(HitScan, MeleeReachesOnlyAsFarAsItsReach)
{
    // The box begins at z -37.5, which is 2.5 from the strike. A reach of 1.5 ends at -38.5 and
    // falls short, while 3 gets to -37.
    entity* t = target({0, 0, -37});
    float damage = 30.0f;
    int32_t ammo = AT_MELEE;
    shot_info info{&damage, &ammo, OBJ_HANDLE_NONE};
    const vector3 from{0, 1, -40};
    gun_melee_strike(g, &from, &ahead, shooter, &info, 1.5f);
    EXPECT_FLOAT_EQ(t->head.life, 100.0f);
    gun_melee_strike(g, &from, &ahead, shooter, &info, 3.0f);
    EXPECT_LT(t->head.life, 100.0f);
}

TEST_F(HitScan, MuzzleBehindAWallMovesToTheEye)
{
    // The wall fills the space from -39 to -38.8, between the shooter at -40 and the muzzle at
    // -38.5.
    scene.wall(room, {-5, -5, -39}, {5, 5, -38.8f});
    vector3 muzzle{0, 1, -38.5f};
    gun_fix_muzzle_pos(shooter, &muzzle);
    EXPECT_FLOAT_EQ(muzzle.z, shooter->head.position.z);
    // This muzzle is still on the shooter's side of the wall, so it has to stay where it is.
    vector3 clear{0.5f, 1, -39.5f};
    gun_fix_muzzle_pos(shooter, &clear);
    EXPECT_FLOAT_EQ(clear.z, -39.5f);
}

}  // namespace

namespace {

// Each impact kind re-arms its own throttle: surfaces 125 ms, flesh 150 ms, objects 200 ms, on
// the unscaled clock; an impact inside the time leaves the throttle as it was.
TEST_F(HitScan, ImpactThrottlesByKind)
{
    // All three timers start as run out, so the first impact of each kind can arm its own.
    timestamp_unscaled_set(Impact_surface_throttle, 0);
    timestamp_unscaled_set(Impact_flesh_throttle, 0);
    timestamp_unscaled_set(Impact_object_throttle, 0);
    fire(1.0f);  // the far wall
    EXPECT_EQ(timestamp_unscaled_time_left(Impact_surface_throttle), 125);
    entity* t = target({0, 0, 0});
    fire(1.0f);
    EXPECT_EQ(timestamp_unscaled_time_left(Impact_flesh_throttle), 150);
    // The hidden target no longer stops bullets, so the next shot goes on to the box that is put
    // in the same place.
    t->head.flags |= OF_HIDDEN;
    clutter_type shootable{};
    shootable.flags = CLUTTER_COLLIDE_WEAPON;
    game_object* box = obj_scene::body(OBJ_CLUTTER, {0, 1, 0}, 0.5f, PF_COLLIDE, 0.0f, room);
    reinterpret_cast<clutter_object*>(box)->type = &shootable;
    // Unlike the box of an entity, these bounds are in world coordinates, so they reach 0.5 to
    // each side of the centre at height 1.
    box->physics.box_min = {-0.5f, 0.5f, -0.5f};
    box->physics.box_max = {0.5f, 1.5f, 0.5f};
    fire(1.0f);
    EXPECT_EQ(timestamp_unscaled_time_left(Impact_object_throttle), 200);
    // Half of the 200 ms has passed when the next shot lands. A timer armed again would read 200
    // instead of the 100 that are left.
    advance(100);
    fire(1.0f);
    EXPECT_EQ(timestamp_unscaled_time_left(Impact_object_throttle), 100) << "not re-armed inside its time";
}

}  // namespace
