/*
 * Checks how carving sorts faces into classes such as inside and outside, calling the box, edge,
 * propagation and ray tests one at a time on hand-built triangles. Fixture tests start with an
 * empty solid and safe booleans off, and the triangles they build pile up in that solid, so
 * earlier faces can decide what later calls see. The radius test instead fills the global
 * Carve_job by hand and runs the classify step over a whole room. The last test stands outside the
 * fixture and sets the carve and collision switches through the console.
 */
#include <gtest/gtest.h>

#include "carve_fixture.h"
#include "core/console.h"
#include "geom_check.h"
#include "world/carve.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

struct CarveClassify : ::testing::Test {
    g_solid* solid = nullptr;
    void SetUp() override {
        safe_booleans_set(false);
        solid = g_solid_alloc();
    }
    void TearDown() override {
        // The switch is global and outlives the test, so it is put back here whatever the test
        // left in it.
        safe_booleans_set(false);
        g_solid_free(solid);
    }
    // Builds a triangle that belongs to the solid but to no room, turned to look at the point
    // `toward`. The flags are added to those the builder set rather than replacing them.
    g_face* tri(vector3 a, vector3 b, vector3 c, vector3 toward, uint32_t flags) {
        vector3 q[3] = {a, b, c};
        g_face* f = kit_solid_face(solid, nullptr, q, 3, &toward);
        f->flags |= flags;
        return f;
    }
};

constexpr uint32_t CUTTER = uint32_t(CARVE_FACE_CUTTER) | uint32_t(G_FACE_CUTTER_COPY);

}  // namespace

TEST_F(CarveClassify, ByBoxLeavesOnlyFacesWithinTheGrownBoxOpen) {
    struct Case {
        float x0, x1;
        bool classified;
    } cases[] = {
        {0.2f, 0.8f, false},        // inside
        {0.0f, 1.0009f, false},     // within the 0.001 slack (face bounds carry 0.0001 more)
        {0.5f, 1.01f, true},        // reaches out of the box
        {2.0f, 3.0f, true},         // misses it
    };
    vector3 lo = {0, 0, 0}, hi = {1, 1, 1};
    for (const Case& c : cases) {
        // Only the x range varies: y runs from 0.5 to 0.6 and z stays at 0.5, well inside the unit
        // box, so x0 and x1 alone decide the case.
        g_face* f = tri({c.x0, 0.5f, 0.5f}, {c.x1, 0.5f, 0.5f}, {c.x0, 0.6f, 0.5f}, {0, 0, 5}, 0);
        bool got = g_face_classify_by_box(f, &lo, &hi);
        EXPECT_EQ(got, c.classified) << c.x0 << " " << c.x1;
        EXPECT_EQ(carve_face_class(f), c.classified ? CARVE_CLASS_OUTSIDE : CARVE_CLASS_NONE);
    }
}

TEST_F(CarveClassify, EdgesDecideByTheCentroidAgainstBothOtherFaces) {
    // Two cutter faces meet along the x axis in a wedge that opens toward +y.
    vector3 a = {0, 0, 0}, b = {2, 0, 0};
    // The two planes are y = z and y = -z, both looking toward +y. The corner average of `into` is
    // (1, 0.67, 0), about 0.47 in front of both planes; that of `away` lies as far behind both.
    // Mode 0 swaps the classes that mode 1 gives.
    tri(a, b, {1, 1, 1}, {1, 5, -5}, CUTTER);
    tri(b, a, {1, 1, -1}, {1, 5, 5}, CUTTER);
    // Level faces on that edge: one reaching into the wedge, one reaching away from it.
    g_face* into = tri(a, b, {1, 2, 0}, {1, 0, 5}, CARVE_FACE_CUT_LINE);
    g_face* away = tri(b, a, {1, -2, 0}, {1, 0, 5}, CARVE_FACE_CUT_LINE);
    struct Case {
        g_face* face;
        int32_t mode;
        int32_t cls;
    } cases[] = {{into, 1, CARVE_CLASS_INSIDE}, {into, 0, CARVE_CLASS_OUTSIDE}, {away, 1, CARVE_CLASS_OUTSIDE},
                 {away, 0, CARVE_CLASS_INSIDE}};
    for (const Case& c : cases) {
        // Both faces appear in two cases, so the class is cleared first and the one read back must
        // come from this call.
        carve_face_set_class(c.face, 0);
        ASSERT_TRUE(g_face_classify_by_edges(c.face, solid, c.mode));
        EXPECT_EQ(carve_face_class(c.face), c.cls);
    }
    // Off the cut line, or with safe booleans, the edges are not used.
    carve_face_set_class(into, 0);
    into->flags &= ~CARVE_FACE_CUT_LINE;
    EXPECT_FALSE(g_face_classify_by_edges(into, solid, 1));
    // With the flag back in place, the next refusal can come from safe booleans alone.
    into->flags |= CARVE_FACE_CUT_LINE;
    safe_booleans_set(true);
    EXPECT_FALSE(g_face_classify_by_edges(into, solid, 1));
    // A third other-body face on the edge makes it undecidable.
    safe_booleans_set(false);
    tri(a, b, {1, -1, 1}, {1, 0, 0}, CUTTER);
    EXPECT_FALSE(g_face_classify_by_edges(into, solid, 1));
}

TEST_F(CarveClassify, PropagationSpreadsOverCutterNeighboursButNotAcrossCutLines) {
    vector3 up = {0, 0, 5};
    g_face* seed = tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, up, CUTTER);
    g_face* next = tri({1, 0, 0}, {1, 1, 0}, {0, 1, 0}, up, CUTTER);
    // Touches `next` at the single corner (1, 1, 0) and `seed` nowhere, so its class shows that
    // the spread runs on from face to face and needs no shared edge.
    g_face* far = tri({1, 1, 0}, {2, 1, 0}, {1, 2, 0}, up, CUTTER);
    // Shares the edge from (1, 0, 0) to (1, 1, 0) with `next`, so its cut-line flag is what must
    // keep the class out. `level` likewise shares an edge with `seed` but lacks the cutter flags.
    g_face* cut = tri({1, 0, 0}, {2, 0, 0}, {1, 1, 0}, up, CUTTER | CARVE_FACE_CUT_LINE);
    g_face* level = tri({0, 1, 0}, {-1, 1, 0}, {0, 0, 0}, up, 0);
    auto reset = [&] {
        // Vertex marks are cleared along with the classes, so that each run starts from the same
        // state as the first.
        for (g_vertex* v = solid->vertices; v != nullptr; v = v->next) g_vertex_set_mark(v, 0);
        for (g_face* f : {seed, next, far, cut, level}) carve_face_set_class(f, 0);
        carve_face_set_class(seed, CARVE_CLASS_INSIDE);
    };
    reset();
    carve_propagate_class(seed);
    EXPECT_EQ(carve_face_class(next), CARVE_CLASS_INSIDE);
    EXPECT_EQ(carve_face_class(far), CARVE_CLASS_INSIDE);
    EXPECT_EQ(carve_face_class(cut), CARVE_CLASS_NONE);
    EXPECT_EQ(carve_face_class(level), CARVE_CLASS_NONE);

    reset();
    safe_booleans_set(true);
    carve_propagate_class(seed);
    EXPECT_EQ(carve_face_class(next), CARVE_CLASS_NONE);
    safe_booleans_set(false);

    reset();
    carve_face_set_class(seed, CARVE_CLASS_COPLANAR_SAME);  // only inside and outside spread
    carve_propagate_class(seed);
    EXPECT_EQ(carve_face_class(next), CARVE_CLASS_NONE);
}

TEST_F(CarveClassify, RaysAgainstTheCutterAndAgainstTheRoom) {
    // The working cutter: a cube of side 2 at the origin, faces looking in.
    g_solid* cube = carve_cube_cutter();
    g_solid* w = g_solid_alloc();
    for (g_vertex* v = cube->vertices; v != nullptr; v = v->next) {
        vector3 p = {v->position.x * 2, v->position.y * 2, v->position.z * 2};
        // The vertex pass comes before the face pass: `copy` ties each corner of the unit cube to
        // its doubled twin in w, ready for the faces to be copied over.
        v->copy = g_solid_find_or_add_vertex(w, &p, nullptr);
    }
    for (g_face* f = cube->faces; f != nullptr; f = f->next) g_face_copy_to_solid(f, w)->flags |= CUTTER;
    g_solid_update_box(w);
    struct Case {
        vector3 at;
        int32_t cls;
    } cases[] = {{{0.2f, 0.1f, 0.3f}, CARVE_CLASS_INSIDE}, {{3.0f, 0.1f, 0.3f}, CARVE_CLASS_OUTSIDE}};
    for (const Case& c : cases) {
        g_face* f = tri({c.at.x, c.at.y, c.at.z}, {c.at.x + 0.1f, c.at.y, c.at.z}, {c.at.x, c.at.y + 0.1f, c.at.z},
                        {c.at.x, c.at.y, 5}, 0);
        EXPECT_EQ(carve_classify_face_by_ray(f, w), c.cls) << c.at.x;
        EXPECT_EQ(carve_face_class(f), c.cls);
    }

    // A cutter face inside a closed block of level material (faces looking out) is inside it.
    g_room* block = kit_carvable_slab(solid, {-1, -1, -1}, {1, 1, 1}, 1, 1);
    g_face* piece = tri({0.2f, 0.1f, 0.3f}, {0.3f, 0.1f, 0.3f}, {0.2f, 0.2f, 0.3f}, {0, 0, -5}, CUTTER);
    // The piece is filed in the very room it is tested against, so the answer must hold with the
    // face itself among those searched. `outside` below is left out of the room.
    g_room_add_face(block, solid, piece);
    EXPECT_EQ(carve_classify_cutter_face_by_ray(piece, block), CARVE_CLASS_INSIDE);
    g_face* outside = tri({3, 0.1f, 0.3f}, {3.1f, 0.1f, 0.3f}, {3, 0.2f, 0.3f}, {3, 0, -5}, CUTTER);
    EXPECT_EQ(carve_classify_cutter_face_by_ray(outside, block), CARVE_CLASS_OUTSIDE);
    g_solid_free(w);
    g_solid_free(cube);
}

TEST_F(CarveClassify, RadiusTestsSettleLevelFacesBeforeAnyRay) {
    // The working cutter: a cube of side 2 at the origin, faces looking in.
    g_solid* cube = carve_cube_cutter();
    g_solid* w = g_solid_alloc();
    for (g_vertex* v = cube->vertices; v != nullptr; v = v->next) {
        vector3 p = {v->position.x * 2, v->position.y * 2, v->position.z * 2};
        v->copy = g_solid_find_or_add_vertex(w, &p, nullptr);
    }
    for (g_face* f = cube->faces; f != nullptr; f = f->next) g_face_copy_to_solid(f, w)->flags |= CUTTER;
    g_solid_update_box(w);
    vector3 lo = {-1, -1, -1}, hi = {1, 1, 1};
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    // Unlike `tri`, this files the face in the room, because boolean_classify finds its level
    // faces through the job's rooms.
    auto level_tri = [&](vector3 a, vector3 b, vector3 c) {
        vector3 q[3] = {a, b, c};
        vector3 up = {a.x, a.y, a.z + 5};
        return kit_solid_face(solid, room, q, 3, &up);
    };
    // Every face lies within the cutter's box, so only the radii (0.5 and 1.6) or a ray decide.
    struct Case {
        const char* what;
        g_face* face;
        int32_t cls;
    } cases[] = {
        // Inside the cube, but a corner lies beyond the outer radius: kept as outside, unlike the ray.
        {"beyond", level_tri({0.95f, 0.95f, 0.9f}, {0.5f, 0.95f, 0.9f}, {0.95f, 0.5f, 0.9f}), CARVE_CLASS_OUTSIDE},
        {"within", level_tri({0.1f, 0.1f, 0.1f}, {0.3f, 0.1f, 0.1f}, {0.1f, 0.3f, 0.1f}), CARVE_CLASS_INSIDE},
        {"beyond wins", level_tri({0.1f, 0.1f, 0.2f}, {0.95f, 0.95f, 0.9f}, {0.1f, 0.3f, 0.2f}), CARVE_CLASS_OUTSIDE},
        {"between: a ray", level_tri({0.6f, 0.1f, 0.3f}, {0.8f, 0.1f, 0.3f}, {0.6f, 0.3f, 0.3f}), CARVE_CLASS_INSIDE},
    };
    // Filled by hand in place of a started carve. The radii are held squared: the corner (0.95,
    // 0.95, 0.9) lies at 2.615 from the centre against 2.56, so it is beyond, while the corners of
    // the `between` face lie at 0.46 to 0.74, above 0.25, and are left to the ray.
    carve_job& j = Carve_job;
    j.target = solid;
    j.rooms[0] = room;
    j.room_count = 1;
    j.position = {0, 0, 0};
    j.inner_radius_sq = 0.5f * 0.5f;
    j.outer_radius_sq = 1.6f * 1.6f;
    j.working = w;
    // Zeroed so that the counts checked below, three by distance and one by ray, belong to this
    // run alone.
    Carve_stats = {};
    boolean_classify();
    for (const Case& c : cases) EXPECT_EQ(carve_face_class(c.face), c.cls) << c.what;
    EXPECT_EQ(Carve_stats.by_distance, 3);
    EXPECT_EQ(Carve_stats.by_rays, 1);
    // The job is global, so its pointers are dropped before w is freed here and the target in
    // TearDown.
    j.room_count = 0;
    j.target = nullptr;
    j.working = nullptr;
    g_solid_free(w);
    g_solid_free(cube);
}

TEST(CarveConsole, SwitchesAreConsoleVariables) {
    // The lookup answers with the variable's kind, which also tells that the name is registered.
    EXPECT_EQ(console_find_named_index("safe_booleans"), CONSOLE_KIND_BOOL);
    EXPECT_EQ(console_find_named_index("collide_debug"), CONSOLE_KIND_INT);
    console_init_char_classes();
    // Swallows the console's output while the commands run; the hook is taken off again below.
    console_set_output_hook([](const char*) {});
    EXPECT_EQ(console_execute("collide_debug 3"), 0);
    EXPECT_EQ(G_collide_debug, 3);
    EXPECT_EQ(console_execute("safe_booleans 1"), 0);
    EXPECT_TRUE(Safe_booleans);
    console_set_output_hook(nullptr);
    G_collide_debug = 0;
    safe_booleans_set(false);
}
