// Decals on a compiled level: projection onto a wall with its texture coordinates, the cases
// that leave no polygon, ageing, recycling that never picks level decals, mirror flags, the
// room's decal chunks, and a carve that hands the polygons to the cut faces.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "carve_fixture.h"
#include "core/timer.h"
#include "gameplay/level.h"
#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/decal.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

struct Decal : ::testing::Test {
    g_room* hall = nullptr;
    g_room* slab = nullptr;
    float saved_frametime = 0;

    void SetUp() override {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile("carve_texture \"rck_carve01.tga\"\n"
                                      "texture wall \"rck_wall01.tga\" ; texture slab \"rck_slab01.tga\"\n"
                                      "room hall -8 0 -8 8 4 8 walls=wall floor=wall ceiling=wall\n"
                                      "block hall slab -6 0 4 -3 3 6.5 tex=slab carvable grid=1\n",
                                      &bytes, &error))
            << error;
        ASSERT_EQ(level_load_memory(bytes, "decal.zql"), 0);
        hall = Level_state.static_solid->regular_rooms;
        slab = Level_state.static_solid->detail_rooms;
        decal_init();
        Level_time = 0;
        saved_frametime = Frametime;
    }
    void TearDown() override {
        Frametime = saved_frametime;
        decal_shutdown();
        level_unload_for_test();
    }

    // A decal 1 x 1 x 1 at the point, projected along +z (onto the hall's north wall).
    decal* make(const vector3& at, uint32_t flags = 0, g_room* room = nullptr) {
        decal_info info;
        decal_info_init(&info);
        info.pos = at;
        info.extents = {1, 1, 1};
        info.bitmap = 7;
        info.room = room != nullptr ? room : hall;
        info.flags = flags;
        return decal_create(&info);
    }
};

TEST_F(Decal, ADecalOnTheWallGetsItsBoxAsAPolygon) {
    decal* d = make({0, 2, 7.9f});
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->polys, nullptr);
    EXPECT_EQ(d->polys->next_in_decal, d->polys) << "one face, one polygon";
    const decal_polygon* p = d->polys;
    EXPECT_EQ(p->face->room, hall);
    EXPECT_EQ(p->count, 4);
    for (int i = 0; i < p->count; ++i) {
        const vector3& c = p->corners[i];
        EXPECT_NEAR(c.z, 8.0f, 1e-4);
        EXPECT_NEAR(std::fabs(c.x), 0.5f, 1e-4);
        EXPECT_NEAR(std::fabs(c.y - 2.0f), 0.5f, 1e-4);
        // u runs with x from 0 to 1, v from the top (0) down.
        EXPECT_NEAR(p->u[i], c.x > 0 ? 4096 : 0, 1);
        EXPECT_NEAR(p->v[i], c.y > 2.0f ? 0 : 4096, 1);
    }
    EXPECT_TRUE(hall->flags & G_ROOM_DECAL_CHUNKS_STALE);
    EXPECT_NE(d->r, 128) << "the colour comes from the face's corners";
    dynamic_chunk_build_room_decals(hall);
    ASSERT_NE(hall->decal_chunks, nullptr);
    EXPECT_EQ(hall->decal_chunks->triangle_count, 2);
    EXPECT_EQ(hall->decal_chunks->bitmap, 7);
    EXPECT_FALSE(hall->flags & G_ROOM_DECAL_CHUNKS_STALE);
}

TEST_F(Decal, DecalsThatLeaveNoPolygonAreFreedAtOnce) {
    EXPECT_EQ(make({0, 2, 0}), nullptr);  // touches nothing
    EXPECT_EQ(Decal_in_use_count, 0);
    // Turned 80 degrees away from the wall: n.f below 0.25.
    decal_info info;
    decal_info_init(&info);
    info.pos = {0, 2, 7.9f};
    info.extents = {1, 1, 1};
    info.room = hall;
    float a = 80.0f * 3.14159265f / 180.0f;
    info.orient.forward = {std::sin(a), 0, std::cos(a)};
    info.orient.right = {std::cos(a), 0, -std::sin(a)};
    EXPECT_EQ(decal_create(&info), nullptr);
    // Restricted to a room or brush, with neither: nothing at all.
    info.orient.forward = {0, 0, 1};
    info.orient.right = {1, 0, 0};
    info.room = nullptr;
    info.flags = DECAL_RESTRICTED;
    EXPECT_EQ(decal_create(&info), nullptr);
    EXPECT_EQ(Decal_in_use_count, 0);
    EXPECT_EQ(decal_poly_in_use(), 0);
}

TEST_F(Decal, MirrorFlagsTurnTheCoordinatesOver) {
    decal* plain = make({0, 2, 7.9f});
    decal* mirrored = make({0, 2, 7.9f}, DECAL_MIRROR_U | DECAL_MIRROR_V);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(mirrored, nullptr);
    const decal_polygon* a = plain->polys;
    const decal_polygon* b = mirrored->polys;
    ASSERT_EQ(a->count, b->count);
    for (int i = 0; i < a->count; ++i) {
        EXPECT_NEAR(a->u[i] + b->u[i], 4096, 1);
        EXPECT_NEAR(a->v[i] + b->v[i], 4096, 1);
    }
}

TEST_F(Decal, FadingStepsFollowTheFrameTime) {
    decal* d = make({0, 2, 7.9f});
    ASSERT_NE(d, nullptr);
    d->flags |= DECAL_FADING;
    Frametime = 1.0f / 30.0f;
    decal_do_frame();
    EXPECT_EQ(d->alpha, 255 - 6);
    Frametime = 1.0f / 120.0f;
    decal_do_frame();
    EXPECT_EQ(d->alpha, 255 - 7);
    // A step larger than what is left frees it.
    d->alpha = 3;
    Frametime = 0.25f;
    decal_do_frame();
    EXPECT_EQ(Decal_in_use_count, 0);
    // An ordinary decal's lifetime runs out and it starts to fade.
    decal* e = make({0, 2, 7.9f});
    ASSERT_NE(e, nullptr);
    e->life = 0.1f;
    decal_do_frame();
    EXPECT_TRUE(e->flags & DECAL_FADING);
}

TEST_F(Decal, TheSeventyFifthFadesTheOldestOrdinaryOneNeverALevelDecal) {
    decal* level = make({-4.5f, 1.5f, 3.9f}, DECAL_LEVEL);  // on the slab, a detail room
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->polys->face->room, slab);
    std::vector<decal*> made;
    for (int i = 0; i < 73; ++i) {
        Level_time = 1.0f + static_cast<float>(i);
        made.push_back(make({-7.0f + 0.15f * static_cast<float>(i), 2, 7.9f}));
        ASSERT_NE(made.back(), nullptr) << i;
    }
    EXPECT_EQ(Decal_in_use_count, 74);
    for (decal* d : made) EXPECT_FALSE(d->flags & DECAL_FADING);
    Level_time = 100;
    ASSERT_NE(make({0, 2, 7.9f}), nullptr);
    EXPECT_FALSE(level->flags & DECAL_FADING);
    EXPECT_TRUE(made[0]->flags & DECAL_FADING);
    EXPECT_FALSE(made[1]->flags & DECAL_FADING);
    // A level decal lies only on detail rooms: on the hall's wall it finds nothing.
    EXPECT_EQ(make({0, 3, 7.9f}, DECAL_LEVEL), nullptr);
}

TEST_F(Decal, ACarveHandsThePolygonsToTheCutFaces) {
    decal* d = make({-4.3f, 1.3f, 3.9f});
    ASSERT_NE(d, nullptr);
    std::set<const g_face*> before;
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) before.insert(f);
    g_solid* cutter = carve_cube_cutter();
    ASSERT_TRUE(carve_run(Level_state.static_solid, slab, cutter, {-4.3f, 1.3f, 4.0f}, 0.8f, 3));
    g_solid_free(cutter);
    ASSERT_NE(d->polys, nullptr);
    std::set<const g_face*> after;
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) after.insert(f);
    bool on_a_new_face = false;
    const decal_polygon* p = d->polys;
    do {
        EXPECT_EQ(after.count(p->face), 1u) << "every polygon lies on a face the slab still has";
        on_a_new_face |= before.count(p->face) == 0;
        EXPECT_GE(p->count, 3);
        p = p->next_in_decal;
    } while (p != d->polys);
    EXPECT_TRUE(on_a_new_face) << "the cut pieces took the decal";
}

TEST_F(Decal, ALevelDecalFindsItsRoomByItsCentreOrACorner) {
    matrix3 o;
    matrix_identity(&o);
    const vector3 extents = {2, 2, 2};
    const vector3 inside = {0, 2, 0};
    EXPECT_EQ(decal_find_room(Level_state.static_solid, &inside, &o, &extents), hall);
    // Centre outside the level; the (+, +, +) corner reaches back into the hall.
    const vector3 outside = {-8.5f, -0.5f, -8.5f};
    EXPECT_EQ(decal_find_room(Level_state.static_solid, &outside, &o, &extents), hall);
    const vector3 far = {40, 40, 40};
    EXPECT_EQ(decal_find_room(Level_state.static_solid, &far, &o, &extents), nullptr);
}

}  // namespace
