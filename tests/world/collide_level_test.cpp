// Collision and carving on a level compiled by the kit and read back by the level reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "carve_fixture.h"
#include "core/console.h"
#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/carve.h"
#include "world/collide.h"

namespace {

// The expected numbers in the tests come from these coordinates: the hall's floor is at y = 0 and
// its ceiling at y = 4, the portal lies on x = 8, the side room ends at x = 16, and the block's
// front face is at z = 4.
const char* const Level_text =
    "level \"Collide\"\n"
    "carve_texture \"rck_carve01.tga\"\n"
    "texture wall \"rck_wall01.tga\" ; texture floor \"flr_tile01.tga\"\n"
    "room hall  -8 0 -8   8 4 8   walls=wall floor=floor ceiling=wall\n"
    "room side   8 0 -3  16 3 3   walls=wall floor=floor\n"
    "portal hall side  8 0 -1.5  8 2.5 1.5\n"
    "block hall slab -6 0 4  -3 3 6.5 tex=wall carvable grid=1\n"
    "start 0 0.1 -6 heading 90\n";

constexpr float HOLE_INNER = 0.10357f, HOLE_OUTER = 0.19055f;

// With the default radius of 0 the query is a ray; a positive radius sweeps a sphere whose centre
// follows the movement.
collide_query ray(vector3 start, vector3 movement, float radius = 0.0f, uint32_t flags = 0) {
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = start;
    q.movement = movement;
    q.radius = radius;
    q.flags = flags;
    return q;
}

class CollideLevel : public ::testing::Test {
protected:
    // Taken while the fixture is constructed, before SetUp loads the level, so TearDown can
    // compare the pools against a state without it.
    level_pools baseline = level_pools::now();
    g_solid* solid = nullptr;
    void SetUp() override {
        console_set_output_hook([](const char*) {});
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile(Level_text, &bytes, &error)) << error;
        ASSERT_EQ(level_load_memory(bytes), 0);
        // Borrowed from the loaded level: unloading releases it, so the tests don't free it
        // themselves.
        solid = Level_state.static_solid;
        ASSERT_NE(solid, nullptr);
    }
    void TearDown() override {
        // A failed ASSERT can leave a test halfway through a carve, so the remaining steps run
        // before the level goes away.
        while (boolean_step()) {}
        collide_box_list_reset();
        level_unload_for_test();
        console_set_output_hook(nullptr);
        EXPECT_EQ(level_pools::now(), baseline);
    }
    // Returns the first carvable detail room, or null if there is none; the level text marks just
    // one block carvable.
    g_room* block() const {
        for (g_room* r = solid->detail_rooms; r != nullptr; r = r->next_detail) {
            if (r->flags & G_ROOM_CARVABLE) return r;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(CollideLevel, RaysAndSpheresMeetTheCompiledRooms) {
    // Fractions are the share of the movement covered at contact. The floor is 2 units down a 5
    // unit ray, giving 0.4; the portal is 8 along 20, also 0.4, and the far wall 16 along 20. A
    // sphere stops a radius early: its centre halts at z = 3.5 before the block, and at y = 3
    // under the ceiling, 2 of 4 units up.
    struct Case {
        const char* what;
        collide_query q;
        float fraction;
    } cases[] = {
        {"floor below", ray({0, 2, 0}, {0, -5, 0}), 0.4f},
        {"through the portal to the side room's far wall", ray({0, 1, 0}, {20, 0, 0}), 0.8f},
        {"portal faces asked for", ray({0, 1, 0}, {20, 0, 0}, 0.0f, COLLIDE_PORTALS), 0.4f},
        {"sphere against the block", ray({-4.5f, 1.5f, 0}, {0, 0, 6}, 0.5f), 3.5f / 6.0f},
        {"sphere to the ceiling", ray({0, 1, 0}, {0, 4, 0}, 1.0f), 0.5f},
    };
    for (Case& c : cases) {
        collide_result r = {};
        collide_sphere_level(solid, &c.q, &r, true);
        ASSERT_GT(r.hit_count, 0) << c.what;
        EXPECT_NEAR(r.fraction, c.fraction, 1e-4f) << c.what;
    }
    // The object path: faces gathered once around the block, then a short sweep.
    vector3 lo = {-5, 1, 3}, hi = {-4, 2, 4.5f};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    EXPECT_GT(collide_box_list_count(), 0);
    // The sphere touches the front face when its centre reaches 4 - 0.25 = 3.75, which is 0.55
    // beyond the start at 3.2.
    collide_query q = ray({-4.5f, 1.5f, 3.2f}, {0, 0, 1}, 0.25f);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_NEAR(r.fraction, 0.55f, 1e-4f);
    collide_box_list_reset();
}

TEST_F(CollideLevel, BuiltInHoleCarvesTheBlockAndRaysReachIntoIt) {
    g_room* slab = block();
    ASSERT_NE(slab, nullptr);
    g_solid* hole = g_solid_create_builtin_hole("Holey01.k3d");
    ASSERT_NE(hole, nullptr);
    double before = carve_room_volume(slab);
    matrix3 m;
    matrix_identity(&m);
    vector3 at = {-4.5f, 1.5f, 4.0f};
    g_room* rooms[1] = {slab};
    // Scales the hole's outer radius to 1 unit, which puts the inner one at about 0.54.
    float scale = 1.0f / HOLE_OUTER;
    ASSERT_TRUE(boolean_start(solid, 1, rooms, hole, &at, &m, scale, 9, HOLE_INNER, HOLE_OUTER));
    while (boolean_step()) {}
    EXPECT_EQ(carve_check(solid), "");
    // The hole is centred on the block's front plane, so the part of it in the open hall removes
    // nothing; the check only asks for a clear loss of volume.
    EXPECT_LT(carve_room_volume(slab), before - 0.01);
    int kept = 0;
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) {
        if (f->flags & CARVE_FACE_CUTTER) {
            ++kept;
            EXPECT_EQ(f->texture, 9);
        }
    }
    EXPECT_GT(kept, 0);

    // Fired along the hole's axis from the hall; without the carve it would stop at the front
    // face, z = 4.
    collide_query q = ray({-4.5f, 1.5f, 0}, {0, 0, 6});
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    ASSERT_GT(r.hit_count, 0);
    EXPECT_GT(r.hit_point.z, 4.05f);  // past the old front face, on the crater's floor
    EXPECT_TRUE(r.face->flags & CARVE_FACE_CUTTER);
    g_solid_free(hole);
}

// A room without faces is a room nothing collides with: rays and spheres through it, and the
// object path's face gathering, find nothing and return.
TEST(CollideEmptyRoom, QueriesThroughARoomWithoutFacesHitNothing) {
    // This test doesn't use the fixture, so it silences the console, loads and unloads for itself.
    console_set_output_hook([](const char*) {});
    kit_level_solid s = level_one_room({-4, -4, -4}, {4, 4, 4}, false);
    std::vector<uint8_t> bytes = level_make(295, {{0x100, level_body_solid(s, 295)}});
    ASSERT_EQ(level_load_memory(bytes), 0);
    g_solid* solid = Level_state.static_solid;
    ASSERT_NE(solid, nullptr);
    for (float radius : {0.0f, 0.5f}) {
        for (int pass = 0; pass < 2; ++pass) {   // the second query meets the room's kept copy
            collide_query q = ray({0, 0, 0}, {3, -2, 1}, radius);
            collide_result r = {};
            collide_sphere_level(solid, &q, &r, true);
            EXPECT_EQ(r.hit_count, 0) << radius;
        }
    }
    vector3 lo = {-1, -1, -1}, hi = {1, 1, 1};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    EXPECT_EQ(collide_box_list_count(), 0);
    collide_box_list_reset();
    level_unload_for_test();
    console_set_output_hook(nullptr);
}
