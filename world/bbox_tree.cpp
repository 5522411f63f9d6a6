// Bounding-box trees over faces: split, insert, prune and free.
#include "world/bbox_tree.h"

#include <initializer_list>

#include "core/bbox.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "world/face.h"

int32_t G_bbox_insert_count = 0;
uint32_t G_geometry_generation = 0;
uint32_t G_geometry_everywhere = 0;
uint32_t G_bbox_reader_changes[G_BBOX_READERS];

namespace {

fixed_pool<g_bbox, G_BBOX_POOL_SIZE> Bbox_pool("g_bbox");
// Indexed by pool slot. The shift by one lets zeroed storage mean no reader: reader 5 is kept as
// 6, and a change at its nodes counts in G_bbox_reader_changes[5].
int32_t Bbox_reader[G_BBOX_POOL_SIZE];   // reader + 1; 0 for none

void pool_stats_handler() {}
CONSOLE_COMMAND(Cmd_g_bbox_pool, "g_bbox_pool", "Shows g_solid bbox pool stats", pool_stats_handler);

float& axis_ref(vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
float axis_of(const vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool box_holds(const vector3& lo, const vector3& hi, const g_face* f) {
    return f->bounds_min.x >= lo.x && f->bounds_min.y >= lo.y && f->bounds_min.z >= lo.z &&
           f->bounds_max.x <= hi.x && f->bounds_max.y <= hi.y && f->bounds_max.z <= hi.z;
}

// 0 upper, 1 lower, 2 straddling.
int side_of(const g_face* f, const vector3 half[2][2]) {
    // A face lying flat on the split plane fits both halves, because box_holds accepts touching
    // bounds; testing the upper half first settles it there.
    if (box_holds(half[0][0], half[0][1], f)) return 0;
    if (box_holds(half[1][0], half[1][1], f)) return 1;
    return 2;
}

// Doesn't unlink the face from a list it is already in, so callers hand over faces that are loose
// or whose old list has been detached.
void push_face(g_bbox* node, g_face* f) {
    g_geometry_changed_at(node);
    f->next_in_bbox = node->faces;
    node->faces = f;
    f->bbox_node = node;
    node->face_count += 1;
}

bool strictly_inside(const g_bbox* inner, const g_bbox* outer) {
    return inner->min.x > outer->min.x && inner->min.y > outer->min.y && inner->min.z > outer->min.z &&
           inner->max.x < outer->max.x && inner->max.y < outer->max.y && inner->max.z < outer->max.z;
}

}  // namespace

void g_geometry_changed_at(const g_bbox* node) {
    ++G_geometry_generation;
    if (node == nullptr) return;
    int32_t slot = fixed_pool_index_of(&Bbox_pool, node);
    if (slot >= 0 && Bbox_reader[slot] > 0) ++G_bbox_reader_changes[Bbox_reader[slot] - 1];
}

void g_bbox_set_reader(const g_bbox* node, int32_t reader) {
    int32_t slot = fixed_pool_index_of(&Bbox_pool, node);
    if (slot >= 0 && reader >= 0 && reader < G_BBOX_READERS) Bbox_reader[slot] = reader + 1;
}

g_bbox* g_bbox_alloc() {
    ++G_geometry_generation;
    g_bbox* node = fixed_pool_take(&Bbox_pool);
    // Callers use the result without a null test, so running out has to end here.
    if (node == nullptr) fatal_error("Pool exceeded: %s", Bbox_pool.name);
    *node = g_bbox{};
    // Pool slots are reused: a reader left from the previous use would have changes here charged
    // to the wrong copy.
    Bbox_reader[fixed_pool_index_of(&Bbox_pool, node)] = 0;  // in no tree yet
    return node;
}

void g_bbox_free_tree(g_bbox* node) {
    if (node == nullptr) {
        ++G_geometry_generation;
        return;
    }
    g_geometry_changed_at(node);
    // Children go back first. The faces are left alone, so their bbox_node still names a freed
    // node until something rewrites it.
    g_bbox_free_tree(node->straddle);
    g_bbox_free_tree(node->first);
    g_bbox_free_tree(node->second);
    fixed_pool_give(&Bbox_pool, node);
}

int32_t g_bbox_pool_free_count() { return fixed_pool_free_count(&Bbox_pool); }
int32_t g_bbox_pool_reset_peak() { return fixed_pool_reset_peak(&Bbox_pool); }
int32_t g_bbox_pool_in_use() { return Bbox_pool.in_use; }

// Uses the node's own faces and not its children, so it has to run before a split hands the faces
// on. Without faces the box is a point at the origin.
void g_bbox_compute_box(g_bbox* node) {
    g_geometry_changed_at(node);
    node->min = node->max = {0, 0, 0};
    g_face* f = node->faces;
    if (f == nullptr) return;
    node->min = f->bounds_min;
    node->max = f->bounds_max;
    for (f = f->next_in_bbox; f != nullptr; f = f->next_in_bbox) {
        box_union(&node->min, &node->max, &f->bounds_min, &f->bounds_max);
    }
}

int32_t g_bbox_tree_fill(g_bbox* root, g_face* room_faces) {
    g_geometry_changed_at(root);
    // Files liquid and already filed faces too, unlike unfiled_gatherer, so the root has to be
    // empty and the faces in no other node.
    for (g_face* f = room_faces; f != nullptr; f = f->next) push_face(root, f);
    g_bbox_compute_box(root);
    g_bbox_tree_split(root, 0);
    return 0;
}

void g_bbox_tree_split(g_bbox* node, int32_t depth) {
    g_geometry_changed_at(node);
    vector3 centre = {(node->min.x + node->max.x) * 0.5f, (node->min.y + node->max.y) * 0.5f,
                      (node->min.z + node->max.z) * 0.5f};
    vector3 extent = {node->max.x - node->min.x, node->max.y - node->min.y, node->max.z - node->min.z};
    int axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > axis_of(extent, axis)) axis = 2;
    for (int attempt = 0; attempt < 4; ++attempt, axis = (axis + 1) % 3) {
        vector3 half[2][2] = {{node->min, node->max}, {node->min, node->max}};
        axis_ref(half[0][0], axis) = axis_of(centre, axis);
        axis_ref(half[1][1], axis) = axis_of(centre, axis);
        int32_t counts[3] = {0, 0, 0};
        // A side of 1 unit or less leaves the counts at zero, and the next test then ends the
        // split as it does for 16 faces or fewer.
        if (axis_of(extent, axis) > 1.0f) {
            for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) ++counts[side_of(f, half)];
        }
        if (counts[0] + counts[1] + counts[2] <= G_BBOX_LEAF_FACES) return;
        // Both halves must get a face. That keeps each child smaller than its parent, which ends
        // the recursion, since depth is just passed along. Of 17 faces with 6 upper, 8 lower and 3
        // straddling the node splits; with 14, 0 and 3 the next axis is tried.
        if (counts[0] < 1 || counts[1] < 1) continue;
        node->first = g_bbox_alloc();
        node->second = g_bbox_alloc();
        g_face* f = node->faces;
        // Detached first, because push_face overwrites next_in_bbox and adds to face_count.
        node->faces = nullptr;
        node->face_count = 0;
        while (f != nullptr) {
            g_face* next = f->next_in_bbox;
            int side = side_of(f, half);
            if (side == 2 && node->straddle == nullptr) node->straddle = g_bbox_alloc();
            push_face(side == 0 ? node->first : side == 1 ? node->second : node->straddle, f);
            f = next;
        }
        for (g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            g_bbox_compute_box(child);
            g_bbox_tree_split(child, depth + 1);
        }
        return;
    }
}

void g_bbox_tree_insert(g_bbox* root, g_bbox* subtree) {
    g_geometry_changed_at(root);
    g_bbox* node = root;
    vector3 c = {(subtree->min.x + subtree->max.x) * 0.5f, (subtree->min.y + subtree->max.y) * 0.5f,
                 (subtree->min.z + subtree->max.z) * 0.5f};
    // Each node passed on the way down strictly contains the subtree, so no ancestor has to grow;
    // just the node where the walk stops is widened below.
    while (node->first != nullptr && node->second != nullptr && strictly_inside(subtree, node)) {
        const vector3& m = node->first->min;
        node = (c.x > m.x && c.y > m.y && c.z > m.z) ? node->first : node->second;
    }
    // The old contents move to a new record while node keeps its address, so the parent's link and
    // the caller's root pointer stay valid.
    g_bbox* q = g_bbox_alloc();
    q->min = node->min;
    q->max = node->max;
    q->straddle = node->straddle;
    q->first = node->first;
    q->second = node->second;
    q->faces = node->faces;
    q->face_count = node->face_count;
    for (g_face* f = q->faces; f != nullptr; f = f->next_in_bbox) f->bbox_node = q;
    node->faces = nullptr;
    node->face_count = 0;
    box_union(&node->min, &node->max, &subtree->min, &subtree->max);
    node->straddle = nullptr;
    node->first = q;
    node->second = subtree;
    ++G_bbox_insert_count;
}

namespace {

// Files each face not yet in a node (liquid faces are never filed) in one new node, in turn.
struct unfiled_gatherer {
    g_bbox* node = nullptr;
    g_face** tail = nullptr;
    void offer(g_face* f) {
        if (f->bbox_node != nullptr || (f->flags & G_FACE_LIQUID)) return;
        if (node == nullptr) {
            node = g_bbox_alloc();
            tail = &node->faces;
        }
        // Marks the face as filed, so offering it again in the same pass adds nothing.
        f->bbox_node = node;
        f->next_in_bbox = nullptr;
        *tail = f;
        // Adds at the end, so the list keeps the order offered, where push_face reverses it.
        tail = &f->next_in_bbox;
        node->face_count += 1;
    }
};

void insert_gathered(g_bbox* root, g_bbox* node) {
    if (node == nullptr) return;  // nothing new to index
    // The box comes first: the split takes its centre and extent from it, and the insertion uses
    // it to find a place.
    g_bbox_compute_box(node);
    g_bbox_tree_split(node, 0);
    g_bbox_tree_insert(root, node);
}

}  // namespace

void g_bbox_tree_build_faces(g_bbox* root, g_face* const* faces, int32_t count) {
    g_geometry_changed_at(root);
    unfiled_gatherer g;
    for (int32_t i = 0; i < count; ++i) g.offer(faces[i]);
    insert_gathered(root, g.node);
}

void g_bbox_tree_build(g_bbox* root, g_face* room_faces) {
    g_geometry_changed_at(root);
    unfiled_gatherer g;
    for (g_face* f = room_faces; f != nullptr; f = f->next) g.offer(f);
    insert_gathered(root, g.node);
}

void g_bbox_tree_prune(g_bbox* parent, g_bbox* node) {
    g_geometry_changed_at(node);
    if (node == nullptr) return;
    // Children are pruned first, so a chain of empty nodes collapses from the bottom in one pass.
    g_bbox_tree_prune(node, node->straddle);
    g_bbox_tree_prune(node, node->first);
    g_bbox_tree_prune(node, node->second);
    // The root has no parent and stays, as does a node with faces or with two or more children. An
    // empty node with one child is replaced by that child; with none, the parent's link becomes
    // null.
    if (parent == nullptr || node->face_count != 0) return;
    int children = (node->straddle != nullptr) + (node->first != nullptr) + (node->second != nullptr);
    if (children > 1) return;
    g_bbox* child = node->straddle ? node->straddle : node->first ? node->first : node->second;
    if (parent->straddle == node) parent->straddle = child;
    else if (parent->first == node) parent->first = child;
    else if (parent->second == node) parent->second = child;
    fixed_pool_give(&Bbox_pool, node);
}

// Strict on all sides: a face touching the box's boundary is outside, where box_holds would accept
// it.
bool g_face_inside_box(const g_face* face, const vector3* min, const vector3* max) {
    return face->bounds_min.x > min->x && face->bounds_min.y > min->y && face->bounds_min.z > min->z &&
           face->bounds_max.x < max->x && face->bounds_max.y < max->y && face->bounds_max.z < max->z;
}
