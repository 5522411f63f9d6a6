// Debris chunks in a small level: creation and the pool, the bounce and rest rules, gravity and
// water, the shared timers, short-lived chunks, sub-rooms and portals, and the carve spray.
#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "core/timer.h"
#include "effects/debris.h"
#include "effects/trails.h"
#include "graphics/gr_detail.h"
#include "objects/physics.h"
#include "tests/objects/scene.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Every test gets its own closed room of 20 x 10 x 20 with the floor at y = 0, and moves time on
// by itself.
struct Debris : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    debris_info rock{};

    void SetUp() override
    {
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 10, 10});
        timestamp_reset_clocks();
        debris_level_reset();
        // Agrees with the 10 ms that frames() adds to the clocks, so movement and timers cover the
        // same time.
        Frametime = 0.01f;
        // Set anew for each test, because some of them turn gravity off and do not turn it back
        // on.
        physics_set_gravity(15.0f);
        zq2::srand(3);
        debris_info_init(&rock);
        rock.impact_sound = 0.0f;
    }
    void TearDown() override
    {
        // Chunks are linked into the lists of their rooms, so they are released before the scene
        // with those rooms is deleted.
        debris_level_reset();
        trail_pool_init();
        delete scene;
    }
    // New chunks join at the end of the list, so the last one found is the one just made. The
    // result is null when the list is empty.
    debris_chunk* drop(const vector3& at, const vector3& v, const debris_info* info = nullptr)
    {
        debris_create(&at, nullptr, room, v.x, v.y, v.z, info != nullptr ? info : &rock);
        debris_chunk* last = nullptr;
        for (debris_chunk* c = debris_first(); c != nullptr; c = debris_next(c)) last = c;
        return last;
    }
    static void frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The clocks move first, so each debris frame already sees the new time.
            timestamp_advance_clocks(10, 10);
            debris_do_frame();
        }
    }
};

TEST_F(Debris, BouncesKeepTheShareOfNormalSpeedAndLoseFrictionAlongTheFloor)
{
    physics_set_gravity(0.0f);  // so the velocity meeting the floor is the one given
    // The rebound is the downward speed times the elasticity: 4 x 0.5 = 2 and 8 x 0.25 = 2.
    // Friction is a speed taken off along the floor, not a factor: 3 - 0.5 = 2.5 and 4 - 0.3 =
    // 3.7.
    const struct {
        float elasticity, friction;
        vector3 v, expected;
        bool rests;
    } rows[] = {
        {0.5f, 0.5f, {3, -4, 0}, {2.5f, 2.0f, 0}, false},
        {0.25f, 0.3f, {0, -8, 4}, {0, 2.0f, 3.7f}, false},
        {0.5f, 0.5f, {0.2f, -0.4f, 0}, {0, 0, 0}, true},  // slower along than the friction: it stops
        {0.1f, 0.0f, {0.1f, -1.0f, 0}, {0.1f, 0.1f, 0}, true},  // slow and not heading down
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.elasticity);
        debris_level_reset();
        rock.elasticity = r.elasticity;
        rock.friction = r.friction;
        // 0.01 s from the floor at the given speed: the first pass meets it.
        const float h = -r.v.y * 0.005f;
        // At a speed of -4 the height is 0.02 and the pass covers 0.04, so the floor is met
        // halfway through it.
        debris_chunk* c = drop({0, h, 0}, r.v);
        ASSERT_NE(c, nullptr);
        debris_move(c, 0.01f);
        EXPECT_NEAR(c->velocity.x, r.expected.x, 1e-4f);
        EXPECT_NEAR(c->velocity.y, r.expected.y, 1e-4f);
        EXPECT_NEAR(c->velocity.z, r.expected.z, 1e-4f);
        EXPECT_EQ((c->flags & DEBRIS_AT_REST) != 0, r.rests);
        EXPECT_TRUE(c->flags & DEBRIS_TOUCHED);
        EXPECT_GE(c->position.y, -1e-4f) << "never below the floor";
    }
}

TEST_F(Debris, AFallingRockComesToRestOnTheFloorAndFadesAtTheEndOfItsLife)
{
    rock.elasticity = 0.25f;
    rock.friction = 0.3f;
    debris_chunk* c = drop({0, 2, 0}, {1, 0, 0});
    EXPECT_EQ(debris_alpha(c), 255);
    // The fall of 2 under gravity 15 takes about half a second, so 3 s leave ample time for
    // bouncing and coming to rest.
    frames(300);
    ASSERT_EQ(debris_count(), 1);
    EXPECT_TRUE(c->flags & DEBRIS_AT_REST);
    EXPECT_NEAR(c->position.y, 0.0f, 0.05f);
    const vector3 rest = c->position;
    frames(10);
    EXPECT_EQ(c->position.x, rest.x) << "a resting chunk does not move";
    // Its life is 5-6 s and it fades over the last 4.5 s.
    EXPECT_LT(debris_alpha(c), 255);
    // After 3.1 s a life of 5 to 6 s has 1.9 to 2.9 s left, which is inside the fade but not at
    // its end.
    EXPECT_GT(debris_alpha(c), 0);
    // Brings the total to 6.1 s, just past the longest life.
    frames(300);
    EXPECT_EQ(debris_count(), 0);
}

TEST_F(Debris, ShortLivedChunksFlyThroughWallsAndFadeOverTheirLast200ms)
{
    rock.flags = DEBRIS_INFO_SHORT_LIVED;
    debris_chunk* c = drop({0, 1, 0}, {0, -50, 0});
    // At 50 a second the chunk falls about 5 in these 0.1 s, from y = 1 straight through the floor
    // at 0.
    frames(10);
    EXPECT_LT(c->position.y, -1.0f) << "no collision";
    EXPECT_EQ(debris_alpha(c), 255);
    frames(20);  // 300 ms of 400
    // Of the last 200 ms 100 are left, and half of 255 is about 128.
    EXPECT_NEAR(debris_alpha(c), 128, 2);
    // 410 ms in all, just past the 400 ms life.
    frames(11);
    EXPECT_EQ(debris_count(), 0);
}

TEST_F(Debris, ChunksFallingFasterThan100AreFreed)
{
    // One frame of gravity adds 15 x 0.01 = 0.15, which takes the speed from 99.9 past 100. The
    // chunk starts near the ceiling, so it cannot have met the floor by then.
    drop({0, 9, 0}, {0, -99.9f, 0});
    frames(1);
    EXPECT_EQ(debris_count(), 0);
}

TEST_F(Debris, InWaterAChunkSinksSlowlyAndMakesNoSound)
{
    rock.flags = DEBRIS_INFO_IN_WATER;
    debris_chunk* c = drop({0, 5, 0}, {10, 0, 0});
    // A chunk made in water keeps 0.4 of the speed it is given.
    EXPECT_FLOAT_EQ(c->velocity.x, 4.0f);
    EXPECT_TRUE(c->flags & DEBRIS_IN_WATER);
    debris_move(c, 0.1f);
    // Gravity of 15 would give 1.5 in 0.1 s; in water a twelfth of that remains.
    EXPECT_NEAR(c->velocity.y, -0.125f, 1e-5f);
    frames(400);
    EXPECT_EQ(Debris_stats.impact_sounds, 0);
    EXPECT_EQ(Debris_stats.splashes, 0) << "it was in water from the start";
}

TEST_F(Debris, ImpactSoundsAreOnePer90msForAllChunksAndSplatsOnePer150msPerGib)
{
    // Each chunk starts 0.02 above the floor and covers 0.05 in one frame, so all five land
    // together and share a single sound.
    for (int i = 0; i < 5; ++i) drop({static_cast<float>(i), 0.02f, 0}, {0, -5, 0});
    frames(1);
    EXPECT_EQ(Debris_stats.impact_sounds, 1);
    // A gib bouncing between the floor and the ceiling of a low room every 20 ms: a splat only
    // every 150 ms, and none once it has been touching things for a second.
    debris_level_reset();
    g_room* low = scene->box_room({20, 0, 0}, {30, 1, 10});
    rock.flags = DEBRIS_INFO_GIB;
    // Full elasticity, no friction and no gravity keep the gib at speed 50, so it crosses the
    // room's height of 1 every 20 ms.
    rock.elasticity = 1.0f;
    rock.friction = 0.0f;
    physics_set_gravity(0.0f);
    const vector3 at = {25, 0.5f, 5};
    debris_create(&at, nullptr, low, 0, 50, 0, &rock);
    frames(60);
    // 600 ms hold four intervals of 150 ms, and the splat at the first touch can make it five.
    EXPECT_GE(Debris_stats.splats, 4);
    EXPECT_LE(Debris_stats.splats, 5);
    frames(60);
    // Read at 1.2 s, after the second in which splats are allowed, so another 600 ms of bouncing
    // must not change it.
    const int32_t by_a_second = Debris_stats.splats;
    EXPECT_GE(by_a_second, 6);
    frames(60);
    EXPECT_EQ(Debris_stats.splats, by_a_second);
    EXPECT_EQ(debris_count(), 1) << "still bouncing";
}

TEST_F(Debris, The65thChunkTakesTheOldestsPlaceAndStopsItsTrail)
{
    // The trail table, the empty pool and the detail setting have to be in place before the gib is
    // dropped, or it would get no trail to stop later.
    trail_tbl_load_text("#Trails\n$Name: \"gib_small\"\n$Bitmap: \"x.tga\"\n$Radius: 0.1\n$Particle Lifetime: 1\n"
                        "$Particles Per Meter: 4\n$Additive: no\n#End\n");
    trail_pool_init();
    gr_detail_set(GR_DETAIL_PARTICLE_TRAILS, 1);
    gib_init();
    debris_info gib = rock;
    gib.flags = DEBRIS_INFO_GIB;
    debris_chunk* first = drop({0, 5, 0}, {0, 0, 0}, &gib);
    ASSERT_EQ(first->trail, 0);
    // Starts at 1 because the gib already holds a record. No frame runs, so nothing expires while
    // the pool fills.
    for (int i = 1; i < DEBRIS_MAX; ++i) drop({0, 5, 0}, {0, 0, 0});
    EXPECT_EQ(debris_count(), DEBRIS_MAX);
    EXPECT_EQ(debris_first(), first);
    debris_chunk* newest = drop({1, 5, 0}, {0, 0, 0});
    EXPECT_EQ(debris_count(), DEBRIS_MAX);
    // The address stays the same while the chunk behind it is a new one, so a pointer kept across
    // a creation may come to describe another chunk.
    EXPECT_EQ(newest, first) << "the oldest's record is reused";
    // The old trail is told to stop rather than taken away, and the reused record lets go of it.
    EXPECT_TRUE(::Trails[0].flags & TRAIL_STOPPING);
    EXPECT_EQ(newest->trail, -1);
    int in_room = 0;
    for (debris_chunk* c = debris_room_first(room); c != nullptr; c = debris_room_next(c)) ++in_room;
    // The reused record must leave the room's list before it joins again, or this count would be
    // wrong.
    EXPECT_EQ(in_room, DEBRIS_MAX);
}

TEST_F(Debris, TheFirstSubRoomHitWinsAndBrokenOnesAreSkipped)
{
    g_room* near = scene->wall(room, {-1, 0, 2}, {1, 3, 2.5f});
    g_room* far = scene->wall(room, {-1, 0, 4}, {1, 3, 4.5f});
    debris_chunk* c = drop({0, 1, 0}, {0, 0, 0});
    const vector3 target = {0, 1, 6};
    // A fraction of 1 means nothing was hit. On the way from z = 0 to 6 the near wall lies at 2/6
    // and the far one at 4/6, so the near one wins.
    debris_hit hit = debris_collide(c, &target);
    ASSERT_LT(hit.fraction, 1.0f);
    EXPECT_EQ(hit.face->room, near);
    EXPECT_NEAR(hit.point.z, 2.0f, 1e-4f);
    near->flags |= G_ROOM_BROKEN;
    hit = debris_collide(c, &target);
    ASSERT_LT(hit.fraction, 1.0f);
    EXPECT_EQ(hit.face->room, far);
    EXPECT_NEAR(hit.fraction, 4.0f / 6.0f, 1e-4f);
}

TEST_F(Debris, APortalFaceMovesTheChunkOnAndOneNamingNoPortalIsNoHit)
{
    g_room* pair[2];
    scene->room_pair({20, 0, 0}, pair);
    g_face* door = nullptr;
    for (g_face* f = pair[0]->faces; f != nullptr; f = f->next)
        if (f->plane.normal.x < -0.9f) door = f;  // the wall at x = 30, looking back in
    ASSERT_NE(door, nullptr);
    const vector3 at = {29, 5, 5};
    debris_create(&at, nullptr, pair[0], 0, 0, 0, &rock);
    debris_chunk* c = debris_first();
    const vector3 target = {31, 5, 5};
    // The path crosses the wall at x = 30. Even without a valid portal this face does not count as
    // solid, but the chunk stays in its room.
    door->portal_id = 1;  // names no portal
    debris_hit hit = debris_collide(c, &target);
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_EQ(c->room, pair[0]);
    // A face stores the portal's index plus 2, so portal 0 is written as 2 and an id of 1 names
    // none.
    door->portal_id = static_cast<int16_t>(scene->level->portals->index + 2);
    hit = debris_collide(c, &target);
    EXPECT_EQ(hit.fraction, 1.0f);
    EXPECT_EQ(c->room, pair[1]);
    // Moving to another room also moves the chunk from one room's list to the other's.
    EXPECT_EQ(debris_room_first(pair[0]), nullptr);
    EXPECT_EQ(debris_room_first(pair[1]), c);
}

TEST_F(Debris, ACarveSpraysRocksByItsRadius)
{
    debris_init();
    // The number of rocks grows with the radius, from none at 0.5 to 6 at 1.0, and stays at 10
    // from 1.2 on.
    const struct {
        float radius;
        int32_t rocks;
    } rows[] = {{0.5f, 0}, {1.0f, 6}, {1.2f, 10}, {2.0f, 10}, {5.0f, 10}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.radius);
        debris_level_reset();
        EXPECT_EQ(carvex_debris_count(r.radius), r.rocks);
        const vector3 at = {0, 5, 0};
        // True even for the radius that throws no rocks; the null room at the end of the test is
        // what gives false.
        EXPECT_TRUE(carvex_debris_spawn(&at, r.radius, &at, room, false));
        EXPECT_EQ(debris_count(), r.rocks);
        for (debris_chunk* c = debris_first(); c != nullptr; c = debris_next(c)) {
            // Each rock leaves at speed 6 whatever the radius, so the length of the velocity is
            // checked and not its direction.
            EXPECT_NEAR(std::sqrt(c->velocity.x * c->velocity.x + c->velocity.y * c->velocity.y +
                                  c->velocity.z * c->velocity.z),
                        6.0f, 1e-3f);
            // One of the three flags is enough.
            EXPECT_TRUE((c->flags & (DEBRIS_SPINS | DEBRIS_SCATTERS | DEBRIS_BREAKS_GLASS)) != 0);
        }
    }
    const vector3 at = {0, 5, 0};
    EXPECT_FALSE(carvex_debris_spawn(&at, 1.0f, &at, nullptr, false));
}

}  // namespace
