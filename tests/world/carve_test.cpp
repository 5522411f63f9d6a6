#include "world/carve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/anchors/zq2_mesh.h"
#include "carve_fixture.h"
#include "core/fatal_error.h"
#include "geom_check.h"
#include "world/bbox_tree.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/level_solid.h"
#include "world/ray_test.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

constexpr int16_t CARVE_TEX = 77;

struct Carve : ::testing::Test {
    g_solid* level = nullptr;
    g_room* slab = nullptr;
    g_solid* cube = nullptr;
    void SetUp() override {
        safe_booleans_set(false);
        level = g_solid_alloc();
        slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 1, 1);
        cube = carve_cube_cutter();
    }
    void TearDown() override {
        while (boolean_step()) {}
        safe_booleans_set(false);
        g_solid_free(cube);
        g_solid_free(level);
    }
    int max_corners() const {
        int most = 0;
        for (const g_face* f = slab->faces; f != nullptr; f = f->next) most = std::max(most, g_face_vertex_count(f));
        return most;
    }
};

// Every face left in the room after a carve: kept cutter faces carry the carve look, and no
// level face has its centroid inside the removed box.
void expect_carved(const g_room* room, const vector3& lo, const vector3& hi) {
    int cutter_faces = 0;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) {
        if (f->flags & CARVE_FACE_CUTTER) {
            ++cutter_faces;
            EXPECT_EQ(f->texture, CARVE_TEX);
            const g_face_vertex* c = f->ring;
            do {
                EXPECT_EQ(c->r, CARVE_COLOR);
                EXPECT_EQ(c->g, CARVE_COLOR);
                EXPECT_EQ(c->b, CARVE_COLOR);
                EXPECT_EQ(c->a, 255);
                c = c->next;
            } while (c != f->ring);
            EXPECT_TRUE(f->flags & CARVE_FACE_COPIED);
            EXPECT_TRUE(f->flags & G_FACE_CUTTER_COPY);
        } else {
            vector3 m;
            g_face_centroid(f, &m);
            bool inside = m.x > lo.x + 1e-3f && m.x < hi.x - 1e-3f && m.y > lo.y + 1e-3f && m.y < hi.y - 1e-3f &&
                          m.z > lo.z + 1e-3f && m.z < hi.z - 1e-3f;
            EXPECT_FALSE(inside) << m.x << " " << m.y << " " << m.z;
        }
    }
    EXPECT_GT(cutter_faces, 0);
}

// The comparison bench's hole as a cutter in its own frame about its centre, faces looking into
// the hole, as the bench hands it to the carve.
g_solid* bench_cutter(const Mesh& hole_mesh, const V3& centre) {
    g_solid* cutter = g_solid_alloc();
    vector3 inside = {0, 0, 0};
    for (auto& t : hole_mesh.f) {
        vector3 corners[3];
        for (int k = 0; k < 3; ++k) {
            const V3& p = hole_mesh.v[t[k]];
            corners[k] = {float(p[0] - centre[0]), float(p[1] - centre[1]), float(p[2] - centre[2])};
        }
        kit_solid_face(cutter, nullptr, corners, 3, &inside);
    }
    g_solid_update_box(cutter);
    return cutter;
}

}  // namespace

TEST(CarveActions, TableByOriginAndClass) {
    const int32_t level[5] = {CARVE_KEEP, CARVE_DELETE, CARVE_NEW_SURFACE, CARVE_DELETE, CARVE_NEW_SURFACE};
    const int32_t cutter[5] = {CARVE_KEEP, CARVE_NEW_SURFACE, CARVE_DELETE, CARVE_DELETE, CARVE_DELETE};
    g_face f = {};
    for (int32_t cls = 0; cls < 5; ++cls) {
        f.flags = 0x4;  // low bits from the level file play no part
        carve_face_set_class(&f, cls);
        EXPECT_EQ(carve_face_class(&f), cls);
        EXPECT_EQ(f.flags & 0x4, 0x4u);
        EXPECT_EQ(boolean_face_action(&f), level[cls]) << cls;
        f.flags |= CARVE_FACE_CUTTER;
        EXPECT_EQ(boolean_face_action(&f), cutter[cls]) << cls;
    }
}

TEST_F(Carve, IdleStepDoesNothing) {
    carve_pools before = carve_pools_now();
    EXPECT_FALSE(boolean_in_progress());
    EXPECT_FALSE(boolean_step());
    EXPECT_EQ(carve_pools_now(), before);
}

TEST_F(Carve, OneCraterLeavesTheSlabClosedWithHalfTheCubeRemoved) {
    ASSERT_EQ(carve_check(level), "");
    double before = carve_room_volume(slab);
    EXPECT_NEAR(before, 16.0 * 8.0 * 4.0, 1e-3);
    carve_pools pools = carve_pools_now();
    // A cube of side 2 centred on the front plane, off the round numbers.
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    ASSERT_TRUE(carve_run(level, slab, cube, at, 2.0f, CARVE_TEX));
    EXPECT_FALSE(boolean_in_progress());
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), before - 4.0, 1e-2);
    expect_carved(slab, {at.x - 1, at.y - 1, at.z - 1}, {at.x + 1, at.y + 1, at.z + 1});
    EXPECT_EQ(face_pair_pool_in_use(), 0);
    EXPECT_EQ(g_solid_pool_in_use(), pools.solids);  // the working cutter is gone

    // A ray into the crater stops at its floor, one unit deep.
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = {at.x, at.y, -2};
    q.movement = {0, 0, 6};
    q.flags = 0;
    collide_result r = {};
    g_room* regular = g_room_alloc_box(level, &level->bounds_min, &level->bounds_max);
    g_room_list_add(&regular->child_rooms, slab);
    collide_sphere_level(level, &q, &r, true);
    ASSERT_GT(r.hit_count, 0);
    EXPECT_NEAR(r.hit_point.z, 1.0f, 1e-3f);
    EXPECT_TRUE(r.face->flags & CARVE_FACE_CUTTER);
}

TEST_F(Carve, ThroughHoleRemovesTheCubesCrossSection) {
    g_solid_free(level);
    level = g_solid_alloc();
    slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 1}, 1, 1);
    double before = carve_room_volume(slab);
    vector3 at = {-1.2113f, 3.9071f, 0.5f};
    ASSERT_TRUE(carve_run(level, slab, cube, at, 2.0f, CARVE_TEX));
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), before - 4.0, 1e-2);  // s^2 * T
}

TEST_F(Carve, SafeBooleansGiveTheSameSolid) {
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    safe_booleans_set(true);
    double before = carve_room_volume(slab);
    ASSERT_TRUE(carve_run(level, slab, cube, at, 2.0f, CARVE_TEX));
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), before - 4.0, 1e-2);
    EXPECT_EQ(Carve_stats.propagated, 0);
    EXPECT_EQ(Carve_stats.by_edges, 0);
    EXPECT_GT(Carve_stats.by_rays, 0);
}

TEST_F(Carve, LongFacesAreSplitToEightCornersAfterTheFirstState) {
    g_solid* prism = carve_prism_cutter(12);
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {slab};
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    ASSERT_TRUE(boolean_start(level, 1, rooms, prism, &at, &identity, 3.0f, CARVE_TEX, 0.45f, 0.9f));
    EXPECT_TRUE(boolean_in_progress());
    EXPECT_GT(face_pair_pending_count(), 0);
    ASSERT_TRUE(boolean_step());  // state 1
    EXPECT_EQ(face_pair_pending_count(), 0);
    EXPECT_LE(max_corners(), CARVE_MAX_CORNERS);
    EXPECT_GT(Carve_stats.faces_split, 0);
    while (boolean_step()) {}
    EXPECT_EQ(carve_check(level), "");
    // The prism's volume is half inside the slab: (n/2) r^2 sin(2 pi/n) * h / 2 at scale 3.
    double prism_volume = 6.0 * 0.25 * std::sin(6.2831853 / 12) * 27.0;
    EXPECT_NEAR(carve_room_volume(slab), 512.0 - prism_volume / 2, 2e-2);
    g_solid_free(prism);
}

TEST_F(Carve, CutterInOpenSpaceChangesNothing) {
    carve_pools before = carve_pools_now();
    int32_t faces = slab->face_count;
    vector3 at = {0.3f, 4.1f, -5.0f};
    ASSERT_TRUE(carve_run(level, slab, cube, at, 2.0f, CARVE_TEX));
    EXPECT_EQ(slab->face_count, faces);
    EXPECT_EQ(carve_pools_now(), before);
    EXPECT_EQ(carve_check(level), "");
}

TEST_F(Carve, CutterInsideTheMaterialLeavesAClosedCavity) {
    vector3 at = {0.3f, 4.1f, 2.0f};
    double before = carve_room_volume(slab);
    ASSERT_TRUE(carve_run(level, slab, cube, at, 1.0f, CARVE_TEX));
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), before - 1.0, 1e-2);
}

TEST_F(Carve, SecondStartWhileRunningIsRefused) {
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {slab};
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    ASSERT_TRUE(boolean_start(level, 1, rooms, cube, &at, &identity, 2.0f, CARVE_TEX, 0.45f, 0.9f));
    vector3 elsewhere = {-5, 2, 0};
    EXPECT_FALSE(boolean_start(level, 1, rooms, cube, &elsewhere, &identity, 2.0f, CARVE_TEX, 0.45f, 0.9f));
    while (boolean_step()) {}
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), 512.0 - 4.0, 1e-2);
}

TEST_F(Carve, StartNeedsThreeHundredTwentyFiveFreeFaces) {
    std::vector<g_face*> held;
    while (g_face_pool_free_count() > CARVE_MIN_FREE_FACES - 1) held.push_back(g_face_alloc());
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {slab};
    vector3 at = {0.3137f, 4.1173f, 0.0f};
    carve_pools before = carve_pools_now();
    EXPECT_FALSE(boolean_start(level, 1, rooms, cube, &at, &identity, 2.0f, CARVE_TEX, 0.45f, 0.9f));
    EXPECT_FALSE(boolean_in_progress());
    EXPECT_EQ(carve_pools_now(), before);
    g_face_free(held.back());
    held.pop_back();
    EXPECT_TRUE(boolean_start(level, 1, rooms, cube, &at, &identity, 2.0f, CARVE_TEX, 0.45f, 0.9f));
    while (boolean_step()) {}
    for (g_face* f : held) g_face_free(f);
    EXPECT_EQ(carve_check(level), "");
}

TEST_F(Carve, TooManyPairsIsRefusedBeforeTheLevelIsTouched) {
    g_solid_free(level);
    level = g_solid_alloc();
    slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 640, 1);  // strips 0.025 wide
    ASSERT_EQ(carve_check(level), "");
    carve_pools before = carve_pools_now();
    int32_t refused = Carve_stats.refused;
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {slab};
    // The cube's two horizontal sides each cross 280 strips.
    vector3 at = {0.0123f, 4.05f, 0.0f};
    EXPECT_FALSE(boolean_start(level, 1, rooms, cube, &at, &identity, 7.0f, CARVE_TEX, 0.45f, 0.9f));
    EXPECT_FALSE(boolean_in_progress());
    EXPECT_EQ(Carve_stats.refused, refused + 1);
    EXPECT_EQ(carve_pools_now(), before);
    EXPECT_EQ(carve_check(level), "");
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) EXPECT_EQ(f->flags & 0xFF000000u, 0u);
}

// The pairs state 0 queues for a cube cutter at `at` and `scale`, counted on a copy of the cutter.
int32_t state_zero_pairs(const g_room* room, const g_solid* cube, const vector3& at, float scale) {
    g_solid* w = g_solid_alloc();
    for (g_vertex* v = cube->vertices; v != nullptr; v = v->next) {
        vector3 p = {v->position.x * scale + at.x, v->position.y * scale + at.y, v->position.z * scale + at.z};
        v->copy = g_solid_find_or_add_vertex(w, &p, nullptr);
    }
    for (const g_face* f = cube->faces; f != nullptr; f = f->next) g_face_copy_to_solid(f, w);
    for (g_vertex* v = cube->vertices; v != nullptr; v = v->next) v->copy = nullptr;
    int32_t pairs = 0;
    for (const g_face* a = room->faces; a != nullptr; a = a->next) {
        for (const g_face* b = w->faces; b != nullptr; b = b->next) pairs += face_pair_overlap(a, b);
    }
    g_solid_free(w);
    return pairs;
}

// What state 0 queues fits the pool, but cutting the cube's top and bottom along the front
// plane doubles the pairs of the strips they cross, and gives their back halves a corner from
// each of the 140 strips, past the usual crossing table: the cut goes on past the pool and the
// hole comes out whole, with every pair given back.
TEST_F(Carve, CutsThatNeedMorePairsThanThePoolStillCarveTheHole) {
    g_solid_free(level);
    level = g_solid_alloc();
    slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 640, 1);
    matrix3 identity;
    matrix_identity(&identity);
    g_room* rooms[1] = {slab};
    vector3 at = {0.0123f, 4.05f, 0.0f};
    int32_t queued = state_zero_pairs(slab, cube, at, 3.5f);
    EXPECT_LT(queued, FACE_PAIR_POOL_SIZE / 2 + 50);
    ASSERT_TRUE(boolean_start(level, 1, rooms, cube, &at, &identity, 3.5f, CARVE_TEX, 0.45f, 0.9f));
    EXPECT_EQ(face_pair_pending_count(), queued);
    while (boolean_step()) {}
    EXPECT_GT(Carve_stats.pairs_peak, FACE_PAIR_POOL_SIZE);
    EXPECT_EQ(face_pair_pool_in_use(), 0);
    EXPECT_EQ(carve_check(level), "");
    EXPECT_NEAR(carve_room_volume(slab), 512.0 - 3.5 * 3.5 * 3.5 / 2, 2e-2);
}

TEST(CarvePair, TouchBelowTheToleranceOnlyFlags) {
    struct Case {
        float b_start;  // where b's span along the common line begins; a spans [0, 1]
        bool cut;
    } cases[] = {{0.99995f, false}, {1.5f, false}, {0.5f, true}};
    for (const Case& c : cases) {
        g_solid* s = g_solid_alloc();
        vector3 up = {0.5f, 0, 5}, side = {0, 5, 0};
        vector3 qa[4] = {{0, -1, 0}, {1, -1, 0}, {1, 1, 0}, {0, 1, 0}};
        vector3 qb[4] = {{c.b_start, 0, -1}, {2, 0, -1}, {2, 0, 1}, {c.b_start, 0, 1}};
        g_face* a = kit_solid_face(s, nullptr, qa, 4, &up);
        g_face* b = kit_solid_face(s, nullptr, qb, 4, &side);
        boolean_intersect_pair(s, a, b);
        if (c.cut) {
            EXPECT_EQ(s->face_count, 4) << c.b_start;
        } else {
            EXPECT_EQ(s->face_count, 2) << c.b_start;
            EXPECT_EQ(g_face_vertex_count(a), 4);
            bool touching = c.b_start < 1.0f;
            EXPECT_EQ((a->flags & CARVE_FACE_CUT_LINE) != 0, touching) << c.b_start;
            EXPECT_EQ((b->flags & CARVE_FACE_CUT_LINE) != 0, touching) << c.b_start;
        }
        for (const g_face* f = s->faces; f != nullptr; f = f->next) {
            if (c.cut) {
                EXPECT_TRUE(f->flags & CARVE_FACE_CUT_LINE);
            }
        }
        g_solid_free(s);
    }
}

TEST(CarveStress, HundredSeededCarvesKeepTheSlabClosedAndRepeatable) {
    auto run = [](std::vector<int32_t>* counts) {
        g_solid* level = g_solid_alloc();
        g_room* slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 1, 1);
        g_solid* cube = carve_cube_cutter();
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        for (int i = 0; i < 100; ++i) {
            vector3 at = {-6.5f + 13.0f * next(), 1.5f + 5.0f * next(), -0.3f + 0.6f * next()};
            matrix3 m;
            matrix_from_angles(&m, next() * 6.28f, next() * 6.28f, next() * 6.28f);
            float scale = 0.8f + 0.6f * next();
            EXPECT_TRUE(carve_run(level, slab, cube, at, scale, CARVE_TEX, &m)) << i;
            std::string problems = carve_check(level);
            EXPECT_EQ(problems, "") << "after carve " << i;
            if (!problems.empty()) break;
            counts->push_back(slab->face_count);
            counts->push_back(level->vertex_count);
        }
        EXPECT_EQ(face_pair_pool_in_use(), 0);
        g_solid_free(cube);
        g_solid_free(level);
    };
    std::vector<int32_t> first, second;
    run(&first);
    run(&second);
    EXPECT_EQ(first, second);
}

TEST(CarveHole, BuiltInHoleIntoWallsOfAnyTessellation) {
    g_solid* hole = g_solid_create_builtin_hole("Holey01.k3d");
    ASSERT_NE(hole, nullptr);
    matrix3 m;
    matrix_from_angles(&m, 0.3f, 0.7f, 1.1f);
    for (int grid : {1, 8, 32}) {
        g_solid* level = g_solid_alloc();
        g_room* slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 2 * grid, grid);
        double before = carve_room_volume(slab);
        g_room* rooms[1] = {slab};
        vector3 at = {0.3137f, 4.1173f, 0.0f};
        // Radius 1.5: the carve effects' scale for the hole mesh and its own radii.
        ASSERT_TRUE(boolean_start(level, 1, rooms, hole, &at, &m, 1.5f / 0.19055f, CARVE_TEX, 0.10357f, 0.19055f));
        while (boolean_step()) {}
        EXPECT_EQ(carve_check(level), "") << grid;
        double removed = before - carve_room_volume(slab);
        // The whole hole is about 5.8 at this scale; roughly half of it lies in the wall.
        EXPECT_GT(removed, 1.5) << grid;
        EXPECT_LT(removed, 4.5) << grid;
        g_solid_free(level);
    }
    g_solid_free(hole);
}

// Pairs past the pool come from the store beside it and go back to it, again and again.
TEST(CarvePair, PendingPairsGoPastThePoolAndAllComeBack) {
    g_face a = {}, b = {};
    a.plane.normal = b.plane.normal = {0.0f, 0.0f, 1.0f};   // parallel: worked without a cut
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3 * FACE_PAIR_POOL_SIZE + 1; ++i) face_pair_add(&a, &b);
        EXPECT_EQ(face_pair_pending_count(), 3 * FACE_PAIR_POOL_SIZE + 1);
        EXPECT_EQ(face_pair_pool_in_use(), 3 * FACE_PAIR_POOL_SIZE + 1);
        boolean_intersect_pending();
        EXPECT_EQ(face_pair_pending_count(), 0);
        EXPECT_EQ(face_pair_pool_in_use(), 0);
    }
}

namespace {
int tree_depth(const g_bbox* node) {
    if (node == nullptr) return 0;
    return 1 + std::max({tree_depth(node->straddle), tree_depth(node->first), tree_depth(node->second)});
}
}  // namespace

TEST(CarveStress, OneSpotCarvedOverAndOverKeepsItsTreeShallow) {
    g_solid* level = g_solid_alloc();
    g_room* slab = kit_carvable_slab(level, {-8, 0, 0}, {8, 8, 4}, 1, 1);
    g_solid* cube = carve_cube_cutter();
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 214013u + 2531011u;
        return float((seed >> 16) & 0x7FFF) / 32767.0f - 0.5f;
    };
    int deepest = 0;
    for (int i = 0; i < 160; ++i) {
        vector3 at = {0.31f + 0.2f * next(), 4.12f + 0.2f * next(), 0.05f * next()};
        matrix3 m;
        matrix_from_angles(&m, next(), next(), next());
        ASSERT_TRUE(carve_run(level, slab, cube, at, 1.0f + 0.1f * next(), CARVE_TEX, &m)) << i;
        deepest = std::max(deepest, tree_depth(slab->bbox_tree));
        std::string problems = carve_check(level);
        ASSERT_EQ(problems, "") << "after carve " << i;
    }
    // Each carve filed its faces a level deeper until the room's tree was rebuilt.
    EXPECT_GT(deepest, CARVE_MAX_TREE_DEPTH - 10);
    EXPECT_LE(deepest, CARVE_MAX_TREE_DEPTH);
    EXPECT_LT(tree_depth(slab->bbox_tree), 40);
    g_solid_free(cube);
    g_solid_free(level);
}

// Holes through the wall's front (y = 0), turned at random, some overlapping, into walls of
// about 1,000 faces: every carve leaves the wall closed, and the volume removed stays that of
// the holes' parts inside the wall.
TEST(CarveStress, HundredRandomHolesLeaveTriangleAndQuadWallsClosed) {
    g_solid* cutter = icosahedron_cutter();
    // About 1,000 faces as triangles and as quads, checked after every carve; and about 10,000
    // triangles, checked once all holes are in (a gap, once left, stays).
    struct wall_case {
        float cell;
        bool quads;
        bool every_carve;
    };
    for (const wall_case& w : {wall_case{0.53f, false, true}, wall_case{0.53f, true, true}, wall_case{0.168f, false, false}}) {
        bool quads = w.quads;
        g_solid* level = g_solid_alloc();
        g_room* wall = kit_solid_add_mesh(level, gridded_wall(w.cell, quads));
        g_room_set_detail(wall, level, true);
        wall->flags |= G_ROOM_CARVABLE;
        ASSERT_EQ(carve_check(level), "");
        double before = carve_room_volume(wall);
        uint32_t seed = 4242;
        auto next = [&seed] {
            seed = seed * 214013u + 2531011u;
            return float((seed >> 16) & 0x7FFF) / 32767.0f;
        };
        int carved = 0;
        for (int i = 0; i < 100; ++i) {
            vector3 at = {0.4f + 15.2f * next(), 0.0f, 0.4f + 3.2f * next()};
            matrix3 m;
            matrix_from_angles(&m, next() * 6.28f, next() * 6.28f, next() * 6.28f);
            g_room* rooms[1] = {wall};
            if (!boolean_start(level, 1, rooms, cutter, &at, &m, 1.0f, CARVE_TEX, 0.15f, 0.2f)) continue;
            while (boolean_step()) {}
            ++carved;
            if (!w.every_carve && i < 99) continue;
            std::string problems = carve_check(level);
            ASSERT_EQ(problems, "") << w.cell << (quads ? " quads" : " triangles") << ", after carve " << i;
        }
        EXPECT_GT(carved, 90);
        // One hole would remove at most 0.0192 (the icosahedron's volume); overlaps remove less.
        double removed = before - carve_room_volume(wall);
        EXPECT_GT(removed, 0.3) << quads;
        EXPECT_LT(removed, 0.0192 * carved) << quads;
        g_solid_free(level);
    }
    g_solid_free(cutter);
}

// A hole into the edge of an earlier one where the cut passes a hair from a corner of the wall's
// front: the cut leaves that face a sliver across the cut line, which the gap closing drops, so
// the wall stays closed (it used to spend its passes on a corner the face already had and end
// with the sliver's three edges open). The comparison bench's wall and holes, seed 51.
TEST(CarveStress, OverlappingHoleGrazingAFrontCornerLeavesTheWallClosed) {
    Mesh wall_src;
    add_box(wall_src, kWall, fit_cell({kWall}, 3000), false);
    Rng rng(51);
    g_solid* level = g_solid_alloc();
    g_room* wall = kit_solid_add_mesh(level, to_kit_mesh(wall_src, false));
    g_room_set_detail(wall, level, true);
    wall->flags |= G_ROOM_CARVABLE;
    for (int i = 0; i < 13; ++i) {
        V3 centre;
        Mesh hole_mesh = hole(rng, &centre);
        g_solid* cutter = bench_cutter(hole_mesh, centre);
        // Inside the icosahedron's inscribed sphere and beyond its corners, as the bench carves.
        matrix3 identity;
        matrix_identity(&identity);
        vector3 at = {float(centre[0]), float(centre[1]), float(centre[2])};
        g_room* rooms[1] = {wall};
        ASSERT_TRUE(boolean_start(level, 1, rooms, cutter, &at, &identity, 1.0f, CARVE_TEX, 0.15f, 0.2f)) << "hole " << i;
        while (boolean_step()) {}
        ASSERT_EQ(carve_check(level), "") << "after hole " << i;
        g_solid_free(cutter);
    }
    g_solid_free(level);
}

namespace {

// The exact removed volume of a hole centred on the wall's front (y = 0) that reaches neither
// the back nor another hole: the cutter's part inside the material, y >= 0, from its triangles
// clipped there (the cap on y = 0 adds nothing about an origin on that plane).
double clipped_hole_volume(const Mesh& cutter, const V3& origin) {
    double v = 0;
    for (auto& t : cutter.f) {
        std::vector<V3> in;
        for (int k = 0; k < 3; ++k) {
            const V3& a = cutter.v[t[k]];
            const V3& b = cutter.v[t[(k + 1) % 3]];
            if (a[1] >= 0) in.push_back(a);
            if ((a[1] >= 0) != (b[1] >= 0)) {
                double u = a[1] / (a[1] - b[1]);
                in.push_back({a[0] + (b[0] - a[0]) * u, 0.0, a[2] + (b[2] - a[2]) * u});
            }
        }
        for (size_t k = 1; k + 1 < in.size(); ++k) {
            V3 p[3] = {in[0], in[k], in[k + 1]};
            for (auto& q : p)
                for (int a = 0; a < 3; ++a) q[a] -= origin[a];
            v += p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) + p[0][1] * (p[1][2] * p[2][0] - p[1][0] * p[2][2]) +
                 p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0]);
        }
    }
    return std::fabs(v) / 6;
}

// The enclosed volume from the corners in double: the faces' float planes and areas blur a small
// hole's volume in a wall's.
double corner_volume(const g_room* room) {
    double v = 0;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) {
        const g_face_vertex* c = f->ring;
        if (c == nullptr) continue;
        const vector3& a = c->vertex->position;
        for (const g_face_vertex* k = c->next; k->next != c; k = k->next) {
            const vector3& b = k->vertex->position;
            const vector3& d = k->next->vertex->position;
            v += double(a.x) * (double(b.y) * d.z - double(b.z) * d.y) + double(a.y) * (double(b.z) * d.x - double(b.x) * d.z) +
                 double(a.z) * (double(b.x) * d.y - double(b.y) * d.x);
        }
    }
    return std::fabs(v) / 6;
}

}  // namespace

// Where a cutter edge crosses the wall's front 6e-5 along the cut line from where a wall edge
// crosses the cutter's face, the two are distinct corners of the exact result: taking the
// cutter's crossing for the wall's pulled the cutter's corner onto it, and the hole came out
// 1.5e-5 of its volume short. The comparison bench's wall of 50 triangles, seed 43, hole 19.
TEST(CarveExact, CrossingsAHairApartAlongTheCutStayApart) {
    Mesh wall_src;
    add_box(wall_src, kWall, fit_cell({kWall}, 50), false);
    Rng rng(43);
    V3 centre;
    Mesh hole_mesh;
    for (int i = 0; i <= 19; ++i) hole_mesh = hole(rng, &centre);
    g_solid* level = g_solid_alloc();
    g_room* wall = kit_solid_add_mesh(level, to_kit_mesh(wall_src, false));
    g_room_set_detail(wall, level, true);
    wall->flags |= G_ROOM_CARVABLE;
    g_solid* cutter = bench_cutter(hole_mesh, centre);
    matrix3 identity;
    matrix_identity(&identity);
    vector3 at = {float(centre[0]), float(centre[1]), float(centre[2])};
    g_room* rooms[1] = {wall};
    double before = corner_volume(wall);
    ASSERT_TRUE(boolean_start(level, 1, rooms, cutter, &at, &identity, 1.0f, CARVE_TEX, 0.15f, 0.2f));
    while (boolean_step()) {}
    EXPECT_EQ(carve_check(level), "");
    // The cutter as the level holds it: its float corners placed at the float centre.
    double want = clipped_hole_volume(as_floats(hole_mesh, &centre), centre);
    double removed = before - corner_volume(wall);
    EXPECT_NEAR(removed / want, 1.0, 1e-6) << removed << " against " << want;
    g_solid_free(cutter);
    g_solid_free(level);
}
