// Carve state 2: every cut face is classed inside, outside or coplanar with the other body;
// cheap box and radius tests first, then neighbours, then the faces across a cut edge, then rays.
#include "world/carve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/console.h"
#include "core/intersect.h"
#include "core/bbox.h"
#include "world/bbox_tree.h"
#include "world/carve_index.h"
#include "world/carve_survey.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

bool Safe_booleans = false;
bool G_carve_room_index = true;

CONSOLE_BOOL(Cmd_safe_booleans, "safe_booleans", Safe_booleans);

namespace {

g_face* Propagate_stack[CARVE_PROPAGATE_STACK];

bool cutter_bit(const g_face* f) { return (f->flags & CARVE_FACE_CUTTER) != 0; }

template <typename Visit>
void each_corner(g_face* f, Visit visit) {
    g_face_vertex* first = f->ring;
    if (first == nullptr) return;
    g_face_vertex* c = first;
    do {
        visit(c);
        c = c->next;
    } while (c != first);
}

float box_extent_sum(const vector3& min, const vector3& max) {
    return (max.x - min.x) + (max.y - min.y) + (max.z - min.z) + GEOM_EPSILON;
}

// Casts from the face's centroid about its normal until no candidate is ambiguous, or the
// re-casts are used up; then the nearest unambiguous hit stands.
template <typename Candidates>
void cast(carve_ray* ray, const g_face* f, float length, Candidates walk) {
    vector3 origin;
    g_face_centroid(f, &origin);
    float cone = CARVE_RAY_CONE;
    vector3 direction = f->plane.normal;
    carve_ray_perturb(&direction, cone);
    int32_t recasts = 0;
    for (;;) {
        carve_ray_init(ray, &origin, &direction, length, f);
        bool again = false;
        walk([&](const g_face* g) {
            if (again) return;
            if (carve_ray_test_face(ray, g) && recasts < CARVE_RAY_MAX_RECASTS) again = true;
        });
        if (!again) return;
        recasts += 1;
        Carve_ray_stats.recasts += 1;
        if (cone > -1.0f) cone = std::fmax(cone - CARVE_RAY_CONE_STEP, -1.0f);
        direction = f->plane.normal;
        carve_ray_perturb(&direction, cone);
    }
}

// The cutter's rays against a room: the room's faces in list order (the order decides ties
// and re-casts), reached through the room's tree so a ray costs what it passes, not the room.
// The order and the faces outside the tree are noted once per change of the geometry; a room
// whose tree does not hold its faces' bounds is walked whole.
int32_t Face_order[G_FACE_POOL_SIZE];
const g_face* Unfiled[CARVE_LIST_CAPACITY];
int32_t Unfiled_count;
// The same faces parted by the cutter bit: a ray passes over the faces of its own body.
const g_face* Unfiled_by_body[2][CARVE_LIST_CAPACITY];
int32_t Unfiled_body_count[2];

bool cutter_bit(const g_face* f);

bool part_unfiled() {
    Unfiled_body_count[0] = Unfiled_body_count[1] = 0;
    for (int32_t i = 0; i < Unfiled_count; ++i) {
        int b = cutter_bit(Unfiled[i]);
        Unfiled_by_body[b][Unfiled_body_count[b]++] = Unfiled[i];
    }
    return true;
}
const g_room* Ordered_room;
uint32_t Ordered_generation;
bool Ordered_usable;
const g_face* Candidates[G_FACE_POOL_SIZE];

// The rays' node test grows every box by more than the strays of the deepest tree can add up to.
constexpr float NODE_SLACK = 2e-3f;
using carve_index_detail::box_within;

bool nodes_nested(const g_bbox* node) {
    const g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = node;
    while (top > 0) {
        const g_bbox* n = stack[--top];
        for (const g_bbox* child : {n->straddle, n->first, n->second}) {
            if (child == nullptr) continue;
            if (!box_within(child->min, child->max, n->min, n->max) || top == CARVE_MAX_TREE_DEPTH * 3 + 3) return false;
            stack[top++] = child;
        }
    }
    return true;
}

bool Ordered_pinned;
// Within the carve's own passes the survey stands for the walk of the room, and the faces'
// stamps give their list order.
bool Ordered_by_survey;

bool in_list_order(const g_face* a, const g_face* b) {
    if (Ordered_by_survey) return a->order > b->order;
    return Face_order[g_face_pool_index(a)] < Face_order[g_face_pool_index(b)];
}

// In list order, with the comparison inlined into the sort.
void sort_in_list_order(const g_face** first, const g_face** last) {
    if (Ordered_by_survey) std::sort(first, last, [](const g_face* a, const g_face* b) { return a->order > b->order; });
    else std::sort(first, last, in_list_order);
}

bool room_ordered_by_survey(const g_room* room, int32_t r) {
    Ordered_by_survey = true;
    g_face* const* unfiled;
    int32_t count;
    if (!carve_survey_index(r, &unfiled, &count)) return false;
    for (g_face* f = room->faces; f != nullptr && carve_face_new(f); f = f->next) {
        if (Unfiled_count == CARVE_LIST_CAPACITY) return false;
        Unfiled[Unfiled_count++] = f;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (!carve_face_old_in(unfiled[i], room)) continue;
        if (Unfiled_count == CARVE_LIST_CAPACITY) return false;
        Unfiled[Unfiled_count++] = unfiled[i];
    }
    Ordered_usable = part_unfiled();
    return true;
}

bool Index_from_survey;

bool room_ordered(const g_room* room) {
    if (!G_carve_room_index) return false;
    if (room == Ordered_room && (Ordered_pinned || G_geometry_generation == Ordered_generation)) return Ordered_usable;
    Ordered_room = room;
    Ordered_generation = G_geometry_generation;
    Ordered_usable = false;
    Ordered_by_survey = false;
    Unfiled_count = 0;
    if (Index_from_survey && carve_survey_ok()) {
        int32_t r = carve_survey_room(room);
        if (r >= 0) return room_ordered_by_survey(room, r);
    }
    if (room->bbox_tree == nullptr || !nodes_nested(room->bbox_tree)) return false;
    int32_t position = 0, filed = 0;
    for (const g_face* f = room->faces; f != nullptr; f = f->next) {
        Face_order[g_face_pool_index(f)] = position++;
        filed += f->bbox_node != nullptr;
        if (f->bbox_node == nullptr) {
            if (Unfiled_count == CARVE_LIST_CAPACITY) return false;
            Unfiled[Unfiled_count++] = f;
        } else if (!box_within(f->bounds_min, f->bounds_max, f->bbox_node->min, f->bbox_node->max)) {
            return false;
        }
    }
    // The tree must hold exactly the room's filed faces.
    int32_t in_tree = 0;
    const g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0) {
        const g_bbox* node = stack[--top];
        for (const g_face* g = node->faces; g != nullptr; g = g->next_in_bbox) {
            if (g->room != room) return false;
            ++in_tree;
        }
        for (const g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            if (top == CARVE_MAX_TREE_DEPTH * 3 + 3) return false;
            stack[top++] = child;
        }
    }
    Ordered_usable = in_tree == filed && part_unfiled();
    return Ordered_usable;
}

// The faces of the room, other than `face` and of the other body, whose bounds the ray's
// segment enters, in list order. A face it does not enter can neither hit nor be ambiguous
// however the segment is later shortened. False when the room must be walked whole.
// A slab test of the segment against a box grown by `grow`, for narrowing only: it passes every
// box that intersect_segment_box finds the segment entering (whose crossing points round by far
// less than the growth), except on a segment whose span along an axis is under that test's
// guard (see slab_usable), where the crossing it finds need not lie on the segment at all.
// Four lanes of floats, three axes and one unused: the slab test runs on every node and face
// box a ray passes, and lane for lane these are the scalar test's own float operations.
typedef float slab_lanes __attribute__((vector_size(16)));

struct slab_segment {
    slab_lanes origin;
    slab_lanes span;
    slab_lanes inverse;   // of the segment's span along each axis; the segment runs t = 0 to 1
};

constexpr float SLAB_GUARD = 0.000001f;

bool slab_usable(const carve_ray* ray, slab_segment* out) {
    const float span[3] = {ray->end.x - ray->origin.x, ray->end.y - ray->origin.y, ray->end.z - ray->origin.z};
    out->origin = slab_lanes{ray->origin.x, ray->origin.y, ray->origin.z, 0.0f};
    out->span = slab_lanes{span[0], span[1], span[2], 0.0f};
    out->inverse = slab_lanes{0.0f, 0.0f, 0.0f, 0.0f};
    for (int a = 0; a < 3; ++a) {
        if (std::fabs(span[a]) <= SLAB_GUARD) return false;
        out->inverse[a] = 1.0f / span[a];
    }
    return true;
}

// Three floats at p and the next four bytes of the record (read, never used).
inline slab_lanes slab_load(const vector3& p) {
    slab_lanes v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

// Every box is finite and so is the segment, so the entry and exit are plain maxima and minima.
// The part of the segment within the box, from t0 to t1 (the test's own figures).
inline bool slab_span(const slab_segment& s, const vector3& min, const vector3& max, float grow, float* t0, float* t1) {
    slab_lanes ta = (slab_load(min) - grow - s.origin) * s.inverse;
    slab_lanes tb = (slab_load(max) + grow - s.origin) * s.inverse;
#if defined(__SSE2__)
    // Across the lanes in the registers: the unused lane is made 0 for the entry and 1 for the
    // exit, the segment's own ends, so it takes part as they do above.
    const __m128 axes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    __m128 near = _mm_and_ps(_mm_min_ps(tb, ta), axes);
    __m128 far = _mm_or_ps(_mm_and_ps(_mm_max_ps(tb, ta), axes), _mm_andnot_ps(axes, _mm_set1_ps(1.0f)));
    near = _mm_max_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(1, 0, 3, 2)));
    far = _mm_min_ps(far, _mm_shuffle_ps(far, far, _MM_SHUFFLE(1, 0, 3, 2)));
    near = _mm_max_ss(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(2, 3, 0, 1)));
    far = _mm_min_ss(far, _mm_shuffle_ps(far, far, _MM_SHUFFLE(2, 3, 0, 1)));
    *t0 = _mm_cvtss_f32(near);
    *t1 = _mm_cvtss_f32(far);
    return _mm_comile_ss(near, far) != 0;
#else
    slab_lanes near = ta > tb ? tb : ta;
    slab_lanes far = ta > tb ? ta : tb;
    *t0 = std::max(std::max(near[0], near[1]), std::max(near[2], 0.0f));
    *t1 = std::min(std::min(far[0], far[1]), std::min(far[2], 1.0f));
    return *t0 <= *t1;
#endif
}

inline bool slab_meets(const slab_segment& s, const vector3& min, const vector3& max, float grow) {
    float t0, t1;
    return slab_span(s, min, max, grow, &t0, &t1);
}

// Whether the box [min, max] lies clear of [lo, hi] along an axis.
inline bool box_clear_of(const vector3& min, const vector3& max, slab_lanes lo, slab_lanes hi) {
    slab_lanes a = slab_load(min), b = slab_load(max);
#if defined(__SSE2__)
    return (_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(a, hi), _mm_cmplt_ps(b, lo))) & 7) != 0;
#else
    return a[0] > hi[0] || a[1] > hi[1] || a[2] > hi[2] || b[0] < lo[0] || b[1] < lo[1] || b[2] < lo[2];
#endif
}
static_assert(offsetof(g_face, bounds_max) == offsetof(g_face, bounds_min) + 12 &&
              sizeof(g_face) >= offsetof(g_face, bounds_max) + 16);
static_assert(offsetof(g_bbox, max) == offsetof(g_bbox, min) + 12 && sizeof(g_bbox) >= offsetof(g_bbox, max) + 16);

// Faces are grown by this before the exact test: far beyond the rounding of a crossing point.
constexpr float SLAB_FACE_GROW = 1e-3f;
// The index holds a node's faces within its box (up to the nesting slack), and the node test
// grows the box by more than that: a face the segment enters, it enters in its part within the
// node's grown box. So the node's faces clear of that part's box, grown by this (far beyond the
// rounding of the part's ends), are passed over before the slab test.
constexpr float SLAB_PART_GROW = 2e-3f;

bool ray_candidates(const carve_ray* ray, const g_room* room, const g_face* face, int32_t* count) {
    if (!room_ordered(room)) return false;
    bool own = cutter_bit(face);
    int32_t n = 0;
    slab_segment slab;
    bool narrow = slab_usable(ray, &slab);
    slab_lanes part_lo = {}, part_hi = {};
    bool parted = false;
    auto consider = [&](const g_face* g) {
        vector3 hit;
        if (parted && box_clear_of(g->bounds_min, g->bounds_max, part_lo, part_hi)) return;
        if (g == face || cutter_bit(g) == own) return;
        if (narrow && !slab_meets(slab, g->bounds_min, g->bounds_max, SLAB_FACE_GROW)) return;
        if (!intersect_segment_box(&g->bounds_min, &g->bounds_max, &ray->origin, &ray->end, &hit)) return;
        Candidates[n++] = g;
    };
    // The candidates are put in list order below, so the faces outside the tree may come in any.
    for (int32_t i = 0, other = !own; i < Unfiled_body_count[other]; ++i) consider(Unfiled_by_body[other][i]);
    const g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0) {
        // The node test only narrows the search; the faces' own test decides.
        const g_bbox* node = stack[--top];
        if (narrow) {
            float t0, t1;
            if (!slab_span(slab, node->min, node->max, NODE_SLACK + SLAB_FACE_GROW, &t0, &t1)) continue;
            slab_lanes p0 = slab.origin + slab.span * t0, p1 = slab.origin + slab.span * t1;
            part_lo = (p0 < p1 ? p0 : p1) - SLAB_PART_GROW;
            part_hi = (p0 < p1 ? p1 : p0) + SLAB_PART_GROW;
            parted = true;
        } else {
            vector3 lo = {node->min.x - NODE_SLACK, node->min.y - NODE_SLACK, node->min.z - NODE_SLACK};
            vector3 hi = {node->max.x + NODE_SLACK, node->max.y + NODE_SLACK, node->max.z + NODE_SLACK};
            vector3 hit;
            if (!intersect_segment_box(&lo, &hi, &ray->origin, &ray->end, &hit)) continue;
        }
        for (const g_face* g = node->faces; g != nullptr; g = g->next_in_bbox) consider(g);
        for (const g_bbox* child : {node->straddle, node->first, node->second}) {
            // The faces under a child lie within it as within the node (the node test's growth
            // holds the strays of every level below), so a child clear of the part holds none the
            // segment enters.
            if (child == nullptr || (parted && box_clear_of(child->min, child->max, part_lo, part_hi))) continue;
            if (top == CARVE_MAX_TREE_DEPTH * 3 + 3) return false;
            stack[top++] = child;
        }
    }
    sort_in_list_order(Candidates, Candidates + n);
    *count = n;
    return true;
}

}  // namespace

bool carve_room_index_pin(const g_room* room) {
    // The order the rays noted stands while the geometry does.
    Ordered_pinned = false;
    bool usable = room_ordered(room);
    Ordered_pinned = usable;
    return usable;
}

void carve_room_index_unpin() {
    Ordered_pinned = false;
    Ordered_room = nullptr;
}

void carve_index_from_survey(bool on) {
    Index_from_survey = on;
    Ordered_room = nullptr;
}

// The same walk and the same limits as the checks of room_ordered.
// In one walk; a tree that fails leaves stamps on some nodes, which only a tree that passed
// is read by.
bool carve_index_check_tree(const g_room* room, uint32_t stamp, int32_t* faces_in_tree) {
    *faces_in_tree = 0;
    if (room->bbox_tree == nullptr) return false;
    g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0) {
        g_bbox* node = stack[--top];
        node->mark = stamp;
        *faces_in_tree += node->face_count;
        for (g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            if (!box_within(child->min, child->max, node->min, node->max) || top == CARVE_MAX_TREE_DEPTH * 3 + 3) return false;
            stack[top++] = child;
        }
    }
    return true;
}

int32_t carve_room_faces_at(const g_room* room, const vector3* point, g_face** out) {
    if (!room_ordered(room)) return -1;
    int32_t n = 0;
    auto consider = [&](const g_face* g) {
        if (box_contains_point(point, &g->bounds_min, &g->bounds_max)) out[n++] = const_cast<g_face*>(g);
    };
    for (int32_t i = 0; i < Unfiled_count; ++i) consider(Unfiled[i]);
    const g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0) {
        const g_bbox* node = stack[--top];
        if (point->x < node->min.x - NODE_SLACK || point->x > node->max.x + NODE_SLACK || point->y < node->min.y - NODE_SLACK ||
            point->y > node->max.y + NODE_SLACK || point->z < node->min.z - NODE_SLACK || point->z > node->max.z + NODE_SLACK) {
            continue;
        }
        for (const g_face* g = node->faces; g != nullptr; g = g->next_in_bbox) consider(g);
        for (const g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            if (top == CARVE_MAX_TREE_DEPTH * 3 + 3) return -1;
            stack[top++] = child;
        }
    }
    std::sort(out, out + n, in_list_order);
    return n;
}

bool g_face_classify_by_box(g_face* face, const vector3* box_min, const vector3* box_max) {
    const float slack = 0.001f;
    bool overlaps = intersect_box_box(&face->bounds_min, &face->bounds_max, box_min, box_max);
    bool within = face->bounds_min.x >= box_min->x - slack && face->bounds_min.y >= box_min->y - slack &&
                  face->bounds_min.z >= box_min->z - slack && face->bounds_max.x <= box_max->x + slack &&
                  face->bounds_max.y <= box_max->y + slack && face->bounds_max.z <= box_max->z + slack;
    if (overlaps && within) return false;
    carve_face_set_class(face, CARVE_CLASS_OUTSIDE);
    return true;
}

int32_t carve_classify_face_by_ray(g_face* face, const g_solid* cutter) {
    carve_ray ray;
    bool own = cutter_bit(face);
    cast(&ray, face, box_extent_sum(cutter->bounds_min, cutter->bounds_max), [&](auto test) {
        for (const g_face* g = cutter->faces; g != nullptr; g = g->next) {
            if (cutter_bit(g) != own) test(g);
        }
    });
    int32_t cls = carve_ray_result_class(&ray);
    carve_face_set_class(face, cls);
    return cls;
}

int32_t carve_classify_cutter_face_by_ray(g_face* face, const g_room* room) {
    carve_ray ray;
    bool own = cutter_bit(face);
    cast(&ray, face, box_extent_sum(room->bbox_min, room->bbox_max), [&](auto test) {
        int32_t count = 0;
        if (ray_candidates(&ray, room, face, &count)) {
            for (int32_t i = 0; i < count; ++i) test(Candidates[i]);
            return;
        }
        for (const g_face* g = room->faces; g != nullptr; g = g->next) {
            if (g != face && cutter_bit(g) != own) test(g);
        }
    });
    // Mirrored: in front of a level face is open space, so outside the material.
    int32_t cls;
    if (ray.nearest == nullptr) cls = CARVE_CLASS_OUTSIDE;
    else if (ray.coplanar) cls = ray.facing ? CARVE_CLASS_COPLANAR_OPPOSITE : CARVE_CLASS_COPLANAR_SAME;
    else cls = ray.facing ? CARVE_CLASS_OUTSIDE : CARVE_CLASS_INSIDE;
    carve_face_set_class(face, cls);
    return cls;
}

void carve_propagate_class(g_face* face) {
    if (Safe_booleans) return;
    int32_t cls = carve_face_class(face);
    if (cls != CARVE_CLASS_INSIDE && cls != CARVE_CLASS_OUTSIDE) return;
    if ((face->flags & CARVE_FACE_CUT_LINE) || !(face->flags & G_FACE_CUTTER_COPY)) return;
    bool own = cutter_bit(face);
    int32_t top = 0;
    Propagate_stack[top++] = face;
    while (top > 0) {
        g_face* p = Propagate_stack[--top];
        each_corner(p, [&](g_face_vertex* c) {
            g_vertex* v = c->vertex;
            if (g_vertex_mark(v)) return;
            bool done = true;
            for (g_face_vertex* e = v->uses; e != nullptr; e = e->next_use) {
                g_face* s = e->face;
                if (s == nullptr) continue;
                bool classified = carve_face_class(s) != CARVE_CLASS_NONE;
                bool candidate = (s->flags & G_FACE_CUTTER_COPY) != 0;
                if (!classified && candidate) done = false;
                if (classified || !candidate || (s->flags & CARVE_FACE_CUT_LINE) || cutter_bit(s) != own) continue;
                carve_face_set_class(s, cls);
                Carve_stats.propagated += 1;
                // A full stack keeps the class but walks no further from this face.
                if (top < CARVE_PROPAGATE_STACK) Propagate_stack[top++] = s;
            }
            if (done) g_vertex_set_mark(v, 1);
        });
    }
}

bool g_face_classify_by_edges(g_face* face, const g_solid*, int32_t mode) {
    if (Safe_booleans || !(face->flags & CARVE_FACE_CUT_LINE)) return false;
    bool own = cutter_bit(face);
    vector3 centroid;
    g_face_centroid(face, &centroid);
    g_face_vertex* first = face->ring;
    if (first == nullptr) return false;
    g_face_vertex* c = first;
    do {
        g_face_vertex* n = c->next;
        if (vector_distance_squared(&c->vertex->position, &n->vertex->position) > 0.0f) {
            const g_face* found[2] = {nullptr, nullptr};
            int32_t count = 0;
            for (g_face_vertex* e = c->vertex->uses; e != nullptr; e = e->next_use) {
                const g_face* g = e->face;
                if (g == nullptr || cutter_bit(g) == own || !(g->flags & G_FACE_CUTTER_COPY)) continue;
                if (!g_face_has_vertex(g, n->vertex)) continue;
                if (count == 2) return false;
                found[count++] = g;
            }
            if (count == 2) {
                int32_t s1 = g_face_classify_point(&centroid, &found[0]->plane);
                int32_t s2 = g_face_classify_point(&centroid, &found[1]->plane);
                int32_t cls;
                if (s1 == 1 && s2 == 1) cls = mode == 1 ? CARVE_CLASS_INSIDE : CARVE_CLASS_OUTSIDE;
                else if (s1 == 3 && s2 == 3) cls = mode == 0 ? CARVE_CLASS_INSIDE : CARVE_CLASS_OUTSIDE;
                else return false;
                carve_face_set_class(face, cls);
                return true;
            }
        }
        c = n;
    } while (c != first);
    return false;
}

namespace {

// Whether carve_propagate_class can spread from the face once it has a class.
bool may_propagate(const g_face* f) {
    int32_t cls = carve_face_class(f);
    return (cls == CARVE_CLASS_INSIDE || cls == CARVE_CLASS_OUTSIDE) && !(f->flags & CARVE_FACE_CUT_LINE) &&
           (f->flags & G_FACE_CUTTER_COPY);
}

// The faces the passes after the cheap tests look at, in the order of the rooms' lists: those
// still without a class and those a class can spread from. Any other face is passed over by
// all of them, so a pass over these is a pass over the rooms. A room named twice can fill the
// list; then the passes walk the rooms.
g_face* Open_faces[G_FACE_POOL_SIZE];
int32_t Open_count;
bool Open_whole;

template <typename Visit>
void each_open_face(Visit visit) {
    if (!Open_whole) {
        for (int32_t i = 0; i < Open_count; ++i) visit(Open_faces[i]);
        return;
    }
    for (int32_t r = 0; r < Carve_job.room_count; ++r) {
        for (g_face* f = Carve_job.rooms[r]->faces; f != nullptr; f = f->next) visit(f);
    }
}

}  // namespace

void boolean_classify() {
    carve_job& j = Carve_job;
    const g_solid* w = j.working;
    carve_index_from_survey(true);
    Open_count = 0;
    Open_whole = false;
    auto open = [](g_face* f) {
        if (carve_face_class(f) != CARVE_CLASS_NONE && !may_propagate(f)) return;
        if (Open_count == G_FACE_POOL_SIZE) Open_whole = true;
        else Open_faces[Open_count++] = f;
    };
    for (int32_t r = 0; r < j.room_count; ++r) {
        g_room* room = j.rooms[r];
        vector3 root_min = room->bbox_tree != nullptr ? room->bbox_tree->min : room->bbox_min;
        vector3 root_max = room->bbox_tree != nullptr ? room->bbox_tree->max : room->bbox_max;
        auto cheap_tests = [&](g_face* f) {
            f->flags &= ~CARVE_FACE_BY_EDGES;
            if (carve_face_class(f) != CARVE_CLASS_NONE) return;
            bool boxed;
            if (cutter_bit(f)) boxed = g_face_classify_by_box(f, &root_min, &root_max);
            else boxed = g_face_classify_by_box(f, &w->bounds_min, &w->bounds_max);
            Carve_stats.by_box += boxed;
            if (boxed || cutter_bit(f)) return;
            int32_t within = 0, beyond = 0, corners = 0;
            each_corner(f, [&](g_face_vertex* c) {
                float d = vector_distance_squared(&c->vertex->position, &j.position);
                within += d < j.inner_radius_sq;
                beyond += d > j.outer_radius_sq;
                ++corners;
            });
            if (corners > 0 && (beyond > 0 || within > 0)) {
                carve_face_set_class(f, beyond > 0 ? CARVE_CLASS_OUTSIDE : CARVE_CLASS_INSIDE);
                Carve_stats.by_distance += 1;
            }
        };
        if (!carve_survey_ok()) {
            for (g_face* f = room->faces; f != nullptr; f = f->next) {
                cheap_tests(f);
                open(f);
            }
            continue;
        }
        // The far faces took their class at the start. The carve's own faces lead the list;
        // the near and the far spreading ones follow, merged back into list order.
        g_face* f = room->faces;
        for (; f != nullptr && carve_face_new(f); f = f->next) {
            cheap_tests(f);
            open(f);
        }
        g_face* const* near;
        g_face* const* spread;
        int32_t nn = carve_survey_near(r, &near), ns = carve_survey_spreading(r, &spread);
        // Faces gone since the start hold no place in the order, so they are dropped first.
        for (int32_t a = 0, b = 0;;) {
            while (a < nn && !carve_face_old_in(near[a], room)) ++a;
            while (b < ns && !carve_face_old_in(spread[b], room)) ++b;
            if (a == nn && b == ns) break;
            bool take_near = b == ns || (a < nn && near[a]->order > spread[b]->order);
            g_face* g = take_near ? near[a++] : spread[b++];
            if (take_near) cheap_tests(g);
            open(g);
        }
    }
    if (carve_survey_ok()) Carve_stats.by_box += carve_survey_far_classed();
    // Only a spreading class reads the vertex marks, at the corners of these faces and of
    // faces still to be classed, so only those need clearing. A class spreads only to a face
    // still without one, through a corner they share: a classed face with no corner among those
    // of the faces still open (inside their corners' box) gives nothing, and neither clears nor
    // sets marks that any spread would read. A face's corners lie within its bounds (a corner
    // welded onto an edge within the tolerance of them), so a face whose bounds stay clear of
    // that box grown by far more is passed over unread.
    bool open_any = false;
    vector3 open_lo = {}, open_hi = {};
    each_open_face([&](g_face* f) {
        if (carve_face_class(f) != CARVE_CLASS_NONE) return;
        each_corner(f, [&](g_face_vertex* c) {
            const vector3& p = c->vertex->position;
            if (!open_any) open_lo = open_hi = p;
            else box_add_point(&open_lo, &open_hi, &p);
            open_any = true;
        });
    });
    constexpr float REACH_SLACK = 1e-3f;
    const vector3 reach_lo = {open_lo.x - REACH_SLACK, open_lo.y - REACH_SLACK, open_lo.z - REACH_SLACK};
    const vector3 reach_hi = {open_hi.x + REACH_SLACK, open_hi.y + REACH_SLACK, open_hi.z + REACH_SLACK};
    auto may_reach = [&](g_face* f) {
        if (carve_face_class(f) == CARVE_CLASS_NONE) return true;
        if (!open_any || !intersect_box_box(&f->bounds_min, &f->bounds_max, &reach_lo, &reach_hi)) return false;
        bool reach = false;
        each_corner(f, [&](g_face_vertex* c) { reach = reach || box_contains_point(&c->vertex->position, &open_lo, &open_hi); });
        return reach;
    };
    int32_t reaching = 0;
    each_open_face([&](g_face* f) {
        if (!may_reach(f)) return;
        if (!Open_whole) Open_faces[reaching++] = f;
        each_corner(f, [](g_face_vertex* c) { g_vertex_set_mark(c->vertex, 0); });
    });
    if (!Open_whole) Open_count = reaching;
    each_open_face([&](g_face* f) {
        if (carve_face_class(f) != CARVE_CLASS_NONE && (!Open_whole || may_reach(f))) carve_propagate_class(f);
    });
    each_open_face([&](g_face* f) {
        if (carve_face_class(f) != CARVE_CLASS_NONE) return;
        if (g_face_classify_by_edges(f, j.target, cutter_bit(f) ? 0 : 1)) {
            f->flags |= CARVE_FACE_BY_EDGES;
            Carve_stats.by_edges += 1;
        }
    });
    each_open_face([&](g_face* f) {
        if (carve_face_class(f) != CARVE_CLASS_NONE) return;
        if (cutter_bit(f)) carve_classify_cutter_face_by_ray(f, f->room);
        else carve_classify_face_by_ray(f, w);
        Carve_stats.by_rays += 1;
        carve_propagate_class(f);
    });
    carve_index_from_survey(false);
}
