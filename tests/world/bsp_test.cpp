// The BSP tree over see-through faces: build, the sorted walk from both sides, cuts, callbacks
// and the end-of-frame prune.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/matrix.h"
#include "objects/mover_brush.h"
#include "tests/graphics/gr_view_test_support.h"
#include "tools/kit/solid_builder.h"
#include "world/bbox_tree.h"
#include "world/bsp.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// Two rooms share one box: glass is a detail room of the hall, so a sort asked for the hall alone
// also returns the faces in glass. A typical test puts see-through faces in glass, builds the
// tree, sets the view and then asks for the order, which runs from farthest to nearest. What a
// frame adds to the tree stays there until g_solid_free_queued.
struct BspTest : view_test_fixture {
    g_solid* solid = nullptr;
    g_room* hall = nullptr;
    g_room* glass = nullptr;
    void SetUp() override {
        view_test_fixture::SetUp();
        solid = g_solid_alloc();
        vector3 lo = {-20, -20, -20}, hi = {20, 20, 40};
        hall = g_room_alloc_box(solid, &lo, &hi);
        glass = g_room_alloc_box(solid, &lo, &hi);
        g_room_set_detail(glass, solid, true);
        glass->parent_room = hall;
    }
    void TearDown() override {
        // Clears what a test's frame left in the tree, then builds with no solid, so the tree
        // holds no refs to faces when the solid is freed.
        g_solid_free_queued();
        bsp_build(nullptr);
        g_solid_free(solid);
        view_test_fixture::TearDown();
    }
    // A see-through quad at z over x and y in [-w, w], looking toward toward_z.
    g_face* window(float z, float w, float toward_z, g_room* room = nullptr) {
        vector3 c[4] = {{-w, -w, z}, {w, -w, z}, {w, w, z}, {-w, w, z}};
        vector3 toward = {0, 0, z + toward_z};  // a point the face looks at
        g_face* f = kit_solid_face(solid, room ? room : glass, c, 4, &toward);
        f->flags |= G_FACE_SORTED;
        return f;
    }
    std::vector<float> order_z() {
        g_room* rooms[1] = {hall};
        bsp_sorted_item items[64];
        int32_t n = bsp_sorted_order(rooms, 1, items, 64);
        std::vector<float> z;
        // Callbacks have no face and show up as -1000, so an unexpected one breaks the comparison.
        // Rounding hides small differences in the bounds.
        for (int32_t i = 0; i < n; ++i) z.push_back(items[i].face ? std::round(items[i].face->bounds_min.z) : -1000.0f);
        return z;
    }
    static matrix3 facing(vector3 forward) {
        matrix3 m;
        matrix_from_unit_forward(&m, &forward);
        return m;
    }
    // A mover brush of one see-through face at z = 7, turned to face +z; its solid is the caller's.
    static mover_brush_object see_through_brush() {
        g_solid* brush_solid = g_solid_alloc();
        vector3 c[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        vector3 toward = {0, 0, -1};
        kit_solid_face(brush_solid, nullptr, c, 4, &toward)->flags |= G_FACE_SORTED;
        mover_brush_object brush{};
        brush.world.solid = brush_solid;
        brush.head.position = {0, 0, 7};
        brush.head.orientation = facing({0, 0, 1});
        return brush;
    }
};

int32_t tree_nodes(const bsp_node* n) {
    if (n == nullptr) return 0;
    return 1 + tree_nodes(n->front) + tree_nodes(n->back);
}

int32_t tree_refs(const bsp_node* n) {
    if (n == nullptr) return 0;
    return n->ref_count + tree_refs(n->front) + tree_refs(n->back);
}

}  // namespace

TEST_F(BspTest, NoSeeThroughFacesGivesTheEmptyRootAndCallbacksBySide) {
    vector3 c[4] = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    kit_solid_face(solid, glass, c, 4, nullptr);  // opaque
    view_test_setup({0, 0, 0});
    ASSERT_TRUE(bsp_build(solid));
    const bsp_node* root = bsp_root();
    EXPECT_EQ(root->ref_count, 0);
    EXPECT_EQ(root->plane.normal.x, 0.0f);
    EXPECT_EQ(root->plane.normal.y, 1.0f);
    EXPECT_EQ(root->plane.normal.z, 0.0f);
    EXPECT_EQ(root->plane.d, 1000.0f);
    // The empty root's plane is y = -1000, with a point in front where y + 1000 is positive. The
    // first point gives 0 + 1000 = 1000 and goes to the front, the second gives -2000 + 1000 =
    // -1000 and goes to the back.
    vector3 above = {0, 0, 1}, below = {0, -2000, 1};
    ASSERT_NE(bsp_insert_draw_callback(1, nullptr, &above, 1, 0), nullptr);
    ASSERT_NE(bsp_insert_draw_callback(2, nullptr, &below, 1, 0), nullptr);
    ASSERT_NE(root->front, nullptr);
    ASSERT_NE(root->back, nullptr);
    EXPECT_EQ(root->front->kind, 6u);
    EXPECT_EQ(root->front->callbacks->object, 1);
    EXPECT_EQ(root->back->callbacks->object, 2);
}

TEST_F(BspTest, ParallelWindowsDrawFarFirstFromBothSides) {
    // Each window has a face toward each side.
    window(5, 2, -1);
    window(5, 2, 1);
    window(10, 2, -1);
    window(10, 2, 1);
    ASSERT_TRUE(bsp_build(solid));
    view_test_setup({0, 0, 0});
    // Four faces are in the tree but two come out: those that look away from the camera are left
    // out.
    EXPECT_EQ(order_z(), (std::vector<float>{10, 5}));
    matrix3 back = facing({0, 0, -1});
    view_test_setup({0, 0, 15}, 90.0f, &back);
    EXPECT_EQ(order_z(), (std::vector<float>{5, 10}));
}

TEST_F(BspTest, StraddlingFacesAreCutAtBuildWithInterpolatedCorners) {
    // Two crossing windows: whichever splits, the other is cut in two along its plane.
    window(5, 2, -1);
    // Stands at x = 0 from z = 3 to 7, so it and the window at z = 5 cross in the middle of both.
    vector3 c[4] = {{0, -2, 3}, {0, -2, 7}, {0, 2, 7}, {0, 2, 3}};
    vector3 toward = {-1, 0, 0};
    g_face* side = kit_solid_face(solid, glass, c, 4, &toward);
    side->flags |= G_FACE_SORTED;
    side->texture = 7;
    for (g_face* f = glass->faces; f != nullptr; f = f->next) {
        f->texture = 7;
        g_face_vertex* v = f->ring;
        do {
            // Red is a linear function of position, so a corner made by the cut must fit the same
            // formula: at x = 0 and z = 5 it is 100 + 0 + 40 = 140. The corners given here run
            // from 100 to 180 and fit a byte.
            v->r = static_cast<uint8_t>(v->vertex->position.z * 20 + v->vertex->position.x * 10 + 40);
            v = v->next;
        } while (v != f->ring);
    }
    ASSERT_EQ(glass->face_count, 2);
    ASSERT_TRUE(bsp_build(solid));
    // One face stays whole and the other becomes two, with the cut face gone from the room.
    EXPECT_EQ(glass->face_count, 3);
    EXPECT_EQ(tree_refs(bsp_root()), 3);
    for (g_face* f = glass->faces; f != nullptr; f = f->next) {
        EXPECT_EQ(f->texture, 7);
        g_face_vertex* v = f->ring;
        do {
            const vector3& p = v->vertex->position;
            EXPECT_NEAR(v->r, p.z * 20 + p.x * 10 + 40, 1.0f) << p.x << " " << p.z;
            v = v->next;
        } while (v != f->ring);
    }
}

TEST_F(BspTest, CallbacksDrawFarthestFirstAndAfterFacesBehindThem) {
    window(5, 2, -1);
    ASSERT_TRUE(bsp_build(solid));
    view_test_setup({0, 0, 0});
    // Between the camera and the window: queued in the window's front leaf.
    for (int32_t i = 0; i < 3; ++i) {
        // Objects 10, 11 and 12 go at z = 1, 2 and 3, so drawing far to near gives 12, 11, 10.
        vector3 p = {0, 0, 1.0f + i};
        ASSERT_NE(bsp_insert_draw_callback(10 + i, nullptr, &p, 0.5f, 0), nullptr);
    }
    g_room* rooms[1] = {hall};
    bsp_sorted_item items[16];
    int32_t n = bsp_sorted_order(rooms, 1, items, 16);
    ASSERT_EQ(n, 4);
    EXPECT_NE(items[0].face, nullptr);
    EXPECT_EQ(items[1].callback->object, 12);
    EXPECT_EQ(items[2].callback->object, 11);
    EXPECT_EQ(items[3].callback->object, 10);
}

TEST_F(BspTest, ThePrunedTreeEqualsTheBuiltOne) {
    window(5, 2, -1);
    window(10, 2, -1);
    window(15, 2, -1);
    const int32_t solids = g_solid_pool_in_use();
    ASSERT_TRUE(bsp_build(solid));
    // Baseline for the prune: the counts after it must return to these, not to zero, because the
    // level's own nodes and refs stay.
    const bsp_pool_counts built = bsp_pools_in_use();
    const int32_t nodes = tree_nodes(bsp_root());
    view_test_setup({0, 0, 0});

    // A brush with a see-through face, moved and turned.
    mover_brush_object brush = see_through_brush();
    g_solid* brush_solid = brush.world.solid;
    bsp_add_placed_solid(brush.world.solid, &brush.head.position, &brush.head.orientation);
    for (int32_t i = 0; i < 5; ++i) {
        vector3 p = {0, 0, 3.0f * i};
        bsp_insert_draw_callback(i, nullptr, &p, 1, 0);
    }
    const bsp_pool_counts busy = bsp_pools_in_use();
    EXPECT_GT(busy.refs, built.refs);
    EXPECT_GT(busy.leaves, 0);
    EXPECT_EQ(busy.temp_solids, 1);
    // The brush face at z = 7 sorts between the windows at 10 and 5.
    g_room* rooms[1] = {hall};
    bsp_sorted_item items[32];
    int32_t n = bsp_sorted_order(rooms, 1, items, 32);
    std::vector<float> faces;
    for (int32_t i = 0; i < n; ++i)
        if (items[i].face) faces.push_back(std::round(items[i].face->bounds_min.z));
    EXPECT_EQ(faces, (std::vector<float>{15, 10, 7, 5}));

    // Ends the frame: besides the queued solids it takes the leaves, callbacks and copied faces
    // back out of the tree.
    g_solid_free_queued();
    const bsp_pool_counts after = bsp_pools_in_use();
    EXPECT_EQ(after.nodes, built.nodes);
    EXPECT_EQ(after.leaves, 0);
    EXPECT_EQ(after.refs, built.refs);
    EXPECT_EQ(after.callbacks, 0);
    EXPECT_EQ(after.temp_solids, 0);
    EXPECT_EQ(tree_nodes(bsp_root()), nodes);
    // The tree worked on a copy, so the brush's own solid is still the test's to free, and it must
    // go before the count is compared.
    g_solid_free(brush_solid);
    EXPECT_EQ(g_solid_pool_in_use(), solids);  // the frame's copy went with the prune
}

// The copies a frame makes of a mover's see-through faces are not level geometry: the rooms'
// query-side copies (kept while the geometry counter stands) must survive them, or every
// frame would rebuild them; a change to a room's face still moves the counter.
TEST_F(BspTest, AFramesMoverCopiesLeaveTheLevelGeometryAsItWas) {
    g_face* pane = window(5, 2, -1);
    ASSERT_TRUE(bsp_build(solid));
    view_test_setup({0, 0, 0});
    mover_brush_object brush = see_through_brush();
    g_solid* brush_solid = brush.world.solid;

    // Read after the brush's geometry is made, so only the frames' own work can move it.
    const uint32_t before = G_geometry_generation;
    for (int frame = 0; frame < 3; ++frame) {
        bsp_add_placed_solid(brush.world.solid, &brush.head.position, &brush.head.orientation);
        // Confirms that a copy was really made, without which an unchanged counter would prove
        // nothing.
        ASSERT_EQ(bsp_pools_in_use().temp_solids, 1);
        g_solid_free_queued();
    }
    EXPECT_EQ(G_geometry_generation, before);

    g_face_compute_plane(pane, nullptr);
    EXPECT_NE(G_geometry_generation, before);
    vector3 floor[4] = {{-9, -9, -9}, {9, -9, -9}, {9, 9, -9}, {-9, 9, -9}};
    vector3 up = {0, 0, 0};
    g_face* plain = kit_solid_face(solid, hall, floor, 4, &up);
    // Read again after the add, so the next check sees the free alone.
    const uint32_t added = G_geometry_generation;
    g_face_free(plain);
    EXPECT_NE(G_geometry_generation, added);
    g_solid_free(brush_solid);
}

TEST_F(BspTest, FullPoolsRefuseCleanly) {
    window(5, 2, -1);
    ASSERT_TRUE(bsp_build(solid));
    view_test_setup({0, 0, 0});
    vector3 p = {0, 0, 1};
    // Each accepted callback takes one pool entry, and a null return marks the full pool, so taken
    // ends at the number that fitted.
    int32_t taken = 0;
    while (bsp_insert_draw_callback(taken, nullptr, &p, 1, 0) != nullptr) ++taken;
    EXPECT_EQ(taken, BSP_CALLBACK_POOL_SIZE);
    // The lookup also takes the face's ref out of the tree. The root holds the one window, so the
    // first call returns it and leaves zero refs, and a second call for the same face finds
    // nothing.
    EXPECT_EQ(bsp_find_face_leaf(solid, glass->faces), bsp_root());
    EXPECT_EQ(bsp_root()->ref_count, 0);
    EXPECT_EQ(bsp_find_face_leaf(solid, glass->faces), nullptr);
}
