/*
 * Builds box trees over the faces of a room and checks their shape: when a node splits, how later
 * faces join an existing tree, and what pruning leaves. The fixture gives a test one solid with
 * one room and compares the number of box nodes in use before and after, so a leaked node fails
 * the test. Faces are laid down first, because the build works from the room's face list. The last
 * test stands apart and follows the list of faces that use a vertex.
 */
#include "world/bbox_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "geom_check.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

struct GBbox : testing::Test {
    g_solid* solid = nullptr;
    g_room* room = nullptr;
    int32_t nodes_before = 0;
    void SetUp() override {
        nodes_before = g_bbox_pool_in_use();
        solid = g_solid_alloc();
        room = g_room_alloc(solid);
    }
    void TearDown() override {
        g_solid_free(solid);
        EXPECT_EQ(g_bbox_pool_in_use(), nodes_before);
    }
    // A small square tile on the floor at (x, z), facing up.
    g_face* tile(float x, float z, float size = 0.5f) {
        vector3 c[4] = {{x, 0, z}, {x, 0, z + size}, {x + size, 0, z + size}, {x + size, 0, z}};
        // A point above the tile, not a direction; the face is turned to look at it.
        vector3 up = {x, 10, z};
        return kit_solid_face(solid, room, c, 4, &up);
    }
    int count_nodes(const g_bbox* n) {
        return n == nullptr ? 0 : 1 + count_nodes(n->straddle) + count_nodes(n->first) + count_nodes(n->second);
    }
};

}  // namespace

// Tiles sit 2 apart along x and are 0.5 wide, so a plane across x can part them without touching
// one. Sixteen stay in one node; the tile at x = 32 makes seventeen, and the root then hands its
// faces down to its children.
TEST_F(GBbox, SixteenFacesStayALeafSeventeenSplitAlongTheWall) {
    for (int i = 0; i < 16; ++i) tile(2.0f * i, 0);
    g_room_build_bbox_tree(room);
    EXPECT_EQ(count_nodes(room->bbox_tree), 1);
    EXPECT_EQ(room->bbox_tree->face_count, 16);
    tile(32, 0);
    g_room_build_bbox_tree(room);
    const g_bbox* root = room->bbox_tree;
    ASSERT_NE(root->first, nullptr);
    ASSERT_NE(root->second, nullptr);
    EXPECT_EQ(root->face_count, 0);
    int straddling = root->straddle ? root->straddle->face_count : 0;
    EXPECT_EQ(root->first->face_count + root->second->face_count + straddling, 17);
    EXPECT_GT(root->first->min.x, root->second->max.x);  // first holds the upper half of x
    EXPECT_EQ(geom_check(solid, false), "");
}

TEST_F(GBbox, StraddlersAndSmallNodesStayLeaves) {
    // 17 slanted quads spanning the box on every axis: no axis separates them.
    for (int i = 0; i < 17; ++i) {
        float o = 0.001f * i;
        vector3 c[4] = {{-10 + o, -10, -10}, {10 + o, -10, -10}, {10 + o, 10, 10}, {-10 + o, 10, 10}};
        kit_solid_face(solid, room, c, 4, nullptr);
    }
    g_room_build_bbox_tree(room);
    EXPECT_EQ(count_nodes(room->bbox_tree), 1);
    g_solid_free(solid);
    solid = g_solid_alloc();
    room = g_room_alloc(solid);
    // Twenty faces are more than the sixteen that stayed a leaf above, yet the row ends at 0.04 *
    // 19 + 0.03 = 0.79, so size alone keeps the node whole.
    for (int i = 0; i < 20; ++i) tile(0.04f * i, 0, 0.03f);  // under 1.0 across on every axis
    g_room_build_bbox_tree(room);
    EXPECT_EQ(count_nodes(room->bbox_tree), 1);
}

TEST_F(GBbox, InsertOutsideTheRootAndPruneKeepEveryFaceOnce) {
    for (int i = 0; i < 40; ++i) tile(2.0f * (i % 8), 2.0f * (i / 8));
    g_room_build_bbox_tree(room);
    EXPECT_EQ(geom_check(solid, false), "");
    g_bbox* root = room->bbox_tree;
    vector3 old_min = root->min;

    // New faces beyond the root's box: the root becomes the split point.
    for (int i = 0; i < 5; ++i) tile(100.0f + i, 100.0f);
    int32_t inserts = G_bbox_insert_count;
    // The whole list goes in, old faces included; the build takes just the five the tree does not
    // hold yet, in one insertion.
    g_bbox_tree_build(root, room->faces);
    EXPECT_EQ(G_bbox_insert_count, inserts + 1);
    EXPECT_EQ(root->face_count, 0);
    EXPECT_EQ(root->straddle, nullptr);
    ASSERT_NE(root->second, nullptr);
    EXPECT_EQ(root->second->face_count, 5);
    EXPECT_FLOAT_EQ(root->first->min.x, old_min.x);
    EXPECT_GT(root->max.x, 100.0f);
    EXPECT_EQ(geom_check(solid, false), "");
    g_bbox_tree_build(root, room->faces);  // nothing new: no change
    EXPECT_EQ(G_bbox_insert_count, inserts + 1);

    // Remove faces until some nodes are empty, then prune.
    int removed = 0;
    for (g_face* f = room->faces; f != nullptr;) {
        g_face* next = f->next;
        // Passes the columns at x = 0, 2, 4 and 6 with five rows each, so 20 of the 45 faces go.
        if (f->bounds_min.x < 7.0f && removed < 30) {
            g_face_free(f);
            ++removed;
        }
        f = next;
    }
    g_bbox_tree_prune(nullptr, root);
    std::map<const g_bbox*, int> seen;
    std::function<void(const g_bbox*, bool)> walk = [&](const g_bbox* n, bool is_root) {
        if (n == nullptr) return;
        int children = (n->straddle != nullptr) + (n->first != nullptr) + (n->second != nullptr);
        // An empty node may stay only if it joins two or more children; the root is exempt, since
        // the room itself points at it.
        if (!is_root) {
            EXPECT_FALSE(n->face_count == 0 && children < 2) << "empty node left after pruning";
        }
        walk(n->straddle, false);
        walk(n->first, false);
        walk(n->second, false);
    };
    walk(root, true);
    EXPECT_EQ(geom_check(solid, false), "");
}

TEST_F(GBbox, InsertIntoALeafRootMovesItsFacesToTheNewFirstChild) {
    for (int i = 0; i < 5; ++i) tile(2.0f * i, 0);
    g_room_build_bbox_tree(room);
    g_bbox* root = room->bbox_tree;
    ASSERT_EQ(root->face_count, 5);
    // Eight faces in all are too few for a split by count, so the second child comes from the new
    // tiles lying outside the root's box.
    for (int i = 0; i < 3; ++i) tile(50.0f + i, 50.0f);
    g_bbox_tree_build(root, room->faces);
    EXPECT_EQ(root->face_count, 0);
    ASSERT_NE(root->first, nullptr);
    EXPECT_EQ(root->first->face_count, 5);
    EXPECT_EQ(root->second->face_count, 3);
    EXPECT_EQ(geom_check(solid, false), "");
}

TEST(GVertex, UseListHoldsOneCornerPerFace) {
    int32_t before = g_vertex_pool_in_use();
    g_solid* solid = g_solid_alloc();
    vector3 p = {1, 2, 3};
    g_vertex* v = g_solid_add_vertex(solid, &p);
    EXPECT_EQ(g_vertex_use_count(v), 0);
    EXPECT_EQ(g_vertex_use_face(v, 0), nullptr);
    g_face a = {};
    g_face* f1 = g_solid_add_face(solid, &a);
    g_face* f2 = g_solid_add_face(solid, &a);
    // Adding the corner to its face also enters it in the vertex's use list, which is why the
    // count below is 2 without a direct add.
    g_face_vertex* c1 = g_face_add_vertex(f1, v, 0, 0, 0, 0, 0, 255);
    g_face_vertex* c2 = g_face_add_vertex(f2, v, 0, 0, 0, 0, 0, 255);
    g_vertex_use_add(v, f1, c1);  // the same corner again
    EXPECT_EQ(g_vertex_use_count(v), 2);
    EXPECT_EQ(g_vertex_use_count_face(v, f1), 1);
    EXPECT_EQ(g_vertex_use_face(v, 1), f2);
    EXPECT_EQ(g_vertex_use_index(v, f2), 1);
    // Removal closes the gap, so f2 moves from index 1 to 0, and clears the corner's link to its
    // face.
    g_vertex_use_remove(v, f1, c1);
    EXPECT_EQ(g_vertex_use_count(v), 1);
    EXPECT_EQ(c1->face, nullptr);
    EXPECT_EQ(g_vertex_use_index(v, f1), -1);
    g_vertex_use_add(v, f1, c1);
    EXPECT_EQ(g_vertex_use_index(v, f1), 1);  // appended after the last entry
    (void)c2;
    g_vertex_set_mark(v, 1);
    EXPECT_EQ(g_vertex_mark(v), 1);
    g_solid_free(solid);
    EXPECT_EQ(g_vertex_pool_in_use(), before);
}
