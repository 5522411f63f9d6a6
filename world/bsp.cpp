// The BSP tree for sorted drawing. Every take from a pool is checked: a node that cannot get a
// child keeps its references, a piece without a reference is left out of the sorted draw, and
// brushes past the temporary-solid array are not filed this frame.
#include "world/bsp.h"

#include <algorithm>
#include <climits>

#include "core/intersect.h"
#include "core/matrix.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// A fixed pool with a stack of free pointers. Nothing can be taken before reset, as free_count
// starts at 0, and in_use would then report N. give doesn't check its argument, so a record must
// come back once and to the pool it came from.
template <typename T, int32_t N>
struct record_pool {
    T items[N];
    T* free_list[N];
    int32_t free_count = 0;
    void reset() {
        free_count = N;
        for (int32_t i = 0; i < N; ++i) free_list[i] = &items[N - 1 - i];
    }
    T* take() {
        if (free_count == 0) return nullptr;
        T* t = free_list[--free_count];
        *t = T{};
        return t;
    }
    void give(T* t) { free_list[free_count++] = t; }
    int32_t in_use() const { return N - free_count; }
};

// Partition nodes and callback leaves are the same type from separate pools; kind tells prune
// which pool gets a record back.
record_pool<bsp_node, BSP_NODE_POOL_SIZE> Nodes;
record_pool<bsp_node, BSP_LEAF_POOL_SIZE> Leaves;
record_pool<bsp_face_ref, BSP_FACE_REF_POOL_SIZE> Refs;
record_pool<bsp_callback, BSP_CALLBACK_POOL_SIZE> Callbacks;
// World-space copies owned here until g_solid_free_queued or bsp_build frees them; temporary
// references in the tree point to their faces.
g_solid* Temp_solids[BSP_TEMP_SOLIDS_MAX];
int32_t Temp_count;
bsp_node* Root;
bool Pools_ready;

void ensure_pools() {
    if (Pools_ready) return;
    Nodes.reset();
    Leaves.reset();
    Refs.reset();
    Callbacks.reset();
    Pools_ready = true;
}

const vector3& corner_position(const g_face_vertex* c) { return c->vertex->position; }

float plane_distance(const ::plane& p, const vector3& v) { return vector_dot(&p.normal, &v) + p.d; }

// Needs a corner clearly on each side: corners closer to the plane than GEOM_EPSILON count for
// neither, so a face that merely touches it isn't straddling.
bool straddles(const g_face* face, const ::plane& p) {
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return false;
    bool front = false, behind = false;
    const g_face_vertex* c = first;
    do {
        float d = plane_distance(p, corner_position(c));
        front = front || d >= GEOM_EPSILON;
        behind = behind || d <= -GEOM_EPSILON;
        c = c->next;
    } while (c != first);
    return front && behind;
}

void count_sides(const g_face* face, const ::plane& p, int32_t* front, int32_t* behind) {
    *front = *behind = 0;
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return;
    const g_face_vertex* c = first;
    do {
        // Side 1 is in front and 3 behind; a corner on the plane adds to neither, so both counts
        // stay 0 for a face lying in it.
        int32_t side = g_face_classify_point(&corner_position(c), &p);
        if (side == 1) ++*front;
        else if (side == 3) ++*behind;
        c = c->next;
    } while (c != first);
}

void push_ref(bsp_node* node, bsp_face_ref* ref) {
    ref->next = node->refs;
    node->refs = ref;
    node->ref_count += 1;
}

bsp_node* child(bsp_node* node, bool back, bool temporary) {
    bsp_node*& slot = back ? node->back : node->front;
    if (slot == nullptr) {
        slot = Nodes.take();
        if (slot != nullptr) slot->kind = temporary ? BSP_PARTITION | BSP_TEMPORARY : BSP_PARTITION;
    }
    return slot;
}

// Files a reference into a child, or keeps it at the node when no child record is left.
void file_into(bsp_node* node, bsp_face_ref* ref, bool back, bool temporary) {
    bsp_node* c = child(node, back, temporary);
    push_ref(c != nullptr ? c : node, ref);
}

// Cuts a straddling face along the node's plane; false when it stays whole.
bool cut_face(bsp_node* node, bsp_face_ref* ref, g_solid* solid, bool temporary) {
    // True means the reference has been dealt with, either filed or replaced by its pieces. False
    // leaves it with split, which keeps the face whole at the node; planes without a common line
    // are one such case.
    g_face* face = ref->face;
    line l;
    if (!intersect_plane_plane(&face->plane, &node->plane, &l)) return false;
    g_face_crossing entries[2];
    int32_t count = 0, first = -1, last = -1;
    g_face_plane_crossings(face, &node->plane, &l.origin, &l.dir, &first, &last, entries, &count, 2);
    if (count != 2) {
        int32_t front, behind;
        // Without exactly two crossings there is no single cut to make, so the face goes whole to
        // the side with more corners: 2 in front and 3 behind goes back, 2 and 2 goes in front.
        count_sides(face, node->plane, &front, &behind);
        file_into(node, ref, behind > front, temporary);
        return true;
    }
    for (g_face_crossing& e : entries) {
        // A crossing with no edge_end is already at a corner. The others lie inside an edge, which
        // gets a new vertex there, so that both entries name a corner when g_face_split runs.
        if (e.edge_end == nullptr) continue;
        g_vertex* v = g_solid_add_vertex(solid, &e.position);
        g_solid_insert_edge_vertex(solid, e.vertex, e.edge_end, v);
        e.vertex = v;
        e.edge_end = nullptr;
    }
    g_face* pieces[2] = {nullptr, nullptr};
    if (!g_face_split(face, solid, 0, 1, entries, &pieces[0], &pieces[1])) return false;
    g_solid_remove_face(solid, face);
    // Given back before the pieces take theirs, so the first piece is sure of a reference.
    Refs.give(ref);
    for (g_face* piece : pieces) {
        if (piece == nullptr) continue;
        bool back = false;
        // One corner off the plane decides the side, since a piece lies on one side of the cut. A
        // piece wholly on the plane counts as in front.
        for (const g_face_vertex* c = piece->ring; c != nullptr;) {
            int32_t side = g_face_classify_point(&corner_position(c), &node->plane);
            if (side != 2) {
                back = side == 3;
                break;
            }
            c = c->next;
            if (c == piece->ring) break;
        }
        bsp_face_ref* r = Refs.take();
        if (r == nullptr) continue;  // no reference left: the piece is not drawn sorted
        r->face = piece;
        file_into(node, r, back, temporary);
    }
    return true;
}

bool split(bsp_node* n, g_solid* solid, bool temporary, int32_t depth) {
    if (n->ref_count == 1 && !temporary) {
        n->plane = n->refs->face->plane;
        return true;
    }
    if (n->refs == nullptr) return true;
    bsp_face_ref* best = nullptr;
    int32_t best_count = INT_MAX;
    // Picks the face whose plane cuts the fewest others, comparing all pairs; on a tie the earlier
    // one in the list stays.
    for (bsp_face_ref* r = n->refs; r != nullptr; r = r->next) {
        int32_t c = 0;
        for (bsp_face_ref* o = n->refs; o != nullptr; o = o->next)
            if (o != r && straddles(o->face, r->face->plane)) ++c;
        if (c < best_count) {
            best_count = c;
            best = r;
        }
    }
    // Set before the depth test, so a node that stops here still has a plane to sort by and keeps
    // all its faces.
    n->plane = best->face->plane;
    if (depth >= BSP_DEPTH_MAX) return true;
    bsp_face_ref* list = n->refs;
    // Detached because push_ref rewrites next; for the same reason the loop steps on before it
    // files a reference.
    n->refs = nullptr;
    n->ref_count = 0;
    while (list != nullptr) {
        bsp_face_ref* r = list;
        list = list->next;
        int32_t front, behind;
        // Corners on one side alone send the face whole to that child, none on either side keeps
        // it here, and corners on both lead to a cut. The face that lent the plane lies in it and
        // so stays at this node.
        count_sides(r->face, n->plane, &front, &behind);
        if (front == 0 && behind > 0) file_into(n, r, true, temporary);
        else if (behind == 0 && front > 0) file_into(n, r, false, temporary);
        else if (front == 0 && behind == 0) push_ref(n, r);
        else if (!cut_face(n, r, solid, temporary)) push_ref(n, r);
    }
    if (n->front != nullptr && !split(n->front, solid, temporary, depth + 1)) return false;
    if (n->back != nullptr && !split(n->back, solid, temporary, depth + 1)) return false;
    return true;
}

void file_temporary_face(bsp_face_ref* ref) {
    const g_face* face = ref->face;
    bsp_node* n = Root;
    for (int32_t depth = 0; depth < BSP_DEPTH_MAX; ++depth) {
        int32_t on = 0, front = 0, behind = 0;
        const g_face_vertex* c = face->ring;
        if (c != nullptr) do {
                float d = plane_distance(n->plane, corner_position(c));
                if (d >= GEOM_EPSILON) ++front;
                else if (d <= -GEOM_EPSILON) ++behind;
                else ++on;
                c = c->next;
            } while (c != face->ring);
        if (behind == 0 && front == 0) {
            // Temporary faces are kept in temporary nodes alone. prune leaves the references of
            // permanent nodes in place, so one filed there would outlast the solid it points to.
            // It is given back instead, and the face isn't drawn sorted.
            if (n->kind & BSP_TEMPORARY) push_ref(n, ref);
            else Refs.give(ref);
            return;
        }
        // Faces are not cut here. One with corners on both sides goes whole to the back: 1 corner
        // behind and 3 in front still counts as behind.
        bsp_node*& slot = behind > 0 ? n->back : n->front;
        if (slot == nullptr || !(slot->kind & BSP_PARTITION)) {
            if (slot != nullptr) break;  // a callback leaf holds the slot: keep the face here
            slot = Nodes.take();
            if (slot == nullptr) break;
            slot->kind = BSP_PARTITION | BSP_TEMPORARY;
            slot->plane = face->plane;
            push_ref(slot, ref);
            return;
        }
        n = slot;
    }
    // Reached at the depth limit, with no node left, or at a slot held by a callback leaf; the
    // rule for coplanar faces holds here too.
    if (n->kind & BSP_TEMPORARY) push_ref(n, ref);
    else Refs.give(ref);
}

// Prunes temporary records below n; true when n itself is to be detached.
void prune(bsp_node* n) {
    // An explicit stack of permanent nodes, whose own references are left in place. Temporary
    // children are cut off below them, and their records go back to the pools.
    bsp_node* stack[BSP_DEPTH_MAX * 2 + 2];
    int32_t top = 0;
    stack[top++] = n;
    while (top > 0) {
        bsp_node* p = stack[--top];
        for (bsp_node** slot : {&p->front, &p->back}) {
            bsp_node* c = *slot;
            if (c == nullptr) continue;
            if (c->kind == (BSP_CALLBACK_LEAF | BSP_TEMPORARY)) {
                for (bsp_callback* cb = c->callbacks; cb != nullptr;) {
                    bsp_callback* next = cb->next;
                    Callbacks.give(cb);
                    cb = next;
                }
                Leaves.give(c);
                *slot = nullptr;
            } else if (c->kind & BSP_TEMPORARY) {
                // A temporary node only has temporary records below it.
                bsp_node* sub[BSP_DEPTH_MAX * 2 + 2];
                int32_t st = 0;
                sub[st++] = c;
                while (st > 0) {
                    bsp_node* t = sub[--st];
                    for (bsp_node* k : {t->front, t->back}) {
                        if (k == nullptr) continue;
                        if (k->kind & BSP_CALLBACK_LEAF) {
                            for (bsp_callback* cb = k->callbacks; cb != nullptr;) {
                                bsp_callback* next = cb->next;
                                Callbacks.give(cb);
                                cb = next;
                            }
                            Leaves.give(k);
                        } else if (st < BSP_DEPTH_MAX * 2 + 2) {
                            sub[st++] = k;
                        }
                    }
                    for (bsp_face_ref* r = t->refs; r != nullptr;) {
                        bsp_face_ref* next = r->next;
                        Refs.give(r);
                        r = next;
                    }
                    Nodes.give(t);
                }
                *slot = nullptr;
            } else if (top < BSP_DEPTH_MAX * 2 + 2) {
                stack[top++] = c;
            }
        }
    }
}

bool room_visible(const g_room* room, g_room** rooms, int32_t count) {
    // A room counts when its parent_room is listed or when it is the liquid_room of a listed room;
    // being listed itself isn't tested.
    for (int32_t i = 0; i < count; ++i)
        if (rooms[i] == room->parent_room || rooms[i]->liquid_room == room) return true;
    return false;
}

bool node_counts(const bsp_node* n, g_room** rooms, int32_t count) {
    // One face of a visible room, or one with no room, admits the whole node; the node's other
    // faces are then not tested by room.
    for (const bsp_face_ref* r = n->refs; r != nullptr; r = r->next) {
        const g_room* room = r->face->room;
        if (room == nullptr || room_visible(room, rooms, count)) return true;
    }
    return false;
}

// The sorted walk; sink(face) collects, flush(leaf) hands a callback leaf on.
template <typename Face, typename Leaf>
void walk(g_room** rooms, int32_t count, Face&& face_sink, Leaf&& leaf_sink) {
    if (Root == nullptr) return;
    vector3 eye;
    gr_get_view(&eye, nullptr);
    // Entries: a node to expand, or a node whose faces are collected now.
    struct entry {
        // A node with children goes on the stack twice: first to be expanded, then with collect
        // set, so its faces come out between its two sides.
        bsp_node* node;
        bool collect;
    };
    entry stack[BSP_DEPTH_MAX * 3 + 3];
    int32_t top = 0;
    auto push = [&](bsp_node* n, bool collect) {
        if (n != nullptr && top < BSP_DEPTH_MAX * 3 + 3) stack[top++] = {n, collect};
    };
    auto collect = [&](bsp_node* n) {
        if (!node_counts(n, rooms, count)) return;
        for (bsp_face_ref* r = n->refs; r != nullptr; r = r->next) {
            g_face* f = r->face;
            if (!gr_camera_in_front_of_plane(&f->plane)) continue;
            if (gr_cull_bbox(&f->bounds_min, &f->bounds_max)) continue;
            face_sink(f);
        }
    };
    push(Root, false);
    while (top > 0) {
        entry e = stack[--top];
        bsp_node* n = e.node;
        if (n->kind & BSP_CALLBACK_LEAF) {
            if (n->callback_count > 0) leaf_sink(n);
            continue;
        }
        if (e.collect || (n->front == nullptr && n->back == nullptr)) {
            collect(n);
            continue;
        }
        // With the eye in front of the plane the order is back subtree, this node's faces, front
        // subtree, so nearer things are drawn over farther ones.
        const bool in_front = plane_distance(n->plane, eye) > 0.0f;
        // Far side first: pushed last so it pops first.
        push(in_front ? n->front : n->back, false);
        push(n, true);
        push(in_front ? n->back : n->front, false);
    }
}

// A leaf's callbacks, farthest first.
int32_t sorted_callbacks(bsp_node* leaf, bsp_callback** out) {
    int32_t n = 0;
    for (bsp_callback* cb = leaf->callbacks; cb != nullptr && n < BSP_CALLBACK_POOL_SIZE; cb = cb->next) out[n++] = cb;
    // A stable sort keeps equal distances in list order, which is newest first because callbacks
    // are added at the head. Squared distances give the same order as plain ones.
    std::stable_sort(out, out + n, [](const bsp_callback* a, const bsp_callback* b) {
        return a->sort_distance > b->sort_distance;
    });
    return n;
}

}  // namespace

bool bsp_build(g_solid* level) {
    Nodes.reset();
    Leaves.reset();
    Refs.reset();
    Callbacks.reset();
    Pools_ready = true;
    for (int32_t i = 0; i < Temp_count; ++i) g_solid_free(Temp_solids[i]);
    Temp_count = 0;
    Root = Nodes.take();
    Root->kind = BSP_PARTITION;
    if (level == nullptr) {
        // Gives later descents a plane to test against: a point at y = 0 has distance 1000 and
        // goes in front, one at y = -1500 has -500 and goes behind.
        Root->plane = {{0.0f, 1.0f, 0.0f}, 1000.0f};
        return true;
    }
    g_room* sky = nullptr;
    for (g_room* r = level->regular_rooms; r != nullptr && sky == nullptr; r = r->next_regular)
        if (r->flags & G_ROOM_SKY) sky = r;
    for (g_room* room = level->detail_rooms; room != nullptr; room = room->next_detail) {
        for (g_face* f = room->faces; f != nullptr; f = f->next) {
            if (!(f->flags & G_FACE_SORTED) || (f->flags & (0x1u | G_FACE_NOT_TOUCHING | G_FACE_LIQUID))) continue;
            if (f->portal_id >= 1 || f->room == sky) continue;
            if (sky != nullptr && g_room_list_count_room(&sky->child_rooms, f->room) > 0) continue;
            bsp_face_ref* r = Refs.take();
            if (r == nullptr) return false;
            r->face = f;
            push_ref(Root, r);
        }
    }
    // split returns early for an empty root without setting a plane, yet callbacks and placed
    // solids still descend through it.
    if (Root->ref_count == 0) Root->plane = {{0.0f, 1.0f, 0.0f}, 1000.0f};
    return bsp_split_faces(Root, level, false);
}

bool bsp_split_faces(bsp_node* node, g_solid* solid, bool temporary) {
    ensure_pools();
    return split(node, solid, temporary, 0);
}

void bsp_add_placed_solid(const g_solid* solid, const vector3* position, const matrix3* orientation) {
    if (Root == nullptr || solid == nullptr) return;
    g_solid* copy = nullptr;
    for (g_face* f = solid->faces; f != nullptr; f = f->next) {
        if (!(f->flags & G_FACE_SORTED) || f->ring == nullptr) continue;
        // Taken at the first sorted face, so a solid without one uses neither a copy nor a place
        // in Temp_solids.
        if (copy == nullptr) {
            if (Temp_count >= BSP_TEMP_SOLIDS_MAX) return;  // past the array: not sorted this frame
            copy = g_solid_alloc();
            if (copy == nullptr) return;
        }
        g_face* nf = g_solid_add_face(copy, f);
        const g_face_vertex* c = f->ring;
        do {
            vector3 world;
            // Rotated first and then moved, which puts the copy in world space, where the tree's
            // planes are.
            vector_mul_matrix(&c->vertex->position, &world, orientation);
            vector_add_in_place(&world, position);
            int32_t found = 0;
            g_vertex* v = g_solid_find_or_add_vertex(copy, &world, &found);
            g_face_add_vertex(nf, v, c->u, c->v, c->r, c->g, c->b, c->a);
            c = c->next;
        } while (c != f->ring);
        // Needs the finished ring, so it follows the corner loop; file_temporary_face may lend
        // this plane to a new node.
        g_face_compute_plane(nf, nullptr);
    }
    if (copy == nullptr) return;
    // Recorded before filing, so the copy is freed with the others even when the references run
    // out halfway.
    Temp_solids[Temp_count++] = copy;
    for (g_face* f = copy->faces; f != nullptr; f = f->next) {
        bsp_face_ref* r = Refs.take();
        if (r == nullptr) return;
        r->face = f;
        file_temporary_face(r);
    }
}

// The view has to be set before this call, as the distance to the eye is taken here and kept for
// sorting. Placed solids have to come before callbacks if they are to divide the same space, since
// a leaf closes its slot to further nodes.
bsp_callback* bsp_insert_draw_callback(int32_t object, portal_draw_callback draw, const vector3* position, float radius,
                                       int32_t value) {
    if (Root == nullptr) return nullptr;
    bsp_callback* cb = Callbacks.take();
    if (cb == nullptr) return nullptr;
    vector3 eye;
    gr_get_view(&eye, nullptr);
    *cb = {object, *position, radius, draw, value, vector_distance_squared(position, &eye), nullptr};
    bsp_node* n = Root;
    for (int32_t depth = 0; depth <= BSP_DEPTH_MAX; ++depth) {
        bsp_node*& slot = plane_distance(n->plane, *position) < 0.0f ? n->back : n->front;
        if (slot == nullptr) {
            slot = Leaves.take();
            if (slot == nullptr) break;
            slot->kind = BSP_CALLBACK_LEAF | BSP_TEMPORARY;
        }
        if (slot->kind & BSP_CALLBACK_LEAF) {
            cb->next = slot->callbacks;
            slot->callbacks = cb;
            slot->callback_count += 1;
            return cb;
        }
        n = slot;
    }
    // Depth or leaves ran out: the record goes back, and null tells the caller that the callback
    // is not in the tree.
    Callbacks.give(cb);
    return nullptr;
}

int32_t bsp_sorted_order(g_room** rooms, int32_t count, bsp_sorted_item* out, int32_t capacity) {
    int32_t n = 0;
    walk(
        rooms, count,
        [&](g_face* f) {
            // Past capacity items are dropped and the result stays at capacity. An item holds a
            // face or a callback, with the other null.
            if (n < capacity) out[n++] = {f, nullptr};
        },
        [&](bsp_node* leaf) {
            bsp_callback* sorted[BSP_CALLBACK_POOL_SIZE];
            for (int32_t i = 0, k = sorted_callbacks(leaf, sorted); i < k; ++i)
                if (n < capacity) out[n++] = {nullptr, sorted[i]};
        });
    return n;
}

void bsp_draw_sorted(g_solid* level, g_room** rooms, int32_t count) {
    // static keeps the array off the stack and shares it between calls; once it is full, further
    // faces are left out until the next flush.
    static g_face* batch[BSP_FACE_BATCH_MAX];
    int32_t n = 0;
    walk(
        rooms, count,
        [&](g_face* f) {
            if (n < BSP_FACE_BATCH_MAX) batch[n++] = f;
        },
        [&](bsp_node* leaf) {
            // The faces collected so far come before this leaf in the far-to-near order, so they
            // are drawn before its callbacks are queued.
            level_face_list_draw(n, batch, 0, 0);
            n = 0;
            bsp_callback* sorted[BSP_CALLBACK_POOL_SIZE];
            for (int32_t i = 0, k = sorted_callbacks(leaf, sorted); i < k; ++i) {
                portal_queue_in_room(sorted[i]->object, level, sorted[i]->draw);
                sorted[i]->sort_distance = -2.0f;
            }
        });
    level_face_list_draw(n, batch, 0, 0);
}

// Does more than find: the face's reference is unlinked and given back, and the node that held it
// is returned, or null when the tree doesn't hold the face.
bsp_node* bsp_find_face_leaf(g_solid*, const g_face* face) {
    if (Root == nullptr) return nullptr;
    bsp_node* stack[BSP_NODE_POOL_SIZE];
    int32_t top = 0;
    stack[top++] = Root;
    while (top > 0) {
        bsp_node* n = stack[--top];
        for (bsp_face_ref** link = &n->refs; *link != nullptr; link = &(*link)->next) {
            if ((*link)->face != face) continue;
            bsp_face_ref* r = *link;
            *link = r->next;
            n->ref_count -= 1;
            Refs.give(r);
            return n;
        }
        for (bsp_node* c : {n->front, n->back})
            if (c != nullptr && (c->kind & BSP_PARTITION) && top < BSP_NODE_POOL_SIZE) stack[top++] = c;
    }
    return nullptr;
}

void g_solid_free_queued() {
    // The tree goes first: its temporary references point to faces of the solids freed next, and
    // bsp_root would otherwise still lead to them.
    if (Root != nullptr) prune(Root);
    for (int32_t i = 0; i < Temp_count; ++i) g_solid_free(Temp_solids[i]);
    Temp_count = 0;
}

bsp_node* bsp_root() { return Root; }

bsp_pool_counts bsp_pools_in_use() {
    // Without a first reset the pools would count as fully in use.
    ensure_pools();
    return {Nodes.in_use(), Leaves.in_use(), Refs.in_use(), Callbacks.in_use(), Temp_count};
}
