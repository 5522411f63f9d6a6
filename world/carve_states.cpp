// The carve engine's states: start guard, cutter copy and pairing, pair intersection with the
// requeue of split faces, the long-face split, boundary weld and the action table.
#include "world/carve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "core/bbox.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/intersect.h"
#include "core/timer.h"
#include "world/bbox_tree.h"
#include "world/carve_index.h"
#include "world/carve_survey.h"
#include "world/ray_test.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

carve_stats Carve_stats;
carve_job Carve_job = {-1, nullptr, {}, 0, nullptr, {}, {}, 0.0f, -1, 0.0f, 0.0f, nullptr};

namespace {

fixed_pool<face_pair, FACE_PAIR_POOL_SIZE> Pair_pool("face_pair pool");

face_pair Pending = {nullptr, nullptr, &Pending, &Pending};  // sentinel; next is the newest
int32_t Pending_count = 0;

g_face* List_a[CARVE_LIST_CAPACITY];
g_face* List_b[CARVE_LIST_CAPACITY];

// Past the pool, pairs come from blocks of the same size kept for the run. A split multiplies
// the pairs of the face it splits, so what state 0 queues does not bound what the cut needs;
// by then the level is being changed and the carve can neither stop nor be refused, so the
// pending list grows rather than ending the program.
std::vector<std::unique_ptr<face_pair[]>> Spill_blocks;
face_pair* Spill_free = nullptr;
int32_t Spill_in_use = 0;

const vector3& pos(const g_face_vertex* c) { return c->vertex->position; }

bool is_cutter(const g_face* f) { return (f->flags & CARVE_FACE_CUTTER) != 0; }

void pair_unlink(face_pair* p) {
    p->prev->next = p->next;
    p->next->prev = p->prev;
    Pending_count -= 1;
}

face_pair* pair_take() {
    if (face_pair* p = fixed_pool_take(&Pair_pool)) return p;
    if (Spill_free == nullptr) {
        Spill_blocks.emplace_back(new face_pair[FACE_PAIR_POOL_SIZE]);
        face_pair* block = Spill_blocks.back().get();
        for (int32_t i = 0; i < FACE_PAIR_POOL_SIZE; ++i) block[i].next = i + 1 < FACE_PAIR_POOL_SIZE ? &block[i + 1] : nullptr;
        Spill_free = block;
    }
    face_pair* p = Spill_free;
    Spill_free = p->next;
    Spill_in_use += 1;
    return p;
}

void pair_give(face_pair* p) {
    if (fixed_pool_index_of(&Pair_pool, p) >= 0) {
        fixed_pool_give(&Pair_pool, p);
        return;
    }
    p->next = Spill_free;
    Spill_free = p;
    Spill_in_use -= 1;
}

// Links p just after `newer` in working order: p is worked right after it.
void pair_link_after(face_pair* p, face_pair* newer) {
    p->prev = newer;
    p->next = newer->next;
    newer->next->prev = p;
    newer->next = p;
    Pending_count += 1;
    if (Pending_count > Carve_stats.pairs_peak) Carve_stats.pairs_peak = Pending_count;
}

void pending_clear() {
    while (Pending.next != &Pending) {
        face_pair* p = Pending.next;
        pair_unlink(p);
        pair_give(p);
    }
    Pending_count = 0;
}

// While a room is welded: the faces that use a corner of the weld's set (see
// note_changed_corners) carry the weld's number (carve_weld), so the weld can pass over the
// others without looking at their corners.
uint32_t Weld_number;
bool Weld_sifting;
bool in_changed_set(const g_vertex* v);
// With a survey, the weld visits just the faces of its room so stamped, in list order: they
// wait in a heap by list place, and a face stamped later in the walk joins it if the walk has
// not yet passed its place.
const g_room* Weld_heap_room;
g_face* Weld_heap[G_FACE_POOL_SIZE];
int32_t Weld_heap_count;
uint32_t Weld_heap_place;   // the list place the walk has reached
bool heap_after(const g_face* a, const g_face* b) { return a->order < b->order; }
bool first_sight(g_face* f);

void weld_heap_offer(g_face* f) {
    if (f->room != Weld_heap_room || f->order >= Weld_heap_place || !first_sight(f)) return;
    Weld_heap[Weld_heap_count++] = f;
    std::push_heap(Weld_heap, Weld_heap + Weld_heap_count, heap_after);
}

void gap_box(const g_solid* cutter, vector3* lo, vector3* hi);

// The start's survey of each room (see carve_survey.h): one walk of each list sorts the faces
// into those meeting the gap box (near), the rest (far, with the far ones a class can spread
// from), and notes the long and the unfiled faces the later states would otherwise look for.
// A face's place in these lists is its place in the room's list.
struct room_survey {
    int32_t near_first, near_count;
    int32_t far_count;
    int32_t far_changed;   // from the memo: the ones whose flags it changed, the first in Survey_far
    int32_t spread_first, spread_count;
    int32_t long_first, long_count;
    int32_t unfiled_first, unfiled_count;
    vector3 far_min, far_max;
    bool far_any;
    bool index_ok;   // the tree held the filed faces as the carve's index needs
};
uint32_t Survey_stamp;
room_survey Surveys[CARVE_MAX_ROOMS];
g_face* Survey_near[G_FACE_POOL_SIZE];
g_face* Survey_far[G_FACE_POOL_SIZE];   // the far faces whose flags the survey from the memo changed
uint32_t Survey_far_flags[G_FACE_POOL_SIZE];
// The walk of the slots notes instead each face's working bits (the flags' top byte) by slot: a
// byte a face rather than a record a changed face, since most of a fresh room's faces change.
uint8_t Survey_was[G_FACE_POOL_SIZE];
g_face* Survey_spread[G_FACE_POOL_SIZE];
g_face* Survey_long[G_FACE_POOL_SIZE];
g_face* Survey_unfiled[G_FACE_POOL_SIZE];
bool Survey_ok;
vector3 Survey_lo, Survey_hi;   // the gap box
uint32_t Carve_start_order;
int32_t Far_classed;
bool Far_bounds_changed;        // a far face was split or reshaped: the room box is found afresh
// Faces that passed eight corners in state 1; state 1 gives corners to faces of any room.
g_face* Long_added[G_FACE_POOL_SIZE];
int32_t Long_added_count;
g_face* Touched[G_FACE_POOL_SIZE];
// The number faces carry (carve_seen) while a list is gathered without repeats.
uint32_t Seen_number;

// What the end of a carve into one room knew of that room, so that the next carve into it, with
// nothing changed in between (the geometry's generation unmoved), reads only the faces near its
// cutter instead of the whole room. Faces away from the cut keep their bounds, filing and
// working bits through a carve; the ones the carve touched are noted, and so are the lists the
// survey would otherwise gather from every face. The room's box, with how many faces reach each
// of its sides, gives the far faces' box: a side every face reaching it is near the next cutter
// leaves the far box unknown, and the room is then surveyed whole.
struct survey_memo {
    bool valid;
    const g_room* room;
    uint32_t generation;
    int32_t face_count;
    bool filed_well;            // every filed face lies within its node
    vector3 box_min, box_max;   // the room's box
    int32_t at_min[3], at_max[3];
    int32_t touched_count, spread_count, long_count, unfiled_count;
    bool tree_nested;           // carve_index_check_tree's verdict on the room's tree
    int32_t faces_in_tree;      // and its count
};
survey_memo Memo;
g_face* Memo_touched[G_FACE_POOL_SIZE];   // faces whose working bits the carve left set
g_face* Memo_spread[G_FACE_POOL_SIZE];    // the room's faces a class can spread from
g_face* Memo_long[G_FACE_POOL_SIZE];
g_face* Memo_unfiled[G_FACE_POOL_SIZE];
bool Memo_fresh;                // at the start: nothing changed since the memo was made
bool Survey_from_memo;          // this carve's survey came from the memo
bool Survey_filed_well;         // the survey found every filed face within its node
int32_t Far_at_min[3], Far_at_max[3];   // far faces reaching each side of the far box (from the memo)
int32_t Memo_hits;
// Old faces that passed eight corners in any state (state 1's list serves the long-face split).
g_face* Grew_long[G_FACE_POOL_SIZE];
int32_t Grew_long_count;
bool Grew_long_overflow;

// intersect_box_box of the face's bounds and the box, inline for the carve's many box tests.
inline bool meets(const g_face* f, const vector3& lo, const vector3& hi) {
    return !(f->bounds_min.x > hi.x || f->bounds_max.x < lo.x || f->bounds_min.y > hi.y || f->bounds_max.y < lo.y ||
             f->bounds_min.z > hi.z || f->bounds_max.z < lo.z);
}

// box_union's rule, here where the survey calls it for every far face.
inline void grow_box(vector3* lo, vector3* hi, const vector3& other_lo, const vector3& other_hi) {
    if (other_lo.x < lo->x) lo->x = other_lo.x;
    if (other_hi.x > hi->x) hi->x = other_hi.x;
    if (other_lo.y < lo->y) lo->y = other_lo.y;
    if (other_hi.y > hi->y) hi->y = other_hi.y;
    if (other_lo.z < lo->z) lo->z = other_lo.z;
    if (other_hi.z > hi->z) hi->z = other_hi.z;
}

bool old_in(const g_face* f, const g_room* room) {
    return f->order != 0 && f->order <= Carve_start_order && f->room == room;
}

bool preclassed_far(const g_face* f) {
    return Survey_ok && f->order != 0 && f->order <= Carve_start_order && !meets(f, Survey_lo, Survey_hi);
}

bool first_sight(g_face* f) {
    if (f->carve_seen == Seen_number) return false;
    f->carve_seen = Seen_number;
    return true;
}

// A closure rather than a function, so that the sorts inline it.
constexpr auto order_before = [](const g_face* a, const g_face* b) { return a->order > b->order; };

// The faces the cut can change in the room named r, in list order: the carve's own at the
// head of the list, then the near ones still there. Room for every face of the pool.
int32_t touched_faces(int32_t r, g_face** out) {
    const g_room* room = Carve_job.rooms[r];
    int32_t n = 0;
    for (g_face* f = room->faces; f != nullptr && f->order > Carve_start_order; f = f->next) out[n++] = f;
    const room_survey& s = Surveys[r];
    for (int32_t i = 0; i < s.near_count; ++i) {
        g_face* f = Survey_near[s.near_first + i];
        if (old_in(f, room)) out[n++] = f;
    }
    return n;
}

// The rooms' faces are found through the pool's room table rather than down the lists, whose
// links lead from one cache miss to the next; the lists' order is the faces' stamps.
constexpr int32_t ROOM_TABLE = 512;
struct room_slot {
    const g_room* room;
    int32_t r;
};
room_slot Room_table[ROOM_TABLE];
uint32_t Room_slots[CARVE_MAX_ROOMS];
int32_t Room_slots_used;

uint32_t room_hash(const g_room* room) {
    return uint32_t((reinterpret_cast<uintptr_t>(room) >> 4) * 2654435761u) % ROOM_TABLE;
}

// Which of the carve's rooms, by the table; -1 for none.
int32_t room_of_carve(const g_room* room) {
    if (room == nullptr) return -1;
    for (uint32_t h = room_hash(room); Room_table[h].room != nullptr; h = (h + 1) % ROOM_TABLE) {
        if (Room_table[h].room == room) return Room_table[h].r;
    }
    return -1;
}

// Four lanes of floats: the survey tests a face's corners of bounds (and its node's) three axes
// at a time, the fourth lane unused. Lane for lane these are the same float operations as the
// scalar tests, so they give the same answers.
typedef float lanes __attribute__((vector_size(16)));
typedef int32_t lane_mask __attribute__((vector_size(16)));

// Three floats at p and whatever the next four bytes of the record hold (never looked at).
inline lanes load_lanes(const vector3& p) {
    lanes v;
    std::memcpy(&v, &p, sizeof v);
    return v;
}

// Over the three axis lanes only; from the lanes' sign bits at once where SSE has them.
inline int32_t xyz_bits(lane_mask m) {
#if defined(__SSE2__)
    return _mm_movemask_ps(reinterpret_cast<__m128>(m)) & 7;
#else
    return (m[0] != 0) | (m[1] != 0) << 1 | (m[2] != 0) << 2;
#endif
}
inline bool xyz_any(lane_mask m) { return xyz_bits(m) != 0; }
inline bool xyz_all(lane_mask m) { return xyz_bits(m) == 7; }

// a < b ? a : b lane by lane (and the same for the greater), as SSE's min and max give it.
inline lanes lane_min(lanes a, lanes b) {
#if defined(__SSE2__)
    return _mm_min_ps(a, b);
#else
    return a < b ? a : b;
#endif
}
inline lanes lane_max(lanes a, lanes b) {
#if defined(__SSE2__)
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}

// A room's running counts while the survey walks the slots, kept apart from the lists' records
// (which the face flags written in the walk could otherwise be taken to alias).
struct survey_tally {
    bool index_ok;
    int32_t count, near, spread, longs, unfiled;   // the far and the filed are the rest
    lanes far_lo, far_hi;   // the far faces' bounds together: empty (inverted) until the first
    // The node the last filed face named: faces of one node mostly come one after another, so
    // its stamp and its box (grown by the slack) are read once for them. Whether each filed
    // face lies within its node is gathered lane by lane, and read once the walk is done.
    const g_bbox* node;
    lanes node_lo, node_hi;
    lane_mask within;
};

inline survey_tally fresh_tally(bool index_ok) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    survey_tally t{};
    t.index_ok = index_ok;
    t.within = lane_mask{-1, -1, -1, -1};
    t.far_lo = lanes{inf, inf, inf, inf};
    t.far_hi = -t.far_lo;
    return t;
}

void survey_restore_flags();

struct survey_boxes {
    lanes gap_lo, gap_hi;
};

inline void survey_face(int32_t slot, const room_survey& s, survey_tally& t, uint32_t stamp, const survey_boxes& b) {
    g_face* f = g_face_pool_slot(0) + slot;
    // The bounds lie side by side in the record (static_asserts below), so each load reads
    // within it.
    lanes lo = load_lanes(f->bounds_min), hi = load_lanes(f->bounds_max);
    uint32_t was = f->flags;
    Survey_was[slot] = static_cast<uint8_t>(was >> 24);
    t.count += 1;
    if (f->corner_count > CARVE_MAX_CORNERS) [[unlikely]] Survey_long[s.long_first + t.longs++] = f;
    const g_bbox* node = f->bbox_node;
    if (node == nullptr) [[unlikely]] {
        Survey_unfiled[s.unfiled_first + t.unfiled++] = f;
    } else {
        // carve_index_face_filed_well, lane for lane.
        if (node != t.node) {
            constexpr float slack = carve_index_detail::NEST_SLACK;
            t.node = node;
            t.index_ok &= node->mark == stamp;
            t.node_lo = load_lanes(node->min) - slack;
            t.node_hi = load_lanes(node->max) + slack;
        }
        t.within &= (lo >= t.node_lo) & (hi <= t.node_hi);
    }
    if (!xyz_any((lo > b.gap_hi) | (hi < b.gap_lo))) [[unlikely]] {
        Survey_near[s.near_first + t.near++] = f;
        return;
    }
    // Given its class here, where the face is at hand; a refused carve puts the flags back.
    // Most far faces have it from the last carve, and are left untouched.
    uint32_t flags = (was & ~(0xF8000000u | CARVE_FACE_BY_EDGES)) | (static_cast<uint32_t>(CARVE_CLASS_OUTSIDE) << G_FACE_CLASS_SHIFT);
    if (flags != was) f->flags = flags;
    if (flags & G_FACE_CUTTER_COPY) [[unlikely]] Survey_spread[s.spread_first + t.spread++] = f;
    t.far_lo = lane_min(lo, t.far_lo);
    t.far_hi = lane_max(hi, t.far_hi);
}
static_assert(offsetof(g_face, bounds_max) == offsetof(g_face, bounds_min) + 12 &&
              offsetof(g_face, flags) == offsetof(g_face, bounds_max) + 12);
static_assert(offsetof(g_bbox, max) == offsetof(g_bbox, min) + 12 && sizeof(g_bbox) >= offsetof(g_bbox, max) + 16);

// carve_index_detail::box_within of two nodes' boxes, lane for lane.
inline bool node_within(const g_bbox* inner, const g_bbox* outer) {
    constexpr float slack = carve_index_detail::NEST_SLACK;
    return xyz_all((load_lanes(inner->min) >= load_lanes(outer->min) - slack) &
                   (load_lanes(inner->max) <= load_lanes(outer->max) + slack));
}

void survey_settle(room_survey& s, survey_tally& t) {
    t.index_ok &= xyz_all(t.within);
    s.near_count = t.near;
    s.far_count = t.count - t.near;
    s.far_changed = 0;
    s.spread_count = t.spread;
    s.long_count = t.longs;
    s.unfiled_count = t.unfiled;
    s.far_min = {t.far_lo[0], t.far_lo[1], t.far_lo[2]};
    s.far_max = {t.far_hi[0], t.far_hi[1], t.far_hi[2]};
    s.far_any = s.far_count > 0;
}

float axis_of(const vector3& v, int axis);

// The tree's node boxes are grown by more than the strays of the deepest tree can add up to.
constexpr float MEMO_NODE_SLACK = 2e-3f;

// The survey of the memo's room from the memo, the faces near the gap box and the tree; false
// (with nothing changed) when the memo cannot give it.
bool survey_from_memo(const g_room* room, const vector3& gap_lo, const vector3& gap_hi) {
    room_survey& s = Surveys[0];
    int32_t near = 0;
    for (int32_t i = 0; i < Memo.unfiled_count; ++i) {
        if (meets(Memo_unfiled[i], gap_lo, gap_hi)) Survey_near[near++] = Memo_unfiled[i];
    }
    const vector3 lo = {gap_lo.x - MEMO_NODE_SLACK, gap_lo.y - MEMO_NODE_SLACK, gap_lo.z - MEMO_NODE_SLACK};
    const vector3 hi = {gap_hi.x + MEMO_NODE_SLACK, gap_hi.y + MEMO_NODE_SLACK, gap_hi.z + MEMO_NODE_SLACK};
    const g_bbox* stack[CARVE_MAX_TREE_DEPTH * 3 + 3];
    int32_t top = 0;
    stack[top++] = room->bbox_tree;
    while (top > 0) {
        const g_bbox* node = stack[--top];
        if (node->min.x > hi.x || node->max.x < lo.x || node->min.y > hi.y || node->max.y < lo.y || node->min.z > hi.z ||
            node->max.z < lo.z) {
            continue;
        }
        for (g_face* f = node->faces; f != nullptr; f = f->next_in_bbox) {
            if (meets(f, gap_lo, gap_hi)) Survey_near[near++] = f;
        }
        for (const g_bbox* child : {node->straddle, node->first, node->second}) {
            if (child == nullptr) continue;
            if (top == CARVE_MAX_TREE_DEPTH * 3 + 3) return false;
            stack[top++] = child;
        }
    }
    // Each side of the room's box must be reached by a far face for the far faces' box to be it.
    for (int a = 0; a < 3; ++a) {
        int32_t near_min = 0, near_max = 0;
        for (int32_t i = 0; i < near; ++i) {
            near_min += axis_of(Survey_near[i]->bounds_min, a) == axis_of(Memo.box_min, a);
            near_max += axis_of(Survey_near[i]->bounds_max, a) == axis_of(Memo.box_max, a);
        }
        Far_at_min[a] = Memo.at_min[a] - near_min;
        Far_at_max[a] = Memo.at_max[a] - near_max;
        if (Far_at_min[a] <= 0 || Far_at_max[a] <= 0) return false;
    }
    s.near_count = near;
    s.far_count = room->face_count - near;
    int32_t n = 0;
    for (int32_t i = 0; i < Memo.spread_count; ++i) {
        if (!meets(Memo_spread[i], gap_lo, gap_hi)) Survey_spread[n++] = Memo_spread[i];
    }
    s.spread_count = n;
    std::copy(Memo_long, Memo_long + Memo.long_count, Survey_long);
    s.long_count = Memo.long_count;
    std::copy(Memo_unfiled, Memo_unfiled + Memo.unfiled_count, Survey_unfiled);
    s.unfiled_count = Memo.unfiled_count;
    // Only the faces the last carve touched can carry working bits; the far ones get the class
    // the box test gives, as the whole survey would give them.
    n = 0;
    for (int32_t i = 0; i < Memo.touched_count; ++i) {
        g_face* f = Memo_touched[i];
        if (meets(f, gap_lo, gap_hi)) continue;
        uint32_t was = f->flags;
        uint32_t flags = (was & ~(0xF8000000u | CARVE_FACE_BY_EDGES)) | (static_cast<uint32_t>(CARVE_CLASS_OUTSIDE) << G_FACE_CLASS_SHIFT);
        if (flags == was) continue;
        Survey_far_flags[n] = was;
        Survey_far[n++] = f;
        f->flags = flags;
    }
    s.far_changed = n;
    s.far_min = Memo.box_min;
    s.far_max = Memo.box_max;
    s.far_any = true;
    s.index_ok = true;
    return true;
}

void survey_rooms(const g_solid* w, const vector3& gap_lo, const vector3& gap_hi) {
    const carve_job& j = Carve_job;
    Survey_ok = false;
    Long_added_count = 0;
    Grew_long_count = 0;
    Grew_long_overflow = false;
    Survey_from_memo = false;
    Survey_filed_well = false;
    Far_classed = 0;
    Far_bounds_changed = false;
    if (!G_carve_room_index) return;
    // Only the slots the last carve filled need clearing.
    for (int32_t i = 0; i < Room_slots_used; ++i) Room_table[Room_slots[i]] = {nullptr, -1};
    Room_slots_used = 0;
    for (int32_t r = 0; r < j.room_count; ++r) {
        uint32_t h = room_hash(j.rooms[r]);
        while (Room_table[h].room != nullptr) {
            if (Room_table[h].room == j.rooms[r]) return;  // named twice
            h = (h + 1) % ROOM_TABLE;
        }
        Room_table[h] = {j.rooms[r], r};
        Room_slots[Room_slots_used++] = h;
    }
    (void)w;
    Survey_lo = gap_lo;
    Survey_hi = gap_hi;
    const int32_t end = G_face_slot_end;
    const survey_boxes boxes = {lanes{gap_lo.x, gap_lo.y, gap_lo.z, 0.0f}, lanes{gap_hi.x, gap_hi.y, gap_hi.z, 0.0f}};
    if (j.room_count == 1) {
        // One room: its faces are known by their slots in one pass, counted as they go.
        const g_room* only = j.rooms[0];
        Surveys[0] = room_survey{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}, {}, false, false};
        uint32_t stamp = ++Survey_stamp;
        int32_t in_tree;
        // The tree is as the last carve left it and checked it; the whole survey below needs the
        // check's stamps on the nodes.
        bool checked = !(Memo_fresh && Memo.room == only);
        bool index_ok = checked ? carve_index_check_tree(only, stamp, &in_tree) : Memo.tree_nested;
        if (!checked) in_tree = Memo.faces_in_tree;
        if (Memo_fresh && Memo.room == only && only->face_count == Memo.face_count && index_ok && Memo.filed_well &&
            in_tree == only->face_count - Memo.unfiled_count && survey_from_memo(only, gap_lo, gap_hi)) {
            Survey_from_memo = true;
            Survey_filed_well = true;
            Memo_hits += 1;
            std::sort(Survey_near, Survey_near + Surveys[0].near_count, order_before);
            Survey_ok = true;
            return;
        }
        if (!checked) index_ok = carve_index_check_tree(only, stamp, &in_tree);
        survey_tally t = fresh_tally(index_ok);
        for (int32_t i = 0; i < end; ++i) {
            if (G_face_rooms[i] == only) survey_face(i, Surveys[0], t, stamp, boxes);
        }
        survey_settle(Surveys[0], t);
        Surveys[0].index_ok = t.index_ok && t.count - t.unfiled == in_tree;
        Survey_filed_well = t.index_ok;
        // A face not from the pool would be missed: then the lists are walked.
        if (t.count != only->face_count) {
            Survey_ok = true;
            survey_restore_flags();
            Survey_ok = false;
            return;
        }
    } else {
        // Counted first, so each room's lists can be filled in place.
        int32_t counts[CARVE_MAX_ROOMS] = {};
        static int32_t slot_room[G_FACE_POOL_SIZE];
        for (int32_t i = 0; i < end; ++i) {
            slot_room[i] = -1;
            int32_t r = room_of_carve(G_face_rooms[i]);
            if (r < 0) continue;
            slot_room[i] = r;
            counts[r] += 1;
        }
        for (int32_t r = 0; r < j.room_count; ++r) {
            if (counts[r] != j.rooms[r]->face_count) return;
        }
        int32_t start = 0;
        uint32_t stamps[CARVE_MAX_ROOMS];
        int32_t in_tree[CARVE_MAX_ROOMS];
        static survey_tally tallies[CARVE_MAX_ROOMS];
        for (int32_t r = 0; r < j.room_count; ++r) {
            // Every face sits in one room, so each list of all the rooms together fits the pool.
            room_survey& s = Surveys[r];
            s = room_survey{start, 0, 0, 0, start, 0, start, 0, start, 0, {}, {}, false, false};
            start += counts[r];
            stamps[r] = ++Survey_stamp;
            tallies[r] = fresh_tally(carve_index_check_tree(j.rooms[r], stamps[r], &in_tree[r]));
        }
        for (int32_t i = 0; i < end; ++i) {
            int32_t r = slot_room[i];
            if (r >= 0) survey_face(i, Surveys[r], tallies[r], stamps[r], boxes);
        }
        for (int32_t r = 0; r < j.room_count; ++r) {
            survey_settle(Surveys[r], tallies[r]);
            Surveys[r].index_ok = tallies[r].index_ok && tallies[r].count - tallies[r].unfiled == in_tree[r];
        }
    }
    for (int32_t r = 0; r < j.room_count; ++r) {
        room_survey& s = Surveys[r];
        std::sort(Survey_near + s.near_first, Survey_near + s.near_first + s.near_count, order_before);
        std::sort(Survey_spread + s.spread_first, Survey_spread + s.spread_first + s.spread_count, order_before);
        std::sort(Survey_long + s.long_first, Survey_long + s.long_first + s.long_count, order_before);
        std::sort(Survey_unfiled + s.unfiled_first, Survey_unfiled + s.unfiled_first + s.unfiled_count, order_before);
    }
    Survey_ok = true;
}

// The far faces' flags as they were, for a carve refused after the survey.
void survey_restore_flags() {
    if (!Survey_ok) return;
    if (Survey_from_memo) {
        const room_survey& s = Surveys[0];
        for (int32_t i = 0; i < s.far_changed; ++i) Survey_far[i]->flags = Survey_far_flags[i];
        return;
    }
    g_face* const slots = g_face_pool_slot(0);
    for (int32_t i = 0; i < G_face_slot_end; ++i) {
        if (room_of_carve(G_face_rooms[i]) < 0) continue;
        slots[i].flags = (slots[i].flags & 0x00FFFFFFu) | static_cast<uint32_t>(Survey_was[i]) << 24;
    }
}

// Once the carve is sure to run: the working bits cleared; the survey gave the far faces the
// class the classification's box test gives them (it clears their edge bit too).
void survey_clear_flags() {
    const carve_job& j = Carve_job;
    if (!Survey_ok) {
        for (int32_t r = 0; r < j.room_count; ++r) {
            for (g_face* f = j.rooms[r]->faces; f != nullptr; f = f->next) f->flags &= ~0xF8000000u;
        }
        return;
    }
    for (int32_t r = 0; r < j.room_count; ++r) {
        const room_survey& s = Surveys[r];
        for (int32_t i = 0; i < s.near_count; ++i) Survey_near[s.near_first + i]->flags &= ~0xF8000000u;
        Far_classed += s.far_count;
    }
}

// A new corner between the face's corners on a and b, interpolated along the edge; unlike the
// solid's edge insertion this serves one chosen face of either body.
void insert_into_face(g_face* face, g_vertex* a, g_vertex* b, g_vertex* v) {
    // One walk finds the first a-b edge and whether the face has v already (then it is left).
    g_face_vertex* first = face->ring;
    if (first == nullptr) return;
    g_face_vertex* edge = nullptr;
    g_face_vertex* c = first;
    do {
        if (c->vertex == v) return;
        g_face_vertex* n = c->next;
        if (edge == nullptr && ((c->vertex == a && n->vertex == b) || (c->vertex == b && n->vertex == a))) edge = c;
        c = n;
    } while (c != first);
    if (edge == nullptr) return;
    c = edge;
    g_face_vertex* n = c->next;
    float span = vector_distance(&n->vertex->position, &c->vertex->position);
    float w = span < GEOM_EPSILON ? 0.0f : vector_distance(&v->position, &c->vertex->position) / span;
    g_face_use_add_own(face, g_solid_link_corner_after(face, c, v, w));
    if (Carve_job.state == 1 && face->corner_count == CARVE_MAX_CORNERS + 1 && Long_added_count < G_FACE_POOL_SIZE) {
        Long_added[Long_added_count++] = face;
    }
    if (face->corner_count == CARVE_MAX_CORNERS + 1) {
        if (Grew_long_count < G_FACE_POOL_SIZE) Grew_long[Grew_long_count++] = face;
        else Grew_long_overflow = true;
    }
    if (Weld_sifting && in_changed_set(v)) {
        face->carve_weld = Weld_number;
        if (Weld_heap_room != nullptr) weld_heap_offer(face);
    }
}

// Every face with the edge a-b gets v, whichever body it came from: after a cut, faces of both
// bodies can share a vertex, and keeping the insertion to the body of a's faces (the solid's
// own edge insertion) leaves the other side of such an edge open.
void insert_on_edge(g_vertex* a, g_vertex* b, g_vertex* v) {
    for (g_face_vertex* e = a->uses; e != nullptr; e = e->next_use) {
        g_face_vertex* c = e;
        if (c->next->vertex == b || c->prev->vertex == b) insert_into_face(e->face, a, b, v);
    }
}

// State 0.

void transform_cutter(g_solid* w) {
    const carve_job& j = Carve_job;
    vector3 lo = {0, 0, 0}, hi = {0, 0, 0};
    bool first = true;
    for (g_vertex* v = j.cutter->vertices; v != nullptr; v = v->next) {
        vector3 p;
        vector_mul_matrix(&v->position, &p, &j.orientation);
        p = {p.x * j.scale + j.position.x, p.y * j.scale + j.position.y, p.z * j.scale + j.position.z};
        if (first) {
            lo = hi = p;
            first = false;
        } else {
            box_add_point(&lo, &hi, &p);
        }
        v->copy = g_solid_find_or_add_vertex(w, &p, nullptr);
    }
    w->bounds_min = {lo.x - GEOM_EPSILON, lo.y - GEOM_EPSILON, lo.z - GEOM_EPSILON};
    w->bounds_max = {hi.x + GEOM_EPSILON, hi.y + GEOM_EPSILON, hi.z + GEOM_EPSILON};
}

void root_box(const g_room* room, vector3* min, vector3* max) {
    *min = room->bbox_tree != nullptr ? room->bbox_tree->min : room->bbox_min;
    *max = room->bbox_tree != nullptr ? room->bbox_tree->max : room->bbox_max;
}

// The faces of each room whose bounds meet the working cutter's, in list order: state 0 looks
// at them twice (dry run, pairing), so they are gathered once. One face past the lists'
// capacity is kept to show the room is too big. Rooms named twice gain cutter copies between
// looks, so then every look gathers afresh.
constexpr int32_t NEAR_PER_ROOM = CARVE_LIST_CAPACITY + 1;
g_face* Near_faces[G_FACE_POOL_SIZE];
int32_t Near_start[CARVE_MAX_ROOMS + 1];
bool Near_cached;
g_face* Near_scratch[NEAR_PER_ROOM];

int32_t gather_near(const g_room* room, const g_solid* w, g_face** out, int32_t capacity) {
    int32_t n = 0;
    for (g_face* f = room->faces; f != nullptr && n < capacity; f = f->next) {
        if (meets(f, w->bounds_min, w->bounds_max)) out[n++] = f;
    }
    return n;
}

// From the survey, which holds every face meeting the cutter's box among the near ones.
void cache_near(const g_solid* w) {
    const carve_job& j = Carve_job;
    Near_cached = false;
    if (!Survey_ok) return;
    int32_t used = 0;
    for (int32_t r = 0; r < j.room_count; ++r) {
        Near_start[r] = used;
        const room_survey& s = Surveys[r];
        for (int32_t i = 0; i < s.near_count; ++i) {
            g_face* f = Survey_near[s.near_first + i];
            if (meets(f, w->bounds_min, w->bounds_max)) Near_faces[used++] = f;
        }
    }
    Near_start[j.room_count] = used;
    Near_cached = true;
}

int32_t near_faces(int32_t r, const g_solid* w, g_face* const** out) {
    if (Near_cached) {
        *out = Near_faces + Near_start[r];
        return Near_start[r + 1] - Near_start[r];
    }
    *out = Near_scratch;
    return gather_near(Carve_job.rooms[r], w, Near_scratch, NEAR_PER_ROOM);
}

// The pairs state 0 queues, by their places in lists A and B of their room, in the order they
// are queued; noted by the dry run for the pairing. Past the pool's size the carve is refused.
struct planned_pair {
    int32_t a, b;
};
constexpr int32_t PLAN_CAPACITY = FACE_PAIR_POOL_SIZE + 1;
planned_pair Plan[PLAN_CAPACITY];
int32_t Plan_count;
int32_t Plan_start[CARVE_MAX_ROOMS + 1];

// The pairs state 0 would queue for one room: a dry run over the same lists, so that a carve
// the pair pool cannot carry is refused before anything is copied into the level.
bool count_room_pairs(int32_t r, const g_solid* w, int32_t* pairs) {
    const g_room* room = Carve_job.rooms[r];
    g_face* const* near;
    int32_t na = near_faces(r, w, &near);
    if (na > CARVE_LIST_CAPACITY) return false;
    for (int32_t i = 0; i < na; ++i) List_a[i] = near[i];
    int32_t nb = 0;
    vector3 root_min, root_max;
    root_box(room, &root_min, &root_max);
    for (g_face* f = w->faces; f != nullptr; f = f->next) {
        if (!meets(f, root_min, root_max)) continue;
        if (nb == CARVE_LIST_CAPACITY) return false;
        List_b[nb++] = f;
    }
    Plan_start[r] = Plan_count;
    for (int32_t i = 0; i < na; ++i) {
        for (int32_t k = 0; k < nb; ++k) {
            if (!face_pair_overlap(List_a[i], List_b[k])) continue;
            *pairs += 1;
            if (Plan_count < PLAN_CAPACITY) Plan[Plan_count++] = {i, k};
        }
    }
    Plan_start[r + 1] = Plan_count;
    return true;
}

// A face copied with its stored plane and bounds, so that it cuts exactly as the original
// would; shared vertices stay shared through the copy fields.
g_face* copy_exact(const g_face* f, g_solid* s) {
    g_face* copy = g_solid_add_face(s, f);
    g_face_vertex* first = f->ring;
    if (first == nullptr) return copy;
    g_face_vertex* c = first;
    do {
        g_vertex* v = c->vertex;
        if (v->copy == nullptr) v->copy = g_solid_add_vertex(s, &v->position);
        g_face_add_vertex(copy, v->copy, c->u, c->v, c->r, c->g, c->b, c->a);
        c = c->next;
    } while (c != first);
    copy->plane = f->plane;
    copy->bounds_min = f->bounds_min;
    copy->bounds_max = f->bounds_max;
    return copy;
}

void survey_restore_flags();

void refuse(g_solid* w) {
    survey_restore_flags();
    Survey_ok = false;
    for (g_vertex* v = Carve_job.cutter->vertices; v != nullptr; v = v->next) v->copy = nullptr;
    g_solid_free(w);
    Carve_job.working = nullptr;
    Carve_job.state = -1;
    Carve_job.room_count = 0;
    Carve_stats.refused += 1;
}

// State 1.

void sort_by_t(g_face_crossing* e, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        g_face_crossing x = e[i];
        int32_t k = i - 1;
        while (k >= 0 && e[k].t > x.t) {
            e[k + 1] = e[k];
            --k;
        }
        e[k + 1] = x;
    }
}

int32_t position_of(const g_face_crossing* e, int32_t n, const g_vertex* v) {
    for (int32_t i = 0; i < n; ++i) {
        if (e[i].vertex == v) return i;
    }
    return 0;
}

float along(const vector3& p, const line& l) {
    vector3 rel;
    vector_sub(&rel, &p, &l.origin);
    return vector_dot(&rel, &l.dir);
}

// fmin(x, y) <= t && t <= fmax(x, y) without the library calls: a NaN end gives way to the
// other, as there, and the sign of a zero end cannot change a comparison.
bool between(float t, float x, float y) {
    float lo = (y < x) | (x != x) ? y : x;
    float hi = (y > x) | (x != x) ? y : x;
    return lo <= t && t <= hi;
}

// End of state 1.

float axis_of(const vector3& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

void split_long_face(g_solid* solid, g_face* f) {
    int32_t n = g_face_vertex_count(f);
    if (n <= CARVE_MAX_CORNERS) return;
    int axis, ua, va;
    vector_dominant_axis(&f->plane.normal, &axis, &ua, &va);
    g_face_vertex* corners[G_FACE_MAX_CORNERS];
    if (n > G_FACE_MAX_CORNERS) n = G_FACE_MAX_CORNERS;
    g_face_vertex* c = f->ring;
    for (int32_t i = 0; i < n; ++i, c = c->next) corners[i] = c;
    bool collinear[G_FACE_MAX_CORNERS];
    for (int32_t i = 0; i < n; ++i) {
        const vector3& p = pos(corners[(i + n - 1) % n]);
        const vector3& q = pos(corners[i]);
        const vector3& r = pos(corners[(i + 1) % n]);
        float e1u = axis_of(q, ua) - axis_of(p, ua), e1v = axis_of(q, va) - axis_of(p, va);
        float e2u = axis_of(r, ua) - axis_of(p, ua), e2v = axis_of(r, va) - axis_of(p, va);
        collinear[i] = std::fabs(e1u * e2v - e1v * e2u) <= GEOM_EPSILON;
    }
    int32_t best_start = -1, best_len = 0;
    for (int32_t i = 0; i < n;) {
        if (!collinear[i]) {
            ++i;
            continue;
        }
        int32_t k = i;
        while (k < n && collinear[k]) ++k;
        if (k - i >= 2 && k - i > best_len) {
            best_start = i;
            best_len = k - i;
        }
        i = k;
    }
    int32_t ia = 0, ib = n / 2;
    if (best_start >= 0) {
        ia = (best_start + best_len / 2) % n;
        ib = (best_start + best_len + (n - best_len) / 2) % n;
    }
    if (ia > ib) {
        int32_t t = ia;
        ia = ib;
        ib = t;
    }
    g_face_crossing entries[2] = {{corners[ia]->vertex, nullptr, pos(corners[ia]), 0.0f},
                                  {corners[ib]->vertex, nullptr, pos(corners[ib]), 1.0f}};
    g_face* p1 = nullptr;
    g_face* p2 = nullptr;
    // A far face was given its class at the start; its pieces are new and take theirs in the
    // classification, as they would from a cleared face.
    bool far = preclassed_far(f);
    uint32_t far_flags = f->flags;
    if (far) {
        carve_face_set_class(f, CARVE_CLASS_NONE);
        Far_bounds_changed = true;
    }
    if (!g_face_split(f, solid, 0, 1, entries, &p1, &p2)) {
        if (far) f->flags = far_flags;
        return;
    }
    if (p1 == nullptr && p2 == nullptr && f->ring != nullptr) {
        if (far) f->flags = far_flags;
        return;
    }
    if (far) Far_classed -= 1;
    if (f->decals != nullptr) {
        g_face* pieces[2];
        int32_t count = 0;
        if (p1 != nullptr && p1 != f) pieces[count++] = p1;
        if (p2 != nullptr && p2 != f) pieces[count++] = p2;
        if (f->decals != nullptr) decal_unlink_face(f, pieces, count);
    }
    g_solid_remove_face(solid, f);
    Carve_stats.faces_split += 1;
    if (p1 != nullptr) split_long_face(solid, p1);
    if (p2 != nullptr) split_long_face(solid, p2);
}

// State 3.

struct boundary {
    const vector3* ends[2 * G_FACE_MAX_CORNERS];
    g_vertex* vertices[2 * G_FACE_MAX_CORNERS];
    int32_t count;
    int32_t edges;
};

// Whether a ring of more than three corners holds the vertex past the corner and its two
// neighbours (which the boundary search has already compared).
bool ring_rest_has_vertex(const g_face_vertex* corner, const g_vertex* v) {
    for (const g_face_vertex* c = corner->next->next; c != corner->prev; c = c->next) {
        if (c->vertex == v) return true;
    }
    return false;
}

void find_boundary(const g_room* room, const g_face* f, boundary* out) {
    out->count = 0;
    out->edges = 0;
    int32_t action = boolean_face_action(f);
    // Every face of another action than the plain one has all its corners in the weld's set, so
    // for a plain face an edge with an end outside the set has no face of another action on it.
    bool plain_sifted = Weld_sifting && action == CARVE_LEVEL_ACTION[CARVE_CLASS_OUTSIDE];
    const g_face_vertex* first = f->ring;
    if (first == nullptr) return;
    const g_face_vertex* c = first;
    do {
        const g_face_vertex* n = c->next;
        if (plain_sifted && (!in_changed_set(c->vertex) || !in_changed_set(n->vertex))) {
            c = n;
            continue;
        }
        // g_face_has_vertex of each face of another action at the corner, from the corner of its
        // ring in hand: its neighbours first, which settle nearly every face, and without
        // branches, which the mix of faces around a corner would mispredict.
        const g_vertex* nv = n->vertex;
        int32_t differing = 0;
        for (const g_face_vertex* e = c->vertex->uses; e != nullptr; e = e->next_use) {
            const g_face* g = e->face;
            if (g == nullptr) continue;
            bool other = (g != f) & (boolean_face_action(g) != action) & (g->room == room);
            bool has = (e->next->vertex == nv) | (e->prev->vertex == nv) | (e->vertex == nv);
            if (other && !has && e->next->next != e->prev) has = ring_rest_has_vertex(e, nv);
            differing += other & has;
        }
        if (differing == 1 && out->count + 2 <= 2 * G_FACE_MAX_CORNERS) {
            out->edges += 1;
            out->ends[out->count] = &c->vertex->position;
            out->vertices[out->count++] = c->vertex;
            out->ends[out->count] = &n->vertex->position;
            out->vertices[out->count++] = n->vertex;
        }
        c = n;
    } while (c != first);
}

// True when the boundary end points do not lie on one line.
bool boundary_bent(const boundary& b) {
    if (b.edges < 2) return false;
    float best = -1.0f;
    int32_t ia = 0, ib = 0;
    for (int32_t i = 0; i < b.count; ++i) {
        for (int32_t k = i + 1; k < b.count; ++k) {
            float d = vector_distance_squared(b.ends[i], b.ends[k]);
            if (d > best) {
                best = d;
                ia = i;
                ib = k;
            }
        }
    }
    if (best <= GEOM_EPSILON) return false;
    for (int32_t i = 0; i < b.count; ++i) {
        line l = {*b.ends[ia], {}};
        vector_sub(&l.dir, b.ends[ib], b.ends[ia]);
        vector_normalize(&l.dir);
        vector3 closest;
        vector_closest_on_line(b.ends[i], &l, &closest);
        if (vector_distance(&closest, b.ends[i]) >= GEOM_EPSILON) return true;
    }
    return false;
}

// What carve_index_check_tree finds of a tree, found on the way by tree_deeper_than for the
// memo of the room, and whether g_bbox_tree_prune would take out a node: one below the root
// with no faces and at most one child (a node it takes out only after taking out a child is
// such a node too, so a tree without one is left as it is). Meaningful only when the tree is
// not too deep.
struct tree_check {
    bool nested;
    int32_t faces;
    bool prunable;
};

// Whether the tree has a path of more than `limit` nodes; walked with a stack, and no further
// than the first such path. The walk is carve_index_check_tree's (the same stack, pushed in the
// same order), so it makes that check too.
bool tree_deeper_than(const g_bbox* root, int32_t limit, tree_check* check) {
    struct entry {
        const g_bbox* node;
        int32_t depth;
    };
    constexpr int32_t CHECK_STACK = CARVE_MAX_TREE_DEPTH * 3 + 3;
    // Never more than two waiting siblings per level above the limit.
    entry stack[3 * (CARVE_MAX_TREE_DEPTH + 2)];
    static_assert(3 * (CARVE_MAX_TREE_DEPTH + 2) >= CHECK_STACK);
    int32_t top = 0;
    *check = {root != nullptr, 0, false};
    if (root != nullptr) stack[top++] = {root, 1};
    while (top > 0) {
        entry e = stack[--top];
        if (e.depth > limit) return true;
        check->faces += e.node->face_count;
        int32_t children = 0;
        for (const g_bbox* child : {e.node->straddle, e.node->first, e.node->second}) {
            if (child == nullptr) continue;
            children += 1;
            if (top == CHECK_STACK || !node_within(child, e.node)) check->nested = false;
            stack[top++] = {child, e.depth + 1};
        }
        check->prunable |= e.depth > 1 && e.node->face_count == 0 && children <= 1;
    }
    return false;
}
tree_check Tree_checks[CARVE_MAX_ROOMS];

// New faces lead the list; the survey noted the old faces not yet filed.
void file_new_faces(int32_t r) {
    g_room* room = Carve_job.rooms[r];
    if (!Survey_ok) {
        g_bbox_tree_build(room->bbox_tree, room->faces);
        return;
    }
    int32_t n = 0;
    for (g_face* f = room->faces; f != nullptr && f->order > Carve_start_order; f = f->next) Touched[n++] = f;
    const room_survey& s = Surveys[r];
    for (int32_t i = 0; i < s.unfiled_count; ++i) {
        if (old_in(Survey_unfiled[s.unfiled_first + i], room)) Touched[n++] = Survey_unfiled[s.unfiled_first + i];
    }
    g_bbox_tree_build_faces(room->bbox_tree, Touched, n);
}

// True when the room's old faces kept their filing (no fresh tree).
bool rebuild_room_index(int32_t r) {
    g_room* room = Carve_job.rooms[r];
    bool kept = room->bbox_tree != nullptr;
    if (kept) file_new_faces(r);
    else g_room_build_bbox_tree(room);
    // The prune notes a change at every node it walks, so it runs only where it has a node to
    // take out: nearly never, as a carve leaves faces in the nodes it cuts. Every carve files its
    // faces one level deeper at its spot; long before the walks' fixed stacks could overflow,
    // the room gets a fresh tree.
    bool deep = tree_deeper_than(room->bbox_tree, CARVE_MAX_TREE_DEPTH, &Tree_checks[r]);
    if (deep || Tree_checks[r].prunable) {
        g_bbox_tree_prune(nullptr, room->bbox_tree);
        deep = tree_deeper_than(room->bbox_tree, CARVE_MAX_TREE_DEPTH, &Tree_checks[r]);
    }
    if (deep) {
        g_room_build_bbox_tree(room);
        kept = false;
    }
    if (room->faces == nullptr) {
        room->bbox_max = room->bbox_min;
        return kept;
    }
    room->bbox_min = room->faces->bounds_min;
    room->bbox_max = room->faces->bounds_max;
    if (Survey_ok && !Far_bounds_changed) {
        // The far faces are all still there with the bounds the survey saw.
        const room_survey& s = Surveys[r];
        if (s.far_any) box_union(&room->bbox_min, &room->bbox_max, &s.far_min, &s.far_max);
        int32_t n = touched_faces(r, Touched);
        for (int32_t i = 0; i < n; ++i) box_union(&room->bbox_min, &room->bbox_max, &Touched[i]->bounds_min, &Touched[i]->bounds_max);
        return kept;
    }
    for (const g_face* f = room->faces->next; f != nullptr; f = f->next) {
        box_union(&room->bbox_min, &room->bbox_max, &f->bounds_min, &f->bounds_max);
    }
    return kept;
}

// The memo of the carve's one room for the next carve, once its tree and box are settled;
// false when this carve leaves too little known (a whole survey follows).
bool build_memo(bool kept_filing) {
    const carve_job& j = Carve_job;
    if (j.room_count != 1 || !Survey_ok || Far_bounds_changed || !kept_filing || Carve_stats.gaps_closed != 0 ||
        Grew_long_overflow || !Survey_filed_well) {
        return false;
    }
    g_room* room = j.rooms[0];
    if (room->faces == nullptr || room->bbox_tree == nullptr) return false;
    const room_survey& s = Surveys[0];
    int32_t n = touched_faces(0, Touched);
    for (int32_t i = 0; i < n; ++i) {
        const g_face* f = Touched[i];
        if (f->bbox_node != nullptr &&
            !carve_index_detail::box_within(f->bounds_min, f->bounds_max, f->bbox_node->min, f->bbox_node->max)) {
            return false;
        }
    }
    std::copy(Touched, Touched + n, Memo_touched);
    Memo.touched_count = n;
    // The far spreading faces and the touched ones each come in list order, so the two are
    // merged rather than sorted together.
    static g_face* far_spread[G_FACE_POOL_SIZE];
    static g_face* touched_spread[G_FACE_POOL_SIZE];
    int32_t nf = 0, nt = 0;
    for (int32_t i = 0; i < s.spread_count; ++i) {
        if (old_in(Survey_spread[s.spread_first + i], room)) far_spread[nf++] = Survey_spread[s.spread_first + i];
    }
    for (int32_t i = 0; i < n; ++i) {
        if (Touched[i]->flags & G_FACE_CUTTER_COPY) touched_spread[nt++] = Touched[i];
    }
    g_face** merged_end = std::merge(far_spread, far_spread + nf, touched_spread, touched_spread + nt, Memo_spread, order_before);
    int32_t k = static_cast<int32_t>(merged_end - Memo_spread);
    if (!std::is_sorted(far_spread, far_spread + nf, order_before) ||
        !std::is_sorted(touched_spread, touched_spread + nt, order_before)) {
        std::sort(Memo_spread, Memo_spread + k, order_before);
    }
    Memo.spread_count = k;
    Seen_number += 1;
    k = 0;
    auto offer_long = [&](g_face* f) {
        if (f->corner_count > CARVE_MAX_CORNERS && first_sight(f)) Memo_long[k++] = f;
    };
    for (int32_t i = 0; i < s.long_count; ++i) {
        if (old_in(Survey_long[s.long_first + i], room)) offer_long(Survey_long[s.long_first + i]);
    }
    for (int32_t i = 0; i < Grew_long_count; ++i) {
        if (old_in(Grew_long[i], room)) offer_long(Grew_long[i]);
    }
    for (int32_t i = 0; i < n; ++i) offer_long(Touched[i]);
    std::sort(Memo_long, Memo_long + k, order_before);
    Memo.long_count = k;
    Seen_number += 1;
    k = 0;
    auto offer_unfiled = [&](g_face* f) {
        if (f->bbox_node == nullptr && first_sight(f)) Memo_unfiled[k++] = f;
    };
    for (int32_t i = 0; i < s.unfiled_count; ++i) {
        if (old_in(Survey_unfiled[s.unfiled_first + i], room)) offer_unfiled(Survey_unfiled[s.unfiled_first + i]);
    }
    for (int32_t i = 0; i < n; ++i) offer_unfiled(Touched[i]);
    std::sort(Memo_unfiled, Memo_unfiled + k, order_before);
    Memo.unfiled_count = k;
    Memo.box_min = room->bbox_min;
    Memo.box_max = room->bbox_max;
    auto reach = [&](const g_face* f, int32_t* at_min, int32_t* at_max) {
        for (int a = 0; a < 3; ++a) {
            at_min[a] += axis_of(f->bounds_min, a) == axis_of(Memo.box_min, a);
            at_max[a] += axis_of(f->bounds_max, a) == axis_of(Memo.box_max, a);
        }
    };
    for (int a = 0; a < 3; ++a) Memo.at_min[a] = Memo.at_max[a] = 0;
    if (Survey_from_memo) {
        // The far faces still have the box the survey took from the last memo.
        for (int a = 0; a < 3; ++a) {
            if (axis_of(s.far_min, a) == axis_of(Memo.box_min, a)) Memo.at_min[a] = Far_at_min[a];
            if (axis_of(s.far_max, a) == axis_of(Memo.box_max, a)) Memo.at_max[a] = Far_at_max[a];
        }
        for (int32_t i = 0; i < n; ++i) reach(Touched[i], Memo.at_min, Memo.at_max);
    } else {
        for (const g_face* f = room->faces; f != nullptr; f = f->next) reach(f, Memo.at_min, Memo.at_max);
    }
    Memo.room = room;
    Memo.face_count = room->face_count;
    Memo.filed_well = true;
    Memo.tree_nested = Tree_checks[0].nested;
    Memo.faces_in_tree = Tree_checks[0].faces;
    return true;
}

// Deleted faces leave vertices nothing uses; free them so repeated carves do not drain the pool.
// The watch as the carve found it: the vertices the carve adds or leaves unused are noted after it.
g_vertex_watch_mark Watch_at_start;
void free_orphan_vertices(g_solid* solid) { g_solid_free_unused_vertices_since(solid, &Watch_at_start); }

// The last guard of a closed result. Where the two bodies' crossings of one cut line fall a
// hair apart (past the weld's tolerance, as far as rounding along a long shallow cut carries
// them), the faces on either side end at two vertices instead of one, and the room is open
// along a sliver. Only edges of faces at the cutter are looked at; a room already closed there
// is left exactly as it is, and otherwise the near pairs among the open edges' ends are merged.
constexpr float GAP_TOLERANCE = 0.002f;
constexpr int32_t GAP_EDGE_CAPACITY = 16384;
constexpr int32_t GAP_OPEN_CAPACITY = 256;

struct gap_edge {
    const g_vertex* from;
    const g_vertex* to;
};
gap_edge Gap_edges[GAP_EDGE_CAPACITY];
// The room's faces at the cutter, gathered by the walk that deletes faces; a count past the
// capacity sends the look-up back to the face list.
constexpr int32_t GAP_FACE_CAPACITY = 4096;
g_face* Gap_faces[GAP_FACE_CAPACITY];
int32_t Gap_face_count;
gap_edge Gap_trial[GAP_EDGE_CAPACITY];
int32_t Gap_edge_count;
vector3 Gap_lo, Gap_hi;

// A closure, so that the sorts and searches inline it.
constexpr auto edge_less = [](const gap_edge& x, const gap_edge& y) {
    return x.from != y.from ? x.from < y.from : x.to < y.to;
};

int32_t edge_count(const gap_edge* edges, int32_t n, const g_vertex* from, const g_vertex* to) {
    gap_edge key = {from, to};
    const gap_edge* lo = std::lower_bound(edges, edges + n, key, edge_less);
    int32_t k = 0;
    while (lo + k < edges + n && lo[k].from == from && lo[k].to == to) ++k;
    return k;
}

// The directed edges counted in a hash table: most carves leave no open edge, and finding that
// out needs no sort.
constexpr uint32_t GAP_HASH = 32768;   // a power of two, at least twice the edges' capacity
static_assert(GAP_HASH >= 2 * GAP_EDGE_CAPACITY);
struct gap_slot {
    const g_vertex* from;
    const g_vertex* to;
    int32_t count;
};
gap_slot Gap_hash[GAP_HASH];
uint32_t Gap_hash_used[GAP_EDGE_CAPACITY];
// Only as much of the table as twice the edges gathered is used, so that a carve's few hundred
// edges stay within a few cache lines' reach rather than spread over the whole table.
uint32_t Gap_hash_mask = GAP_HASH - 1;

uint32_t gap_hash(const g_vertex* from, const g_vertex* to) {
    uint64_t k = reinterpret_cast<uintptr_t>(from) * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<uintptr_t>(to) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<uint32_t>(k >> 40) & Gap_hash_mask;
}

gap_slot* gap_find(const g_vertex* from, const g_vertex* to) {
    uint32_t h = gap_hash(from, to);
    while (Gap_hash[h].from != nullptr && (Gap_hash[h].from != from || Gap_hash[h].to != to)) h = (h + 1) & Gap_hash_mask;
    return &Gap_hash[h];
}

// Whether every edge of the n gathered, with both ends in the box, is matched once by its
// reverse and used once itself: the sorted look of open_edges would find no open edge.
bool edges_all_paired(int32_t n, const vector3& lo, const vector3& hi) {
    Gap_hash_mask = 255;
    while (Gap_hash_mask + 1 < 2 * static_cast<uint32_t>(n) && Gap_hash_mask < GAP_HASH - 1) Gap_hash_mask = Gap_hash_mask * 2 + 1;
    int32_t used = 0;
    for (int32_t i = 0; i < n; ++i) {
        gap_slot* slot = gap_find(Gap_edges[i].from, Gap_edges[i].to);
        if (slot->from == nullptr) {
            *slot = {Gap_edges[i].from, Gap_edges[i].to, 0};
            Gap_hash_used[used++] = static_cast<uint32_t>(slot - Gap_hash);
        }
        slot->count += 1;
    }
    bool paired = true;
    for (int32_t i = 0; i < used && paired; ++i) {
        const gap_slot& e = Gap_hash[Gap_hash_used[i]];
        if (!box_contains_point(&e.from->position, &lo, &hi) || !box_contains_point(&e.to->position, &lo, &hi)) continue;
        const gap_slot* back = gap_find(e.to, e.from);
        paired = e.count == 1 && back->from != nullptr && back->count == 1;
    }
    for (int32_t i = 0; i < used; ++i) Gap_hash[Gap_hash_used[i]] = {nullptr, nullptr, 0};
    return paired;
}

// Edges not matched once by their reverse among the faces meeting the box; false when there are too many to
// look at.
bool open_edges(const g_room* room, const vector3& lo, const vector3& hi, gap_edge* open, int32_t* count) {
    int32_t n = 0;
    bool gathered = Gap_face_count <= GAP_FACE_CAPACITY;
    int32_t k = 0;
    for (const g_face* f = gathered ? nullptr : room->faces;; f = f->next) {
        if (gathered) {
            while (k < Gap_face_count && Gap_faces[k] == nullptr) ++k;
            if (k == Gap_face_count) break;
            f = Gap_faces[k++];
        } else if (f == nullptr) {
            break;
        }
        if (f->ring == nullptr || !meets(f, lo, hi)) continue;
        const g_face_vertex* c = f->ring;
        do {
            if (n == GAP_EDGE_CAPACITY) return false;
            Gap_edges[n++] = {c->vertex, c->next->vertex};
            c = c->next;
        } while (c != f->ring);
    }
    Gap_edge_count = n;
    *count = 0;
    if (edges_all_paired(n, lo, hi)) return true;
    std::sort(Gap_edges, Gap_edges + n, edge_less);
    for (int32_t i = 0; i < n; ++i) {
        const gap_edge& e = Gap_edges[i];
        if (i > 0 && Gap_edges[i - 1].from == e.from && Gap_edges[i - 1].to == e.to) continue;
        // Every face on an edge with both ends in the box meets the box; other edges may have
        // their other side among the faces not looked at.
        if (!box_contains_point(&e.from->position, &lo, &hi) || !box_contains_point(&e.to->position, &lo, &hi)) continue;
        if (edge_count(Gap_edges, n, e.from, e.to) == 1 && edge_count(Gap_edges, n, e.to, e.from) == 1) continue;
        if (*count == GAP_OPEN_CAPACITY) return false;
        open[(*count)++] = e;
    }
    return true;
}

// The open edges among the first n of the trial edges (open_edges' rule).
int32_t open_trial_edges(int32_t n) {
    std::sort(Gap_trial, Gap_trial + n, edge_less);
    int32_t open = 0;
    for (int32_t i = 0; i < n; ++i) {
        const gap_edge& e = Gap_trial[i];
        if (i > 0 && Gap_trial[i - 1].from == e.from && Gap_trial[i - 1].to == e.to) continue;
        if (!box_contains_point(&e.from->position, &Gap_lo, &Gap_hi) || !box_contains_point(&e.to->position, &Gap_lo, &Gap_hi)) continue;
        open += edge_count(Gap_trial, n, e.from, e.to) != 1 || edge_count(Gap_trial, n, e.to, e.from) != 1;
    }
    return open;
}

// The open edges left were q merged into p, over the edges open_edges gathered.
int32_t open_after_merge(const g_vertex* q, const g_vertex* p) {
    int32_t n = 0;
    for (int32_t i = 0; i < Gap_edge_count; ++i) {
        gap_edge e = Gap_edges[i];
        if (e.from == q) e.from = p;
        if (e.to == q) e.to = p;
        if (e.from != e.to) Gap_trial[n++] = e;
    }
    return open_trial_edges(n);
}

// The open edges left were the edges c -> a and a -> b of one face replaced by c -> b, over the
// edges open_edges gathered.
int32_t open_after_drop(const g_vertex* c, const g_vertex* a, const g_vertex* b) {
    int32_t n = 0;
    bool dropped_in = false, dropped_out = false;
    for (int32_t i = 0; i < Gap_edge_count; ++i) {
        const gap_edge& e = Gap_edges[i];
        if (!dropped_in && e.from == c && e.to == a) {
            dropped_in = true;
            continue;
        }
        if (!dropped_out && e.from == a && e.to == b) {
            dropped_out = true;
            continue;
        }
        Gap_trial[n++] = e;
    }
    Gap_trial[n++] = {c, b};
    return open_trial_edges(n);
}

// True when q can become p: no face of q is pinched by it or bent off its plane.
bool mergeable(const g_vertex* q, const g_vertex* p) {
    for (const g_face_vertex* c = q->uses; c != nullptr; c = c->next_use) {
        const g_face_vertex* at_p = g_face_find_vertex(c->face, p);
        if (at_p != nullptr && at_p != c->next && at_p != c->prev) return false;
        const ::plane& pl = c->face->plane;
        if (std::fabs(vector_dot(&pl.normal, &p->position) + pl.d) > GEOM_EPSILON * 5.0f) return false;
        // The ring with q at p must still turn the way its plane looks (or vanish).
        if (at_p != nullptr && g_face_vertex_count(c->face) <= 3) continue;
        vector3 n = {0, 0, 0};
        const g_face_vertex* r = c->face->ring;
        for (int32_t k = g_face_vertex_count(c->face); k > 0; --k, r = r->next) {
            // The corner that merges into its neighbour at p drops out of the ring.
            if (r == c && at_p != nullptr) continue;
            const g_face_vertex* r1 = r->next == c && at_p != nullptr ? c->next : r->next;
            const vector3& a = r->vertex == q ? p->position : pos(r);
            const vector3& b = r1->vertex == q ? p->position : pos(r1);
            n.x += (a.y - b.y) * (a.z + b.z);
            n.y += (a.z - b.z) * (a.x + b.x);
            n.z += (a.x - b.x) * (a.y + b.y);
        }
        if (vector_dot(&n, &pl.normal) <= GEOM_EPSILON * GEOM_EPSILON) return false;
    }
    return true;
}

// An open edge a -> b whose other side runs a -> v -> b past a vertex v off the edge by less
// than the tolerance (further than the weld looks) takes v as a corner.
bool close_t_junction(const gap_edge* open, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const g_vertex* a = open[i].from;
        const g_vertex* b = open[i].to;
        for (int32_t k = 0; k < count; ++k) {
            if (open[k].from != b || open[k].to == a) continue;
            const g_vertex* v = open[k].to;
            bool back = false;
            for (int32_t m = 0; m < count && !back; ++m) back = open[m].from == v && open[m].to == a;
            if (!back) continue;
            vector3 edge, rel;
            vector_sub(&edge, &b->position, &a->position);
            vector_sub(&rel, &v->position, &a->position);
            float len_sq = vector_length_squared(&edge);
            float s = len_sq > 0.0f ? vector_dot(&rel, &edge) / len_sq : -1.0f;
            if (s <= 0.0f || s >= 1.0f) continue;
            vector3 on = {a->position.x + edge.x * s, a->position.y + edge.y * s, a->position.z + edge.z * s};
            if (vector_distance(&on, &v->position) >= GAP_TOLERANCE) continue;
            for (g_face_vertex* c = a->uses; c != nullptr; c = c->next_use) {
                // A face that already has v as a corner would be pinched by a second one.
                if (c->next->vertex != b || g_face_has_vertex(c->face, v)) continue;
                const ::plane& pl = c->face->plane;
                if (std::fabs(vector_dot(&pl.normal, &v->position) + pl.d) > GEOM_EPSILON * 5.0f) break;
                insert_into_face(c->face, const_cast<g_vertex*>(a), const_cast<g_vertex*>(b), const_cast<g_vertex*>(v));
                if (preclassed_far(c->face)) Far_bounds_changed = true;
                box_add_point(&c->face->bounds_min, &c->face->bounds_max, &v->position);
                return true;
            }
        }
    }
    return false;
}

// A face whose ring runs c -> a -> b, with a within the tolerance of the line c -> b, while the
// other side of the cut runs b -> c: the cut missed splitting the face along c -> b by a hair
// (a lay on the cutting plane), and the sliver c, a, b it kept lies across the cut. Corner a
// goes, and the face runs c -> b, where the edges close that way.
bool drop_spike(const gap_edge* open, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const g_vertex* a = open[i].from;
        const g_vertex* b = open[i].to;
        for (int32_t k = 0; k < count; ++k) {
            if (open[k].from != b || open[k].to == a) continue;
            const g_vertex* c = open[k].to;
            for (g_face_vertex* at_a = a->uses; at_a != nullptr; at_a = at_a->next_use) {
                if (at_a->next->vertex != b || at_a->prev->vertex != c) continue;
                g_face* f = at_a->face;
                if (g_face_vertex_count(f) <= 3) continue;
                vector3 cb, ca;
                vector_sub(&cb, &b->position, &c->position);
                vector_sub(&ca, &a->position, &c->position);
                float len_sq = vector_length_squared(&cb);
                if (!(len_sq > 0.0f)) continue;
                float s = vector_dot(&ca, &cb) / len_sq;
                vector3 on = {c->position.x + cb.x * s, c->position.y + cb.y * s, c->position.z + cb.z * s};
                if (vector_distance(&on, &a->position) >= GAP_TOLERANCE) continue;
                if (open_after_drop(c, a, b) >= count) continue;
                if (preclassed_far(f)) Far_bounds_changed = true;
                g_vertex_use_remove(const_cast<g_vertex*>(a), f, at_a);
                at_a->prev->next = at_a->next;
                at_a->next->prev = at_a->prev;
                if (f->ring == at_a) f->ring = at_a->next;
                f->corner_count -= 1;
                g_face_vertex_free(at_a);
                return true;
            }
        }
    }
    return false;
}

// Two faces over the same corners in opposite turns enclose nothing: a fin the two bodies'
// faces leave where they lie on each other. Both go; their edges only paired each other.
bool remove_fin(const gap_edge* open, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        for (g_face_vertex* c = open[i].from->uses; c != nullptr; c = c->next_use) {
            if (c->next->vertex != open[i].to) continue;
            g_face* f = c->face;
            int32_t n = g_face_vertex_count(f);
            for (g_face_vertex* d = open[i].to->uses; d != nullptr; d = d->next_use) {
                g_face* g = d->face;
                if (g == f || d->next->vertex != open[i].from || g_face_vertex_count(g) != n) continue;
                // g runs f's ring backwards from the same edge.
                const g_face_vertex* x = c;
                const g_face_vertex* y = d->next;
                bool same = true;
                for (int32_t k = 0; k < n && same; ++k, x = x->next, y = y->prev) same = x->vertex == y->vertex;
                if (!same) continue;
                for (int32_t i = 0; i < Gap_face_count && i < GAP_FACE_CAPACITY; ++i) {
                    if (Gap_faces[i] == f || Gap_faces[i] == g) Gap_faces[i] = nullptr;
                }
                if (preclassed_far(f) || preclassed_far(g)) Far_bounds_changed = true;
                g_face_free(f);
                g_face_free(g);
                return true;
            }
        }
    }
    return false;
}

// Three open edges a -> b -> c -> a round a hole lying flat in the face of a -> b: a piece of
// that face the cut lost. The piece is put back, like the face.
bool fill_triangle(g_solid* solid, const gap_edge* open, int32_t count) {
    auto has = [&](const g_vertex* from, const g_vertex* to) {
        for (int32_t i = 0; i < count; ++i) {
            if (open[i].from == from && open[i].to == to) return true;
        }
        return false;
    };
    for (int32_t i = 0; i < count; ++i) {
        g_vertex* a = const_cast<g_vertex*>(open[i].from);
        g_vertex* b = const_cast<g_vertex*>(open[i].to);
        for (int32_t k = 0; k < count; ++k) {
            if (open[k].from != b || open[k].to == a || !has(open[k].to, a)) continue;
            g_vertex* c = const_cast<g_vertex*>(open[k].to);
            for (g_face_vertex* at_a = a->uses; at_a != nullptr; at_a = at_a->next_use) {
                if (at_a->next->vertex != b) continue;
                g_face* f = at_a->face;
                const ::plane& pl = f->plane;
                if (std::fabs(vector_dot(&pl.normal, &c->position) + pl.d) > GEOM_EPSILON * 5.0f) break;
                vector3 ab, ac, n;
                vector_sub(&ab, &b->position, &a->position);
                vector_sub(&ac, &c->position, &a->position);
                vector_cross(&ac, &n, &ab);
                if (vector_dot(&n, &pl.normal) <= GEOM_EPSILON * GEOM_EPSILON) break;
                const g_face_vertex* at_b = at_a->next;
                g_face* piece = g_solid_add_face(solid, f);
                g_face_add_vertex(piece, a, at_a->u, at_a->v, at_a->r, at_a->g, at_a->b, at_a->a);
                g_face_add_vertex(piece, c, at_a->u, at_a->v, at_a->r, at_a->g, at_a->b, at_a->a);
                g_face_add_vertex(piece, b, at_b->u, at_b->v, at_b->r, at_b->g, at_b->b, at_b->a);
                if (!g_face_compute_plane(piece, &f->plane)) {
                    g_solid_remove_face(solid, piece);
                    return false;
                }
                g_room_add_face(f->room, solid, piece);
                if (Gap_face_count < GAP_FACE_CAPACITY) Gap_faces[Gap_face_count++] = piece;
                return true;
            }
        }
    }
    return false;
}

// Every corner on q moves to p; a corner that lands beside p in its face goes.
void merge_vertex(g_vertex* q, g_vertex* p) {
    while (g_face_vertex* c = q->uses) {
        g_face* f = c->face;
        if (preclassed_far(f)) Far_bounds_changed = true;
        g_vertex_use_remove(q, f, c);
        if (c->next->vertex == p || c->prev->vertex == p) {
            c->prev->next = c->next;
            c->next->prev = c->prev;
            if (f->ring == c) f->ring = c->next;
            f->corner_count -= 1;
            g_face_vertex_free(c);
            if (g_face_vertex_count(f) < 3) {
                for (int32_t i = 0; i < Gap_face_count && i < GAP_FACE_CAPACITY; ++i) {
                    if (Gap_faces[i] == f) Gap_faces[i] = nullptr;
                }
                g_face_free(f);
            }
            continue;
        }
        c->vertex = p;
        g_vertex_use_add(p, f, c);
        box_add_point(&f->bounds_min, &f->bounds_max, &p->position);
    }
}

void gap_box(const g_solid* cutter, vector3* lo, vector3* hi) {
    *lo = {cutter->bounds_min.x - GAP_TOLERANCE, cutter->bounds_min.y - GAP_TOLERANCE, cutter->bounds_min.z - GAP_TOLERANCE};
    *hi = {cutter->bounds_max.x + GAP_TOLERANCE, cutter->bounds_max.y + GAP_TOLERANCE, cutter->bounds_max.z + GAP_TOLERANCE};
}

// Over the faces the apply walk gathered for the room.
void close_gaps(g_solid* solid, g_room* room, const g_solid* cutter) {
    vector3 lo, hi;
    gap_box(cutter, &lo, &hi);
    Gap_lo = lo;
    Gap_hi = hi;
    gap_edge open[GAP_OPEN_CAPACITY];
    for (int pass = 0; pass < 32; ++pass) {
        int32_t count = 0;
        if (!open_edges(room, lo, hi, open, &count) || count == 0) return;
        const int32_t open_count = count;
        // Two open edges a -> q and p -> a (or q -> a and a -> p) close each other once q is p.
        g_vertex* best_p = nullptr;
        g_vertex* best_q = nullptr;
        float best = GAP_TOLERANCE * GAP_TOLERANCE;
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t k = 0; k < count; ++k) {
                const gap_edge& x = open[i];
                const gap_edge& y = open[k];
                const g_vertex* q = nullptr;
                const g_vertex* p = nullptr;
                // Or an open edge too short to stand: its ends become one.
                if (x.from == y.to && x.to != y.from) q = x.to, p = y.from;
                else if (i == k) q = x.to, p = x.from;
                else continue;
                float d = vector_distance_squared(&q->position, &p->position);
                if (d >= best) continue;
                // Either may give way; the one whose faces stay flat does, and only where
                // fewer edges stay open.
                if (open_after_merge(q, p) >= open_count) continue;
                if (mergeable(q, p)) {
                    best = d;
                    best_q = const_cast<g_vertex*>(q);
                    best_p = const_cast<g_vertex*>(p);
                } else if (mergeable(p, q)) {
                    best = d;
                    best_q = const_cast<g_vertex*>(p);
                    best_p = const_cast<g_vertex*>(q);
                }
            }
        }
        if (best_q != nullptr) {
            merge_vertex(best_q, best_p);
            Carve_stats.gaps_closed += 1;
            continue;
        }
        if (!remove_fin(open, count) && !drop_spike(open, count) && !close_t_junction(open, count) &&
            !fill_triangle(solid, open, count))
            return;
        Carve_stats.gaps_closed += 1;
    }
}

}  // namespace

bool carve_survey_ok() { return Survey_ok; }
bool G_carve_survey_memo = true;
int32_t carve_survey_memo_hits() { return Memo_hits; }
bool carve_face_new(const g_face* face) { return face->order > Carve_start_order; }
bool carve_face_old_in(const g_face* face, const g_room* room) { return old_in(face, room); }

int32_t carve_survey_near(int32_t r, g_face* const** out) {
    *out = Survey_near + Surveys[r].near_first;
    return Surveys[r].near_count;
}

int32_t carve_survey_spreading(int32_t r, g_face* const** out) {
    *out = Survey_spread + Surveys[r].spread_first;
    return Surveys[r].spread_count;
}

int32_t carve_survey_far_classed() { return Far_classed; }

int32_t carve_survey_room(const g_room* room) {
    for (int32_t r = 0; r < Carve_job.room_count; ++r) {
        if (Carve_job.rooms[r] == room) return r;
    }
    return -1;
}

bool carve_survey_index(int32_t r, g_face* const** unfiled, int32_t* count) {
    *unfiled = Survey_unfiled + Surveys[r].unfiled_first;
    *count = Surveys[r].unfiled_count;
    return Surveys[r].index_ok;
}

void safe_booleans_set(bool value) { Safe_booleans = value; }

bool boolean_in_progress() { return Carve_job.state >= 0; }

int32_t face_pair_pool_in_use() { return Pair_pool.in_use + Spill_in_use; }
int32_t face_pair_pending_count() { return Pending_count; }

bool boolean_start(g_solid* target, int32_t room_count, g_room* const* rooms, const g_solid* cutter,
                   const vector3* position, const matrix3* orientation, float scale, int16_t carve_texture,
                   float inner_factor, float outer_factor) {
    // A second carve would overwrite the first one's half-cut geometry.
    if (boolean_in_progress()) return false;
    if (target == nullptr || cutter == nullptr || room_count <= 0 || room_count > CARVE_MAX_ROOMS) return false;
    if (g_face_pool_free_count() < CARVE_MIN_FREE_FACES || g_face_vertex_pool_free_count() < CARVE_MIN_FREE_CORNERS ||
        g_vertex_pool_free_count() < CARVE_MIN_FREE_VERTICES || g_bbox_pool_free_count() < CARVE_MIN_FREE_BBOXES) {
        return false;
    }
    int32_t refused = Carve_stats.refused;
    Carve_stats = carve_stats{};
    Carve_stats.refused = refused;
    Carve_stats.peak_faces = g_face_pool_reset_peak();
    Carve_stats.peak_corners = g_face_vertex_pool_reset_peak();
    Carve_stats.peak_vertices = g_vertex_pool_reset_peak();
    Carve_stats.peak_bboxes = g_bbox_pool_reset_peak();
    G_bbox_insert_count = 0;
    Watch_at_start = g_vertex_watch_mark_now();

    carve_job& j = Carve_job;
    j.target = target;
    j.room_count = room_count;
    for (int32_t i = 0; i < room_count; ++i) j.rooms[i] = rooms[i];
    j.cutter = cutter;
    j.position = *position;
    j.orientation = *orientation;
    j.scale = scale;
    j.carve_texture = carve_texture;
    float inner = scale * inner_factor, outer = scale * outer_factor;
    j.inner_radius_sq = inner * inner;
    j.outer_radius_sq = outer * outer;
    Memo_fresh = G_carve_survey_memo && Memo.valid && Memo.generation == G_geometry_generation;
    Memo.valid = false;
    j.state = 0;
    boolean_step();
    return boolean_in_progress();
}

bool boolean_step() {
    carve_job& j = Carve_job;
    if (j.state < 0) return false;
    int32_t state = j.state;
    int32_t started = timer_get(1000);
    bool more = true;
    switch (state) {
    case 0:
        if (boolean_build_cutter()) j.state = 1;
        else more = false;
        break;
    case 1:
        boolean_intersect_pending();
        if (Pending.next == &Pending) {
            boolean_split_long_faces();
            j.state = 2;
        }
        break;
    case 2:
        boolean_classify();
        j.state = 3;
        break;
    default:
        boolean_apply();
        j.state = -1;
        j.room_count = 0;
        more = false;
        break;
    }
    Carve_stats.state_ms[state] += timer_get(1000) - started;
    return more;
}

bool boolean_build_cutter() {
    carve_job& j = Carve_job;
    g_solid* w = g_solid_alloc();
    j.working = w;
    transform_cutter(w);
    for (g_face* f = j.cutter->faces; f != nullptr; f = f->next) {
        // The cutter's vertices point at W's through their copy fields, so this copies into W.
        g_face* copy = g_face_copy_to_solid(f, w);
        if (copy == nullptr) continue;
        copy->flags = (copy->flags & ~(CARVE_FACE_CUT_LINE | CARVE_FACE_CLASS_MASK)) | CARVE_FACE_CUTTER |
                      G_FACE_CUTTER_COPY;
    }
    for (g_vertex* v = j.cutter->vertices; v != nullptr; v = v->next) v->copy = nullptr;

    int32_t pairs = 0;
    vector3 gap_lo, gap_hi;
    gap_box(w, &gap_lo, &gap_hi);
    survey_rooms(w, gap_lo, gap_hi);
    cache_near(w);
    Plan_count = 0;
    for (int32_t r = 0; r < j.room_count; ++r) {
        if (!count_room_pairs(r, w, &pairs) || pairs > FACE_PAIR_POOL_SIZE - Pair_pool.in_use) {
            refuse(w);
            return false;
        }
    }
    // Many rooms can need more cutter copies than the start threshold leaves free.
    int32_t copies = 0;
    for (g_face* f = w->faces; f != nullptr; f = f->next) ++copies;
    if (copies * j.room_count > g_face_pool_free_count()) {
        refuse(w);
        return false;
    }
    pending_clear();

    survey_clear_flags();
    Carve_start_order = G_face_order;
    for (int32_t r = 0; r < j.room_count; ++r) {
        g_room* room = j.rooms[r];
        for (g_vertex* v = w->vertices; v != nullptr; v = v->next) v->copy = nullptr;
        int32_t na = 0, nb = 0;
        g_face* const* near;
        int32_t count = std::min(near_faces(r, w, &near), CARVE_LIST_CAPACITY);
        for (; na < count; ++na) List_a[na] = near[na];
        vector3 root_min, root_max;
        root_box(room, &root_min, &root_max);
        for (g_face* f = w->faces; f != nullptr; f = f->next) {
            // The working cutter's faces came from the same copy that the carve makes of them, with
            // their planes found from the same corners in the same order, so the copy's plane and
            // bounds are theirs and need not be found again.
            g_face* copy = copy_exact(f, j.target);
            copy->flags |= CARVE_FACE_COPIED;
            g_room_add_face(room, j.target, copy);
            if (nb < CARVE_LIST_CAPACITY && meets(copy, root_min, root_max)) {
                List_b[nb++] = copy;
            }
        }
        if (Near_cached) {
            // The copies are the working faces' exact copies and the near faces are the dry run's,
            // so its pairs are these lists' pairs, in the same order.
            for (int32_t p = Plan_start[r]; p < Plan_start[r + 1]; ++p) face_pair_add(List_a[Plan[p].a], List_b[Plan[p].b]);
#ifndef NDEBUG
            int32_t p = Plan_start[r];
            for (int32_t i = 0; i < na; ++i) {
                for (int32_t k = 0; k < nb; ++k) {
                    if (!face_pair_overlap(List_a[i], List_b[k])) continue;
                    if (p == Plan_start[r + 1] || Plan[p].a != i || Plan[p].b != k) fatal_error("Carve: the pairs left the dry run's");
                    p += 1;
                }
            }
            if (p != Plan_start[r + 1]) fatal_error("Carve: the pairs left the dry run's");
#endif
            continue;
        }
        for (int32_t i = 0; i < na; ++i) {
            for (int32_t k = 0; k < nb; ++k) {
                if (face_pair_overlap(List_a[i], List_b[k])) face_pair_add(List_a[i], List_b[k]);
            }
        }
    }
    for (g_vertex* v = w->vertices; v != nullptr; v = v->next) v->copy = nullptr;
    return true;
}

bool face_pair_overlap(const g_face* a, const g_face* b) {
    return meets(a, b->bounds_min, b->bounds_max) &&
           g_face_straddles(a, b) && g_face_straddles(b, a);
}

void face_pair_add(g_face* a, g_face* b) {
    face_pair* p = pair_take();
    p->first = a;
    p->second = b;
    pair_link_after(p, &Pending);
}

void face_pair_requeue(g_face* face, g_face** pieces, int32_t count) {
    if (face->decals != nullptr) decal_unlink_face(face, pieces, count);
    for (face_pair* p = Pending.next; p != &Pending;) {
        face_pair* next = p->next;
        if (p->first != face && p->second != face) {
            p = next;
            continue;
        }
        g_face* other = p->first == face ? p->second : p->first;
        face_pair* last = nullptr;
        // Whether the other face straddles a piece depends on the piece's plane alone, and the
        // pieces of a split keep their face's plane: it is found once for them all.
        const ::plane* asked = nullptr;
        bool other_straddles = false;
        for (int32_t i = 0; i < count; ++i) {
            g_face* piece = pieces[i];
            if (piece == nullptr || !meets(piece, other->bounds_min, other->bounds_max) || !g_face_straddles(piece, other)) continue;
            if (asked == nullptr || std::memcmp(asked, &piece->plane, sizeof(::plane)) != 0) {
                asked = &piece->plane;
                other_straddles = g_face_straddles(other, piece);
            }
            if (!other_straddles) continue;
            if (last == nullptr) {
                p->first = piece;
                p->second = other;
                last = p;
            } else {
                face_pair* q = pair_take();
                q->first = piece;
                q->second = other;
                pair_link_after(q, last);
                last = q;
            }
        }
        if (last == nullptr) {
            pair_unlink(p);
            pair_give(p);
        }
        p = next;
    }
}

namespace {
void intersect_pair(g_solid* solid, g_face* a, g_face* b);
std::vector<g_face_crossing> Wide_crossings;

void intersect_all(g_solid* solid) {
    while (Pending.next != &Pending) {
        face_pair* p = Pending.next;
        g_face* a = p->first;
        g_face* b = p->second;
        pair_unlink(p);
        pair_give(p);
        intersect_pair(solid, a, b);
    }
}
}  // namespace

void boolean_intersect_pending() { intersect_all(Carve_job.target); }

void boolean_intersect_pair(g_solid* solid, g_face* a, g_face* b) { intersect_pair(solid, a, b); }

namespace {
// Crossings of one point found from two faces differ by their rounding: a few float steps at
// the level's size.
constexpr float SAME_POINT = 4e-6f;

void intersect_pair(g_solid* solid, g_face* a, g_face* b) {
    line l;
    if (!intersect_plane_plane(&a->plane, &b->plane, &l)) return;
    // A face gives at most one entry per corner. Past the usual table (a cutter face whose edge
    // took a corner from every strip it crosses), one sized to the pair: a table cut short
    // would drop the other face's crossings and leave it uncut, the room open.
    g_face_crossing table[CARVE_CROSSING_CAPACITY];
    g_face_crossing* entries = table;
    int32_t capacity = CARVE_CROSSING_CAPACITY;
    if (a->corner_count + b->corner_count > capacity) {
        capacity = a->corner_count + b->corner_count;
        if (Wide_crossings.size() < size_t(capacity)) Wide_crossings.resize(size_t(capacity));
        entries = Wide_crossings.data();
    }
    int32_t count = 0;
    int32_t a_first, a_last, b_first, b_last;
    int32_t ra = g_face_plane_crossings(a, &b->plane, &l.origin, &l.dir, &a_first, &a_last, entries, &count, capacity);
    if (ra < 2 || a_first < 0) return;
    int32_t rb = g_face_plane_crossings(b, &a->plane, &l.origin, &l.dir, &b_first, &b_last, entries, &count, capacity);
    if (rb < 2 || b_first < 0) return;
    ::plane plane_a = a->plane, plane_b = b->plane;

    float ta_min = entries[a_first].t, ta_max = entries[a_last].t;
    float tb_min = entries[b_first].t, tb_max = entries[b_last].t;
    if (!(tb_min - GEOM_EPSILON < ta_max && tb_max + GEOM_EPSILON > ta_min)) return;
    float ends[4] = {ta_min, ta_max, tb_min, tb_max};
    for (int i = 1; i < 4; ++i) {
        for (int k = i; k > 0 && ends[k - 1] > ends[k]; --k) {
            float t = ends[k];
            ends[k] = ends[k - 1];
            ends[k - 1] = t;
        }
    }
    if (ends[2] - ends[1] < GEOM_EPSILON) {
        a->flags |= CARVE_FACE_CUT_LINE;
        b->flags |= CARVE_FACE_CUT_LINE;
        return;
    }

    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].edge_end == nullptr) continue;
        // A crossing where the other face already has a vertex (or where the other face's edge
        // crossing was just made one) reuses it: two vertices at one point would leave a
        // zero-length gap that no face closes. Only the same point, as far as floats at the
        // level's size tell it: a distinct crossing a little way along the cut line, taken for
        // an earlier one, pulls the cutter's corner onto it and the hole loses a sliver.
        g_vertex* v = nullptr;
        for (int32_t k = 0; k < count && v == nullptr; ++k) {
            if (k != i && entries[k].edge_end == nullptr &&
                vector_distance_squared(&entries[k].position, &entries[i].position) < SAME_POINT * SAME_POINT) {
                v = entries[k].vertex;
            }
        }
        if (v == nullptr) v = g_solid_add_vertex(solid, &entries[i].position);
        insert_on_edge(entries[i].vertex, entries[i].edge_end, v);
        entries[i].vertex = v;
        entries[i].edge_end = nullptr;
    }
    g_vertex* va0 = entries[a_first].vertex;
    g_vertex* va1 = entries[a_last].vertex;
    g_vertex* vb0 = entries[b_first].vertex;
    g_vertex* vb1 = entries[b_last].vertex;
    sort_by_t(entries, count);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        bool seen = false;
        for (int32_t k = 0; k < kept && !seen; ++k) seen = entries[k].vertex == entries[i].vertex;
        if (!seen) entries[kept++] = entries[i];
    }
    count = kept;
    int32_t pa0 = position_of(entries, count, va0), pa1 = position_of(entries, count, va1);
    int32_t pb0 = position_of(entries, count, vb0), pb1 = position_of(entries, count, vb1);

    g_face* results[4];
    const ::plane* cutting[4];
    int32_t nres = 0;
    auto split_one = [&](g_face* f, int32_t r, int32_t p0, int32_t p1, const ::plane* other_plane) {
        g_face* pieces[2] = {nullptr, nullptr};
        if (r == 3 && p0 < p1 && g_face_split(f, solid, p0, p1, entries, &pieces[0], &pieces[1])) {
            // Only the pieces that exist take the face's place (and its decals).
            int32_t count = 0;
            for (g_face* piece : pieces) {
                if (piece != nullptr) pieces[count++] = piece;
            }
            face_pair_requeue(f, pieces, count);
            g_solid_remove_face(solid, f);
            Carve_stats.faces_split += 1;
            for (int32_t i = 0; i < count; ++i) {
                results[nres] = pieces[i];
                cutting[nres++] = other_plane;
            }
            return;
        }
        results[nres] = f;
        cutting[nres++] = other_plane;
    };
    split_one(a, ra, pa0, pa1, &plane_b);
    split_one(b, rb, pb0, pb1, &plane_a);
    for (int32_t i = 0; i < nres; ++i) results[i]->flags = (results[i]->flags & ~CARVE_FACE_CLASS_MASK) | CARVE_FACE_CUT_LINE;

    for (int32_t e = 0; e < count; ++e) {
        float t = entries[e].t;
        if (t < ends[1] || t > ends[2]) continue;
        g_vertex* v = entries[e].vertex;
        for (int32_t i = 0; i < nres; ++i) {
            g_face* w = results[i];
            if (g_face_has_vertex(w, v)) continue;
            g_face_vertex* first = w->ring;
            if (first == nullptr) continue;
            g_face_vertex* c = first;
            do {
                g_face_vertex* n = c->next;
                float tc = along(pos(c), l), tn = along(pos(n), l);
                // Either direction: an edge that runs against the line is still the other
                // side of the same cut, and skipping it leaves a T-junction.
                if (g_face_classify_point(&pos(c), cutting[i]) == 2 && g_face_classify_point(&pos(n), cutting[i]) == 2 &&
                    between(t, tc, tn)) {
                    insert_into_face(w, c->vertex, n->vertex, v);
                    break;
                }
                c = n;
            } while (c != first);
        }
    }
    return;
}
}  // namespace

static g_face* Long_faces[G_FACE_POOL_SIZE];

void boolean_split_long_faces() {
    carve_job& j = Carve_job;
    for (int32_t r = 0; r < j.room_count; ++r) {
        g_room* room = j.rooms[r];
        if (!Survey_ok) {
            for (g_face* f = room->faces; f != nullptr;) {
                g_face* next = f->next;
                split_long_face(j.target, f);
                f = next;
            }
            continue;
        }
        // A face can be long only if it was at the start, is the carve's own or near the
        // cutter, or took corners since; splitting one leaves the others as they are, so they
        // go in list order as the walk would meet them.
        Seen_number += 1;
        int32_t n = 0;
        auto offer = [&](g_face* f) {
            if (f->corner_count > CARVE_MAX_CORNERS && first_sight(f)) Long_faces[n++] = f;
        };
        for (g_face* f = room->faces; f != nullptr && f->order > Carve_start_order; f = f->next) offer(f);
        const room_survey& s = Surveys[r];
        for (int32_t i = 0; i < s.near_count; ++i) {
            if (old_in(Survey_near[s.near_first + i], room)) offer(Survey_near[s.near_first + i]);
        }
        for (int32_t i = 0; i < s.long_count; ++i) {
            if (old_in(Survey_long[s.long_first + i], room)) offer(Survey_long[s.long_first + i]);
        }
        for (int32_t i = 0; i < Long_added_count; ++i) {
            if (old_in(Long_added[i], room)) offer(Long_added[i]);
        }
        std::sort(Long_faces, Long_faces + n, order_before);
        for (int32_t i = 0; i < n; ++i) split_long_face(j.target, Long_faces[i]);
    }
}

static g_face* Weld_faces[G_FACE_POOL_SIZE];

int32_t boolean_weld_vertex(g_room* room, g_vertex* vertex) {
    int32_t changed = 0;
    const vector3& p = vertex->position;
    // Through the room's index when it stands, else the whole list; the same faces in the same order.
    int32_t near = carve_room_faces_at(room, &p, Weld_faces);
    g_face* f = near < 0 ? room->faces : near > 0 ? Weld_faces[0] : nullptr;
    for (int32_t k = 0; f != nullptr; f = near < 0 ? f->next : ++k < near ? Weld_faces[k] : nullptr) {
        if (!box_contains_point(&p, &f->bounds_min, &f->bounds_max)) continue;
        if (g_face_has_vertex(f, vertex) || g_face_classify_point(&p, &f->plane) != 2) continue;
        g_face_vertex* first = f->ring;
        g_face_vertex* c = first;
        do {
            g_face_vertex* n = c->next;
            vector3 edge, rel;
            vector_sub(&edge, &pos(n), &pos(c));
            vector_sub(&rel, &p, &pos(c));
            float len_sq = vector_length_squared(&edge);
            float s = len_sq > 0.0f ? vector_dot(&rel, &edge) / len_sq : -1.0f;
            if (s > 0.0f && s < 1.0f) {
                vector3 on = {pos(c).x + edge.x * s, pos(c).y + edge.y * s, pos(c).z + edge.z * s};
                if (vector_distance(&on, &p) < GEOM_EPSILON) {
                    insert_on_edge(c->vertex, n->vertex, vertex);
                    changed += 1;
                    break;
                }
            }
            c = n;
        } while (c != first);
    }
    return changed;
}

namespace {

// The corners of a room's faces whose action is not that of a level face outside the cutter
// (the action of nearly every face). A face of that action using none of them has no
// neighbour of another action, so no boundary edge: the weld passes over it.
constexpr int32_t PLAIN_ACTION = CARVE_LEVEL_ACTION[CARVE_CLASS_OUTSIDE];
constexpr int32_t CHANGED_CORNERS = 8192;
const g_vertex* Changed_corners[CHANGED_CORNERS];
int32_t Changed_corner_count;
// The slots filled, so the next weld clears just those rather than the whole table.
uint32_t Changed_slots[CHANGED_CORNERS / 2];
int32_t Changed_slot_count;

// As with the closure check's edges: only as much of the table as twice the corners that can
// join the set, so that a weld's few hundred corners stay close together.
uint32_t Changed_mask = CHANGED_CORNERS - 1;
static_assert((CHANGED_CORNERS & (CHANGED_CORNERS - 1)) == 0);

uint32_t corner_slot(const g_vertex* v) {
    return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(v) * 0x9E3779B97F4A7C15ull) >> 40) & Changed_mask;
}

// False when the set is full: then every face is examined. Over the faces given, or the
// room's list when there are none.
bool note_changed_corners(const g_room* room, g_face* const* faces = nullptr, int32_t count = 0) {
    if (!G_carve_room_index) return false;
    for (int32_t i = 0; i < Changed_slot_count; ++i) Changed_corners[Changed_slots[i]] = nullptr;
    Changed_slot_count = 0;
    Changed_corner_count = 0;
    Weld_number += 1;
    Changed_mask = CHANGED_CORNERS - 1;
    if (faces != nullptr) {
        uint32_t corners = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (boolean_face_action(faces[i]) != PLAIN_ACTION) corners += static_cast<uint32_t>(faces[i]->corner_count);
        }
        uint32_t size = 256;
        while (size < 2 * corners && size < CHANGED_CORNERS) size *= 2;
        Changed_mask = size - 1;
    }
    int32_t k = 0;
    for (const g_face* f = faces != nullptr ? (count > 0 ? faces[0] : nullptr) : room->faces; f != nullptr;
         f = faces != nullptr ? (++k < count ? faces[k] : nullptr) : f->next) {
        if (boolean_face_action(f) == PLAIN_ACTION || f->ring == nullptr) continue;
        const g_face_vertex* c = f->ring;
        do {
            uint32_t h = corner_slot(c->vertex);
            while (Changed_corners[h] != nullptr && Changed_corners[h] != c->vertex) h = (h + 1) & Changed_mask;
            if (Changed_corners[h] == nullptr) {
                if (++Changed_corner_count > CHANGED_CORNERS / 2) return false;
                Changed_corners[h] = c->vertex;
                Changed_slots[Changed_slot_count++] = h;
                for (const g_face_vertex* e = c->vertex->uses; e != nullptr; e = e->next_use) {
                    if (e->face == nullptr) continue;
                    e->face->carve_weld = Weld_number;
                    if (Weld_heap_room != nullptr) weld_heap_offer(e->face);
                }
            }
            c = c->next;
        } while (c != f->ring);
    }
    return true;
}

bool in_changed_set(const g_vertex* v) {
    for (uint32_t h = corner_slot(v); Changed_corners[h] != nullptr; h = (h + 1) & Changed_mask)
        if (Changed_corners[h] == v) return true;
    return false;
}

bool uses_changed_corner(const g_face* f) { return f->carve_weld == Weld_number; }

}  // namespace

namespace {

// Every face the weld can act on uses a corner of the set (a face of another action has all
// its corners there), so with the set noted over the faces given, the heap holds them all.
bool weld_room(g_room* room, g_face* const* touched, int32_t touched_count) {
    int32_t unresolved = 0;
    // Actions do not change while welding, and a weld only moves corners already in the set
    // into more faces, so the set holds throughout.
    bool heap = touched != nullptr;
    Weld_heap_room = heap ? room : nullptr;
    Weld_heap_count = 0;
    Weld_heap_place = UINT32_MAX;
    Seen_number += 1;
    bool sifted = note_changed_corners(room, touched, touched_count);
    Weld_sifting = sifted;
    if (!sifted) Weld_heap_room = nullptr;
    carve_room_index_pin(room);
    auto weld_face = [&](g_face* f) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            boundary b;
            find_boundary(room, f, &b);
            if (!boundary_bent(b)) break;
            int32_t welded = 0;
            if (attempt == 0) {
                for (int32_t i = 0; i < b.count; ++i) welded += boolean_weld_vertex(room, b.vertices[i]);
            }
            if (welded == 0) {
                unresolved += 1;
                break;
            }
        }
    };
    if (sifted && heap) {
        while (Weld_heap_count > 0) {
            std::pop_heap(Weld_heap, Weld_heap + Weld_heap_count, heap_after);
            g_face* f = Weld_heap[--Weld_heap_count];
            Weld_heap_place = f->order;
            if (boolean_face_action(f) == PLAIN_ACTION && !uses_changed_corner(f)) continue;
            weld_face(f);
        }
    } else {
        for (g_face* f = room->faces; f != nullptr; f = f->next) {
            if (sifted && boolean_face_action(f) == PLAIN_ACTION && !uses_changed_corner(f)) continue;
            weld_face(f);
        }
    }
    Weld_heap_room = nullptr;
    carve_room_index_unpin();
    Weld_sifting = false;
    return unresolved > 0;
}

}  // namespace

bool boolean_weld_room(g_room* room) { return weld_room(room, nullptr, 0); }

void boolean_apply() {
    carve_job& j = Carve_job;
    carve_index_from_survey(true);
    for (int32_t r = 0; r < j.room_count; ++r) {
        g_room* room = j.rooms[r];
        // With a survey, the faces the cut can change in list order; else the room's list.
        int32_t touched = Survey_ok ? touched_faces(r, Touched) : 0;
        auto each_touched = [&](auto visit) {
            if (Survey_ok) {
                for (int32_t i = 0; i < touched; ++i) visit(Touched[i]);
                return;
            }
            for (g_face* f = room->faces; f != nullptr;) {
                g_face* next = f->next;
                visit(f);
                f = next;
            }
        };
        if (Survey_ok ? weld_room(room, Touched, touched) : boolean_weld_room(room)) {
            each_touched([&](g_face* f) {
                if (!(f->flags & CARVE_FACE_BY_EDGES)) return;
                if (is_cutter(f)) carve_classify_cutter_face_by_ray(f, room);
                else carve_classify_face_by_ray(f, j.working);
                Carve_stats.by_rays += 1;
            });
        }
        vector3 gap_lo, gap_hi;
        gap_box(j.working, &gap_lo, &gap_hi);
        Gap_face_count = 0;
        each_touched([&](g_face* f) {
            int32_t action = boolean_face_action(f);
            if (action == CARVE_DELETE) {
                g_face_list_unlink(&room->faces, f);
                room->face_count -= 1;
                f->room = nullptr;
                G_face_rooms[g_face_pool_index(f)] = nullptr;
                g_face_free(f);
                return;
            }
            if (meets(f, gap_lo, gap_hi)) {
                if (Gap_face_count < GAP_FACE_CAPACITY) Gap_faces[Gap_face_count] = f;
                Gap_face_count += 1;
            }
            if (action == CARVE_NEW_SURFACE && is_cutter(f)) {
                f->texture = j.carve_texture;
                if (g_face_vertex* first = f->ring) {
                    g_face_vertex* c = first;
                    do {
                        c->r = c->g = c->b = CARVE_COLOR;
                        c->a = 255;
                        c = c->next;
                    } while (c != first);
                }
            }
        });
        int32_t gaps_before = Carve_stats.gaps_closed;
        close_gaps(j.target, room, j.working);
        // Closing a gap can move the bounds of faces of any room sharing its corners.
        if (Carve_stats.gaps_closed != gaps_before) carve_index_from_survey(false);
    }
    carve_index_from_survey(false);
    bool kept_filing = true;
    for (int32_t r = 0; r < j.room_count; ++r) kept_filing &= rebuild_room_index(r);
    bool memo = G_carve_survey_memo && build_memo(kept_filing);
    Carve_stats.bbox_insertions = G_bbox_insert_count;
    free_orphan_vertices(j.target);
    g_solid_free(j.working);
    j.working = nullptr;
    Survey_ok = false;
    // Made last, so that the generation it notes is the one the level is left with.
    Memo.valid = memo;
    Memo.generation = G_geometry_generation;
}
