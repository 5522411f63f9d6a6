// Swept sphere and ray queries against level faces, and the per-object box query list. The
// nearest-hit queries walk a flat copy of each room's tree nearest node first, against the
// segment cut at the best hit so far; they answer exactly what the tree's stack walk (kept for
// first-hit queries, the debug switches and the liquid pass) answers. Spheres cull boxes by the
// sphere's own reach rather than the box grown square, and try a face's edges only after the
// plane hits around it, and only where the sphere can reach them.
#include "world/collide.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC inlines the eight-lane helpers into the walk compiled for AVX2; clang checks each
// helper's own target for AVX arguments, so it takes the wide path only when the whole file is
// built for AVX2. The four-lane path gives the same answers.
#if defined(__x86_64__) && defined(__GNUC__) && (!defined(__clang__) || defined(__AVX2__))
#include <immintrin.h>
#define COLLIDE_AVX2 1
#endif

#include "core/bbox.h"
#include "core/console.h"
#include "core/intersect.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"
#include "world/vertex.h"

collide_stats Collide_stats;
int32_t G_collide_debug = 0;
#if defined(COLLIDE_AVX2)
bool Collide_avx2 = [] {
    __builtin_cpu_init();  // it may run before the library's own constructors
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
bool Collide_avx2 = false;
#endif

CONSOLE_INT(Cmd_collide_debug, "collide_debug", "Sets G_collide_debug", G_collide_debug);

namespace {

enum : uint32_t {
    FACE_FLAG_1 = 0x1,
    FACE_FLAG_40 = 0x40,
    FACE_FLAG_80 = 0x80,
};
constexpr uint32_t ROOM_NOT_SWEPT = 0x40000;  // with G_ROOM_BROKEN: child rooms that sweeps pass over

g_face* Box_list[COLLIDE_BOX_LIST_CAPACITY];
int32_t Box_list_count = 0;
bool Box_list_full = false;

constexpr int32_t DEFERRED_EDGES = 32;
struct face_record;

// What one query carries through the walks.
struct sweep {
    const collide_query* q;
    collide_result* r;
    vector3 box_min, box_max;
    bool ray;
    // The ordered walk: the segment as origin and inverse direction for the slab tests, and the
    // rank (place in the stack walk's order) and kind of the hit held, which settle equal
    // fractions as the stack walk would.
    float inv[3];
    float lo_shift[3], hi_shift[3];  // less the start, and the radius with slack for rounding
    float origin[3], move[3];        // the centre's path, for the sphere's own reach and the ray's faces
    // A sphere's: its radius with that slack, and squared, and the fractions per unit of
    // distance along the path, rounded down.
    float reach, reach2;
    float slowness;
    bool both_sides;                 // a ray that meets faces from behind too
    int64_t held_rank;
    bool held_edge;
    int64_t room_seq;
    double slack;                    // a sphere's, for rounding, grown with the coordinates
    // Faces whose edges are still to be tried, with their ranks and plane fractions.
    struct deferred_edges {
        const face_record* face;
        int64_t rank;
        float t;
    } deferred[DEFERRED_EDGES];
    int32_t deferred_count;
};

bool overlaps_strict(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b) {
    return min_a.x < max_b.x && max_a.x > min_b.x && min_a.y < max_b.y && max_a.y > min_b.y &&
           min_a.z < max_b.z && max_a.z > min_b.z;
}

// intersect_box_box, inline: the hot paths call it per room and per face.
inline bool box_overlaps(const sweep& s, const vector3& min, const vector3& max) {
    return !(min.x > s.box_max.x || max.x < s.box_min.x || min.y > s.box_max.y || max.y < s.box_min.y ||
             min.z > s.box_max.z || max.z < s.box_min.z);
}

// What of a face the queries pass over it by, in six bits: its portal and its flags, which
// only the level's load and the carve's new faces set, so the walk's copy keeps them with the
// face's corners. Whether it is glass comes from its room, which can change at any time.
constexpr uint32_t KIND_PORTAL = 0x1, KIND_FLAG_1 = 0x2, KIND_FLAG_40 = 0x4, KIND_FLAG_80 = 0x8, KIND_LIQUID = 0x10,
                   KIND_NOT_TOUCHING = 0x20;

uint32_t face_kind(const g_face* f) {
    uint32_t ff = f->flags;
    return (f->portal_id >= 1 ? KIND_PORTAL : 0) | (ff & FACE_FLAG_1 ? KIND_FLAG_1 : 0) |
           (ff & FACE_FLAG_40 ? KIND_FLAG_40 : 0) | (ff & FACE_FLAG_80 ? KIND_FLAG_80 : 0) |
           (ff & G_FACE_LIQUID ? KIND_LIQUID : 0) | (ff & G_FACE_NOT_TOUCHING ? KIND_NOT_TOUCHING : 0);
}

bool kind_skipped(const collide_query* q, uint32_t kind, const g_face* f) {
    uint32_t qf = q->flags;
    if ((kind & KIND_PORTAL) && !(qf & COLLIDE_PORTALS)) return true;
    if ((kind & KIND_FLAG_40) && (qf & COLLIDE_SKIP_40)) return true;
    if ((kind & KIND_FLAG_80) && (qf & COLLIDE_SKIP_80)) return true;
    if ((qf & COLLIDE_SKIP_FACE) && f == q->skip_face) return true;
    if ((qf & COLLIDE_SKIP_GLASS) && g_face_is_glass(f)) return true;
    if ((kind & KIND_LIQUID) && !(qf & COLLIDE_LIQUID)) return true;
    if (qf & COLLIDE_OWN_FACES) {
        if ((qf & COLLIDE_SKIP_2000) && (kind & KIND_NOT_TOUCHING)) return true;
    } else {
        if ((qf & COLLIDE_SKIP_2000_80) && (kind & KIND_NOT_TOUCHING) && (kind & KIND_FLAG_80)) return true;
        if ((kind & KIND_FLAG_1) && !(qf & COLLIDE_FLAG1_FACES)) return true;
    }
    return false;
}

bool skipped(const collide_query* q, const g_face* f) { return kind_skipped(q, face_kind(f), f); }

// True when the query has a hit after this face (the caller stops on it with COLLIDE_FIRST_HIT).
// A sphere meeting a face's edge: the normal points from the edge point to the sphere's centre.
void record_edge_hit(collide_result* r, const vector3& start, const vector3& move, float te, const vector3& at,
                     g_face* f) {
    vector3 centre = {start.x + move.x * te, start.y + move.y * te, start.z + move.z * te};
    vector3 n;
    vector_sub(&n, &centre, &at);
    vector_normalize_safe(&n);
    r->fraction = te;
    r->hit_point = at;
    r->normal = n;
    r->hit_kind = COLLIDE_HIT_EDGE;
    r->face = f;
    r->hit_count += 1;
}

bool test_face(sweep& s, g_face* f) {
    const collide_query* q = s.q;
    collide_result* r = s.r;
    if (skipped(q, f)) return false;
    Collide_stats.face_tests += 1;
    const vector3& start = q->start_in_frame;
    const vector3& move = q->movement_in_frame;
    float t = 0.0f;
    vector3 contact;
    if (s.ray) {
        if (q->flags & COLLIDE_BOTH_SIDES) {
            segment_hit hit;
            if (!intersect_segment_plane_hit(&hit, &start, &move, &f->plane)) return r->hit_count > 0;
            t = hit.t;
        } else if (!intersect_segment_plane(&start, &move, &f->plane, &t)) {
            return r->hit_count > 0;
        }
        contact = {start.x + move.x * t, start.y + move.y * t, start.z + move.z * t};
    } else if (!intersect_sphere_plane_sweep(&start, &move, q->radius, &f->plane, &t, &contact)) {
        return r->hit_count > 0;
    }
    if (t > r->fraction) return r->hit_count > 0;
    if (g_face_contains_point(f, &contact)) {
        r->fraction = t;
        r->hit_point = contact;
        r->normal = f->plane.normal;
        r->hit_kind = COLLIDE_HIT_FACE;
        r->face = f;
        r->hit_count += 1;
        return true;
    }
    if (s.ray || f->ring == nullptr) return r->hit_count > 0;
    const g_face_vertex* first = f->ring;
    const g_face_vertex* c = first;
    do {
        const vector3& a = c->vertex->position;
        const vector3& b = c->next->vertex->position;
        vector3 enter;
        float te;
        vector3 at;
        if (intersect_segment_box(&s.box_min, &s.box_max, &a, &b, &enter) &&
            intersect_sphere_edge_sweep(&at, &start, &move, q->radius, &a, &b, &te, r->fraction)) {
            record_edge_hit(r, start, move, te, at, f);
        }
        c = c->next;
    } while (c != first);
    return r->hit_count > 0;
}

bool face_in_box(const sweep& s, const g_face* f) {
    return G_collide_debug > 3 || box_overlaps(s, f->bounds_min, f->bounds_max);
}

// Returns true when the walk must stop (a hit with COLLIDE_FIRST_HIT).
bool test_face_list(sweep& s, g_face* faces, bool liquid_only) {
    bool first_hit = (s.q->flags & COLLIDE_FIRST_HIT) != 0;
    for (g_face* f = faces; f != nullptr; f = f->next) {
        if (liquid_only && !(f->flags & G_FACE_LIQUID)) continue;
        if (!face_in_box(s, f)) continue;
        if (test_face(s, f) && first_hit) return true;
    }
    return false;
}

bool sweep_tree(sweep& s, const g_room* room) {
    bool first_hit = (s.q->flags & COLLIDE_FIRST_HIT) != 0;
    return g_room_tree_walk(
               room,
               [&](const g_bbox* node) {
                   Collide_stats.nodes_visited += 1;
                   return G_collide_debug > 2 || box_overlaps(s, node->min, node->max);
               },
               [&](g_face* f) { return face_in_box(s, f) && test_face(s, f) && first_hit; }) != nullptr;
}

// Query-side copy of the room trees: each node's faces and their corners side by side in flat
// arrays, with the planes and dominant axes the face test needs, so the hot loop follows no
// chains of pointers. Rebuilt room by room on first use after any geometry change; sized by the
// pools, since each node, face and corner is filed in one tree at most.
// A node holds up to eight lanes, each a child node or a single face, with the lane's box (the
// child's reach, the union of the faces below it, or the face's bounds) side by side per axis,
// so one node's line of boxes is culled in one go; a wide node keeps the path from the root to
// a face short, and each step down it waits on memory.
constexpr int32_t LANE_LEVELS = 3;  // of two-way splits per node
constexpr int32_t LANES = 1 << LANE_LEVELS;
constexpr int32_t LANE_FACE = 0x40000000;  // a lane naming a face index rather than a node

struct alignas(64) flat_node {
    float lane_min[3][LANES], lane_max[3][LANES];
    int32_t lane[LANES];           // -1 when empty
    int32_t first_face, face_count;  // the tree node's own faces, when few: tested one by one
    int32_t box;                   // the tree node's own box in Flat_boxes, culled as the stack walk culls; -1 for none
};

static_assert(offsetof(flat_node, lane_max) == offsetof(flat_node, lane_min) + sizeof(float) * 3 * LANES,
              "a node's upper bounds follow its lower ones");

struct flat_box {
    vector3 min, max;
};
constexpr flat_box EMPTY_BOX = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};

struct alignas(64) flat_face {
    vector3 bounds_min, bounds_max;
    plane pl;
    g_face* face;
    int32_t rank;                  // place in the stack walk's order within the room
    int32_t first_corner;
    int16_t corner_count;
    int8_t u, v;                   // the plane's dominant-axis projection
    int32_t record;                // its face_record, in words of Flat_records
};

// A face as the walk tests it, its corners following in the same lines (a triangle's record
// fills one): written in walk order once a room's copy is built.
struct __attribute__((packed, aligned(4))) face_record {
    plane pl;
    g_face* face;
    // The rank in the low 15 bits, then the face's kind in 6, its corner count in 8, and which
    // of the six dominant-axis projections its plane takes in 3.
    uint32_t packed;
};
constexpr uint32_t RECORD_RANK_LIMIT = 1u << 15, RECORD_CORNER_LIMIT = 1u << 8;
static_assert(G_FACE_POOL_SIZE <= int32_t(RECORD_RANK_LIMIT), "a room's ranks fit a record");
constexpr int8_t PROJECTIONS[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};

inline uint32_t projection_of(int u, int v) { return uint32_t(u * 2 + (v > u ? v - 1 : v)); }
inline int32_t record_rank(const face_record& r) { return int32_t(r.packed & (RECORD_RANK_LIMIT - 1)); }
inline uint32_t record_kind(const face_record& r) { return (r.packed >> 15) & 0x3F; }
inline int32_t record_count(const face_record& r) { return int32_t((r.packed >> 21) & 0xFF); }
inline int record_u(const face_record& r) { return PROJECTIONS[r.packed >> 29][0]; }
inline int record_v(const face_record& r) { return PROJECTIONS[r.packed >> 29][1]; }
// A record's corners are kept axis by axis, the corners' x, then their y and their z, so the
// polygon test reads the two it needs side by side and the edge test takes them at fixed places.
inline const float* record_coords(const face_record& r) {
    return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&r) + sizeof(face_record));
}
// A record's corners as points.
struct record_corners {
    const float* c;
    int32_t count;
    explicit record_corners(const face_record& r) : c(record_coords(r)), count(record_count(r)) {}
    vector3 operator[](int32_t i) const { return {c[i], c[count + i], c[2 * count + i]}; }
};

struct flat_room {
    const g_bbox* root;
    int32_t node;
    bool own_boxes;                // a copy of the tree's own shape, its nodes' boxes and face lists kept
    uint32_t changes;              // the tree's changes when copied (g_bbox_reader_changes)
    int32_t reader;                // its place in Flat_rooms
};

// Open addressing over the rooms' roots, more than the room pool; an entry's place is the
// reader number its tree's nodes carry.
constexpr int32_t FLAT_ROOMS = G_BBOX_READERS;
constexpr int32_t FLAT_MAX_DEPTH = 512;
constexpr int32_t ORDERED_STACK = LANES * FLAT_MAX_DEPTH;

constexpr int32_t FLAT_LEAF_FACES = 4;
constexpr int32_t FLAT_NODES = G_BBOX_POOL_SIZE + G_FACE_POOL_SIZE;  // tree nodes and the sub-trees over their faces

flat_node Flat_nodes[FLAT_NODES];
flat_box Flat_reach[FLAT_NODES];   // each node's reach, for building
flat_box Flat_boxes[FLAT_NODES];
// The first of the records each node's face lanes name, 0 for none (a line always near): small
// enough to stay near, so a walk can fetch a node's records together with the node.
int32_t Flat_first_record[FLAT_NODES];
alignas(64) flat_face Flat_faces[G_FACE_POOL_SIZE];
vector3 Flat_corners[G_FACE_VERTEX_POOL_SIZE];
// Each room's records start on a line of their own.
constexpr int32_t FLAT_RECORD_WORDS = (sizeof(face_record) / 4) * G_FACE_POOL_SIZE + 3 * G_FACE_VERTEX_POOL_SIZE + 16 * FLAT_ROOMS;
alignas(64) uint32_t Flat_records[FLAT_RECORD_WORDS + 1];
flat_room Flat_rooms[FLAT_ROOMS];
int32_t Flat_node_count, Flat_face_count, Flat_corner_count, Flat_room_count, Flat_record_count;

inline const face_record& record_at(int32_t word) { return *reinterpret_cast<const face_record*>(Flat_records + word); }

// Each record's corner box and how far its corners stray from its plane, which the edge pass
// weighs for every face it may try: kept beside the records, one place per the fewest words a
// record takes, so a record's place follows from where it lies.
struct corner_reach {
    vector3 lo, hi;
    double stray;
};
constexpr int32_t RECORD_MIN_WORDS = int32_t(sizeof(face_record) / 4);
corner_reach Flat_corner_reach[FLAT_RECORD_WORDS / RECORD_MIN_WORDS + 1];
inline corner_reach& corner_reach_of(const face_record& rec) {
    return Flat_corner_reach[(reinterpret_cast<const uint32_t*>(&rec) - Flat_records) / RECORD_MIN_WORDS];
}

void set_corner_reach(const face_record& rec) {
    int32_t count = record_count(rec);
    corner_reach& cr = corner_reach_of(rec);
    cr = {{0, 0, 0}, {0, 0, 0}, 0.0};
    if (count == 0) return;
    const vector3& n = rec.pl.normal;
    const record_corners corners(rec);
    vector3 lo = corners[0], hi = lo;
    double stray = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        const vector3 c = corners[i];
        lo = {std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)};
        hi = {std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)};
        stray = std::max(stray, std::fabs(double(n.x) * c.x + double(n.y) * c.y + double(n.z) * c.z + rec.pl.d));
    }
    cr = {lo, hi, stray};
}
int32_t Flat_copies_made;
bool Flat_full;   // a copy ran out of the store

inline float axis_value(const vector3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

inline float centre_on(const flat_face& f, int axis) {
    return axis_value(f.bounds_min, axis) + axis_value(f.bounds_max, axis);
}

float half_area(const vector3& min, const vector3& max) {
    float x = max.x - min.x, y = max.y - min.y, z = max.z - min.z;
    return x * y + y * z + z * x;
}

// The binned surface-area split of faces [lo, hi): of the planes between 16 bins of face
// centres on each axis, the one that least weighs each side's count by its box's area. A
// room's walls come apart into thin boxes, so a segment through open space meets few of them.
// Returns the split position, or lo when no plane separates the faces.
int32_t area_split(int32_t lo, int32_t hi, const vector3& cmin, const vector3& cmax) {
    constexpr int MAX_BINS = 16;
    // Few faces need few bins: the sweeps over empty bins would cost more than the faces.
    const int BINS = std::min(MAX_BINS, std::max(2, hi - lo));
    struct bin {
        vector3 min, max;
        int32_t count;
    };
    // One pass over the faces fills the bins of every axis.
    bin bins[3][MAX_BINS];
    float c0[3], scale[3];
    bool open[3];
    for (int axis = 0; axis < 3; ++axis) {
        c0[axis] = axis_value(cmin, axis);
        float extent = axis_value(cmax, axis) - c0[axis];
        open[axis] = extent > 0.0f;
        scale[axis] = open[axis] ? BINS / extent : 0.0f;
        for (int k = 0; k < BINS; ++k) bins[axis][k] = {EMPTY_BOX.min, EMPTY_BOX.max, 0};
    }
    for (int32_t i = lo; i < hi; ++i) {
        const flat_face& f = Flat_faces[i];
        for (int axis = 0; axis < 3; ++axis) {
            if (!open[axis]) continue;
            bin& b = bins[axis][std::min(BINS - 1, int((centre_on(f, axis) - c0[axis]) * scale[axis]))];
            ++b.count;
            box_union(&b.min, &b.max, &f.bounds_min, &f.bounds_max);
        }
    }
    float best = INFINITY;
    int best_axis = -1, best_bin = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!open[axis]) continue;
        const bin* bs = bins[axis];
        float right_cost[MAX_BINS];
        vector3 rmin = EMPTY_BOX.min, rmax = EMPTY_BOX.max;
        int32_t right = 0;
        for (int k = BINS - 1; k > 0; --k) {
            right += bs[k].count;
            box_union(&rmin, &rmax, &bs[k].min, &bs[k].max);
            right_cost[k] = right ? right * half_area(rmin, rmax) : 0.0f;
        }
        vector3 lmin = EMPTY_BOX.min, lmax = EMPTY_BOX.max;
        int32_t left = 0;
        for (int k = 0; k < BINS - 1; ++k) {
            left += bs[k].count;
            box_union(&lmin, &lmax, &bs[k].min, &bs[k].max);
            if (left == 0 || left == hi - lo) continue;
            float cost = left * half_area(lmin, lmax) + right_cost[k + 1];
            if (cost < best) best = cost, best_axis = axis, best_bin = k;
        }
    }
    if (best_axis < 0) return lo;
    float c = c0[best_axis], at = scale[best_axis];
    flat_face* mid = std::partition(Flat_faces + lo, Flat_faces + hi, [&](const flat_face& f) {
        return std::min(BINS - 1, int((centre_on(f, best_axis) - c) * at)) <= best_bin;
    });
    return int32_t(mid - Flat_faces);
}

int32_t new_node() {
    if (Flat_node_count == FLAT_NODES) return Flat_full = true, -1;
    int32_t index = Flat_node_count++;
    flat_node& n = Flat_nodes[index];
    for (int32_t k = 0; k < LANES; ++k) {
        n.lane[k] = -1;
        for (int a = 0; a < 3; ++a) n.lane_min[a][k] = INFINITY, n.lane_max[a][k] = -INFINITY;
    }
    n.first_face = n.face_count = 0;
    n.box = -1;
    Flat_reach[index] = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
    return index;
}

void set_lane(int32_t node, int32_t k, int32_t item, const vector3& min, const vector3& max) {
    flat_node& n = Flat_nodes[node];
    n.lane[k] = item;
    for (int a = 0; a < 3; ++a) n.lane_min[a][k] = axis_value(min, a), n.lane_max[a][k] = axis_value(max, a);
    box_union(&Flat_reach[node].min, &Flat_reach[node].max, &min, &max);
}

// The split of faces [lo, hi) into two non-empty runs; returns where the second begins.
int32_t split_faces(int32_t lo, int32_t hi) {
    vector3 cmin = {INFINITY, INFINITY, INFINITY}, cmax = {-INFINITY, -INFINITY, -INFINITY};
    for (int32_t i = lo; i < hi; ++i) {
        vector3 c = {centre_on(Flat_faces[i], 0), centre_on(Flat_faces[i], 1), centre_on(Flat_faces[i], 2)};
        box_union(&cmin, &cmax, &c, &c);
    }
    int32_t mid = area_split(lo, hi, cmin, cmax);
    // Faces with one centre: halves by count.
    return mid == lo || mid == hi ? lo + (hi - lo) / 2 : mid;
}

// Faces [lo, hi) cut into up to LANES runs, each a face lane or a child node. The largest run of
// more than LANES faces is split in two where the area cost says while lanes are free; then
// the smallest runs that the free lanes can hold are spread into single faces, each saving a
// node. Nodes so filled are few: runs cut to equal depth leave many nodes of two faces, and the
// memory the walk reads, not its lane tests, bounds it. The runs come back in place order.
int32_t cut_runs(int32_t lo, int32_t hi, int32_t* starts, int32_t* ends) {
    int32_t count = 1;
    starts[0] = lo, ends[0] = hi;
    while (count < LANES) {
        int32_t pick = -1;
        for (int32_t k = 0; k < count; ++k)
            if (ends[k] - starts[k] > LANES && (pick < 0 || ends[k] - starts[k] > ends[pick] - starts[pick])) pick = k;
        if (pick < 0) break;
        int32_t mid = split_faces(starts[pick], ends[pick]);
        for (int32_t k = count; k > pick + 1; --k) starts[k] = starts[k - 1], ends[k] = ends[k - 1];
        starts[pick + 1] = mid, ends[pick + 1] = ends[pick];
        ends[pick] = mid;
        ++count;
    }
    for (;;) {
        int32_t pick = -1;
        for (int32_t k = 0; k < count; ++k) {
            int32_t size = ends[k] - starts[k];
            if (size > 1 && count + size - 1 <= LANES && (pick < 0 || size < ends[pick] - starts[pick])) pick = k;
        }
        if (pick < 0) break;
        int32_t size = ends[pick] - starts[pick];
        for (int32_t k = count - 1; k > pick; --k) starts[k + size - 1] = starts[k], ends[k + size - 1] = ends[k];
        for (int32_t i = size - 1; i >= 0; --i) starts[pick + i] = starts[pick] + i, ends[pick + i] = starts[pick] + i + 1;
        count += size - 1;
    }
    return count;
}

// The single faces among the runs moved to the front of [lo, hi), the longer runs after them in
// their order, so that a node's face records lie side by side.
void singles_first(int32_t lo, int32_t hi, int32_t* starts, int32_t* ends, int32_t count) {
    flat_face singles[LANES];
    int32_t single_count = 0, back = hi;
    for (int32_t k = count - 1; k >= 0; --k) {
        int32_t size = ends[k] - starts[k];
        if (size == 1) {
            singles[single_count++] = Flat_faces[starts[k]];
            continue;
        }
        std::move_backward(Flat_faces + starts[k], Flat_faces + ends[k], Flat_faces + back);
        back -= size;
        starts[k] = back, ends[k] = back + size;
    }
    // Taken in the order they were put aside, so each run keeps its own face.
    int32_t at = lo + single_count, taken = 0;
    for (int32_t k = count - 1; k >= 0; --k) {
        if (ends[k] - starts[k] != 1) continue;
        Flat_faces[--at] = singles[taken++];
        starts[k] = at, ends[k] = at + 1;
    }
}

// A sub-tree over faces [lo, hi), so the walk reaches a long face list a few faces at a time.
// It holds no box of the tree proper: its nodes pass the tree's box test and cull by what their
// faces reach.
int32_t flatten_faces(int32_t lo, int32_t hi) {
    int32_t index = new_node();
    if (index < 0) return -1;
    if (hi <= lo) return index;   // a room without faces: a node with no lanes, which nothing meets
    int32_t starts[LANES], ends[LANES];
    int32_t count = cut_runs(lo, hi, starts, ends);
    singles_first(lo, hi, starts, ends, count);
    for (int32_t k = 0; k < count; ++k) {
        int32_t a = starts[k], b = ends[k];
        if (b - a == 1) {
            set_lane(index, k, a | LANE_FACE, Flat_faces[a].bounds_min, Flat_faces[a].bounds_max);
            continue;
        }
        int32_t child = flatten_faces(a, b);
        if (child < 0) return -1;
        set_lane(index, k, child, Flat_reach[child].min, Flat_reach[child].max);
    }
    return index;
}

bool add_flat_face(g_face* f, int32_t rank) {
    if (Flat_face_count == G_FACE_POOL_SIZE) return Flat_full = true, false;
    flat_face& ff = Flat_faces[Flat_face_count++];
    ff.bounds_min = f->bounds_min;
    ff.bounds_max = f->bounds_max;
    ff.pl = f->plane;
    ff.face = f;
    ff.rank = rank;
    int axis, u, v;
    vector_dominant_axis(&f->plane.normal, &axis, &u, &v);
    ff.u = int8_t(u);
    ff.v = int8_t(v);
    ff.first_corner = Flat_corner_count;
    ff.corner_count = 0;
    ff.record = -1;
    if (const g_face_vertex* first = f->ring) {
        const g_face_vertex* c = first;
        do {
            if (Flat_corner_count == G_FACE_VERTEX_POOL_SIZE) return Flat_full = true, false;
            if (ff.corner_count == INT16_MAX) return false;
            Flat_corners[Flat_corner_count++] = c->vertex->position;
            ++ff.corner_count;
            c = c->next;
        } while (c != first);
    }
    return true;
}

bool box_within(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b) {
    return min_a.x >= min_b.x && min_a.y >= min_b.y && min_a.z >= min_b.z && max_a.x <= max_b.x &&
           max_a.y <= max_b.y && max_a.z <= max_b.z;
}

// The tree's faces in the stack walk's order, with their ranks. False when the store is full,
// the tree too deep, or a face or node sticks out of its parent's box: the stack walk would then
// pass over faces a sweep can reach, and only a copy of the tree's own shape answers alike.
bool collect_faces(const g_bbox* node, const g_bbox* parent, int32_t depth, int32_t* rank) {
    if (depth > FLAT_MAX_DEPTH) return false;
    if (parent != nullptr && !box_within(node->min, node->max, parent->min, parent->max)) return false;
    for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) {
        if (!box_within(f->bounds_min, f->bounds_max, node->min, node->max)) return false;
        if (!add_flat_face(f, (*rank)++)) return false;
    }
    for (const g_bbox* child : {node->second, node->first, node->straddle}) {
        if (child != nullptr && !collect_faces(child, node, depth + 1, rank)) return false;
    }
    return true;
}

// -1 when the store is full or the tree too deep: the caller falls back to the stack walk.
int32_t flatten(const g_bbox* node, int32_t depth, int32_t* rank) {
    if (depth > FLAT_MAX_DEPTH) return -1;
    int32_t index = new_node();
    if (index < 0) return -1;
    Flat_boxes[index] = {node->min, node->max};
    Flat_nodes[index].box = index;
    int32_t first = Flat_face_count, count = 0;
    for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) {
        if (!add_flat_face(f, (*rank)++)) return -1;
        const flat_face& ff = Flat_faces[Flat_face_count - 1];
        box_union(&Flat_reach[index].min, &Flat_reach[index].max, &ff.bounds_min, &ff.bounds_max);
        ++count;
    }
    // The stack walk visits the second child first, then the first, then the straddle child.
    const g_bbox* kids[3] = {node->straddle, node->first, node->second};
    int32_t made[4] = {-1, -1, -1, -1};
    for (int k = 2; k >= 0; --k) {
        if (kids[k] == nullptr) continue;
        made[k] = flatten(kids[k], depth + 1, rank);
        if (made[k] < 0) return -1;
    }
    if (count > FLAT_LEAF_FACES) {
        made[3] = flatten_faces(first, first + count);
        if (made[3] < 0) return -1;
    } else {
        Flat_nodes[index].first_face = first;
        Flat_nodes[index].face_count = count;
    }
    for (int k = 0; k < 4; ++k)
        if (made[k] >= 0) set_lane(index, k, made[k], Flat_reach[made[k]].min, Flat_reach[made[k]].max);
    return index;
}

// The records of faces [first_face, Flat_face_count), in their order (which the splits left in
// walk order), and the face lanes of nodes [first_node, Flat_node_count) turned to name them.
// False when the store is full or a face does not fit a record.
bool write_records(int32_t first_face, int32_t first_node) {
    int32_t at = (Flat_record_count + 15) & ~15;
    for (int32_t i = first_face; i < Flat_face_count; ++i) {
        flat_face& ff = Flat_faces[i];
        int32_t words = int32_t(sizeof(face_record) / 4) + 3 * ff.corner_count;
        if (at + words > FLAT_RECORD_WORDS) return Flat_full = true, false;
        if (uint32_t(ff.rank) >= RECORD_RANK_LIMIT || uint32_t(ff.corner_count) >= RECORD_CORNER_LIMIT) return false;
        face_record* r = new (Flat_records + at) face_record;
        r->pl = ff.pl;
        r->face = ff.face;
        r->packed = uint32_t(ff.rank) | face_kind(ff.face) << 15 | uint32_t(ff.corner_count) << 21 |
                    projection_of(ff.u, ff.v) << 29;
        float* coords = reinterpret_cast<float*>(reinterpret_cast<char*>(r) + sizeof(face_record));
        for (int32_t k = 0; k < ff.corner_count; ++k) {
            const vector3& c = Flat_corners[ff.first_corner + k];
            coords[k] = c.x;
            coords[ff.corner_count + k] = c.y;
            coords[2 * ff.corner_count + k] = c.z;
        }
        set_corner_reach(*r);
        ff.record = at;
        at += words;
    }
    Flat_record_count = at;
    for (int32_t i = first_node; i < Flat_node_count; ++i) {
        int32_t first = -1;
        for (int32_t& lane : Flat_nodes[i].lane) {
            if (lane < 0 || !(lane & LANE_FACE)) continue;
            lane = LANE_FACE | Flat_faces[lane & ~LANE_FACE].record;
            if (first < 0 || (lane & ~LANE_FACE) < first) first = lane & ~LANE_FACE;
        }
        Flat_first_record[i] = first < 0 ? 0 : first;
    }
    return true;
}

void flat_clear() {
    Flat_node_count = Flat_face_count = Flat_corner_count = Flat_room_count = Flat_record_count = 0;
    for (flat_room& fr : Flat_rooms) fr.root = nullptr;
}

void set_readers(const g_bbox* node, int32_t reader) {
    if (node == nullptr) return;
    g_bbox_set_reader(node, reader);
    for (const g_bbox* child : {node->straddle, node->first, node->second}) set_readers(child, reader);
}

// The copy of the tree at root into the store's free end: its first node, or -1 when the tree
// has no copy (too deep, or no room left in the store).
int32_t copy_tree(const g_bbox* root, bool* own_boxes) {
    // Where every face lies inside all its ancestors' boxes, the tree's culling is implied by
    // the faces' own bounds, and one sub-tree over all the room's faces serves the walk best.
    int32_t rank = 0, nodes = Flat_node_count, faces = Flat_face_count, corners = Flat_corner_count;
    int32_t node = collect_faces(root, nullptr, 0, &rank) ? flatten_faces(faces, Flat_face_count) : -1;
    *own_boxes = node < 0;
    if (node < 0) {
        Flat_node_count = nodes, Flat_face_count = faces, Flat_corner_count = corners;
        rank = 0;
        node = flatten(root, 0, &rank);
    }
    if (node >= 0 && !write_records(faces, nodes)) node = -1;
    if (node < 0) Flat_node_count = nodes, Flat_face_count = faces, Flat_corner_count = corners;
    return node;
}

const flat_room* Flat_last = nullptr;  // the entry of the last query's room

// The entry of the tree at root, its copy made anew where none stands for the tree as it is.
__attribute__((noinline)) const flat_room* find_flat_room(const g_bbox* root) {
    uint32_t h = uint32_t((reinterpret_cast<uintptr_t>(root) >> 4) * 2654435761u) % FLAT_ROOMS;
    for (;; h = (h + 1) % FLAT_ROOMS) {
        if (Flat_rooms[h].root == root) break;
        if (Flat_rooms[h].root == nullptr) {
            if (Flat_room_count < FLAT_ROOMS / 2) break;
            // Rooms freed and made anew fill the table: start it afresh.
            flat_clear();
            h = uint32_t((reinterpret_cast<uintptr_t>(root) >> 4) * 2654435761u) % FLAT_ROOMS;
            break;
        }
    }
    flat_room& fr = Flat_rooms[h];
    if (fr.root == root && fr.changes == g_bbox_reader_changes(int32_t(h))) return Flat_last = &fr;
    // A copy made anew goes to the store's free end; the store starts afresh once the copies
    // left behind by changes fill it (the other rooms then copy again on their next query).
    set_readers(root, int32_t(h));
    ++Flat_copies_made;
    Flat_full = false;
    bool own_boxes = false;
    int32_t node = copy_tree(root, &own_boxes);
    if (node < 0 && Flat_full && Flat_room_count > 0) {
        flat_clear();
        node = copy_tree(root, &own_boxes);
    }
    if (fr.root != root) ++Flat_room_count;
    fr = {root, node, own_boxes, g_bbox_reader_changes(int32_t(h)), int32_t(h)};
    return Flat_last = &fr;
}

// The room's entry, or null for a room without a tree: most often the last query's.
inline const flat_room* flat_room_of(const g_room* room) {
    const g_bbox* root = room->bbox_tree;
    if (root == nullptr) return nullptr;
    const flat_room* last = Flat_last;
    if (last != nullptr && last->root == root && last->changes == g_bbox_reader_changes(last->reader)) return last;
    return find_flat_room(root);
}

// Whether the segment's part [0, t_max], swept by the grown radius, meets the box; its entry
// fraction comes back in *entry. The slack keeps it conservative under rounding, so a face the
// stack walk would hit is never left out.
__attribute__((always_inline)) inline bool segment_meets(const sweep& s, const vector3& lo, const vector3& hi, float t_max, float* entry) {
    float ax = (lo.x + s.lo_shift[0]) * s.inv[0], bx = (hi.x + s.hi_shift[0]) * s.inv[0];
    float ay = (lo.y + s.lo_shift[1]) * s.inv[1], by = (hi.y + s.hi_shift[1]) * s.inv[1];
    float az = (lo.z + s.lo_shift[2]) * s.inv[2], bz = (hi.z + s.hi_shift[2]) * s.inv[2];
    float t0 = std::max(std::max(std::min(ax, bx), std::min(ay, by)), std::max(std::min(az, bz), 0.0f));
    float t1 = std::min(std::min(std::max(ax, bx), std::max(ay, by)), std::min(std::max(az, bz), t_max));
    *entry = t0;
    return t0 <= t1;
}

__attribute__((always_inline)) inline bool boxes_touch(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b) {
    return !(min_a.x > max_b.x || max_a.x < min_b.x || min_a.y > max_b.y || max_a.y < min_b.y || min_a.z > max_b.z ||
             max_a.z < min_b.z);
}

// The crossings of a polygon's edges with the point's line, an edge at a time: the test of
// g_face_contains_point, operation for operation.
__attribute__((always_inline)) inline bool crossings(const float* cx, const float* cy, int32_t count, float px, float py) {
    bool inside = false;
    float xj = cx[count - 1], yj = cy[count - 1];
    for (int32_t i = 0; i < count; ++i) {
        float xi = cx[i], yi = cy[i];
        // Both sides of the test at every edge, so no jump waits on it; an edge that the line
        // misses may divide by zero, and its answer is dropped.
        bool crosses = (yi > py) != (yj > py);
        bool left = px < (xj - xi) * (py - yi) / (yj - yi) + xi;
        inside ^= crosses & left;
        xj = xi, yj = yi;
    }
    return inside;
}

#if defined(__SSE2__)
// The same for a triangle or a quad, an edge per lane: lane i takes corner i and the one before
// it. A triangle's fourth lane reads the word after its axis (Flat_records keeps one past its
// last record) and is dropped.
template <int32_t Count>
__attribute__((always_inline)) inline bool crossings4(const float* cx, const float* cy, float px, float py) {
    constexpr int BEFORE = Count == 4 ? _MM_SHUFFLE(2, 1, 0, 3) : _MM_SHUFFLE(2, 1, 0, 2);
    __m128 xi = _mm_loadu_ps(cx), yi = _mm_loadu_ps(cy);
    __m128 xj = _mm_shuffle_ps(xi, xi, BEFORE), yj = _mm_shuffle_ps(yi, yi, BEFORE);
    __m128 x = _mm_set1_ps(px), y = _mm_set1_ps(py);
    __m128 crosses = _mm_xor_ps(_mm_cmpgt_ps(yi, y), _mm_cmpgt_ps(yj, y));
    __m128 at = _mm_add_ps(_mm_div_ps(_mm_mul_ps(_mm_sub_ps(xj, xi), _mm_sub_ps(y, yi)), _mm_sub_ps(yj, yi)), xi);
    int32_t edges = _mm_movemask_ps(_mm_and_ps(crosses, _mm_cmplt_ps(x, at))) & ((1 << Count) - 1);
    return __builtin_popcount(uint32_t(edges)) & 1;
}
#endif

// The point-in-polygon test of g_face_contains_point on a record's corners, on the plane's two
// dominant-axis coordinates: picked by index rather than by a jump per projection, which a walk
// through mixed walls keeps mispredicting.
__attribute__((always_inline)) inline bool flat_contains(const face_record& rec, int u, int v, float px, float py) {
    int32_t count = record_count(rec);
    const float* c = record_coords(rec);
#if defined(__SSE2__)
    if (count == 3) return crossings4<3>(c + 3 * u, c + 3 * v, px, py);
    if (count == 4) return crossings4<4>(c + 4 * u, c + 4 * v, px, py);
#endif
    return count > 0 && crossings(c + u * count, c + v * count, count, px, py);
}

// Whether the point lies, on the plane's two axes, where flat_contains finds it outside for
// certain: across or beyond the corners' extent on the second axis (no edge then crosses its
// line), or on the first axis past every corner by a margin far above the rounding of an edge's
// crossing (every edge that crosses its line then counts alike, and they come in pairs). A
// sphere's contacts with the faces around the one it meets mostly lie so.
__attribute__((always_inline)) inline bool beside_corners(const face_record& rec, const vector3& point) {
    const corner_reach& cr = corner_reach_of(rec);
    const float lo[3] = {cr.lo.x, cr.lo.y, cr.lo.z}, hi[3] = {cr.hi.x, cr.hi.y, cr.hi.z};
    const float p[3] = {point.x, point.y, point.z};
    int u = record_u(rec), v = record_v(rec);
    float margin = (std::fabs(lo[u]) + std::fabs(hi[u])) * 1e-5f + 1e-30f;
    return (p[v] >= hi[v]) | (p[v] < lo[v]) | (p[u] > hi[u] + margin) | (p[u] < lo[u] - margin);
}

// intersect_segment_plane and intersect_sphere_plane_sweep, inline for the walk's face test,
// operation for operation.
__attribute__((always_inline)) inline bool segment_plane(const vector3& start, const vector3& dir, const plane& p, float* t) {
    float s = vector_dot(&p.normal, &start) + p.d;
    if (s < 0.0f) return false;
    float a = -vector_dot(&p.normal, &dir);
    if (a < s) return false;
    *t = a <= 0.000001f ? 0.0f : s / a;
    return true;
}

// intersect_segment_plane_hit's fraction, for a segment that meets faces from either side.
__attribute__((always_inline)) inline bool segment_plane_either(const vector3& start, const vector3& dir, const plane& p,
                                                               float* t) {
    float a = -vector_dot(&p.normal, &dir);
    if (a == 0.0f) return false;
    float tt = (vector_dot(&p.normal, &start) + p.d) / a;
    *t = tt;
    return tt >= 0.0f && tt <= 1.0f;
}

__attribute__((always_inline)) inline bool sphere_plane_sweep(const vector3& centre, const vector3& dir, float radius, const plane& p, float* t,
                               vector3* hit) {
    float a = -vector_dot(&p.normal, &dir);
    if (a <= 0.0f) return false;
    float s = vector_dot(&p.normal, &centre) + p.d;
    if (s < 0.0f) return false;
    const vector3& n = p.normal;
    if (s < radius) {
        *hit = {centre.x - n.x * s, centre.y - n.y * s, centre.z - n.z * s};
        *t = 0.0f;
        return true;
    }
    if (a < s - radius) return false;
    float tt = (s - radius) / a;
    *t = tt;
    *hit = {centre.x - radius * n.x + tt * dir.x, centre.y - radius * n.y + tt * dir.y, centre.z - radius * n.z + tt * dir.z};
    return true;
}

// kind_skipped for a record: most faces are of no kind, which only the query's face and glass
// tests can pass over.
inline bool record_skipped(const sweep& s, const face_record& rec) {
    uint32_t kind = record_kind(rec);
    if (kind == 0 && !(s.q->flags & (COLLIDE_SKIP_FACE | COLLIDE_SKIP_GLASS))) return false;
    return kind_skipped(s.q, kind, rec.face);
}

// intersect_segment_box's answer for an edge and the query's box: an edge with an end in the
// box, the usual case, needs none of its face crossings.
__attribute__((always_inline)) inline bool edge_meets_box(const sweep& s, const vector3& a, const vector3& b) {
    auto inside = [&](const vector3& p) {
        return !(p.x > s.box_max.x || p.x < s.box_min.x || p.y > s.box_max.y || p.y < s.box_min.y ||
                 p.z > s.box_max.z || p.z < s.box_min.z);
    };
    if (inside(a) || inside(b)) return true;
    vector3 enter;
    return intersect_segment_box(&s.box_min, &s.box_max, &a, &b, &enter);
}

// Whether the sphere can touch the face's edges before the bound `limit`: its corners lie within
// some stray of the plane, so the sphere reaches them only once its centre is within the radius
// (and the stray) of the plane, and then only within the circle it cuts from the plane. A face beside the one
// held at the same plane distance (the usual case on a wall cut into many faces) has none of
// its edges near the single point the sphere touches. Slack on every term, and the edge test's
// allowance for a sphere that starts slightly into an edge, keep it from dropping an edge the
// edge test would hit.
__attribute__((always_inline)) inline bool edges_in_reach(const sweep& s, const face_record& rec, float limit) {
    const vector3& o = s.q->start_in_frame;
    const vector3& m = s.q->movement_in_frame;
    const plane pl = rec.pl;
    const vector3& n = pl.normal;
    // The corners' reach and how far they stray from the plane.
    const corner_reach& cr = corner_reach_of(rec);
    const vector3& lo_c = cr.lo;
    const vector3& hi_c = cr.hi;
    double stray = cr.stray;
    double slack = s.slack, off = stray + slack;
    double r = s.q->radius * (1.0 + 1e-3) + slack;
    double approach = -(double(n.x) * m.x + double(n.y) * m.y + double(n.z) * m.z);
    double height = double(n.x) * o.x + double(n.y) * o.y + double(n.z) * o.z + pl.d;
    double lo = -0.05 - 1e-3, hi = double(limit) * (1.0 + 1e-6) + 1e-6;
    double low_height = 0.0;  // the least distance from the plane over the times in reach
    if (approach > 1e-9) {
        lo = std::max(lo, (height - r - off) / approach);
        if (lo > hi) return false;
        double h_lo = height - approach * lo, h_hi = height - approach * hi;
        low_height = h_hi >= 0.0 ? h_hi : h_lo <= 0.0 ? -h_lo : 0.0;
    }
    double band = std::max(0.0, low_height - off);
    if (band >= r) return false;
    double grow = std::sqrt(r * r - band * band) + off + slack;
    // The centre's foot on the plane at both ends of the times in reach.
    double h_lo = height - approach * lo, h_hi = height - approach * hi;
    double foot_lo[3] = {o.x + m.x * lo - n.x * h_lo, o.y + m.y * lo - n.y * h_lo, o.z + m.z * lo - n.z * h_lo};
    double foot_hi[3] = {o.x + m.x * hi - n.x * h_hi, o.y + m.y * hi - n.y * h_hi, o.z + m.z * hi - n.z * h_hi};
    for (int a = 0; a < 3; ++a) {
        double least = std::min(foot_lo[a], foot_hi[a]) - grow, most = std::max(foot_lo[a], foot_hi[a]) + grow;
        if (least > axis_value(hi_c, a) || most < axis_value(lo_c, a)) return false;
    }
    return true;
}

// The edge pass of a face whose plane the sphere meets at `t` outside its polygon. The walk
// runs it once the plane hits near it are known: the bound is then lower, and the faces beside
// the one hit at the same plane distance fall to edges_in_reach.
__attribute__((always_inline)) inline void test_edges(sweep& s, const face_record& rec, int64_t rank, float t) {
    const collide_query* q = s.q;
    collide_result* r = s.r;
    if (t > r->fraction) return;
    // An equal edge hit wins only over a later face's edge hit.
    float limit = r->fraction;
    if (s.held_edge && rank < s.held_rank) limit = std::nextafter(limit, INFINITY);
    g_face* f = rec.face;
    if (!edges_in_reach(s, rec, limit) || record_skipped(s, rec)) return;
    const vector3& start = q->start_in_frame;
    const vector3& move = q->movement_in_frame;
    const record_corners corners(rec);
    const vector3 first = corners[0];
    vector3 b = first;
    for (int32_t i = 0; i < corners.count; ++i) {
        const vector3 a = b;
        b = i + 1 == corners.count ? first : corners[i + 1];
        float te;
        vector3 at;
        if (edge_meets_box(s, a, b) && intersect_sphere_edge_sweep(&at, &start, &move, q->radius, &a, &b, &te, limit)) {
            record_edge_hit(r, start, move, te, at, f);
            s.held_rank = rank;
            s.held_edge = true;
            limit = te;
        }
    }
}

__attribute__((always_inline)) inline void test_deferred_edges(sweep& s) {
    for (int32_t i = 0; i < s.deferred_count; ++i) test_edges(s, *s.deferred[i].face, s.deferred[i].rank, s.deferred[i].t);
    s.deferred_count = 0;
}

// Apart from the walk, so that its registers stay the walk's; the AVX2 walk's own is compiled
// for AVX2 like it (the same operations, fewer instructions).
__attribute__((noinline)) void flush_edges(sweep& s) { test_deferred_edges(s); }
#if defined(COLLIDE_AVX2)
__attribute__((noinline, target("avx2"))) void flush_edges_avx2(sweep& s) { test_deferred_edges(s); }
#endif
template <class L>
void flush_edges_for(sweep& s);

// The face test of the stack walk, for a walk in any order: the held hit is replaced exactly
// when the stack walk's final answer would be this face's. At an equal fraction that walk keeps
// the later face's plane hit over anything earlier, and the earlier face over a later edge hit.
template <bool Ray, class L>
inline __attribute__((always_inline)) void test_face_ranked(sweep& s, const face_record& rec, int64_t rank) {
    const collide_query* q = s.q;
    collide_result* r = s.r;
    g_face* f = rec.face;
    const plane& pl = rec.pl;
    Collide_stats.face_tests += 1;
    const vector3& start = q->start_in_frame;
    const vector3& move = q->movement_in_frame;
    float t = 0.0f;
    vector3 contact;
    if constexpr (Ray) {
        // The segment from the walk's own copy, a load nearer.
        const vector3 o = {s.origin[0], s.origin[1], s.origin[2]}, m = {s.move[0], s.move[1], s.move[2]};
        bool met = s.both_sides ? segment_plane_either(o, m, pl, &t) : segment_plane(o, m, pl, &t);
        if (!met) return;
    } else if (!sphere_plane_sweep(start, move, q->radius, pl, &t, &contact)) {
        return;
    }
    if (t > r->fraction) return;
    // The contact on the plane's two axes; a ray's whole contact only for a hit.
    int u = record_u(rec), v = record_v(rec);
    float px, py;
    if constexpr (Ray) {
        px = s.origin[u] + s.move[u] * t, py = s.origin[v] + s.move[v] * t;
    } else {
        const float p[3] = {contact.x, contact.y, contact.z};
        px = p[u], py = p[v];
    }
    if ((Ray || !beside_corners(rec, contact)) && flat_contains(rec, u, v, px, py)) {
        if (t == r->fraction && !s.held_edge && rank < s.held_rank) return;
        if (record_skipped(s, rec)) return;
        if constexpr (Ray) contact = {start.x + move.x * t, start.y + move.y * t, start.z + move.z * t};
        r->fraction = t;
        r->hit_point = contact;
        r->normal = pl.normal;
        r->hit_kind = COLLIDE_HIT_FACE;
        r->face = f;
        r->hit_count += 1;
        s.held_rank = rank;
        s.held_edge = false;
        return;
    }
    if (Ray || record_count(rec) == 0) return;
    if (s.deferred_count == DEFERRED_EDGES) flush_edges_for<L>(s);
    s.deferred[s.deferred_count++] = {&rec, rank, t};
}

// A lane's box.
inline void lane_box(const flat_node& n, int32_t k, vector3* min, vector3* max) {
    *min = {n.lane_min[0][k], n.lane_min[1][k], n.lane_min[2][k]};
    *max = {n.lane_max[0][k], n.lane_max[1][k], n.lane_max[2][k]};
}

#if defined(__SSE2__)
// Four lanes of floats, and eight with AVX2 below: the lane test is written once for both.
struct lanes4 {
    using f = __m128;
    static constexpr int32_t width = 4;
    static f load(const float* p) { return _mm_load_ps(p); }
    static f splat(float v) { return _mm_set1_ps(v); }
    static f zero() { return _mm_setzero_ps(); }
    static f add(f a, f b) { return _mm_add_ps(a, b); }
    static f sub(f a, f b) { return _mm_sub_ps(a, b); }
    static f mul(f a, f b) { return _mm_mul_ps(a, b); }
    static f min(f a, f b) { return _mm_min_ps(a, b); }
    static f max(f a, f b) { return _mm_max_ps(a, b); }
    static f sqrt(f a) { return _mm_sqrt_ps(a); }
    static f both(f a, f b) { return _mm_and_ps(a, b); }
    static f either(f a, f b) { return _mm_or_ps(a, b); }
    static f le(f a, f b) { return _mm_cmple_ps(a, b); }
    static f ge(f a, f b) { return _mm_cmpge_ps(a, b); }
    static f gt(f a, f b) { return _mm_cmpgt_ps(a, b); }
    static int32_t bits(f a) { return _mm_movemask_ps(a); }
    static void store(float* p, f a) { _mm_storeu_ps(p, a); }
    static f ones() { return _mm_castsi128_ps(_mm_set1_epi32(-1)); }
    // The face lanes among lane names as bits (LANE_FACE to the sign).
    static int32_t face_bits(const int32_t* p) {
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_slli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), 1)));
    }
};
#endif

#if defined(COLLIDE_AVX2)
// The same on eight lanes, the same operations per lane, so the same answers; compiled for
// AVX2, and inlined only into the walk compiled for it.
#define AVX2_ONLY __attribute__((target("avx2")))
struct lanes8 {
    using f = __m256;
    static constexpr int32_t width = 8;
    AVX2_ONLY static f load(const float* p) { return _mm256_load_ps(p); }
    AVX2_ONLY static f splat(float v) { return _mm256_set1_ps(v); }
    AVX2_ONLY static f zero() { return _mm256_setzero_ps(); }
    AVX2_ONLY static f add(f a, f b) { return _mm256_add_ps(a, b); }
    AVX2_ONLY static f sub(f a, f b) { return _mm256_sub_ps(a, b); }
    AVX2_ONLY static f mul(f a, f b) { return _mm256_mul_ps(a, b); }
    AVX2_ONLY static f min(f a, f b) { return _mm256_min_ps(a, b); }
    AVX2_ONLY static f max(f a, f b) { return _mm256_max_ps(a, b); }
    AVX2_ONLY static f sqrt(f a) { return _mm256_sqrt_ps(a); }
    AVX2_ONLY static f both(f a, f b) { return _mm256_and_ps(a, b); }
    AVX2_ONLY static f either(f a, f b) { return _mm256_or_ps(a, b); }
    AVX2_ONLY static f le(f a, f b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
    AVX2_ONLY static f ge(f a, f b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    AVX2_ONLY static f gt(f a, f b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    AVX2_ONLY static int32_t bits(f a) { return _mm256_movemask_ps(a); }
    AVX2_ONLY static void store(float* p, f a) { _mm256_storeu_ps(p, a); }
    AVX2_ONLY static f ones() { return _mm256_castsi256_ps(_mm256_set1_epi32(-1)); }
    AVX2_ONLY static int32_t face_bits(const int32_t* p) {
        __m256i names = _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
        return _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_slli_epi32(names, 1)));
    }
};
#endif

#if defined(__SSE2__)
// The lane helpers are inlined whole into each walk, the eight-lane ones into the walk compiled
// for AVX2, so no call passes eight lanes between functions compiled apart.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The query's figures spread over the lanes, once per walk.
// Per axis the slab the segment enters first: the lanes' lower bounds where it moves up the
// axis, their upper bounds where it moves down (as lane offsets into the node's boxes), so the
// entry and exit come without taking the least and greatest of the two.
template <class L>
struct spread_query {
    typename L::f inv[3], near_shift[3], far_shift[3], box_min[3], box_max[3], origin[3], move[3];
    typename L::f reach, reach2, slowness;
    int32_t near_at[3], far_at[3];
};

template <class L, bool Ray>
__attribute__((always_inline)) inline void spread(const sweep& s, spread_query<L>* w) {
    const float box_min[3] = {s.box_min.x, s.box_min.y, s.box_min.z};
    const float box_max[3] = {s.box_max.x, s.box_max.y, s.box_max.z};
    for (int a = 0; a < 3; ++a) {
        // The lanes' boxes hold their lower bounds no higher than their upper ones, so with a
        // positive factor (and 1e30 for no movement) the lower bound's time is the lesser.
        // Picked by index: a jump on the direction's sign would be mispredicted half the time.
        int32_t down = s.inv[a] < 0.0f;
        const float shifts[2] = {s.lo_shift[a], s.hi_shift[a]};
        w->inv[a] = L::splat(s.inv[a]);
        w->near_shift[a] = L::splat(shifts[down]);
        w->far_shift[a] = L::splat(shifts[1 - down]);
        w->near_at[a] = (a + 3 * down) * LANES;
        w->far_at[a] = (a + 3 - 3 * down) * LANES;
        if constexpr (!Ray) {
            w->box_min[a] = L::splat(box_min[a]);
            w->box_max[a] = L::splat(box_max[a]);
            w->origin[a] = L::splat(s.origin[a]);
            w->move[a] = L::splat(s.move[a]);
        }
    }
    if constexpr (!Ray) {
        w->reach = L::splat(s.reach);
        w->reach2 = L::splat(s.reach2);
        w->slowness = L::splat(s.slowness);
    }
}

// segment_meets and boxes_touch with the query's box over a node's lanes, L::width at once: a
// bit per lane that passes both, with the entries. A lane's box encloses every face below it,
// so the box test drops only lanes whose faces it would drop one by one. A ray's lanes pass on
// the segment alone (the walk tests its faces' boxes). An empty lane's box, from +inf to -inf,
// fails both tests.
template <class L, bool Ray>
__attribute__((always_inline)) inline int32_t lanes_meet(const sweep&, const spread_query<L>& w, const flat_node& n,
                                                         float t_max, float entry[LANES], int32_t* faces) {
    int32_t mask = 0, face_mask = 0;
    for (int32_t h = 0; h < LANES; h += L::width) {
        typename L::f t0 = L::zero(), t1 = L::splat(t_max), touch = L::ones();
        const float* bounds = n.lane_min[0] + h;  // lane_max follows lane_min
        for (int a = 0; a < 3; ++a) {
            typename L::f ta = L::mul(L::add(L::load(bounds + w.near_at[a]), w.near_shift[a]), w.inv[a]);
            typename L::f tb = L::mul(L::add(L::load(bounds + w.far_at[a]), w.far_shift[a]), w.inv[a]);
            t0 = L::max(t0, ta);
            t1 = L::min(t1, tb);
            if constexpr (!Ray) {
                typename L::f lo = L::load(n.lane_min[a] + h), hi = L::load(n.lane_max[a] + h);
                touch = L::both(touch, L::both(L::le(lo, w.box_max[a]), L::ge(hi, w.box_min[a])));
            }
        }
        int32_t m = L::bits(Ray ? L::le(t0, t1) : L::both(touch, L::le(t0, t1)));
        if (!Ray && m != 0) {
            // The box grown by the radius on every axis is entered corner first where the sphere is
            // still clear of the box itself: a wall's faces beside the point the sphere meets. The
            // centre's distance from the box falls no faster than the centre moves, so the sphere
            // meets the box no sooner than that distance less the radius allows; and the distance
            // is convex along the path, so where it is past the radius and still falling at the
            // last time in the grown box's reach, the sphere never meets the box.
            typename L::f zero = L::zero(), d2_in = zero, d2_out = zero, slope = zero;
            for (int a = 0; a < 3; ++a) {
                typename L::f lo = L::load(n.lane_min[a] + h), hi = L::load(n.lane_max[a] + h);
                typename L::f move = w.move[a], origin = w.origin[a];
                typename L::f in = L::add(origin, L::mul(move, t0)), out = L::add(origin, L::mul(move, t1));
                typename L::f below = L::max(L::sub(lo, in), zero), above = L::max(L::sub(in, hi), zero);
                d2_in = L::add(d2_in, L::add(L::mul(below, below), L::mul(above, above)));
                below = L::max(L::sub(lo, out), zero), above = L::max(L::sub(out, hi), zero);
                d2_out = L::add(d2_out, L::add(L::mul(below, below), L::mul(above, above)));
                slope = L::add(slope, L::mul(L::sub(above, below), move));
            }
            typename L::f lead = L::max(L::sub(L::sqrt(d2_in), w.reach), zero);
            t0 = L::add(t0, L::mul(lead, w.slowness));
            typename L::f clear = L::both(L::gt(d2_out, w.reach2), L::le(slope, zero));
            m &= ~L::bits(L::either(clear, L::gt(t0, t1)));
        }
        L::store(entry + h, t0);
        mask |= m << h;
        face_mask |= (m & L::face_bits(n.lane + h)) << h;
    }
    *faces = face_mask;
    return mask;
}
#pragma GCC diagnostic pop
#else
// The lane test one lane at a time, where the processor has no vector lanes.
struct lanes1 {
    static constexpr int32_t width = 1;
};
template <class L>
struct spread_query {};
template <class L, bool Ray>
inline void spread(const sweep&, spread_query<L>*) {}

template <class L, bool Ray>
inline int32_t lanes_meet(const sweep& s, const spread_query<L>&, const flat_node& n, float t_max, float entry[LANES],
                          int32_t* faces) {
    int32_t mask = 0;
    for (int32_t k = 0; k < LANES; ++k) {
        if (n.lane[k] < 0) continue;
        vector3 lo, hi;
        lane_box(n, k, &lo, &hi);
        if ((Ray || boxes_touch(lo, hi, s.box_min, s.box_max)) && segment_meets(s, lo, hi, t_max, &entry[k])) mask |= 1 << k;
    }
    *faces = 0;
    for (int32_t k = 0; k < LANES; ++k)
        if ((mask & (1 << k)) && (n.lane[k] & LANE_FACE)) *faces |= 1 << k;
    return mask;
}
#endif

template <class L>
void flush_edges_for(sweep& s) {
#if defined(COLLIDE_AVX2)
    if constexpr (L::width == 8) return flush_edges_avx2(s);
#endif
    flush_edges(s);
}

// The lanes among `lanes` whose entry is within the bound, at once.
inline uint32_t lanes_within(const float entry[LANES], uint32_t lanes, float bound) {
    uint32_t within = 0;
#if defined(__SSE2__)
    __m128 b = _mm_set1_ps(bound);
    for (int32_t h = 0; h < LANES; h += 4) within |= uint32_t(_mm_movemask_ps(_mm_cmple_ps(_mm_loadu_ps(entry + h), b))) << h;
#else
    for (int32_t k = 0; k < LANES; ++k) within |= uint32_t(entry[k] <= bound) << k;
#endif
    return lanes & within;
}

// A node opened soon: start its lines on their way, and the records of its faces, which lie
// side by side.
template <bool OwnBoxes>
inline void prefetch_node(int32_t item) {
    const char* line = reinterpret_cast<const char*>(&Flat_nodes[item]);
    __builtin_prefetch(line);
    __builtin_prefetch(line + 64);
    if constexpr (!OwnBoxes) {
        const char* records = reinterpret_cast<const char*>(Flat_records + Flat_first_record[item]);
        for (int32_t k = 0; k < 4; ++k) __builtin_prefetch(records + 64 * k);
    }
}

// The nearest hit in one room: nodes opened nearest first against the segment clipped to the
// best hit so far, and none whose entry lies beyond it.
// OwnBoxes: the copy keeps the tree's node boxes and face lists, tested as the stack walk tests them.
// Ray: the query has no radius. L: the lanes tested at once; with lanes8 the walk is compiled
// into a function for AVX2 processors, so that it inlines there.
template <bool OwnBoxes, bool Ray, class L>
__attribute__((always_inline)) inline void ordered_walk_from(sweep& s, int32_t root) {
    int64_t base = s.room_seq++ << 32;
    int32_t visited = 0;
    // Nodes and entries apart: each is read back as it was written, in one piece.
    int32_t stack_node[ORDERED_STACK];
    float stack_entry[ORDERED_STACK];
    int32_t top = 0;
    float entry;
    spread_query<L> wide;
    spread<L, Ray>(s, &wide);
    int32_t node = root;
    for (;;) {
        const flat_node& n = Flat_nodes[node];
        if (!OwnBoxes || n.box < 0 || boxes_touch(Flat_boxes[n.box].min, Flat_boxes[n.box].max, s.box_min, s.box_max)) {
            ++visited;
            for (int32_t i = 0; OwnBoxes && i < n.face_count; ++i) {
                const flat_face& ff = Flat_faces[n.first_face + i];
                if (!boxes_touch(ff.bounds_min, ff.bounds_max, s.box_min, s.box_max)) continue;
                if (!segment_meets(s, ff.bounds_min, ff.bounds_max, s.r->fraction, &entry)) continue;
                test_face_ranked<Ray, L>(s, record_at(ff.record), base | ff.rank);
            }
            float entries[LANES];
            int32_t faces = 0;
            int32_t mask = lanes_meet<L, Ray>(s, wide, n, s.r->fraction, entries, &faces);
            for (int32_t lanes = faces; lanes != 0; lanes &= lanes - 1) {
                int32_t k = __builtin_ctz(lanes);
                // The bound may have come down since the lanes were tested.
                if (entries[k] > s.r->fraction) continue;
                // A ray's segment meets nearly only the boxes its own box touches, so the lane
                // test leaves the box test to the faces, where the stack walk's answer needs it.
                if constexpr (Ray) {
                    vector3 lo, hi;
                    lane_box(n, k, &lo, &hi);
                    if (!boxes_touch(lo, hi, s.box_min, s.box_max)) continue;
                }
                const face_record& rec = record_at(n.lane[k] & ~LANE_FACE);
                test_face_ranked<Ray, L>(s, rec, base | record_rank(rec));
            }
            // The bound may have come down since the lanes were tested, through a face lane only.
            uint32_t kids = uint32_t(mask & ~faces);
            if (faces != 0) kids = lanes_within(entries, kids, s.r->fraction);
            if (kids != 0) {
                // The nearest is opened next, the others wait farthest first.
                int32_t near = __builtin_ctz(kids);
                for (uint32_t rest = kids & (kids - 1); rest != 0; rest &= rest - 1) {
                    int32_t k = __builtin_ctz(rest);
                    if (entries[k] < entries[near]) near = k;
                }
                node = n.lane[near];
                prefetch_node<OwnBoxes>(node);
                uint32_t waiting = kids & ~(1u << near);
                while (waiting != 0 && top < ORDERED_STACK) {
                    int32_t far = __builtin_ctz(waiting);
                    for (uint32_t rest = waiting & (waiting - 1); rest != 0; rest &= rest - 1) {
                        int32_t k = __builtin_ctz(rest);
                        if (entries[k] > entries[far]) far = k;
                    }
                    __builtin_prefetch(&Flat_nodes[n.lane[far]]);
                    stack_node[top] = n.lane[far];
                    stack_entry[top++] = entries[far];
                    waiting &= ~(1u << far);
                }
                continue;
            }
        }
        for (;;) {
            if (top == 0) {
                Collide_stats.nodes_visited += visited;
                if (!Ray && s.deferred_count > 0) flush_edges_for<L>(s);
                return;
            }
            --top;
            if (stack_entry[top] <= s.r->fraction) {
                node = stack_node[top];
                break;
            }
        }
    }
}

// Each walk a function of its own, so that each loop has the registers to itself; the AVX2
// walks are compiled for AVX2 throughout.
template <bool OwnBoxes, bool Ray>
__attribute__((noinline)) void walk_sse(sweep& s, int32_t root) {
#if defined(__SSE2__)
    ordered_walk_from<OwnBoxes, Ray, lanes4>(s, root);
#else
    ordered_walk_from<OwnBoxes, Ray, lanes1>(s, root);
#endif
}

#if defined(COLLIDE_AVX2)
template <bool OwnBoxes, bool Ray>
__attribute__((target("avx2"), noinline)) void walk_avx2(sweep& s, int32_t root) {
    ordered_walk_from<OwnBoxes, Ray, lanes8>(s, root);
}
#endif

template <bool OwnBoxes, bool Ray>
void walk_room(sweep& s, int32_t root) {
#if defined(COLLIDE_AVX2)
    if (Collide_avx2) return walk_avx2<OwnBoxes, Ray>(s, root);
#endif
    walk_sse<OwnBoxes, Ray>(s, root);
}

bool ordered_walk(sweep& s, const g_room* room) {
    const flat_room* fr = flat_room_of(room);
    if (fr == nullptr || fr->node < 0) return false;
    if (s.ray) {
        if (fr->own_boxes) walk_room<true, true>(s, fr->node);
        else walk_room<false, true>(s, fr->node);
    } else {
        if (fr->own_boxes) walk_room<true, false>(s, fr->node);
        else walk_room<false, false>(s, fr->node);
    }
    return true;
}

__attribute__((always_inline)) inline void ordered_set_up(sweep& s) {
    const vector3& m = s.q->movement_in_frame;
    const vector3& o = s.q->start_in_frame;
    float extent = std::fabs(o.x) + std::fabs(o.y) + std::fabs(o.z) + std::fabs(m.x) + std::fabs(m.y) + std::fabs(m.z);
    float grow = s.q->radius + 0.001f + extent * 1e-5f;
    // What only a sphere's walk reads.
    if (!s.ray) {
        s.slack = 0.001 + extent * 1e-5;
        s.reach = grow;
        s.reach2 = s.reach * s.reach;
        s.slowness = float(1.0 / (std::sqrt(double(m.x) * m.x + double(m.y) * m.y + double(m.z) * m.z) * (1.0 + 1e-4)));
    }
    const float start[3] = {o.x, o.y, o.z}, move[3] = {m.x, m.y, m.z};
    for (int a = 0; a < 3; ++a) {
        s.origin[a] = start[a];
        s.move[a] = move[a];
        // No movement on an axis: a huge factor turns "outside the slab" into an entry past
        // any bound and "inside" into the whole range, with no branch.
        s.inv[a] = std::fabs(move[a]) < 1e-20f ? 1e30f : 1.0f / move[a];
        s.lo_shift[a] = -grow - start[a];
        s.hi_shift[a] = grow - start[a];
    }
    s.both_sides = (s.q->flags & COLLIDE_BOTH_SIDES) != 0;
    s.held_rank = INT64_MIN;
    s.held_edge = false;
    s.room_seq = 0;
    s.deferred_count = 0;
}

bool room_usable_child(const g_room* child) {
    return child != nullptr && !(child->flags & (G_ROOM_BROKEN | ROOM_NOT_SWEPT));
}

__attribute__((always_inline)) inline bool set_up(const g_solid*, collide_query* q, collide_result* r, sweep* s) {
    Collide_stats.calls_this_frame += 1;
    r->hit_count = 0;
    r->hit_kind = COLLIDE_HIT_FACE;
    r->face = nullptr;
    const vector3& mv = q->movement;
    if (mv.x == 0.0f && mv.y == 0.0f && mv.z == 0.0f) return false;
    if (q->flags & COLLIDE_IN_FRAME) {
        q->start_in_frame = q->start;
        q->movement_in_frame = q->movement;
    } else {
        // vector_mul_matrix_transpose, inline.
        const matrix3& m = q->frame_orientation;
        auto to_frame = [&](const vector3& v) {
            return vector3{vector_dot(&v, &m.right), vector_dot(&v, &m.up), vector_dot(&v, &m.forward)};
        };
        vector3 rel, end;
        vector3 world_end = {q->start.x + q->movement.x, q->start.y + q->movement.y, q->start.z + q->movement.z};
        vector_sub(&rel, &q->start, &q->frame_origin);
        q->start_in_frame = to_frame(rel);
        vector_sub(&rel, &world_end, &q->frame_origin);
        end = to_frame(rel);
        vector_sub(&q->movement_in_frame, &end, &q->start_in_frame);
    }
    vector3 end = {q->start_in_frame.x + q->movement_in_frame.x, q->start_in_frame.y + q->movement_in_frame.y,
                   q->start_in_frame.z + q->movement_in_frame.z};
    s->q = q;
    s->r = r;
    s->ray = q->radius < COLLIDE_RAY_RADIUS;
    // box_from_points, inline.
    const vector3& a = q->start_in_frame;
    s->box_min = {a.x < end.x ? a.x : end.x, a.y < end.y ? a.y : end.y, a.z < end.z ? a.z : end.z};
    s->box_max = {a.x < end.x ? end.x : a.x, a.y < end.y ? end.y : a.y, a.z < end.z ? end.z : a.z};
    float grow = q->radius;
    s->box_min = {s->box_min.x - grow, s->box_min.y - grow, s->box_min.z - grow};
    s->box_max = {s->box_max.x + grow, s->box_max.y + grow, s->box_max.z + grow};
    return true;
}

// The rooms as the stack search walks them, each through the ordered walk. False (with the
// result as it came in) when a room has no copy; the stack search then answers instead.
__attribute__((always_inline)) inline bool ordered_search(const g_solid* solid, sweep& s) {
    collide_result before = *s.r;
    ordered_set_up(s);
    for (const g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        if ((room->flags & G_ROOM_SKY) || !box_overlaps(s, room->bbox_min, room->bbox_max)) continue;
        bool whole = ordered_walk(s, room);
        for (int32_t i = 0; whole && i < g_room_list_count(&room->child_rooms); ++i) {
            const g_room* child = g_room_list_get(&room->child_rooms, i);
            if (!room_usable_child(child) || !box_overlaps(s, child->bbox_min, child->bbox_max)) continue;
            whole = ordered_walk(s, child);
        }
        if (!whole) {
            *s.r = before;
            return false;
        }
    }
    return true;
}

// The ordered walk answers what the stack walk would, except where that walk's order is the
// answer: stopping at the first hit, the debug switches, and the liquid pass between rooms.
bool ordered_applies(const collide_query* q) {
    return G_collide_debug == 0 && !(q->flags & (COLLIDE_FIRST_HIT | COLLIDE_LIQUID));
}

__attribute__((always_inline)) inline void search(const g_solid* solid, sweep& s) {
    const collide_query* q = s.q;
    bool first_hit = (q->flags & COLLIDE_FIRST_HIT) != 0;
    bool liquid = (q->flags & COLLIDE_LIQUID) != 0;
    if (Box_list_count > 0 && !Box_list_full) {
        for (int32_t i = 0; i < Box_list_count; ++i) {
            if (test_face(s, Box_list[i]) && first_hit) return;
        }
        if (liquid) {
            for (const g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
                if (room->liquid_room == nullptr || !box_overlaps(s, room->bbox_min, room->bbox_max)) continue;
                if (test_face_list(s, room->faces, true)) return;
            }
        }
        return;
    }
    if (G_collide_debug <= 4 && solid->rooms != nullptr && !(q->flags & COLLIDE_OWN_FACES)) {
        if (ordered_applies(q) && ordered_search(solid, s)) return;
        for (const g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
            bool near = G_collide_debug > 1 || box_overlaps(s, room->bbox_min, room->bbox_max);
            if (!(room->flags & G_ROOM_SKY) && near) {
                if (sweep_tree(s, room) && first_hit) return;
                for (int32_t i = 0; i < g_room_list_count(&room->child_rooms); ++i) {
                    const g_room* child = g_room_list_get(&room->child_rooms, i);
                    if (!room_usable_child(child)) continue;
                    if (G_collide_debug <= 1 && !box_overlaps(s, child->bbox_min, child->bbox_max)) continue;
                    if (sweep_tree(s, child) && first_hit) break;
                }
            }
            if (liquid && room->liquid_room != nullptr && near) {
                if (test_face_list(s, room->faces, true)) return;
            }
        }
        return;
    }
    if (G_collide_debug > 1 || box_overlaps(s, solid->bounds_min, solid->bounds_max)) {
        test_face_list(s, solid->faces, false);
    }
}

// Box query: strict overlap throughout; the 1024th face fills the list and ends the gathering.
bool gather_tree(const g_room* room, const vector3& min, const vector3& max) {
    // A room without a tree gives its face list, as the sweeps test it; leaving it out would
    // hide its faces from every sweep that uses the list.
    if (room->bbox_tree == nullptr) {
        for (g_face* f = room->faces; f != nullptr && !Box_list_full; f = f->next) {
            if (!overlaps_strict(f->bounds_min, f->bounds_max, min, max)) continue;
            Box_list[Box_list_count++] = f;
            if (Box_list_count == COLLIDE_BOX_LIST_CAPACITY) Box_list_full = true;
        }
        return Box_list_full;
    }
    const g_bbox* stack[COLLIDE_TREE_STACK];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0 && !Box_list_full) {
        const g_bbox* node = stack[--top];
        if (!overlaps_strict(node->min, node->max, min, max)) continue;
        for (g_face* f = node->faces; f != nullptr && !Box_list_full; f = f->next_in_bbox) {
            if (!overlaps_strict(f->bounds_min, f->bounds_max, min, max)) continue;
            Box_list[Box_list_count++] = f;
            if (Box_list_count == COLLIDE_BOX_LIST_CAPACITY) Box_list_full = true;
        }
        for (const g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            // A stack that fills up cannot answer for the box: the full flag sends sweeps to the whole search.
            if (top == COLLIDE_TREE_STACK) Box_list_full = true;
            else stack[top++] = child;
        }
    }
    return Box_list_full;
}

}  // namespace

namespace {
__attribute__((always_inline)) inline void sphere_level(const g_solid* solid, collide_query* query, collide_result* result,
                                                        bool reset) {
    if (reset) result->fraction = 1.0f;
    sweep s;
    if (!set_up(solid, query, result, &s)) return;
    search(solid, s);
}

#if defined(COLLIDE_AVX2)
// The query's set-up and search compiled for AVX2 too: the same operations, fewer instructions.
__attribute__((target("avx2"))) void sphere_level_avx2(const g_solid* solid, collide_query* query, collide_result* result,
                                                       bool reset) {
    sphere_level(solid, query, result, reset);
}
#endif
}  // namespace

void collide_sphere_level(const g_solid* solid, collide_query* query, collide_result* result, bool reset) {
#if defined(COLLIDE_AVX2)
    if (Collide_avx2) return sphere_level_avx2(solid, query, result, reset);
#endif
    sphere_level(solid, query, result, reset);
}

void collide_sphere_room_tree(const g_solid* solid, collide_query* query, collide_result* result,
                              const g_room* room) {
    sweep s;
    if (!set_up(solid, query, result, &s) || room == nullptr) return;
    if (ordered_applies(query)) {
        collide_result before = *result;
        ordered_set_up(s);
        if (ordered_walk(s, room)) return;
        *result = before;
    }
    sweep_tree(s, room);
}

void collide_query_box_faces(const g_solid* solid, const vector3* box_min, const vector3* box_max,
                             const g_room* room) {
    collide_box_list_reset();
    if (G_collide_debug > 0 || solid == nullptr) return;
    const vector3& min = *box_min;
    const vector3& max = *box_max;
    if (solid->rooms != nullptr) {
        if (room != nullptr) {
            if (overlaps_strict(room->bbox_min, room->bbox_max, min, max)) gather_tree(room, min, max);
            return;
        }
        for (const g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular) {
            if ((r->flags & G_ROOM_SKY) || !overlaps_strict(r->bbox_min, r->bbox_max, min, max)) continue;
            if (gather_tree(r, min, max)) return;
            for (int32_t i = 0; i < g_room_list_count(&r->child_rooms); ++i) {
                const g_room* child = g_room_list_get(&r->child_rooms, i);
                if (!room_usable_child(child) || !overlaps_strict(child->bbox_min, child->bbox_max, min, max)) continue;
                if (gather_tree(child, min, max)) return;
            }
        }
        return;
    }
    if (!intersect_box_box(&solid->bounds_min, &solid->bounds_max, &min, &max)) return;
    for (g_face* f = solid->faces; f != nullptr; f = f->next) {
        if (!overlaps_strict(f->bounds_min, f->bounds_max, min, max)) continue;
        Box_list[Box_list_count++] = f;
        if (Box_list_count == COLLIDE_BOX_LIST_CAPACITY) {
            Box_list_full = true;
            return;
        }
    }
}

void collide_box_list_reset() {
    Box_list_count = 0;
    Box_list_full = false;
}

int32_t collide_box_list_count() { return Box_list_count; }
bool collide_box_list_full() { return Box_list_full; }

int32_t collide_copies_made() { return Flat_copies_made; }

void collide_stats_frame() {
    if (Collide_stats.calls_this_frame > Collide_stats.calls_peak) Collide_stats.calls_peak = Collide_stats.calls_this_frame;
    Collide_stats.calls_this_frame = 0;
}
