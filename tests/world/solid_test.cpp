#include "world/solid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geom_check.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/vertex.h"

namespace {

struct pool_counts {
    int32_t faces, corners, vertices, nodes, rooms, lists, portals, solids;
    static pool_counts now() {
        return {g_face_pool_in_use(), g_face_vertex_pool_in_use(), g_vertex_pool_in_use(), g_bbox_pool_in_use(),
                g_room_pool_in_use(), g_room_sub_list_pool_in_use(), g_portal_pool_in_use(), g_solid_pool_in_use()};
    }
    bool operator==(const pool_counts&) const = default;
};

void PrintTo(const pool_counts& c, std::ostream* os) {
    *os << c.faces << "/" << c.corners << "/" << c.vertices << "/" << c.nodes << "/" << c.rooms << "/" << c.lists
        << "/" << c.portals << "/" << c.solids;
}

}  // namespace

TEST(GSolid, FreeReturnsEveryPoolToItsBaseline) {
    pool_counts before = pool_counts::now();
    g_solid* solid = g_solid_alloc();
    g_room* a = geom_box_room(solid, {0, 0, 0}, {4, 4, 4});
    g_room* b = geom_box_room(solid, {4, 0, 0}, {8, 4, 4});
    g_room_list_add(&a->child_rooms, b);
    g_portal_alloc(solid, a, b);
    vector3 q[3] = {{20, 0, 0}, {21, 0, 0}, {20, 0, 1}};
    kit_solid_face(solid, nullptr, q, 3, nullptr);  // a face without a room
    EXPECT_EQ(geom_check(solid, true), "");
    EXPECT_NE(pool_counts::now(), before);
    g_solid_free(solid);
    EXPECT_EQ(pool_counts::now(), before);
}

TEST(GSolid, WeldingDistances) {
    g_solid* solid = g_solid_alloc();
    vector3 p = {1, 1, 1};
    int32_t found = -1;
    g_vertex* v = g_solid_find_or_add_vertex(solid, &p, &found);
    EXPECT_EQ(found, 0);
    struct Case {
        vector3 p;
        int32_t found;
    } cases[] = {{{1.00005f, 1, 1}, 1}, {{1, 1, 0.99995f}, 1}, {{1.0002f, 1, 1}, 0}, {{1, 0.9998f, 1}, 0}};
    for (const Case& c : cases) {
        g_vertex* w = g_solid_find_or_add_vertex(solid, &c.p, &found);
        EXPECT_EQ(found, c.found) << c.p.x << " " << c.p.y << " " << c.p.z;
        EXPECT_EQ(w == v, c.found == 1);
    }
    EXPECT_EQ(solid->vertex_count, 3);
    g_solid_update_box(solid);
    EXPECT_FLOAT_EQ(solid->bounds_max.x, 1.0002f + GEOM_EPSILON);
    EXPECT_FLOAT_EQ(solid->bounds_min.y, 0.9998f - GEOM_EPSILON);
    g_solid_free(solid);
}

TEST(GSolid, EdgeInsertionInterpolatesPerFaceDirection) {
    g_solid* solid = g_solid_alloc();
    g_vertex* a = geom_vertex(solid, 0, 0, 0);
    g_vertex* b = geom_vertex(solid, 4, 0, 0);
    g_vertex* top = geom_vertex(solid, 2, 0, 3);
    g_vertex* bottom = geom_vertex(solid, 2, 0, -3);
    g_face attributes = {};
    // Two triangles share edge a-b, travelling it in opposite directions.
    g_face* f1 = g_solid_add_face(solid, &attributes);
    g_face_add_vertex(f1, a, 0, 0, 0, 0, 0, 255);
    g_face_add_vertex(f1, b, 1, 0, 200, 0, 0, 255);
    g_face_add_vertex(f1, top, 0, 1, 0, 0, 0, 255);
    g_face* f2 = g_solid_add_face(solid, &attributes);
    g_face_add_vertex(f2, b, 10, 0, 100, 0, 0, 255);
    g_face_add_vertex(f2, a, 20, 0, 0, 0, 0, 255);
    g_face_add_vertex(f2, bottom, 0, 0, 0, 0, 0, 255);
    g_face_compute_plane(f1, nullptr);
    g_face_compute_plane(f2, nullptr);

    g_vertex* m = geom_vertex(solid, 1, 0, 0);  // a quarter of the way from a
    g_solid_insert_edge_vertex(solid, a, b, m);
    g_face_vertex* c1 = g_face_find_vertex(f1, m);
    g_face_vertex* c2 = g_face_find_vertex(f2, m);
    ASSERT_NE(c1, nullptr);
    ASSERT_NE(c2, nullptr);
    EXPECT_FLOAT_EQ(c1->u, 0.25f);
    EXPECT_EQ(c1->r, 50);
    EXPECT_EQ(c1->prev->vertex, a);
    EXPECT_FLOAT_EQ(c2->u, 17.5f);  // from b (10) to a (20), three quarters along
    EXPECT_EQ(c2->r, 25);
    EXPECT_EQ(c2->a, 255);
    EXPECT_EQ(c2->prev->vertex, b);
    g_solid_insert_edge_vertex(solid, a, b, m);  // already there: unchanged
    EXPECT_EQ(g_face_vertex_count(f1), 4);

    // A new vertex on a copies a's attributes; a degenerate edge copies b's.
    g_vertex* on_a = geom_vertex(solid, 0.00005f, 0, 0.00002f);
    EXPECT_EQ(on_a, a);  // welded: insertion would be a no-op
    vector3 near_a = {0.00003f, 0, -0.00003f};
    g_vertex* n = g_solid_add_vertex(solid, &near_a);
    g_solid_insert_corner(solid, f2, a, m, n);
    g_face_vertex* cn = g_face_find_vertex(f2, n);
    ASSERT_NE(cn, nullptr);
    g_face_vertex* ca = g_face_find_vertex(f2, a);
    EXPECT_FLOAT_EQ(cn->u, ca->u);
    EXPECT_EQ(cn->r, ca->r);

    // Cutter vertices go only into cutter faces.
    f1->flags |= G_FACE_CUTTER_COPY;
    vector3 q = {3, 0, 0};
    g_vertex* cut = g_solid_add_vertex(solid, &q);
    g_solid_insert_edge_vertex(solid, m, b, cut);
    EXPECT_FALSE(g_face_has_vertex(f1, cut));  // m is also used by f2, a level face
    EXPECT_TRUE(g_face_has_vertex(f2, cut));
    f1->flags &= ~G_FACE_CUTTER_COPY;
    EXPECT_EQ(geom_check(solid, false), "");
    g_solid_free(solid);
}

TEST(GSolid, RitterSphere) {
    g_solid* solid = g_solid_alloc();
    float r = -1;
    vector3 c = {9, 9, 9};
    g_solid_compute_bounds(solid, &r, &c);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(c.x, 0.0f);
    for (int i = 0; i < 3; ++i) geom_vertex(solid, 2, 3, 4);  // welded into one
    vector3 same = {2, 3, 4};
    g_solid_add_vertex(solid, &same);
    g_solid_compute_bounds(solid, &r, &c);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(c.x, 2.0f);
    g_solid_free(solid);

    solid = g_solid_alloc();
    const vector3 points[] = {{-5, 0, 0}, {5, 0, 0}, {0, 1, 0}, {0, 0, 6}, {1, 1, 1}};
    for (const vector3& p : points) geom_vertex(solid, p.x, p.y, p.z);
    g_solid_compute_bounds(solid, &r, &c);
    for (const vector3& p : points) EXPECT_LE(vector_distance(&p, &c), r + 1e-4f);
    EXPECT_LT(r, 6.5f);
    g_solid_free(solid);
}

TEST(GSolid, FloatingPieceIsCountedAndRemovedAlone) {
    g_solid* solid = g_solid_alloc();
    g_room* hall = geom_box_room(solid, {0, 0, 0}, {10, 10, 10});
    // A carvable child room: a wall patch that touches the hall's floor, and a ring of two
    // faces cut free in mid-air that shares no vertex with anything.
    g_room* carved = g_room_alloc(solid);
    g_room_set_detail(carved, solid, true);
    carved->flags |= G_ROOM_CARVABLE;
    g_room_list_add(&hall->child_rooms, carved);
    vector3 patch[4] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};  // across the floor's edge
    kit_solid_face(solid, carved, patch, 4, nullptr);
    vector3 ring1[3] = {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    vector3 ring2[3] = {{6, 5, 5}, {6, 6, 5}, {5, 6, 5}};
    kit_solid_face(solid, carved, ring1, 3, nullptr);
    kit_solid_face(solid, carved, ring2, 3, nullptr);
    int32_t vertices_before = solid->vertex_count;
    int32_t faces_before = g_face_pool_in_use();

    EXPECT_EQ(g_solid_count_floating_pieces(solid, carved), 1);
    int labelled = 0;
    for (g_face* f = carved->faces; f != nullptr; f = f->next) labelled += f->piece_label == 0;
    EXPECT_EQ(labelled, 2);
    vector3 min, max;
    EXPECT_FALSE(g_solid_remove_floating_piece(solid, carved, 1, &min, &max));
    ASSERT_TRUE(g_solid_remove_floating_piece(solid, carved, 0, &min, &max));
    EXPECT_FLOAT_EQ(min.x, 5.0f - 2 * GEOM_EPSILON);
    EXPECT_FLOAT_EQ(max.y, 6.0f + 2 * GEOM_EPSILON);
    EXPECT_EQ(carved->face_count, 1);
    EXPECT_EQ(g_face_pool_in_use(), faces_before - 2);
    EXPECT_EQ(solid->vertex_count, vertices_before - 4);
    EXPECT_EQ(g_solid_count_floating_pieces(solid, carved), 0);
    // A regular room is held by its own faces, so the hall itself is never a floating piece.
    EXPECT_EQ(g_solid_count_floating_pieces(solid, hall), 0);
    EXPECT_EQ(geom_check(solid, false), "");
    g_solid_free(solid);
}

TEST(GSolid, FaceAgainstBoxAndClosestPoint) {
    g_solid* solid = g_solid_alloc();
    vector3 q[4] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
    g_face* f = kit_solid_face(solid, nullptr, q, 4, nullptr);
    struct Case {
        vector3 lo, hi;
        bool touches;
    } cases[] = {
        {{1, -1, 1}, {2, 1, 2}, false},        // over the middle: no corner or edge inside
        {{-1, -1, 1}, {1, 1, 2}, true},        // across an edge
        {{-1, -1, -1}, {0.5f, 1, 0.5f}, true}, // holds the first corner
        {{1, 0.5f, 1}, {2, 1, 2}, false},      // does not reach the plane
        {{-2, -1, -2}, {-1, 1, 5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(g_face_touches_box(f, &c.lo, &c.hi), c.touches) << c.lo.x << " " << c.lo.z;
    f->flags |= G_FACE_NOT_TOUCHING;
    EXPECT_FALSE(g_face_touches_box(f, &cases[1].lo, &cases[1].hi));

    vector3 out;
    vector3 over = {1, 5, 3};
    g_face_closest_point(f, &over, &out);
    EXPECT_NEAR(out.x, 1, 1e-5);
    EXPECT_NEAR(out.y, 0, 1e-5);
    vector3 beyond = {6, 2, 2};
    g_face_closest_point(f, &beyond, &out);
    EXPECT_NEAR(out.x, 4, 1e-5);
    EXPECT_NEAR(out.z, 2, 1e-5);
    g_solid_free(solid);
}

namespace {

std::vector<vector3> list_positions(const g_solid* solid) {
    std::vector<vector3> out;
    for (const g_vertex* v = solid->vertices; v != nullptr; v = v->next) out.push_back(v->position);
    return out;
}

// What a walk down the list keeps: the used vertices, in list order.
std::vector<vector3> used_positions(const g_solid* solid) {
    std::vector<vector3> out;
    for (const g_vertex* v = solid->vertices; v != nullptr; v = v->next) {
        if (v->uses != nullptr) out.push_back(v->position);
    }
    return out;
}

bool same(const std::vector<vector3>& a, const std::vector<vector3>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
    }
    return true;
}

}  // namespace

// The sweep of unused vertices answers from the vertex watch once a solid has been swept whole:
// it must free exactly what the walk down the list frees, leave the list in order with its back
// links, and leave other solids' vertices alone; a watch that filled up sends it back to the walk.
TEST(GSolid, UnusedVertexSweepFreesWhatTheListWalkFrees) {
    int32_t baseline = g_vertex_pool_in_use();
    g_solid* solid = g_solid_alloc();
    g_solid* other = g_solid_alloc();
    vector3 stray = {9, 9, 9};
    g_solid_add_vertex(solid, &stray);
    g_room* room = geom_box_room(solid, {0, 0, 0}, {4, 4, 4});
    g_solid_add_vertex(solid, &stray);
    g_solid_add_vertex(other, &stray);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round == 1) {
            // Three faces round one corner go: that corner loses every use.
            for (int k = 0; k < 3 && room->faces != nullptr; ++k) g_face_free(room->faces);
            vector3 late = {7, 7, 7};
            g_solid_add_vertex(solid, &late);
        }
        if (round == 2) {
            // Fill the watch with another solid's vertices: the sweep walks the list again.
            for (int k = 0; k < 17000; ++k) {
                vector3 p = {float(k), 100, 0};
                g_solid_add_vertex(other, &p);
            }
            g_face_free(room->faces);
        }
        std::vector<vector3> expected = used_positions(solid);
        int32_t other_count = other->vertex_count;
        g_solid_free_unused_vertices(solid);
        EXPECT_TRUE(same(list_positions(solid), expected)) << list_positions(solid).size() << " against " << expected.size();
        EXPECT_EQ(solid->vertex_count, int32_t(expected.size()));
        EXPECT_EQ(other->vertex_count, other_count);
        const g_vertex* before = nullptr;
        for (const g_vertex* v = solid->vertices; v != nullptr; before = v, v = v->next) {
            EXPECT_EQ(v->prev, before);
            EXPECT_EQ(v->owner, solid);
        }
    }
    g_solid_free_unused_vertices(other);
    EXPECT_EQ(other->vertex_count, 0);
    g_solid_free(other);
    g_solid_free(solid);
    EXPECT_EQ(g_vertex_pool_in_use(), baseline);
}

namespace {

int32_t unused_by_walk(const g_solid* solid) {
    int32_t n = 0;
    for (const g_vertex* v = solid->vertices; v != nullptr; v = v->next) n += v->uses == nullptr;
    return n;
}

}  // namespace

// A sweep from a mark of the watch looks only at the vertices noted since, and only when those
// are all the solid's unused ones (its count says); otherwise it is the whole sweep. Either way it
// frees what the walk down the list frees, and the count follows every change of the use lists.
TEST(GSolid, UnusedVertexSweepSinceAMarkFreesWhatTheListWalkFrees) {
    struct step {
        const char* name;
        bool stray_before_mark;   // a vertex left unused before the mark
        int faces_freed;          // faces of the room freed after it
        bool move_corner;         // a corner moved from one face to another after it
    };
    for (const step& s : {step{"nothing changed", false, 0, false}, step{"faces freed after the mark", false, 3, false},
                          step{"a stray from before the mark", true, 3, false},
                          step{"a corner moved between faces", false, 1, true}}) {
        SCOPED_TRACE(s.name);
        int32_t baseline = g_vertex_pool_in_use();
        g_solid* solid = g_solid_alloc();
        g_room* room = geom_box_room(solid, {0, 0, 0}, {4, 4, 4});
        vector3 stray = {9, 9, 9};
        if (s.stray_before_mark) g_solid_add_vertex(solid, &stray);
        EXPECT_EQ(solid->unused_vertices, unused_by_walk(solid));
        g_vertex_watch_mark mark = g_vertex_watch_mark_now();
        for (int k = 0; k < s.faces_freed && room->faces != nullptr; ++k) g_face_free(room->faces);
        if (s.move_corner) {
            // A corner on a vertex of its own, so the move empties its use list and fills it again.
            g_face* from = room->faces;
            g_face* to = from->next;
            vector3 own = {2, 2, 5};
            g_face_vertex* corner = g_face_add_vertex(from, g_solid_add_vertex(solid, &own), 0, 0, 255, 255, 255, 255);
            g_face_move_vertex(to, from, corner);
        }
        vector3 late = {7, 7, 7};
        g_solid_add_vertex(solid, &late);
        EXPECT_EQ(solid->unused_vertices, unused_by_walk(solid));
        std::vector<vector3> expected = used_positions(solid);
        g_solid_free_unused_vertices_since(solid, &mark);
        EXPECT_TRUE(same(list_positions(solid), expected)) << list_positions(solid).size() << " against " << expected.size();
        EXPECT_EQ(solid->unused_vertices, 0);
        g_solid_free(solid);
        EXPECT_EQ(g_vertex_pool_in_use(), baseline);
    }
}
