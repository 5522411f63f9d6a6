// Faces and their corner rings: pools, ring operations and polygon geometry.
#include "world/face.h"

#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "world/bbox_tree.h"
#include "world/decal.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

fixed_pool<g_face, G_FACE_POOL_SIZE> Face_pool("g_face");
fixed_pool<g_face_vertex, G_FACE_VERTEX_POOL_SIZE> Face_vertex_pool("g_face_vertex");

void pool_stats_handler() {}
CONSOLE_COMMAND(Cmd_g_face_pool, "g_face_pool", "Shows g_solid face pool stats", pool_stats_handler);
CONSOLE_COMMAND(Cmd_g_face_vertex_pool, "g_face_vertex_pool", "Shows g_solid face vertex pool stats",
                pool_stats_handler);

float axis_of(const vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

const vector3& pos(const g_face_vertex* c) { return c->vertex->position; }

// The ring changes below leave noting the change to the caller.
void ring_append(g_face* face, g_face_vertex* corner) {
    face->corner_count += 1;
    if (face->ring == nullptr) {
        corner->next = corner->prev = corner;
        face->ring = corner;
        return;
    }
    g_face_vertex* last = face->ring->prev;
    last->next = corner;
    corner->prev = last;
    corner->next = face->ring;
    face->ring->prev = corner;
}

void ring_remove(g_face* face, g_face_vertex* corner) {
    face->corner_count -= 1;
    if (corner->next == corner) {
        face->ring = nullptr;
    } else {
        corner->prev->next = corner->next;
        corner->next->prev = corner->prev;
        if (face->ring == corner) face->ring = corner->next;
    }
    corner->next = corner->prev = nullptr;
}

// g_vertex_use_add and g_vertex_use_remove for a corner in the face's own ring, as every caller
// here has it. A corner lies in one ring only, so no other face's entry can hold it: the ring
// walk those make of each other face in the list finds nothing, and is left out.
void use_add_own(g_vertex* vertex, g_face* face, g_face_vertex* corner) {
    g_face_vertex** link = &vertex->uses;
    for (g_face_vertex* e = vertex->uses; e != nullptr; e = e->next_use) {
        if (e->face == face) return;  // one corner per face
        link = &e->next_use;
    }
    corner->next_use = nullptr;
    corner->face = face;
    if (vertex->uses == nullptr) g_vertex_now_used(vertex);
    *link = corner;
}

void use_remove_own(g_vertex* vertex, g_face* face, g_face_vertex* corner) {
    for (g_face_vertex** link = &vertex->uses; *link != nullptr; link = &(*link)->next_use) {
        g_face_vertex* e = *link;
        if (e == corner || e->face == face) {
            *link = e->next_use;
            e->next_use = nullptr;
            e->face = nullptr;
            if (vertex->uses == nullptr) g_vertex_watch_note(vertex);
            return;
        }
    }
}

void release_corners(g_face* face) {
    g_face_changed(face);
    g_face_vertex* c = face->ring;
    if (c == nullptr) return;
    c->prev->next = nullptr;  // open the ring so the walk ends
    while (c != nullptr) {
        g_face_vertex* next = c->next;
        if (c->vertex != nullptr) use_remove_own(c->vertex, face, c);
        g_face_vertex_free(c);
        c = next;
    }
    face->ring = nullptr;
    face->corner_count = 0;
}

// Sum over the fan from the first corner of (Pk - P0) x (Pk+1 - P0).
vector3 fan_sum(const g_face* face) {
    vector3 sum = {0, 0, 0};
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return sum;
    for (const g_face_vertex* c = first->next; c != first && c->next != first; c = c->next) {
        vector3 e1, e2, cross;
        vector_sub(&e1, &pos(c), &pos(first));
        vector_sub(&e2, &pos(c->next), &pos(first));
        vector_cross(&e1, &cross, &e2);
        vector_add_in_place(&sum, &cross);
    }
    return sum;
}

uint8_t lerp_byte(uint8_t a, uint8_t b, float w) {
    float v = static_cast<float>(a) + (static_cast<float>(b) - static_cast<float>(a)) * w;
    if (!(v >= 0.0f)) v = 0.0f;  // also NaN: a float cast to a byte must be in range
    if (v > 255.0f) v = 255.0f;
    return static_cast<uint8_t>(v);  // truncated toward zero
}

// A corner at vertex with u, v and colour between from and to by w; alpha 255.
void add_interpolated(g_face* face, g_vertex* vertex, const g_face_vertex* from, const g_face_vertex* to,
                      float w) {
    g_face_add_vertex(face, vertex, from->u + (to->u - from->u) * w, from->v + (to->v - from->v) * w,
                      lerp_byte(from->r, to->r, w), lerp_byte(from->g, to->g, w), lerp_byte(from->b, to->b, w),
                      255);
}

// Files the face at the end of the node's list; `end`, when given, is that end's link (what the
// last call returned), which spares the walk down the list.
g_face** bbox_append(g_bbox* node, g_face* face, g_face** end) {
    g_geometry_changed_at(node);
    face->bbox_node = node;
    face->next_in_bbox = nullptr;
    g_face** link = end != nullptr ? end : &node->faces;
    while (*link != nullptr) link = &(*link)->next_in_bbox;
    *link = face;
    node->face_count += 1;
    return &face->next_in_bbox;
}

// A split face is freed next, and its node's list is long in a large room: the split, which
// walks that list to file the pieces at its end, notes the link that leads to the face so that
// the free need not walk it again. The note holds only while the face is the next one freed,
// and only where the link still leads to the face from within the node's list.
g_face* Split_face;
g_bbox* Split_node;
g_face** Split_link;
g_face* Split_before;  // the face whose link it is; null for the node's head

g_face** split_link(const g_face* face, g_bbox* node) {
    bool holds = node == Split_node && *Split_link == face &&
                 (Split_before == nullptr ? Split_link == &node->faces : Split_before->bbox_node == node);
    return holds ? Split_link : &node->faces;
}

}  // namespace

uint32_t G_face_order = 0;
g_room* G_face_rooms[G_FACE_POOL_SIZE];
int32_t G_face_slot_end = 0;

g_face* g_face_pool_slot(int32_t index) { return &Face_pool.elements[index]; }
g_face* const G_face_slot_first = &Face_pool.elements[0];

g_face* g_face_alloc() {
    g_face* face = fixed_pool_take(&Face_pool);
    if (face == nullptr) fatal_error("Pool exceeded: %s", Face_pool.name);
    *face = g_face{};
    if (int32_t slot = fixed_pool_index_of(&Face_pool, face); slot >= G_face_slot_end) G_face_slot_end = slot + 1;
    return face;
}

void g_face_copy_attributes(g_face* to, const g_face* from) {
    to->flags = from->flags;
    to->texture = from->texture;
    to->portal_id = from->portal_id;
    to->attr_index = from->attr_index;
    to->piece_label = from->piece_label;
}

g_face* g_face_alloc_from(const g_face* attributes) {
    g_face* face = g_face_alloc();
    if (attributes != nullptr) g_face_copy_attributes(face, attributes);
    return face;
}

void g_face_free(g_face* face) {
    if (face == nullptr) return;
    bool hinted = face == Split_face;
    Split_face = nullptr;
    g_face_changed(face);
    if (face->decals != nullptr) decal_unlink_face(face, nullptr, 0);
    release_corners(face);
    if (g_bbox* node = face->bbox_node) {
        for (g_face** link = hinted ? split_link(face, node) : &node->faces; *link != nullptr; link = &(*link)->next_in_bbox) {
            if (*link == face) {
                *link = face->next_in_bbox;
                node->face_count -= 1;
                break;
            }
        }
    }
    if (g_room* room = face->room) {
        if (g_face_list_unlink(&room->faces, face)) room->face_count -= 1;
    }
    face->order = 0;
    if (int32_t slot = fixed_pool_index_of(&Face_pool, face); slot >= 0) G_face_rooms[slot] = nullptr;
    fixed_pool_give(&Face_pool, face);
}

void g_face_list_push(g_face** head, g_face* face) {
    face->prev = nullptr;
    face->next = *head;
    if (*head != nullptr) (*head)->prev = face;
    *head = face;
}

bool g_face_list_unlink(g_face** head, g_face* face) {
    if (face->prev != nullptr) face->prev->next = face->next;
    else if (*head == face) *head = face->next;
    else return false;
    if (face->next != nullptr) face->next->prev = face->prev;
    face->next = face->prev = nullptr;
    return true;
}

void g_face_clear_vertices(g_face* face) {
    if (face == nullptr) return;
    if (face->decals != nullptr) decal_unlink_face(face, nullptr, 0);
    release_corners(face);
    face->order = 0;
    if (int32_t slot = fixed_pool_index_of(&Face_pool, face); slot >= 0) G_face_rooms[slot] = nullptr;
    fixed_pool_give(&Face_pool, face);
}

g_face_vertex* g_face_vertex_alloc() {
    g_face_vertex* corner = fixed_pool_take(&Face_vertex_pool);
    if (corner == nullptr) fatal_error("Pool exceeded: %s", Face_vertex_pool.name);
    *corner = g_face_vertex{};
    return corner;
}

void g_face_vertex_free(g_face_vertex* corner) { fixed_pool_give(&Face_vertex_pool, corner); }

int32_t g_face_pool_free_count() { return fixed_pool_free_count(&Face_pool); }
int32_t g_face_vertex_pool_free_count() { return fixed_pool_free_count(&Face_vertex_pool); }
int32_t g_face_pool_reset_peak() { return fixed_pool_reset_peak(&Face_pool); }
int32_t g_face_vertex_pool_reset_peak() { return fixed_pool_reset_peak(&Face_vertex_pool); }
int32_t g_face_pool_in_use() { return Face_pool.in_use; }
int32_t g_face_vertex_pool_in_use() { return Face_vertex_pool.in_use; }

g_face_vertex* g_face_add_vertex(g_face* face, g_vertex* vertex, float u, float v, uint8_t r, uint8_t g,
                                 uint8_t b, uint8_t a) {
    g_face_vertex* corner = g_face_vertex_alloc();
    corner->vertex = vertex;
    corner->u = u;
    corner->v = v;
    corner->r = r;
    corner->g = g;
    corner->b = b;
    corner->a = a;
    g_face_changed(face);
    ring_append(face, corner);
    use_add_own(vertex, face, corner);
    return corner;
}

g_face_vertex* g_face_add_vertex_from_file(g_face* face, g_vertex* vertex, float u, float v, uint8_t r,
                                           uint8_t g, uint8_t b, uint8_t a) {
    return g_face_add_vertex(face, vertex, u, v, r, g, b, a);
}

namespace {
// use_remove_own from `from` and use_add_own to `to` in one walk of the use list: the entry
// leaves where it was found and, unless `to` already has one, the corner joins at the end. The
// caller notes the change to both faces.
void move_corner(g_face* to, g_face* from, g_face_vertex* corner) {
    g_vertex* vertex = corner->vertex;
    bool removed = false, to_has = false;
    g_face_vertex** link = &vertex->uses;
    while (*link != nullptr) {
        g_face_vertex* e = *link;
        if (!removed && (e == corner || e->face == from)) {
            *link = e->next_use;
            e->next_use = nullptr;
            e->face = nullptr;
            removed = true;
            if (vertex->uses == nullptr) g_vertex_watch_note(vertex);
            continue;
        }
        to_has |= e->face == to;
        link = &e->next_use;
    }
    ring_remove(from, corner);
    ring_append(to, corner);
    if (to_has) return;
    corner->next_use = nullptr;
    corner->face = to;
    if (vertex->uses == nullptr) g_vertex_now_used(vertex);
    *link = corner;
}
}  // namespace

void g_face_move_vertex(g_face* to, g_face* from, g_face_vertex* corner) {
    g_face_changed(from);
    g_face_changed(to);
    move_corner(to, from, corner);
}

void g_face_use_add_own(g_face* face, g_face_vertex* corner) {
    // The caller linked the corner into the ring itself.
    g_face_changed(face);
    use_add_own(corner->vertex, face, corner);
}

int32_t g_face_vertex_count(const g_face* face) {
    return face->corner_count;
}

namespace {
// std::fmin and std::fmax without their calls: a NaN gives way to the other value, and a signed
// zero either way gives the same bound once the tolerance is added. Chosen by a bit mask, not a
// branch: which corner holds a bound is a coin toss.
inline float pick(bool second, float a, float b) {
    uint32_t ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    uint32_t mask = 0u - static_cast<uint32_t>(second);
    uint32_t r = (ib & mask) | (ia & ~mask);
    float out;
    std::memcpy(&out, &r, 4);
    return out;
}
inline float lower(float a, float b) { return pick((b < a) | (a != a), a, b); }
inline float higher(float a, float b) { return pick((b > a) | (a != a), a, b); }
}  // namespace

bool g_face_compute_plane(g_face* face, const ::plane* given) {
    g_face_changed(face);
    const g_face_vertex* first = face->ring;
    int32_t count = g_face_vertex_count(face);
    // One walk of the ring gathers the Newell sums, the bounds and the fan sum; each sum adds
    // its terms in the order of its own walk.
    vector3 n = {0, 0, 0};
    vector3 sum = {0, 0, 0};
    vector3 fan = {0, 0, 0};
    if (first != nullptr) {
        const vector3& p0 = pos(first);
        vector3 lo = p0, hi = p0;
        const g_face_vertex* c = first;
        do {
            const g_face_vertex* next = c->next;
            const vector3& pi = pos(c);
            if (given == nullptr) {
                const vector3& pj = pos(next);
                n.x += (pi.y - pj.y) * (pi.z + pj.z);
                n.y += (pi.z - pj.z) * (pi.x + pj.x);
                n.z += (pi.x - pj.x) * (pi.y + pj.y);
                vector_add_in_place(&sum, &pi);
            }
            if (c != first) {
                lo = {lower(lo.x, pi.x), lower(lo.y, pi.y), lower(lo.z, pi.z)};
                hi = {higher(hi.x, pi.x), higher(hi.y, pi.y), higher(hi.z, pi.z)};
                if (next != first) {
                    vector3 e1, e2, cross;
                    vector_sub(&e1, &pi, &p0);
                    vector_sub(&e2, &pos(next), &p0);
                    vector_cross(&e1, &cross, &e2);
                    vector_add_in_place(&fan, &cross);
                }
            }
            c = next;
        } while (c != first);
        face->bounds_min = {lo.x - GEOM_EPSILON, lo.y - GEOM_EPSILON, lo.z - GEOM_EPSILON};
        face->bounds_max = {hi.x + GEOM_EPSILON, hi.y + GEOM_EPSILON, hi.z + GEOM_EPSILON};
    }
    bool usable = true;
    if (given != nullptr) {
        face->plane = *given;
    } else {
        float length = vector_length(&n);
        if (length != 0.0f) {
            face->plane.normal = {n.x / length, n.y / length, n.z / length};
            face->plane.d = -vector_dot(&face->plane.normal, &sum) / static_cast<float>(count);
        } else {
            face->plane.normal = {1, 0, 0};
            face->plane.d = first != nullptr ? -pos(first).x : 0.0f;
            usable = false;
        }
    }
    if (count <= 2) return false;
    if (vector_dot(&fan, &face->plane.normal) == 0.0f) return false;
    return usable;
}

float g_face_area(const g_face* face) {
    vector3 fan = fan_sum(face);
    return 0.5f * vector_dot(&face->plane.normal, &fan);
}

void g_face_centroid(const g_face* face, vector3* out) {
    vector3 sum = {0, 0, 0};
    int32_t n = 0;
    const g_face_vertex* first = face->ring;
    if (first != nullptr) {
        const g_face_vertex* c = first;
        do {
            vector_add_in_place(&sum, &pos(c));
            ++n;
            c = c->next;
        } while (c != first);
    }
    *out = n > 0 ? vector3{sum.x / n, sum.y / n, sum.z / n} : sum;
}

bool g_face_contains_point(const g_face* face, const vector3* point) {
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return false;
    int axis, ua, va;
    vector_dominant_axis(&face->plane.normal, &axis, &ua, &va);
    float px = axis_of(*point, ua), py = axis_of(*point, va);
    bool inside = false;
    const g_face_vertex* j = first->prev;
    const g_face_vertex* i = first;
    do {
        float xi = axis_of(pos(i), ua), yi = axis_of(pos(i), va);
        float xj = axis_of(pos(j), ua), yj = axis_of(pos(j), va);
        if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
        j = i;
        i = i->next;
    } while (i != first);
    return inside;
}

bool g_face_point_color(const g_face* face, const vector3* point, uint8_t* r, uint8_t* g, uint8_t* b) {
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return false;
    int axis, ua, va;
    vector_dominant_axis(&face->plane.normal, &axis, &ua, &va);
    float au = axis_of(*point, ua) - axis_of(pos(first), ua);
    float av = axis_of(*point, va) - axis_of(pos(first), va);
    for (const g_face_vertex* k = first->next; k != first && k->next != first; k = k->next) {
        const g_face_vertex* k1 = k->next;
        float e1u = axis_of(pos(k), ua) - axis_of(pos(first), ua);
        float e1v = axis_of(pos(k), va) - axis_of(pos(first), va);
        float e2u = axis_of(pos(k1), ua) - axis_of(pos(first), ua);
        float e2v = axis_of(pos(k1), va) - axis_of(pos(first), va);
        float bb, t;
        if (e1u > -GEOM_EPSILON && e1u < GEOM_EPSILON) {
            if (e2u == 0.0f || e1v == 0.0f) continue;
            bb = au / e2u;
            t = (av - e2v * bb) / e1v;
        } else {
            float det = e2v * e1u - e1v * e2u;
            if (det == 0.0f) continue;
            bb = (e1u * av - e1v * au) / det;
            t = (au - e2u * bb) / e1u;
        }
        if (bb < 0.0f || bb > 1.0f || t < 0.0f || bb + t > 1.0f) continue;
        if (r == nullptr || g == nullptr || b == nullptr) return true;
        float w0 = 1.0f - bb - t;
        auto mix = [&](uint8_t c0, uint8_t ck, uint8_t ck1) {
            float v = w0 * c0 + t * ck + bb * ck1;
            if (!(v >= 0.0f)) v = 0.0f;
            if (v > 255.0f) v = 255.0f;
            return static_cast<uint8_t>(v);
        };
        *r = mix(first->r, k->r, k1->r);
        *g = mix(first->g, k->g, k1->g);
        *b = mix(first->b, k->b, k1->b);
        return true;
    }
    return false;
}

int32_t g_face_plane_crossings(const g_face* face, const ::plane* p, const vector3* line_origin,
                               const vector3* line_dir, int32_t* first, int32_t* last,
                               g_face_crossing* entries, int32_t* count, int32_t capacity) {
    *first = -1;
    *last = -1;
    int32_t front = 0, on = 0, behind = 0;
    auto record = [&](g_vertex* vertex, g_vertex* edge_end, const vector3& at) {
        if (*count >= capacity) return;
        vector3 rel;
        vector_sub(&rel, &at, line_origin);
        float t = vector_dot(&rel, line_dir);
        int32_t i = (*count)++;
        entries[i] = {vertex, edge_end, at, t};
        if (*first < 0 || t < entries[*first].t) *first = i;
        if (*last < 0 || t > entries[*last].t) *last = i;
    };
    const g_face_vertex* start = face->ring;
    if (start == nullptr) return 0;
    // Each corner's distance is found once and serves both edges it ends.
    auto side = [](float s) { return 2 - int32_t(s > GEOM_EPSILON) + int32_t(s < -GEOM_EPSILON); };
    const g_face_vertex* c = start;
    float di = vector_dot(&p->normal, &pos(c)) + p->d;
    do {
        const vector3& pi = pos(c);
        const vector3& pj = pos(c->next);
        float dj = vector_dot(&p->normal, &pj) + p->d;
        int32_t ci = side(di);
        int32_t cj = side(dj);
        front += ci == 1;
        behind += ci == 3;
        on += ci == 2;
        if (ci == 2) record(c->vertex, nullptr, pi);
        if ((ci == 1 && cj == 3) || (ci == 3 && cj == 1)) {
            vector3 edge;
            vector_sub(&edge, &pj, &pi);
            float x = di / vector_dot(&p->normal, &edge);
            vector3 at = {pi.x - edge.x * x, pi.y - edge.y * x, pi.z - edge.z * x};
            if (std::fabs(vector_dot(&p->normal, &at) + p->d) <= GEOM_EPSILON) {
                record(c->vertex, c->next->vertex, at);
            } else {
                // Halve between -1 (Pj) and 0 (Pi) on the sign of the distance.
                float lo = -1.0f, hi = 0.0f;
                for (int k = 0; k < 64; ++k) {
                    float mid = (lo + hi) * 0.5f;
                    at = {pi.x - edge.x * mid, pi.y - edge.y * mid, pi.z - edge.z * mid};
                    float dist = vector_dot(&p->normal, &at) + p->d;
                    if (std::fabs(dist) <= GEOM_EPSILON) {
                        record(c->vertex, c->next->vertex, at);
                        break;
                    }
                    if ((dist > 0.0f) == (di > 0.0f)) hi = mid;
                    else lo = mid;
                }
            }
        }
        c = c->next;
        di = dj;
    } while (c != start);
    if (front == 0 && behind == 0) return 0;
    if (front == 0 || behind == 0) return on == 0 ? 1 : 2;
    return 3;
}

bool g_face_split(g_face* face, g_solid* solid, int32_t a, int32_t b, const g_face_crossing* entries,
                  g_face** piece1, g_face** piece2) {
    *piece1 = nullptr;
    *piece2 = nullptr;
    g_vertex* va = entries[a].vertex;
    g_vertex* vb = entries[b].vertex;
    // The first corner at each of the two vertices, found in one walk of the ring.
    g_face_vertex* corner_a = nullptr;
    g_face_vertex* corner_b = nullptr;
    if (g_face_vertex* first = face->ring) {
        g_face_vertex* c = first;
        do {
            if (corner_a == nullptr && c->vertex == va) corner_a = c;
            if (corner_b == nullptr && c->vertex == vb) corner_b = c;
            c = c->next;
        } while (c != first && (corner_a == nullptr || corner_b == nullptr));
    }
    if (corner_a == nullptr || corner_b == nullptr || corner_a == corner_b) return false;
    if (corner_a->next->vertex == vb || corner_a->prev->vertex == vb) return false;
    float ta = entries[a].t, tb = entries[b].t;

    g_face* p1 = g_solid_add_face(solid, face);
    g_face* p2 = g_solid_add_face(solid, face);
    // The pieces are in no room or tree yet, so only the face's change is noted, once.
    g_face_changed(face);
    g_face_add_vertex(p1, va, corner_a->u, corner_a->v, corner_a->r, corner_a->g, corner_a->b, 255);
    for (g_face_vertex* c = corner_a->next; c != corner_b;) {
        g_face_vertex* next = c->next;
        move_corner(p1, face, c);
        c = next;
    }
    g_face_add_vertex(p1, vb, corner_b->u, corner_b->v, corner_b->r, corner_b->g, corner_b->b, 255);
    for (int32_t k = b - 1; k > a; --k) {
        if (entries[k].vertex == nullptr || g_face_has_vertex(p1, entries[k].vertex)) continue;
        float w = ta != tb ? (entries[k].t - tb) / (ta - tb) : 0.0f;
        add_interpolated(p1, entries[k].vertex, corner_b, corner_a, w);
    }
    // Piece 2 takes B's corner round to A's; the corners' attributes stay valid after the move.
    for (g_face_vertex* c = corner_b;;) {
        g_face_vertex* next = c->next;
        bool last = c == corner_a;
        move_corner(p2, face, c);
        if (last) break;
        c = next;
    }
    for (int32_t k = a + 1; k < b; ++k) {
        if (entries[k].vertex == nullptr || g_face_has_vertex(p2, entries[k].vertex)) continue;
        float w = ta != tb ? (entries[k].t - ta) / (tb - ta) : 0.0f;
        add_interpolated(p2, entries[k].vertex, corner_a, corner_b, w);
    }
    g_face* pieces[2] = {p1, p2};
    g_face** tail = nullptr;  // the node's list end, where the pieces are filed
    Split_face = nullptr;
    if (g_bbox* node = face->bbox_node) {
        g_face* before = nullptr;
        for (tail = &node->faces; *tail != nullptr; tail = &(*tail)->next_in_bbox) {
            if (*tail == face) {
                Split_face = face;
                Split_node = node;
                Split_link = tail;
                Split_before = before;
            }
            before = *tail;
        }
    }
    for (g_face*& piece : pieces) {
        if (!g_face_compute_plane(piece, &face->plane)) {
            g_solid_remove_face(solid, piece);
            piece = nullptr;
            continue;
        }
        if (g_bbox* node = face->bbox_node) tail = bbox_append(node, piece, tail);
        if (face->room != nullptr) g_room_add_face(face->room, solid, piece);
    }
    *piece1 = pieces[0];
    *piece2 = pieces[1];
    return true;
}

g_face* g_face_copy_to_solid(const g_face* face, g_solid* solid) {
    g_face* copy = g_solid_add_face(solid, face);
    if (copy->texture < 0) copy->texture = -1;
    int32_t added = 0;
    const g_face_vertex* first = face->ring;
    if (first != nullptr) {
        const g_face_vertex* c = first;
        do {
            g_vertex* v = c->vertex;
            if (v->copy == nullptr) v->copy = g_solid_add_vertex(solid, &v->position);
            if (!g_face_has_vertex(copy, v->copy)) {
                g_face_add_vertex(copy, v->copy, c->u, c->v, c->r, c->g, c->b, 255);
                ++added;
            }
            c = c->next;
        } while (c != first);
    }
    if (added > 2 && g_face_compute_plane(copy, nullptr)) return copy;
    g_solid_remove_face(solid, copy);
    return nullptr;
}

// Reversed in place by swapping each corner's links, so rings of any length flip.
void g_face_flip(g_face* face) {
    g_face_changed(face);
    g_face_vertex* first = face->ring;
    if (first != nullptr) {
        g_face_vertex* c = first;
        do {
            g_face_vertex* next = c->next;
            c->next = c->prev;
            c->prev = next;
            c = next;
        } while (c != first);
        face->ring = first->next;  // the old last corner heads the ring
    }
    face->plane.normal = {-face->plane.normal.x, -face->plane.normal.y, -face->plane.normal.z};
    face->plane.d = -face->plane.d;
}

g_face* g_face_copy_flipped(const g_face* face) {
    g_face* copy = g_face_alloc_from(face);
    const g_face_vertex* first = face->ring;
    if (first != nullptr) {
        const g_face_vertex* c = first;
        do {
            g_face_add_vertex(copy, c->vertex, c->u, c->v, c->r, c->g, c->b, c->a);
            c = c->next;
        } while (c != first);
    }
    copy->plane = face->plane;
    copy->bounds_min = face->bounds_min;
    copy->bounds_max = face->bounds_max;
    g_face_flip(copy);
    return copy;
}

int32_t g_face_replace_texture(g_face* face, int32_t old_texture, int32_t new_texture) {
    int32_t was = face->texture;
    if (was == old_texture) face->texture = static_cast<int16_t>(new_texture);
    return was;
}

bool g_face_is_glass(const g_face* face) {
    if (face->room == nullptr) return false;
    uint32_t f = face->room->flags;
    return (f & 0x80000000u) && (f & 0x20000u) && !(f & 0x80u);
}
