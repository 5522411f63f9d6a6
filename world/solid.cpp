// Solids: ownership of vertices, faces, rooms and portals; welding, edge insertion, bounds and
// the floating pieces that carving cuts free.
#include "world/solid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/bbox.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/intersect.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/vertex.h"

namespace {

// Owns the vertices, faces, rooms and portals of a solid, edits them and finds the pieces that
// carving cut loose. Faces start in the solid's own list and later move into rooms, while vertices
// stay with the solid and are freed by a sweep once no face corner uses them. The sweeps read a
// watch shared by all solids and fall back to the full vertex list when its notes cannot be relied
// on. For loose pieces, g_solid_count_floating_pieces labels the faces of a room, and
// g_solid_remove_floating_piece then frees one label at a time.
fixed_pool<g_solid, G_SOLID_POOL_SIZE> Solid_pool("g_solid pool");

const vector3& pos(const g_face_vertex* c) { return c->vertex->position; }

// A vertex without uses also gives true.
bool every_use_is_cutter(const g_vertex* v) {
    for (const g_face_vertex* e = v->uses; e != nullptr; e = e->next_use) {
        if (e->face == nullptr || !(e->face->flags & G_FACE_CUTTER_COPY)) return false;
    }
    return true;
}

void grow(vector3* min, vector3* max, float by) {
    *min = {min->x - by, min->y - by, min->z - by};
    *max = {max->x + by, max->y + by, max->z + by};
}

// A room whose tree has not been built never overlaps, so it cannot hold a piece in place.
bool root_overlaps(const g_room* room, const vector3& min, const vector3& max) {
    return room->bbox_tree != nullptr && intersect_box_box(&room->bbox_tree->min, &room->bbox_tree->max, &min, &max);
}

// A face of the room that overlaps and touches the box holds the group in place. A regular
// room searched for pieces thereby holds its own faces: a level room is never cut free whole.
bool faces_attach(const g_room* room, const vector3& min, const vector3& max) {
    for (const g_face* f = room->faces; f != nullptr; f = f->next) {
        // The box comparison is the cheap filter in front of the plane and edge tests.
        if (intersect_box_box(&f->bounds_min, &f->bounds_max, &min, &max) && g_face_touches_box(f, &min, &max)) {
            return true;
        }
    }
    return false;
}

// Work stack of the labelling walk; it keeps its capacity between calls.
std::vector<g_face*> Piece_stack;

}  // namespace

namespace {
uint8_t lerp_byte(uint8_t a, uint8_t b, float w) {
    float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * w;
    if (!(v >= 0.0f)) v = 0.0f;  // also NaN: a float cast to a byte must be in range
    if (v > 255.0f) v = 255.0f;
    // The cast drops the fraction: halfway between 10 and 21 is 15.5 and gives 15.
    return static_cast<uint8_t>(v);
}
}  // namespace

// Splices a new corner between c and its successor, with texture coordinates and colour blended by
// w (0 gives c's, 1 the successor's). The vertex's use list is not touched: the caller has to add
// the returned corner to it.
g_face_vertex* g_solid_link_corner_after(g_face* face, g_face_vertex* c, g_vertex* vertex, float w) {
    g_face_vertex* n = c->next;
    g_face_vertex* corner = g_face_vertex_alloc();
    corner->vertex = vertex;
    corner->u = c->u + (n->u - c->u) * w;
    corner->v = c->v + (n->v - c->v) * w;
    corner->r = lerp_byte(c->r, n->r, w);
    corner->g = lerp_byte(c->g, n->g, w);
    corner->b = lerp_byte(c->b, n->b, w);
    // Alpha is not blended; an inserted corner is fully opaque.
    corner->a = 255;
    corner->prev = c;
    corner->next = n;
    c->next = corner;
    n->prev = corner;
    face->corner_count += 1;
    return corner;
}

g_solid* g_solid_alloc() {
    g_solid* solid = fixed_pool_take(&Solid_pool);
    if (solid == nullptr) fatal_error("Pool exceeded: %s", Solid_pool.name);
    *solid = g_solid{};
    return solid;
}

// Frees faces before vertices, because the corners of a face point to its vertices. Each loop
// reads next before it frees, as the record goes back to its pool.
void g_solid_free(g_solid* solid) {
    if (solid == nullptr) return;
    // These are the faces without a room; those in rooms are freed with their room below.
    while (solid->faces != nullptr) {
        g_face* f = solid->faces;
        g_face_list_unlink(&solid->faces, f);
        g_face_free(f);
    }
    solid->face_count = 0;
    for (g_room* room = solid->rooms; room != nullptr;) {
        g_room* next = room->next;
        while (room->faces != nullptr) g_face_free(room->faces);  // unlinks itself from the room
        g_room_free(room);
        room = next;
    }
    // g_room_free leaves these lists alone, so they are cleared here, together with their counts.
    solid->rooms = solid->regular_rooms = solid->detail_rooms = nullptr;
    solid->room_count = solid->regular_count = solid->detail_count = 0;
    for (g_vertex* v = solid->vertices; v != nullptr;) {
        g_vertex* next = v->next;
        g_vertex_free(v);
        v = next;
    }
    solid->vertices = nullptr;
    solid->vertex_count = 0;
    for (g_portal* p = solid->portals; p != nullptr;) {
        g_portal* next = p->next;
        g_portal_free(p);
        p = next;
    }
    solid->portals = nullptr;
    solid->portal_count = 0;
    solid->render_word_b = 0;
    fixed_pool_give(&Solid_pool, solid);
}

int32_t g_solid_pool_in_use() { return Solid_pool.in_use; }

// The face goes into the solid's own list; g_room_add_face moves it into a room later and adjusts
// both counts.
g_face* g_solid_add_face(g_solid* solid, const g_face* attributes) {
    g_face* face = g_face_alloc_from(attributes);
    g_face_list_push(&solid->faces, face);
    solid->face_count += 1;
    return face;
}

// Only a face without a room is unlinked here, since g_face_free takes a face off its room's list
// itself. Vertices this leaves unused wait for the next sweep.
void g_solid_remove_face(g_solid* solid, g_face* face) {
    if (face->room == nullptr && g_face_list_unlink(&solid->faces, face)) solid->face_count -= 1;
    g_face_free(face);
}

// One counter for all solids. As new vertices go to the head, each vertex list runs from high
// order to low, and the sweeps sort by that.
uint32_t Vertex_order = 0;

g_vertex* g_solid_add_vertex(g_solid* solid, const vector3* position) {
    g_vertex* v = g_vertex_alloc(position);
    v->next = solid->vertices;
    v->prev = nullptr;
    if (solid->vertices != nullptr) solid->vertices->prev = v;
    solid->vertices = v;
    solid->vertex_count += 1;
    v->owner = solid;
    v->order = ++Vertex_order;
    // A new vertex has no uses yet, so it is noted as a candidate for the sweep in case no face
    // takes it up.
    g_vertex_watch_note(v);
    return v;
}

namespace {

// A null prev means the vertex is the head of the list, so the head moves on instead.
void unlink_and_free(g_solid* solid, g_vertex* v) {
    if (v->prev != nullptr) v->prev->next = v->next;
    else solid->vertices = v->next;
    if (v->next != nullptr) v->next->prev = v->prev;
    solid->vertex_count -= 1;
    g_vertex_free(v);
}

// Higher order first, which is the order of the vertex list.
bool later_in_list(const g_vertex* a, const g_vertex* b) { return a->order > b->order; }

// The unused vertices a sweep gathers from the watch (which holds no more entries than this),
// put in list order once each, so they are freed as a walk of the list would free them.
g_vertex* Unused[16384];
int32_t in_list_order(int32_t n) {
    // Sorting brings repeated entries together, which unique needs: orders 5, 9, 5 become 9, 5, 5
    // and then 9, 5, with 2 returned. A vertex left in twice would be freed twice.
    std::sort(Unused, Unused + n, later_in_list);
    return int32_t(std::unique(Unused, Unused + n) - Unused);
}
void free_gathered(g_solid* solid, int32_t n) {
    for (int32_t i = 0; i < n; ++i) unlink_and_free(solid, Unused[i]);
}

}  // namespace

// Frees the solid's vertices that no corner uses. If the solid was last swept in the watch's
// current epoch, reading the watch is enough; otherwise its whole vertex list is walked.
void g_solid_free_unused_vertices(g_solid* solid) {
    g_vertex_watch* w = g_vertex_watch_get();
    if (solid->swept_epoch != w->epoch) {
        for (g_vertex* v = solid->vertices; v != nullptr;) {
            g_vertex* next = v->next;
            if (v->uses == nullptr) unlink_and_free(solid, v);
            v = next;
        }
    } else {
        // The solid's unused vertices are all noted; the others noted stay for their solids.
        int32_t n = 0, kept = 0;
        for (int32_t i = 0; i < w->count; ++i) {
            g_vertex* v = w->entries[i];
            // Entries without an owner are dropped, and so are this solid's own; only those of
            // other solids are kept.
            if (v->owner == nullptr) continue;
            if (v->owner != solid) w->entries[kept++] = v;
            else if (v->uses == nullptr) Unused[n++] = v;
        }
        w->count = kept;
        // Entries have moved to other slots, so marks taken earlier no longer fit; the raised
        // number tells g_solid_free_unused_vertices_since.
        w->compactions += 1;
        free_gathered(solid, in_list_order(n));
    }
    solid->swept_epoch = w->epoch;
}

// A cheaper sweep for a caller that took a mark before its changes: only entries noted since then
// are read. Whenever the mark or the count does not fit, it falls back to the full sweep.
void g_solid_free_unused_vertices_since(g_solid* solid, const g_vertex_watch_mark* mark) {
    g_vertex_watch* w = g_vertex_watch_get();
    if (solid->unused_vertices == 0) {
        solid->swept_epoch = w->epoch;
        return;
    }
    // A new epoch, a compaction or a count below the mark each mean that mark->count no longer
    // points to the same place in the entries.
    if (mark->epoch != w->epoch || mark->compactions != w->compactions || mark->count > w->count) {
        g_solid_free_unused_vertices(solid);
        return;
    }
    // The noted entries stay: an entry is only ever a candidate, checked when it is read.
    int32_t n = 0;
    for (int32_t i = mark->count; i < w->count; ++i) {
        g_vertex* v = w->entries[i];
        if (v->owner == solid && v->uses == nullptr) Unused[n++] = v;
    }
    // Repeats must go before the comparison below, or they would inflate the count.
    n = in_list_order(n);
    // Unless they are every unused vertex of the solid, some were left unused before the mark.
    if (n != solid->unused_vertices) {
        g_solid_free_unused_vertices(solid);
        return;
    }
    free_gathered(solid, n);
    solid->swept_epoch = w->epoch;
}

// Welds by position: returns the first vertex in the list within about 0.0001 units, which is not
// always the nearest, and adds one if there is none. found is optional and gets 1 for an existing
// vertex, 0 for a new one.
g_vertex* g_solid_find_or_add_vertex(g_solid* solid, const vector3* position, int32_t* found) {
    for (g_vertex* v = solid->vertices; v != nullptr; v = v->next) {
        float dx = v->position.x - position->x;
        float dy = v->position.y - position->y;
        float dz = v->position.z - position->z;
        // The limit is on the squared distance; the tests per axis reject most vertices earlier.
        if (std::fabs(dx) <= GEOM_EPSILON && std::fabs(dy) <= GEOM_EPSILON && std::fabs(dz) <= GEOM_EPSILON &&
            dx * dx + dy * dy + dz * dz < 9.999999e-9f) {
            if (found != nullptr) *found = 1;
            return v;
        }
    }
    if (found != nullptr) *found = 0;
    return g_solid_add_vertex(solid, position);
}

// Puts a vertex into the faces that have both a and b as corners, so that neighbours along the
// edge keep sharing it. Whether a and b are really adjacent in a face is checked by
// g_solid_insert_corner.
void g_solid_insert_edge_vertex(g_solid* solid, g_vertex* a, g_vertex* b, g_vertex* inserted) {
    g_face* faces_of_a[G_FACE_MAX_CORNERS];
    int32_t n = 0;
    for (g_face_vertex* e = a->uses; e != nullptr && n < G_FACE_MAX_CORNERS; e = e->next_use) faces_of_a[n++] = e->face;
    // Collected first: inserting changes the new vertex's use list, not a's or b's.
    g_face* targets[G_FACE_MAX_CORNERS];
    int32_t t = 0;
    for (g_face_vertex* e = b->uses; e != nullptr && t < G_FACE_MAX_CORNERS; e = e->next_use) {
        for (int32_t i = 0; i < n; ++i) {
            if (faces_of_a[i] == e->face) {
                targets[t++] = e->face;
                break;
            }
        }
    }
    for (int32_t i = 0; i < t; ++i) g_solid_insert_corner(solid, targets[i], a, b, inserted);
}

void g_solid_insert_corner(g_solid*, g_face* face, g_vertex* a, g_vertex* b, g_vertex* inserted) {
    // A face that already has the vertex is left alone, so a face that appears twice among the
    // targets is changed only once.
    if (face == nullptr || face->ring == nullptr || g_face_has_vertex(face, inserted)) return;
    // Cutter copies are split only when a is used by cutter copies alone, other faces only when it
    // is not, so the two kinds do not mix along an edge.
    if (((face->flags & G_FACE_CUTTER_COPY) != 0) != every_use_is_cutter(a)) return;
    float w;
    // w is how far the vertex lies from a towards b. The first two cases keep out a division by a
    // length near zero.
    if (vector_distance(&inserted->position, &a->position) < GEOM_EPSILON) w = 0.0f;
    else if (vector_distance(&b->position, &a->position) < GEOM_EPSILON) w = 1.0f;
    else w = vector_distance(&inserted->position, &a->position) / vector_distance(&b->position, &a->position);
    // Counted before anything is inserted, and n is read before the splice, so the loop visits
    // each original edge once and skips the new corner.
    int32_t count = g_face_vertex_count(face);
    g_face_vertex* c = face->ring;
    for (int32_t i = 0; i < count; ++i) {
        g_face_vertex* n = c->next;
        bool a_to_b = c->vertex == a && n->vertex == b;
        bool b_to_a = c->vertex == b && n->vertex == a;
        if (a_to_b || b_to_a) {
            // The ring may run from b to a: a vertex a quarter of the way from a has w = 0.25, but
            // k = 0.75 in that ring.
            float k = a_to_b ? w : 1.0f - w;
            g_vertex_use_add(inserted, face, g_solid_link_corner_after(face, c, inserted, k));
        }
        c = n;
    }
}

// Takes in every vertex of the list, used or not, so sweep first if loose ones should not count.
// Without vertices the old box stays.
void g_solid_update_box(g_solid* solid) {
    const g_vertex* v = solid->vertices;
    if (v == nullptr) return;
    solid->bounds_min = solid->bounds_max = v->position;
    for (v = v->next; v != nullptr; v = v->next) box_add_point(&solid->bounds_min, &solid->bounds_max, &v->position);
    // The margin gives even a flat solid a box with some thickness.
    grow(&solid->bounds_min, &solid->bounds_max, GEOM_EPSILON);
}

// Builds a sphere around all vertices in two passes: a first guess from the widest pair of
// extremes, then growth for each vertex still outside. It encloses them up to rounding, but need
// not be the smallest sphere. Without vertices both results are zero.
void g_solid_compute_bounds(const g_solid* solid, float* radius, vector3* centre) {
    *radius = 0.0f;
    *centre = {0, 0, 0};
    const g_vertex* first = solid->vertices;
    if (first == nullptr) return;
    const g_vertex* lo[3] = {first, first, first};
    const g_vertex* hi[3] = {first, first, first};
    for (const g_vertex* v = first; v != nullptr; v = v->next) {
        if (v->position.x < lo[0]->position.x) lo[0] = v;
        if (v->position.x > hi[0]->position.x) hi[0] = v;
        if (v->position.y < lo[1]->position.y) lo[1] = v;
        if (v->position.y > hi[1]->position.y) hi[1] = v;
        if (v->position.z < lo[2]->position.z) lo[2] = v;
        if (v->position.z > hi[2]->position.z) hi[2] = v;
    }
    float span[3];
    for (int i = 0; i < 3; ++i) span[i] = vector_distance_squared(&lo[i]->position, &hi[i]->position);
    // z must beat both others; otherwise x wins a tie with y.
    int axis = (span[2] > span[0] && span[2] > span[1]) ? 2 : (span[0] >= span[1] ? 0 : 1);
    const vector3& a = lo[axis]->position;
    const vector3& b = hi[axis]->position;
    vector3 c = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
    float r = vector_distance(&c, &b);
    for (const g_vertex* v = first; v != nullptr; v = v->next) {
        float d = vector_distance(&v->position, &c);
        // Past this line d is larger than r and so above zero, which the division below needs.
        if (d <= r) continue;
        // The new sphere spans from the far side of the old one to the vertex. With r = 2 and d =
        // 4, r_new is 3 and k is 1, so the centre moves 1 unit towards the vertex and the old
        // sphere still fits inside.
        float r_new = (r + d) * 0.5f;
        float k = d - r_new;
        c = {(c.x * r_new + v->position.x * k) / d, (c.y * r_new + v->position.y * k) / d,
             (c.z * r_new + v->position.z * k) / d};
        r = r_new;
    }
    *radius = r;
    *centre = c;
}

// Goes through the full list, so detail rooms are cleared too.
void g_solid_clear_room_marks(g_solid* solid) {
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) room->flags &= ~G_ROOM_DRAWN;
}

// Matches the index given out per solid, not the uid, which g_solid_room_by_uid looks up.
g_room* g_solid_room_by_id(const g_solid* solid, int32_t id) {
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
        if (room->index == id) return room;
    }
    return nullptr;
}

g_room* g_solid_room_by_uid(const g_solid* solid, int32_t uid) {
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
        if (room->uid == uid) return room;
    }
    return nullptr;
}

g_portal* g_solid_portal_by_id(const g_solid* solid, int32_t id) {
    for (g_portal* p = solid->portals; p != nullptr; p = p->next) {
        if (p->index == id) return p;
    }
    return nullptr;
}

// Splits the room's faces into groups joined by shared vertices and counts those that nothing
// holds in place. Afterwards loose faces carry labels 0 to count - 1 and held ones -1, ready for
// g_solid_remove_floating_piece.
int32_t g_solid_count_floating_pieces(g_solid* solid, g_room* room) {
    for (g_face* f = room->faces; f != nullptr; f = f->next) {
        f->piece_label = -1;
        if (g_face_vertex* first = f->ring) {
            g_face_vertex* c = first;
            do {
                // Marks left from other uses would make the walk below pass over vertices, so all
                // are cleared first.
                g_vertex_set_mark(c->vertex, 0);
                c = c->next;
            } while (c != first);
        }
    }
    if (room->faces == nullptr || solid->rooms == nullptr) return 0;

    // Label groups that share vertices; only faces of this room join a group.
    int16_t labels = 0;
    for (g_face* seed = room->faces; seed != nullptr; seed = seed->next) {
        if (seed->piece_label != -1) continue;
        int16_t label = labels++;
        seed->piece_label = label;
        Piece_stack.clear();
        Piece_stack.push_back(seed);
        while (!Piece_stack.empty()) {
            g_face* f = Piece_stack.back();
            Piece_stack.pop_back();
            g_face_vertex* first = f->ring;
            if (first == nullptr) continue;
            g_face_vertex* c = first;
            do {
                g_vertex* v = c->vertex;
                // The mark lets each vertex pass on its faces only once, however many corners
                // share it.
                if (!g_vertex_mark(v)) {
                    g_vertex_set_mark(v, 1);
                    for (g_face_vertex* e = v->uses; e != nullptr; e = e->next_use) {
                        g_face* g = e->face;
                        if (g != nullptr && g->room == room && g->piece_label == -1) {
                            // Labelled when pushed rather than when popped, so no face gets onto
                            // the stack twice.
                            g->piece_label = label;
                            Piece_stack.push_back(g);
                        }
                    }
                }
                c = c->next;
            } while (c != first);
        }
    }

    // Held groups are taken out one by one, so count shrinks while the loop runs and label
    // advances only past a loose group.
    int32_t count = labels;
    for (int16_t label = 0; label < count;) {
        vector3 min = {0, 0, 0}, max = {0, 0, 0};
        bool any = false;
        for (g_face* f = room->faces; f != nullptr; f = f->next) {
            if (f->piece_label != label) continue;
            if (!any) {
                min = f->bounds_min;
                max = f->bounds_max;
                any = true;
            } else {
                box_union(&min, &max, &f->bounds_min, &f->bounds_max);
            }
        }
        // The margin lets a piece that just touches its surroundings count as held.
        grow(&min, &max, GEOM_EPSILON);
        bool attached = false;
        for (g_room* r = solid->regular_rooms; r != nullptr && !attached; r = r->next_regular) {
            // Sky rooms hold nothing, and a tree root that misses the group's box rules out the
            // room together with its children.
            if ((r->flags & G_ROOM_SKY) || !root_overlaps(r, min, max)) continue;
            for (int32_t i = 0; i < g_room_list_count(&r->child_rooms) && !attached; ++i) {
                g_room* child = g_room_list_get(&r->child_rooms, i);
                // Broken and carvable child rooms give no support, so a piece resting only on them
                // is loose.
                if (child == nullptr || (child->flags & (G_ROOM_BROKEN | G_ROOM_CARVABLE))) continue;
                if (root_overlaps(child, min, max)) attached = faces_attach(child, min, max);
            }
            if (!attached) attached = faces_attach(r, min, max);
        }
        if (!attached) {
            ++label;
            continue;
        }
        count -= 1;
        // Closes the gap in the labels: if group 0 of 3 is held, groups 1 and 2 become 0 and 1,
        // count becomes 2 and label stays 0 to test the group that moved in.
        for (g_face* f = room->faces; f != nullptr; f = f->next) {
            if (f->piece_label == label) f->piece_label = -1;
            else if (f->piece_label > label) f->piece_label = static_cast<int16_t>(f->piece_label - 1);
        }
    }
    return count;
}

// Frees the faces of one piece and returns their joint box, slightly widened. Pass a label from 0
// to count - 1: -1 would match the faces that are held in place. The other labels stay as they
// are, so several pieces can be removed after one count. If no face matches, min and max are not
// written.
bool g_solid_remove_floating_piece(g_solid* solid, g_room* room, int32_t piece, vector3* min, vector3* max) {
    bool any = false;
    for (g_face* f = room->faces; f != nullptr;) {
        // Read before the face is freed, since g_face_free takes it off this list.
        g_face* next = f->next;
        if (f->piece_label == piece) {
            if (!any) {
                *min = f->bounds_min;
                *max = f->bounds_max;
                any = true;
            } else {
                box_union(min, max, &f->bounds_min, &f->bounds_max);
            }
            g_face_free(f);
        }
        f = next;
    }
    if (!any) return false;
    grow(min, max, GEOM_EPSILON);
    // The freed faces may leave vertices without uses; they are swept once here rather than per
    // face.
    g_solid_free_unused_vertices(solid);
    return true;
}

// Goes from cheap to costly: the flag, the plane against the box, one corner, then each edge.
bool g_face_touches_box(const g_face* face, const vector3* min, const vector3* max) {
    if ((face->flags & G_FACE_NOT_TOUCHING) || face->ring == nullptr) return false;
    if (!box_straddles_plane(min, max, &face->plane)) return false;
    const g_face_vertex* first = face->ring;
    // One corner is enough: if it lies outside while another lies inside, some edge enters the box
    // and the loop below finds it.
    if (box_contains_point(&pos(first), min, max)) return true;
    const g_face_vertex* c = first;
    do {
        vector3 hit;
        if (intersect_segment_box(min, max, &pos(c), &pos(c->next), &hit)) return true;
        c = c->next;
    } while (c != first);
    return false;
}

// Projects the point onto the plane and, if that falls outside the face, takes the closest point
// on its edges. out must not be the same vector as point, which is still read after out has been
// written.
void g_face_closest_point(const g_face* face, const vector3* point, vector3* out) {
    // Signed distance to the plane, positive on the side the normal points to; subtracting it
    // along the normal lands on the plane.
    float s = vector_dot(&face->plane.normal, point) + face->plane.d;
    vector3 projected = {point->x - face->plane.normal.x * s, point->y - face->plane.normal.y * s,
                         point->z - face->plane.normal.z * s};
    if (g_face_contains_point(face, &projected)) {
        *out = projected;
        return;
    }
    *out = projected;
    const g_face_vertex* first = face->ring;
    // A face without corners leaves the plain projection as the answer.
    if (first == nullptr) return;
    float best = FLT_MAX;
    const g_face_vertex* c = first;
    do {
        vector3 on;
        vector_closest_on_segment(point, &pos(c), &pos(c->next), &on);
        float d = vector_distance_squared(&on, point);
        // Strictly less, so of two equally close edges the earlier one in the ring wins.
        if (d < best) {
            best = d;
            *out = on;
        }
        c = c->next;
    } while (c != first);
}
