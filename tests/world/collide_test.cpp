/*
 * Checks the level sweep, the sweep of one room's tree and the box face list on small hand-built
 * solids, where the expected fraction follows from simple arithmetic. A test builds a query, runs
 * the sweep and reads the result, looking at hit_count before it relies on the face. The box list
 * and G_collide_debug are global and change later sweeps, so whatever a test sets must be cleared
 * again. The CollideRoom fixture does that and frees its solid in TearDown; the plain tests do
 * both by hand.
 */
#include "world/collide.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geom_check.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// An identity orientation and a zero origin make world and frame coordinates the same, so the
// tests can state hit points directly. Clearing the query first also leaves skip_face null.
collide_query make_query(vector3 start, vector3 movement, float radius, uint32_t flags) {
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = start;
    q.movement = movement;
    q.radius = radius;
    q.flags = flags;
    return q;
}

// A quad on z = z0 over [x0, x1] x [y0, y1] in the solid's own list, facing +z.
g_face* floor_quad(g_solid* solid, float x0, float y0, float x1, float y1, float z0) {
    vector3 q[4] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}};
    vector3 up = {0.5f * (x0 + x1), 0.5f * (y0 + y1), z0 + 10.0f};
    // No room is given, so the face goes to the solid's own list. The box is brought up to date
    // afterwards because a search of that list may first test the solid's bounds, as the reference
    // walk does.
    g_face* f = kit_solid_face(solid, nullptr, q, 4, &up);
    g_solid_update_box(solid);
    return f;
}

struct CollideRoom : ::testing::Test {
    g_solid* solid = nullptr;
    g_room* room = nullptr;
    void SetUp() override {
        solid = g_solid_alloc();
        room = geom_box_room(solid, {0, 0, 0}, {10, 10, 10});
        // The list is global, so one left by an earlier test would limit the sweeps of this one.
        collide_box_list_reset();
    }
    void TearDown() override {
        // Emptied before the solid goes, so that the list does not outlive the faces it was
        // gathered from.
        collide_box_list_reset();
        G_collide_debug = 0;
        g_solid_free(solid);
    }
    // The normal has to be checked as well as the height: the side walls also start at z = 0, so
    // their bounds alone would pass for the floor's.
    g_face* face_on(float z) {
        for (g_face* f = room->faces; f != nullptr; f = f->next) {
            if (std::fabs(f->plane.normal.z) > 0.9f && std::fabs(f->bounds_min.z - z) < 0.01f) return f;
        }
        return nullptr;
    }
};

}  // namespace

TEST_F(CollideRoom, RayHitsTheFaceAheadFromItsFrontOnly) {
    // The ceiling is 5 away and the movement is 10 long, hence the fraction 0.5.
    collide_query q = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    ASSERT_EQ(r.hit_count, 1);
    EXPECT_FLOAT_EQ(r.fraction, 0.5f);
    EXPECT_EQ(r.face, face_on(10));
    EXPECT_EQ(r.hit_kind, COLLIDE_HIT_FACE);
    EXPECT_FLOAT_EQ(r.normal.z, -1.0f);
    EXPECT_FLOAT_EQ(r.hit_point.z, 10.0f);

    // From outside through the back of the z = 10 wall into the room and out through z = 0.
    q = make_query({5, 5, 11}, {0, 0, -2}, 0.0f, 0);
    collide_sphere_level(solid, &q, &r, true);
    // The ray runs from z = 11 to z = 9 along the wall's downward normal, so it meets only the
    // back, and it ends well above the floor.
    EXPECT_EQ(r.hit_count, 0);
    EXPECT_FLOAT_EQ(r.fraction, 1.0f);
    q.flags = COLLIDE_BOTH_SIDES;
    collide_sphere_level(solid, &q, &r, true);
    ASSERT_EQ(r.hit_count, 1);
    EXPECT_FLOAT_EQ(r.fraction, 0.5f);
    EXPECT_EQ(r.face, face_on(10));
}

TEST_F(CollideRoom, SphereStopsRadiusShortOfTheWall) {
    collide_query q = make_query({5, 5, 2}, {0, 0, -4}, 1.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    // At least one, because hit_count rises with each accepted contact and a sphere may collect
    // several before the nearest is settled.
    ASSERT_GE(r.hit_count, 1);
    // The sphere touches when its centre is at z = 1, one radius above the floor: 1 of the 4 units
    // travelled. The hit point is on the floor, not at the centre.
    EXPECT_FLOAT_EQ(r.fraction, 0.25f);
    EXPECT_EQ(r.face, face_on(0));
    EXPECT_NEAR(r.hit_point.z, 0.0f, 1e-5f);
}

TEST_F(CollideRoom, ZeroMovementLeavesTheFractionAloneUnlessReset) {
    collide_query q = make_query({5, 5, 5}, {0, 0, 0}, 0.5f, 0);
    collide_result r = {};
    // Stale values, to show that the hit count and face are cleared while the fraction stays.
    r.fraction = 0.7f;
    r.hit_count = 3;
    r.face = room->faces;
    collide_sphere_level(solid, &q, &r, false);
    EXPECT_EQ(r.hit_count, 0);
    EXPECT_EQ(r.face, nullptr);
    EXPECT_FLOAT_EQ(r.fraction, 0.7f);
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_FLOAT_EQ(r.fraction, 1.0f);
}

TEST_F(CollideRoom, CallerFractionBoundsTheSearch) {
    collide_query q = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
    collide_result r = {};
    r.fraction = 0.4f;  // the wall lies at 0.5
    collide_sphere_level(solid, &q, &r, false);
    EXPECT_EQ(r.hit_count, 0);
    EXPECT_FLOAT_EQ(r.fraction, 0.4f);
}

TEST_F(CollideRoom, BoxListThatMissesEverythingFallsBackToTheWholeSearch) {
    vector3 lo = {20, 20, 20}, hi = {21, 21, 21};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    // An empty list does not mean "no faces": the sweep below must still find the ceiling.
    EXPECT_EQ(collide_box_list_count(), 0);
    collide_query q = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_EQ(r.face, face_on(10));
}

TEST_F(CollideRoom, BoxListLimitsTheSweepToItsFaces) {
    // Strict overlap: a box around the floor only, touching no wall's far side.
    vector3 lo = {1, 1, -1}, hi = {9, 9, 1};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    // The box spans 1 to 9 in x and y and -1 to 1 in z, so the walls at 0 and 10 and the ceiling
    // stay out and only the floor is gathered.
    ASSERT_EQ(collide_box_list_count(), 1);
    collide_query up = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &up, &r, true);
    EXPECT_EQ(r.hit_count, 0);  // the ceiling is not in the list
    collide_query down = make_query({5, 5, 5}, {0, 0, -10}, 0.0f, 0);
    collide_sphere_level(solid, &down, &r, true);
    EXPECT_EQ(r.face, face_on(0));
    collide_box_list_reset();
    // The same upward query now hits, which shows that the list alone had hidden the ceiling.
    collide_sphere_level(solid, &up, &r, true);
    EXPECT_EQ(r.face, face_on(10));

    // With the debug switch on the list stays empty.
    G_collide_debug = 1;
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    EXPECT_EQ(collide_box_list_count(), 0);
}

TEST(Collide, FullBoxListFallsBackToTheWholeSearch) {
    g_solid* solid = g_solid_alloc();
    // 33 x 33 floor tiles in the solid's own list, one more tile far above them.
    for (int i = 0; i < 33; ++i) {
        for (int k = 0; k < 33; ++k) floor_quad(solid, float(i), float(k), float(i + 1), float(k + 1), 0.0f);
    }
    // This tile is at z = -5, off to the side of the 1089 others, so the ray at x = y = 40.5 can
    // meet nothing else.
    g_face* high = floor_quad(solid, 40, 40, 41, 41, -5.0f);
    // The box reaches down only to z = -1 and so never gathers the tile at -5. Finding it proves
    // that a full list is not used to limit the sweep.
    vector3 lo = {-1, -1, -1}, hi = {42, 42, 1};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    EXPECT_EQ(collide_box_list_count(), COLLIDE_BOX_LIST_CAPACITY);
    EXPECT_TRUE(collide_box_list_full());
    collide_query q = make_query({40.5f, 40.5f, 1}, {0, 0, -10}, 0.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_EQ(r.face, high);
    collide_box_list_reset();
    EXPECT_FALSE(collide_box_list_full());
    EXPECT_EQ(collide_box_list_count(), 0);
    g_solid_free(solid);
}

TEST(Collide, BoxListTakesTheFacesOfARoomWithoutATree) {
    g_solid* solid = g_solid_alloc();
    geom_box_room(solid, {0, 0, 0}, {10, 10, 10});
    vector3 bare_lo = {10, 0, 0}, bare_hi = {20, 10, 10};
    g_room* bare = g_room_alloc_box(solid, &bare_lo, &bare_hi);
    vector3 q[4] = {{12, 4, 0}, {14, 4, 0}, {14, 6, 0}, {12, 6, 0}};
    vector3 up = {13, 5, 5};
    g_face* floor = kit_solid_face(solid, bare, q, 4, &up);
    // The case depends on this: without a tree, the room's faces have to be gathered some other
    // way.
    ASSERT_EQ(bare->bbox_tree, nullptr);
    vector3 lo = {-1, -1, -1}, hi = {21, 11, 1};
    collide_query_box_faces(solid, &lo, &hi, nullptr);
    ASSERT_GT(collide_box_list_count(), 1);
    // The list is neither empty nor full here, so the sweep is limited to it. Had the bare room's
    // floor been left out, the sphere would pass through.
    ASSERT_FALSE(collide_box_list_full());
    collide_query down = make_query({13, 5, 2}, {0, 0, -4}, 0.25f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &down, &r, true);
    EXPECT_EQ(r.face, floor);
    collide_box_list_reset();
    g_solid_free(solid);
}

TEST(Collide, SphereGrazingAnEdgeGivesAnEdgeHitWithNormalTowardTheCentre) {
    g_solid* solid = g_solid_alloc();
    floor_quad(solid, 0, 0, 4, 4, 0);
    // Radius 1, coming down at a slant: the plane contact (4.5, 2, 0) lies off the face, so the
    // x = 4 edge decides. The centre (6.5 - 4t, 2, 1.5 - t) is 1 from the edge's line at
    // 17t^2 - 23t + 7.5 = 0.
    collide_query q = make_query({6.5f, 2, 1.5f}, {-4, 0, -1}, 1.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    ASSERT_GE(r.hit_count, 1);
    EXPECT_EQ(r.hit_kind, COLLIDE_HIT_EDGE);
    // The smaller root is the first touch, about 0.548; at the larger one the sphere is leaving
    // the edge.
    float t = (23.0f - std::sqrt(19.0f)) / 34.0f;
    EXPECT_NEAR(r.fraction, t, 1e-4f);
    EXPECT_NEAR(r.hit_point.x, 4.0f, 1e-4f);
    EXPECT_NEAR(r.hit_point.y, 2.0f, 1e-4f);
    EXPECT_NEAR(r.hit_point.z, 0.0f, 1e-4f);
    // Centre minus contact, (6.5 - 4t) - 4 in x and 1.5 - t in z: about 0.307 and 0.952. With
    // radius 1 this is already of unit length.
    EXPECT_NEAR(r.normal.x, 2.5f - 4.0f * t, 1e-3f);
    EXPECT_NEAR(r.normal.y, 0.0f, 1e-4f);
    EXPECT_NEAR(r.normal.z, 1.5f - t, 1e-3f);
    g_solid_free(solid);
}

TEST(Collide, EqualFractionsGoToTheFaceTestedLater) {
    g_solid* solid = g_solid_alloc();
    g_face* older = floor_quad(solid, 0, 0, 4, 4, 0);
    g_face* newer = floor_quad(solid, 1, 1, 3, 3, 0);  // added at the head: tested first
    ASSERT_EQ(solid->faces, newer);
    collide_query q = make_query({2, 2, 1}, {0, 0, -2}, 0.0f, 0);
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    // Both quads are met at 0.5, and an equal fraction is accepted, so the second face counts too
    // and replaces the first.
    EXPECT_EQ(r.hit_count, 2);
    EXPECT_EQ(r.face, older);
    // Stopping at the first hit keeps the first face tested.
    q.flags = COLLIDE_FIRST_HIT;
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_EQ(r.hit_count, 1);
    EXPECT_EQ(r.face, newer);
    g_solid_free(solid);
}

TEST(Collide, FaceFlagsAndQueryFlags) {
    // One row per rule. Raw query bits show that either of two skips a face: 0x20 or 0x80 for face
    // flag 0x40, and 0x40 or 0x100 for face flag 0x80. Under COLLIDE_OWN_FACES, flag 1 no longer
    // hides a face.
    struct Case {
        const char* what;
        uint32_t face_flags;
        int16_t portal_id;
        uint32_t query_flags;
        bool hit;
    } cases[] = {
        {"plain face", 0, 0, 0, true},
        {"portal skipped", 0, 1, 0, false},
        {"portal asked for", 0, 1, COLLIDE_PORTALS, true},
        {"liquid skipped", G_FACE_LIQUID, 0, 0, false},
        {"liquid asked for", G_FACE_LIQUID, 0, COLLIDE_LIQUID, true},
        {"0x40 with 0x20", 0x40, 0, 0x20, false},
        {"0x40 with 0x80", 0x40, 0, 0x80, false},
        {"0x80 with 0x40", 0x80, 0, 0x40, false},
        {"0x80 with 0x100", 0x80, 0, 0x100, false},
        {"0x80 alone", 0x80, 0, 0, true},
        {"flag 1 skipped", 0x1, 0, 0, false},
        {"flag 1 asked for", 0x1, 0, COLLIDE_FLAG1_FACES, true},
        {"flag 1 in own faces", 0x1, 0, COLLIDE_OWN_FACES, true},
        {"0x2000|0x80 with 0x200", 0x2080, 0, 0x200, false},
        {"0x2000 with 0x8000 in own faces", 0x2000, 0, COLLIDE_OWN_FACES | COLLIDE_SKIP_2000, false},
        {"0x2000 without 0x8000", 0x2000, 0, COLLIDE_OWN_FACES, true},
    };
    for (const Case& c : cases) {
        g_solid* solid = g_solid_alloc();
        g_face* f = floor_quad(solid, 0, 0, 4, 4, 0);
        // Added to the flags the builder may have set, not written over them.
        f->flags |= c.face_flags;
        f->portal_id = c.portal_id;
        collide_query q = make_query({2, 2, 1}, {0, 0, -2}, 0.0f, c.query_flags);
        collide_result r = {};
        collide_sphere_level(solid, &q, &r, true);
        EXPECT_EQ(r.hit_count > 0, c.hit) << c.what;
        // For the rows that hit, this shows that naming the face as skip_face overrides whatever
        // let it through.
        q.flags |= COLLIDE_SKIP_FACE;
        q.skip_face = f;
        collide_sphere_level(solid, &q, &r, true);
        EXPECT_EQ(r.hit_count, 0) << c.what << " (skip face)";
        g_solid_free(solid);
    }
}

TEST(Collide, MoverFrameResultsComeBackInTheFrame) {
    g_solid* solid = g_solid_alloc();
    g_face* f = floor_quad(solid, -1, -1, 1, 1, 0);  // local floor facing local +z
    collide_query q = {};
    // The brush sits at (10, 0, 0), turned so that its local +z points along world +x.
    q.frame_origin = {10, 0, 0};
    q.frame_orientation.right = {0, 0, -1};
    q.frame_orientation.up = {0, 1, 0};
    q.frame_orientation.forward = {1, 0, 0};
    // Less the origin this is (2, 0.5, 0), which the axes turn into local (0, 0.5, 2). The
    // movement becomes (0, 0, -4), so the floor is met halfway.
    q.start = {12, 0.5f, 0};
    q.movement = {-4, 0, 0};
    q.radius = 0.0f;
    collide_result r = {};
    collide_sphere_level(solid, &q, &r, true);
    ASSERT_EQ(r.hit_count, 1);
    EXPECT_EQ(r.face, f);
    EXPECT_FLOAT_EQ(r.fraction, 0.5f);
    EXPECT_NEAR(r.hit_point.x, 0.0f, 1e-5f);  // local (0, 0.5, 0)
    EXPECT_NEAR(r.hit_point.y, 0.5f, 1e-5f);
    EXPECT_NEAR(r.hit_point.z, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(r.normal.z, 1.0f);
    // The sweep writes the frame's start and movement back into the query, where a caller can read
    // them.
    EXPECT_NEAR(q.movement_in_frame.z, -4.0f, 1e-5f);

    // Already in the frame: the same sweep written in local terms.
    q.flags = COLLIDE_IN_FRAME;
    // frame_origin and the turned axes are still set, so a hit at the same fraction shows that
    // they are ignored with this flag.
    q.start = {0, 0.5f, 2};
    q.movement = {0, 0, -4};
    collide_sphere_level(solid, &q, &r, true);
    EXPECT_EQ(r.face, f);
    EXPECT_FLOAT_EQ(r.fraction, 0.5f);
    g_solid_free(solid);
}

TEST_F(CollideRoom, RoomTreeSweepLeavesTheCallersFraction) {
    collide_query q = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
    collide_result r = {};
    r.fraction = 0.3f;
    // There is no reset argument: the caller's 0.3 bounds the search and the ceiling at 0.5 is out
    // of reach until the fraction is set to 1 by hand.
    collide_sphere_room_tree(solid, &q, &r, room);
    EXPECT_EQ(r.hit_count, 0);
    r.fraction = 1.0f;
    collide_sphere_room_tree(solid, &q, &r, room);
    EXPECT_EQ(r.face, face_on(10));
}

TEST_F(CollideRoom, DebugSwitchesStillFindTheSameHit) {
    for (int level : {2, 3, 4, 5}) {
        // Set anew on each pass; TearDown puts it back to 0.
        G_collide_debug = level;
        collide_query q = make_query({5, 5, 5}, {0, 0, 10}, 0.0f, 0);
        collide_result r = {};
        collide_sphere_level(solid, &q, &r, true);
        // Above 4 the own face list is searched; this solid keeps every face in its room.
        EXPECT_EQ(r.hit_count > 0, level <= 4) << level;
    }
}
