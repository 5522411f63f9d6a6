// Bounding-box trees over faces (g_bbox, pool "g_bbox" of 6,000): every room keeps one; built by
// splitting at box centres (leaves of 16 faces or fewer), grown by inserting subtrees, pruned of
// empty nodes. The faces are filed in the nodes, never owned by them. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct g_face;

constexpr int32_t G_BBOX_POOL_SIZE = 6000;
constexpr int32_t G_BBOX_LEAF_FACES = 16;

struct g_bbox {
    vector3 min;
    vector3 max;
    g_face* faces;         // linked through the face's next_in_bbox
    int32_t face_count;
    g_bbox* straddle;
    g_bbox* first;         // upper half after a split; previous contents after an insertion
    g_bbox* second;
    uint32_t mark;         // scratch of the carve's survey
};

g_bbox* g_bbox_alloc();
void g_bbox_free_tree(g_bbox* node);
int32_t g_bbox_pool_free_count();
int32_t g_bbox_pool_reset_peak();
int32_t g_bbox_pool_in_use();

void g_bbox_compute_box(g_bbox* node);
int32_t g_bbox_tree_fill(g_bbox* root, g_face* room_faces);
void g_bbox_tree_split(g_bbox* node, int32_t depth);
void g_bbox_tree_insert(g_bbox* root, g_bbox* subtree);
void g_bbox_tree_build(g_bbox* root, g_face* room_faces);
// The same over a list of faces, for a caller that knows which of a room's faces can be new.
void g_bbox_tree_build_faces(g_bbox* root, g_face* const* faces, int32_t count);
void g_bbox_tree_prune(g_bbox* parent, g_bbox* node);
bool g_face_inside_box(const g_face* face, const vector3* min, const vector3* max);

// Bumped by every change to a tree, to the geometry of a face that is or has been in a room
// (corners, plane, bounds), by every such face freed and by every vertex freed while faces use
// it: what the carve notes of a room is valid while it stands still.
extern uint32_t G_geometry_generation;
// Query-side copies of the trees read each node under a reader number (below
// G_BBOX_READERS): a change at a node puts out of date only the copy that read it, so a carve
// into one room leaves the other rooms' copies standing. A change that names no node puts
// every copy out of date.
constexpr int32_t G_BBOX_READERS = 4096;
extern uint32_t G_geometry_everywhere;
inline void g_geometry_changed() {
    ++G_geometry_generation;
    ++G_geometry_everywhere;
}
// A change at a node (or, for null, at a face filed in no tree, which no copy holds).
void g_geometry_changed_at(const g_bbox* node);
void g_bbox_set_reader(const g_bbox* node, int32_t reader);
// Moves on at every change at a node the reader read, and at every change everywhere.
extern uint32_t G_bbox_reader_changes[G_BBOX_READERS];
inline uint32_t g_bbox_reader_changes(int32_t reader) { return G_geometry_everywhere + G_bbox_reader_changes[reader]; }

// Count of tree insertions, for the carve statistics.
extern int32_t G_bbox_insert_count;
