/*
 * Checks the geometry of single faces: planes, point tests, colours, plane crossings, splits,
 * copies, flips and the pools behind them. A shared fixture owns one solid, the tests build their
 * faces in it from corner lists, and many finish with geom_check, where an empty string means a
 * consistent solid. After each fixture test the solid is freed and the pool counts must be back
 * where they began, so whatever a test takes outside that solid it has to release itself. The last
 * tests run the pools dry on purpose, in child processes.
 */
#include "world/face.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/console.h"
#include "core/fatal_error.h"
#include "geom_check.h"
#include "world/bbox_tree.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// The pools are global, so the counts are recorded before the solid is taken and compared
// afterwards, not assumed to start at zero. A face, corner or vertex that a split, copy or flip
// leaves behind fails here even when the test body passed.
struct GFace : testing::Test {
    g_solid* solid = nullptr;
    int32_t faces_before = 0, corners_before = 0, vertices_before = 0;
    void SetUp() override {
        faces_before = g_face_pool_in_use();
        corners_before = g_face_vertex_pool_in_use();
        vertices_before = g_vertex_pool_in_use();
        solid = g_solid_alloc();
    }
    void TearDown() override {
        g_solid_free(solid);
        EXPECT_EQ(g_face_pool_in_use(), faces_before);
        EXPECT_EQ(g_face_vertex_pool_in_use(), corners_before);
        EXPECT_EQ(g_vertex_pool_in_use(), vertices_before);
    }
    // A face in the solid's own list from corners in ring order, plane computed.
    g_face* face(std::initializer_list<vector3> corners) {
        // A zeroed face serves as the template; the face to work on is the one g_solid_add_face
        // returns, not the local.
        g_face a = {};
        g_face* f = g_solid_add_face(solid, &a);
        uint8_t shade = 0;
        for (const vector3& p : corners) {
            g_face_add_vertex(f, g_solid_find_or_add_vertex(solid, &p, nullptr), p.x, p.z, shade, shade, shade, 255);
            shade = static_cast<uint8_t>(shade + 85);
        }
        // The plane needs the complete ring, so it comes last. Its result is dropped here, which
        // lets tests build degenerate faces and then ask for the result themselves.
        g_face_compute_plane(f, nullptr);
        return f;
    }
};

// This order faces up: the first edge (0,0,2) crossed with the second (2,0,0) gives (0,4,0), so
// the normal is +y and the area 4.
const vector3 SQUARE[4] = {{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}};

}  // namespace

TEST_F(GFace, NewellPlaneIgnoresTheStartCornerAndFlipsWithTheRing) {
    for (int start = 0; start < 4; ++start) {
        // The same ring four times, each begun one corner later; % 4 wraps the index back to the
        // first corner.
        g_face* f = face({SQUARE[start], SQUARE[(start + 1) % 4], SQUARE[(start + 2) % 4], SQUARE[(start + 3) % 4]});
        EXPECT_TRUE(g_face_compute_plane(f, nullptr));
        EXPECT_FLOAT_EQ(f->plane.normal.y, 1.0f) << start;
        EXPECT_FLOAT_EQ(f->plane.d, 0.0f);
        EXPECT_FLOAT_EQ(g_face_area(f), 4.0f);
        // The box is wider than the corners by GEOM_EPSILON on each side tested, so a flat face
        // still gets a box with some thickness.
        EXPECT_FLOAT_EQ(f->bounds_min.x, -GEOM_EPSILON);
        EXPECT_FLOAT_EQ(f->bounds_max.z, 2.0f + GEOM_EPSILON);
    }
    g_face* raised = face({{0, 3, 0}, {2, 3, 0}, {2, 3, 2}, {0, 3, 2}});  // reversed winding
    EXPECT_FLOAT_EQ(raised->plane.normal.y, -1.0f);
    // d is minus the dot product of normal and corner: -(-1 * 3) = 3.
    EXPECT_FLOAT_EQ(raised->plane.d, 3.0f);
    EXPECT_EQ(geom_check(solid, false), "");
}

TEST_F(GFace, DegenerateFacesAreUnusable) {
    g_face* collinear = face({{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    // Collinear corners enclose no area, so no normal follows from them. The face still gets a
    // definite plane: +x with d -1, which passes through the corner at x = 1.
    EXPECT_FALSE(g_face_compute_plane(collinear, nullptr));
    EXPECT_FLOAT_EQ(collinear->plane.normal.x, 1.0f);
    EXPECT_FLOAT_EQ(collinear->plane.d, -1.0f);
    g_face* two = face({{0, 0, 0}, {1, 0, 0}});
    EXPECT_FALSE(g_face_compute_plane(two, nullptr));
    ::plane given = {{0, 1, 0}, 0};
    // A supplied plane does not rescue a face with fewer than three corners.
    EXPECT_FALSE(g_face_compute_plane(two, &given));
}

TEST_F(GFace, ClassifyWithTolerance) {
    ::plane p = {{0, 1, 0}, 0};
    // The codes are 1 for the side the normal points to, 2 for on the plane and 3 for behind it.
    // The band that counts as on the plane ends somewhere between 0.00005 and 0.0002.
    struct Case {
        float y;
        int32_t side;
    } cases[] = {{0.00005f, 2}, {-0.00005f, 2}, {0.0002f, 1}, {-0.0002f, 3}, {0.0f, 2}};
    for (const Case& c : cases) {
        vector3 pt = {5, c.y, 5};
        EXPECT_EQ(g_face_classify_point(&pt, &p), c.side) << c.y;
    }
}

TEST_F(GFace, ContainsPointFollowsTheCrossingRule) {
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    struct Case {
        vector3 p;
        bool in;
    } cases[] = {{{1, 0, 1}, true}, {{3, 0, 1}, false}, {{1, 5, 1}, true},  // only the projection counts
                 {{-0.5f, 0, 1}, false}, {{1, 0, 2.5f}, false}};
    for (const Case& c : cases) EXPECT_EQ(g_face_contains_point(f, &c.p), c.in) << c.p.x << " " << c.p.z;
    // Points on the boundary land on one side of the rule, consistently for opposite edges.
    vector3 low = {1, 0, 0}, high = {1, 0, 2};
    EXPECT_NE(g_face_contains_point(f, &low), g_face_contains_point(f, &high));
}

TEST_F(GFace, ColourAtCornersAndEdgeMidpoint) {
    g_face* f = face({{0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 0, 0}});
    // Corner shades are 0, 85, 170, 255 in ring order.
    f->ring->next->r = 0;
    // Red is now 255 at corner 0 and 0 at corner 1, while green keeps the shades from the builder,
    // so the two channels can be told apart below.
    f->ring->r = 255;
    uint8_t r = 0, g = 0, b = 0;
    vector3 corner = {2, 0, 0};
    ASSERT_TRUE(g_face_point_color(f, &corner, &r, &g, &b));
    EXPECT_EQ(g, 255);
    vector3 mid = {0, 0, 1};  // between corner 0 (r 255) and corner 1 (r 0)
    ASSERT_TRUE(g_face_point_color(f, &mid, &r, &g, &b));
    // Halfway between 255 and 0 is 127.5, and the fraction is cut off, not rounded up.
    EXPECT_EQ(r, 127);
    vector3 outside = {3, 0, 1};
    EXPECT_FALSE(g_face_point_color(f, &outside, &r, &g, &b));
    // Each output may be null, so the call also works as a plain test of whether the point lies on
    // the face.
    EXPECT_TRUE(g_face_point_color(f, &mid, nullptr, nullptr, nullptr));
}

// The result is 3 when the plane cuts through the face, 2 when it only touches corners, 1 when it
// misses and 0 when the face lies in it. The count is set to 0 before each call, and the last
// argument is the room in the entries array.
TEST_F(GFace, PlaneCrossingsResultsAndBisection) {
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    vector3 origin = {0, 0, 1}, dir = {1, 0, 0};
    g_face_crossing entries[8];
    int32_t first, last, count = 0;
    ::plane cut = {{1, 0, 0}, -1};  // x = 1 crosses two edges
    EXPECT_EQ(g_face_plane_crossings(f, &cut, &origin, &dir, &first, &last, entries, &count, 8), 3);
    ASSERT_EQ(count, 2);
    EXPECT_NEAR(entries[0].position.x, 1.0f, 1e-4);
    // A crossing inside an edge names both its ends, vertex and edge_end. A crossing at a corner
    // has a null edge_end, as the touching case below shows.
    EXPECT_NE(entries[0].edge_end, nullptr);
    // t is the distance along dir from origin: both crossings have x = 1 and dir is +x from x = 0,
    // so t is 1 whichever entry comes first.
    EXPECT_FLOAT_EQ(entries[first].t, 1.0f);

    ::plane touch = {{1, 0, 0}, 0};  // x = 0 holds two corners
    count = 0;
    EXPECT_EQ(g_face_plane_crossings(f, &touch, &origin, &dir, &first, &last, entries, &count, 8), 2);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(entries[0].edge_end, nullptr);
    ::plane away = {{1, 0, 0}, -5};
    count = 0;
    EXPECT_EQ(g_face_plane_crossings(f, &away, &origin, &dir, &first, &last, entries, &count, 8), 1);
    EXPECT_EQ(count, 0);
    // With no crossings there is no entry to point at, so first must not be used as an index
    // before the count or result is checked.
    EXPECT_EQ(first, -1);
    ::plane along = {{0, 1, 0}, 0};
    EXPECT_EQ(g_face_plane_crossings(f, &along, &origin, &dir, &first, &last, entries, &count, 8), 0);

    // On this long edge the direct solution lands 0.00012 off the plane, so only the halving
    // finds the crossing; the capacity bounds the entries.
    g_face* longer = face({{0, 0, 0}, {3000, 0, 1}, {3000, 0, 5}, {0, 0, 5}});
    ::plane slant = {{0.6f, 0, 0.8f}, -1000.10962f};
    count = 0;
    // The plane cuts two edges of this face, but there is room for one entry: the count stops at 1
    // while the result still reports a cut.
    EXPECT_EQ(g_face_plane_crossings(longer, &slant, &origin, &dir, &first, &last, entries, &count, 1), 3);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(entries[0].vertex, longer->ring->vertex);
    EXPECT_EQ(entries[0].edge_end, longer->ring->next->vertex);
    // The crossing has x near 1666, where neighbouring floats are about 0.00012 apart. One such
    // step moves the distance by 0.6 * 0.00012 = 0.00007, so the 0.0001 bound leaves little to
    // spare.
    EXPECT_LE(std::fabs(0.6f * entries[0].position.x + 0.8f * entries[0].position.z - 1000.10962f), 1e-4f);
}

TEST_F(GFace, SplitAlongADiagonalAndRefuseAnEdge) {
    g_room* room = g_room_alloc(solid);
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    g_room_add_face(room, solid, f);
    // The entries are written by hand in the form the crossing search gives for corners: a vertex,
    // no edge_end, its position and a t.
    g_face_crossing entries[2] = {{f->ring->vertex, nullptr, f->ring->vertex->position, 0.0f},
                                  {f->ring->next->vertex, nullptr, f->ring->next->vertex->position, 1.0f}};
    g_face *p1, *p2;
    // Corners 0 and 1 are neighbours, so the cut would run along an edge the ring already has and
    // one piece would have no area. The refusal must leave the face and its room as they were.
    EXPECT_FALSE(g_face_split(f, solid, 0, 1, entries, &p1, &p2));  // an existing edge
    EXPECT_EQ(room->face_count, 1);
    entries[1] = {f->ring->next->next->vertex, nullptr, f->ring->next->next->vertex->position, 1.0f};
    // The end vertices are kept now because a successful split empties the ring of f.
    g_vertex* a = entries[0].vertex;
    g_vertex* b = entries[1].vertex;
    ASSERT_TRUE(g_face_split(f, solid, 0, 1, entries, &p1, &p2));
    ASSERT_NE(p1, nullptr);
    ASSERT_NE(p2, nullptr);
    // The split leaves the old face as an empty shell. The caller still has to free it, as happens
    // below, before the solid checks out.
    EXPECT_EQ(f->ring, nullptr);
    EXPECT_EQ(g_face_vertex_count(p1), 3);
    EXPECT_EQ(g_face_vertex_count(p2), 3);
    for (g_face* p : {p1, p2}) {
        EXPECT_TRUE(g_face_has_vertex(p, a));
        EXPECT_TRUE(g_face_has_vertex(p, b));
        EXPECT_EQ(p->room, room);
        EXPECT_FLOAT_EQ(p->plane.normal.y, 1.0f);
    }
    EXPECT_FLOAT_EQ(g_face_area(p1) + g_face_area(p2), 4.0f);
    g_face_free(f);
    EXPECT_EQ(geom_check(solid, false), "");
}

// A split face is freed from its tree node's list after its pieces join the end of it, also
// when a face beside it in the list goes first.
TEST_F(GFace, SplitPiecesTakeTheFacesPlaceInItsNode) {
    // -1 frees no neighbour, 0 frees the face before the split one and 2 the face after it.
    for (int gone_first : {-1, 0, 2}) {
        g_room* room = g_room_alloc(solid);
        g_face* row[3];
        for (int i = 0; i < 3; ++i) {
            float x = 3.0f * static_cast<float>(i);
            row[i] = face({{x, 0, 0}, {x, 0, 2}, {x + 2, 0, 2}, {x + 2, 0, 0}});
            g_room_add_face(room, solid, row[i]);
        }
        g_room_build_bbox_tree(room);
        g_bbox* node = row[1]->bbox_node;
        ASSERT_NE(node, nullptr);
        // The expected list is read from the node before anything changes: the surviving
        // neighbours in their order, then the two pieces. That makes four faces for -1 and three
        // for 0 or 2.
        std::vector<g_face*> expected;
        for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) {
            if (f != row[1] && (gone_first < 0 || f != row[gone_first])) expected.push_back(f);
        }
        ASSERT_EQ(expected.size(), size_t(gone_first < 0 ? 2 : 1)) << "the row shares one node";
        g_face* f = row[1];
        g_face_crossing entries[2] = {{f->ring->vertex, nullptr, f->ring->vertex->position, 0.0f},
                                      {f->ring->next->next->vertex, nullptr, f->ring->next->next->vertex->position, 1.0f}};
        g_face *p1, *p2;
        ASSERT_TRUE(g_face_split(f, solid, 0, 1, entries, &p1, &p2));
        expected.push_back(p1);
        expected.push_back(p2);
        if (gone_first >= 0) g_face_free(row[gone_first]);
        g_face_free(f);
        std::vector<g_face*> filed;
        for (g_face* g = node->faces; g != nullptr; g = g->next_in_bbox) filed.push_back(g);
        // Comparing the vectors checks the order as well as the members; the node's own counter is
        // checked separately because it is stored beside the list.
        EXPECT_EQ(filed, expected) << gone_first;
        EXPECT_EQ(node->face_count, int32_t(expected.size())) << gone_first;
    }
}

TEST_F(GFace, CopyToSolidDropsCollapsedFaces) {
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    f->texture = -7;
    g_solid* other = g_solid_alloc();
    g_face* copy = g_face_copy_to_solid(f, other);
    ASSERT_NE(copy, nullptr);
    // The copy carries -1 although the source had -7, so a negative texture number is not passed
    // on as it stands.
    EXPECT_EQ(copy->texture, -1);
    EXPECT_EQ(other->vertex_count, 4);
    EXPECT_EQ(g_face_vertex_count(copy), 4);
    // Each source vertex remembers its counterpart in the target solid through copy. The links are
    // cleared after a copy so that a later one cannot pick up vertices of the wrong or a freed
    // solid.
    for (g_vertex* v = solid->vertices; v != nullptr; v = v->next) v->copy = nullptr;

    // Three corners whose copies collapse onto two vertices.
    g_face* thin = face({{5, 0, 0}, {6, 0, 0}, {6, 0, 1}});
    vector3 p = {0, 9, 0};
    g_vertex* shared = g_solid_add_vertex(other, &p);
    // Presetting copy makes two corners resolve to the same target vertex. Only two distinct
    // vertices remain of three, too few for a face.
    thin->ring->vertex->copy = shared;
    thin->ring->next->vertex->copy = shared;
    int32_t faces_in_other = other->face_count;
    int32_t pool_faces = g_face_pool_in_use();
    // A dropped face must leave no trace: neither the target's face count nor the pool may have
    // grown.
    EXPECT_EQ(g_face_copy_to_solid(thin, other), nullptr);
    EXPECT_EQ(other->face_count, faces_in_other);
    EXPECT_EQ(g_face_pool_in_use(), pool_faces);
    for (g_vertex* v = solid->vertices; v != nullptr; v = v->next) v->copy = nullptr;
    EXPECT_EQ(geom_check(other, false), "");
    // The fixture frees only its own solid, so this one must go before the pool counts are
    // compared.
    g_solid_free(other);
}

TEST_F(GFace, FlipReversesRingsOfAnyLength) {
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    g_vertex* before[4];
    g_face_vertex* c = f->ring;
    for (auto& v : before) {
        v = c->vertex;
        c = c->next;
    }
    g_face_flip(f);
    EXPECT_FLOAT_EQ(f->plane.normal.y, -1.0f);
    c = f->ring;
    // After the flip the ring starts at the former last corner and runs 3, 2, 1, 0.
    for (int i = 3; i >= 0; --i) {
        EXPECT_EQ(c->vertex, before[i]);
        c = c->next;
    }
    g_face* copy = g_face_copy_flipped(f);
    g_face_free(copy);
    EXPECT_EQ(geom_check(solid, false), "");

    // 200 corners: more than any fixed working array.
    g_face a = {};
    g_face* round = g_solid_add_face(solid, &a);
    for (int i = 0; i < 200; ++i) {
        float angle = 6.2831853f * i / 200;
        // The circle covers x from 5 to 15, clear of the square, and its neighbouring corners are
        // about 0.16 apart, so none of them coincide.
        vector3 p = {10 + 5 * std::cos(angle), 0, 5 * std::sin(angle)};
        g_face_add_vertex(round, g_solid_add_vertex(solid, &p), 0, 0, 0, 0, 0, 255);
    }
    ASSERT_TRUE(g_face_compute_plane(round, nullptr));
    float ny = round->plane.normal.y;
    g_face_flip(round);
    EXPECT_FLOAT_EQ(round->plane.normal.y, -ny);
    // Computing the plane again from the corners shows that the ring itself was reversed, not just
    // the stored normal.
    EXPECT_TRUE(g_face_compute_plane(round, nullptr));
    EXPECT_FLOAT_EQ(round->plane.normal.y, -ny);
    EXPECT_EQ(geom_check(solid, false), "");
}

TEST_F(GFace, AttributesTextureGlassAndStraddle) {
    g_face* f = face({SQUARE[0], SQUARE[1], SQUARE[2], SQUARE[3]});
    f->texture = 12;
    // The arguments are the texture to look for and its replacement. The return value is the
    // texture held before the call, so 12 comes back both when nothing matches and when 12 becomes
    // 40.
    EXPECT_EQ(g_face_replace_texture(f, 11, 40), 12);
    EXPECT_EQ(f->texture, 12);
    EXPECT_EQ(g_face_replace_texture(f, 12, 40), 12);
    EXPECT_EQ(f->texture, 40);
    g_room* room = g_room_alloc(solid);
    g_room_add_face(room, solid, f);
    // Whether a face counts as glass depends on its room's flags here: this combination says yes,
    // and adding 0x80 overrides it.
    room->flags = 0x80020000u;
    EXPECT_TRUE(g_face_is_glass(f));
    room->flags |= 0x80;
    EXPECT_FALSE(g_face_is_glass(f));
    // This wall stands in the plane x = 1, through the middle of the square that spans 0 to 2; the
    // one at x = 5 misses it altogether.
    g_face* wall = face({{1, -1, 0}, {1, 1, 0}, {1, 1, 2}, {1, -1, 2}});
    EXPECT_TRUE(g_face_straddles(f, wall));
    g_face* far = face({{5, -1, 0}, {5, 1, 0}, {5, 1, 2}, {5, -1, 2}});
    EXPECT_FALSE(g_face_straddles(f, far));
}

TEST_F(GFace, ClearVerticesReleasesCornersOnly) {
    g_face* loose = g_face_alloc();  // in no list: the caller discards lists wholesale
    for (const vector3& p : SQUARE) {
        g_face_add_vertex(loose, g_solid_find_or_add_vertex(solid, &p, nullptr), 0, 0, 0, 0, 0, 255);
    }
    EXPECT_EQ(g_face_vertex_pool_in_use(), corners_before + 4);
    g_face_clear_vertices(loose);
    EXPECT_EQ(g_face_vertex_pool_in_use(), corners_before);
    EXPECT_EQ(g_face_pool_in_use(), faces_before);
    // The vertices stay in the solid, but none may still list a corner that has gone back to the
    // pool.
    for (g_vertex* v = solid->vertices; v != nullptr; v = v->next) EXPECT_EQ(v->uses, nullptr);
}

TEST(GeometryPools, StatisticsCommandsAreRegistered) {
    for (const char* name : {"g_face_pool", "g_face_vertex_pool", "g_vertex_pool", "g_bbox_pool"}) {
        EXPECT_EQ(console_find_named_index(name), CONSOLE_KIND_COMMAND) << name;
    }
    EXPECT_EQ(g_face_pool_free_count(), G_FACE_POOL_SIZE - g_face_pool_in_use());
}

using GFaceDeathTest = GFace;

// EXPECT_EXIT runs each lambda in a child process, so the endless loops end with the fatal exit
// there and the pools of this process stay untouched.
TEST_F(GFaceDeathTest, EmptyPoolsAreFatalByName) {
    auto exhaust_faces = [] {
        // EXPECT_EXIT matches what the child writes to stderr, so the cleanup hook prints the
        // message there. The brackets pin both ends of the text, so that g_face cannot match
        // g_face_vertex.
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        for (;;) g_face_alloc();
    };
    EXPECT_EXIT(exhaust_faces(), testing::ExitedWithCode(1), "\\[Pool exceeded: g_face\\]");
    auto exhaust_vertices = [] {
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        // The same point is used each time: g_vertex_alloc must take a new vertex for each call,
        // or this loop would never empty the pool.
        vector3 p = {0, 0, 0};
        for (;;) g_vertex_alloc(&p);
    };
    EXPECT_EXIT(exhaust_vertices(), testing::ExitedWithCode(1), "\\[Pool exceeded: g_vertex\\]");
    auto exhaust_solids = [] {
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        for (;;) g_solid_alloc();
    };
    EXPECT_EXIT(exhaust_solids(), testing::ExitedWithCode(1), "\\[Pool exceeded: g_solid pool\\]");
    auto exhaust_corners = [] {
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        for (;;) g_face_vertex_alloc();
    };
    EXPECT_EXIT(exhaust_corners(), testing::ExitedWithCode(1), "\\[Pool exceeded: g_face_vertex\\]");
    auto exhaust_nodes = [] {
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        for (;;) g_bbox_alloc();
    };
    EXPECT_EXIT(exhaust_nodes(), testing::ExitedWithCode(1), "\\[Pool exceeded: g_bbox\\]");
}
