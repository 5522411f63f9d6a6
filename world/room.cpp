// Rooms, room lists and portals; the room lookup of a moving point and segment tests.
#include "world/room.h"

#include <climits>
#include <cmath>
#include <initializer_list>
#include <cstring>

#include "core/bbox.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/intersect.h"
#include "core/timer.h"
#include "world/bbox_tree.h"
#include "world/dynamic_chunk.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"

// Keeps the rooms, room lists and portals of solids in fixed pools and answers where a moving
// point is and what a segment crosses. A room is linked into its solid's full list and into either
// the regular or the detail list, and its flag, lists and counts have to change together. Faces
// move into a room through g_room_add_face, and the room's tree is built from that face list
// afterwards. The segment queries all go through make_query and walk_room, and the room lookup
// uses them to avoid a full ray cast while no face is crossed.
g_room_lookup_stats G_room_lookup_stats;

namespace {

fixed_pool<g_room, G_ROOM_POOL_SIZE> Room_pool("g_room pool");
fixed_pool<g_room_sub_list, G_ROOM_SUB_LIST_POOL_SIZE> Room_sub_list_pool("g_room_sub_list pool");
fixed_pool<g_portal, G_PORTAL_POOL_SIZE> Portal_pool("g_portal pool");

// Counts down from INT_MAX, so uids do not follow the per-solid index, which counts up from zero.
int32_t Room_uid_counter = INT_MAX;


// Walks the links rather than the rooms, so the head needs no special case. A room that is not in
// the list leaves the count alone.
void unlink_regular(g_solid* solid, g_room* room) {
    for (g_room** link = &solid->regular_rooms; *link != nullptr; link = &(*link)->next_regular) {
        if (*link == room) {
            *link = room->next_regular;
            room->next_regular = nullptr;
            solid->regular_count -= 1;
            return;
        }
    }
}

void unlink_detail(g_solid* solid, g_room* room) {
    for (g_room** link = &solid->detail_rooms; *link != nullptr; link = &(*link)->next_detail) {
        if (*link == room) {
            *link = room->next_detail;
            room->next_detail = nullptr;
            solid->detail_count -= 1;
            return;
        }
    }
}

// Boxes that merely touch do not overlap here. make_query widens the segment's box for that
// reason, so a flat face with equal min and max can still pass.
bool overlaps_strict(const vector3& min_a, const vector3& max_a, const vector3& min_b, const vector3& max_b) {
    return min_a.x < max_b.x && max_a.x > min_b.x && min_a.y < max_b.y && max_a.y > min_b.y &&
           min_a.z < max_b.z && max_a.z > min_b.z;
}

// A segment prepared once for many faces: d is p1 - p0, not normalized, and the box is the
// segment's own, widened by GEOM_EPSILON.
struct segment_query {
    vector3 p0, p1, d;
    vector3 box_min, box_max;
    bool filter_flags;  // skip liquid and cutter faces
};

// Runs the cheap rejections first and the containment test last. The point is written only when
// the face is really crossed.
bool face_crossed(const segment_query& q, const g_face* f, vector3* point) {
    if (q.filter_flags && (f->flags & (G_FACE_LIQUID | G_FACE_CUTTER_COPY))) return false;
    if (!overlaps_strict(f->bounds_min, f->bounds_max, q.box_min, q.box_max)) return false;
    line l = {q.p0, q.d};
    float t;
    if (!intersect_line_plane_t(&l, &f->plane, &t)) return false;
    // t counts in segment lengths, 0 at p0 and 1 at p1; the small slack keeps a segment that ends
    // right on the plane.
    if (std::fabs(t) > 1.0001f) return false;
    vector3 at = {q.p0.x + q.d.x * t, q.p0.y + q.d.y * t, q.p0.z + q.d.z * t};
    if (!g_face_contains_point(f, &at)) return false;
    if (point != nullptr) *point = at;
    return true;
}

// Returns the first crossed face in walk order, which need not be the one nearest to p0.
const g_face* walk_room(const segment_query& q, const g_room* room, vector3* point) {
    vector3 hit;
    return g_room_tree_walk(
        room,
        [&](const g_bbox* node) {
            return overlaps_strict(node->min, node->max, q.box_min, q.box_max) &&
                   intersect_segment_box(&node->min, &node->max, &q.p0, &q.p1, &hit);
        },
        [&](const g_face* f) { return face_crossed(q, f, point); });
}

segment_query make_query(const vector3* p0, const vector3* p1, bool filter) {
    segment_query q;
    q.p0 = *p0;
    q.p1 = *p1;
    vector_sub(&q.d, p1, p0);
    q.box_min = {std::fmin(p0->x, p1->x) - GEOM_EPSILON, std::fmin(p0->y, p1->y) - GEOM_EPSILON,
                 std::fmin(p0->z, p1->z) - GEOM_EPSILON};
    q.box_max = {std::fmax(p0->x, p1->x) + GEOM_EPSILON, std::fmax(p0->y, p1->y) + GEOM_EPSILON,
                 std::fmax(p0->z, p1->z) + GEOM_EPSILON};
    q.filter_flags = filter;
    return q;
}

}  // namespace

// The zeroed flags lack G_ROOM_DETAIL, so the room must start in the regular list. Both lists take
// it at the head, newest first.
g_room* g_room_alloc(g_solid* solid) {
    g_room* room = fixed_pool_take(&Room_pool);
    if (room == nullptr) fatal_error("Pool exceeded: %s", Room_pool.name);
    std::memset(static_cast<void*>(room), 0, sizeof *room);
    room->uid = Room_uid_counter--;
    // The index is the count before this room, so the first room of a solid gets 0.
    room->index = solid->room_count++;
    room->next = solid->rooms;
    solid->rooms = room;
    room->next_regular = solid->regular_rooms;
    solid->regular_rooms = room;
    solid->regular_count += 1;
    return room;
}

// The box given here is only a start: g_room_add_face grows it with each face.
g_room* g_room_alloc_box(g_solid* solid, const vector3* min, const vector3* max) {
    g_room* room = g_room_alloc(solid);
    room->bbox_min = *min;
    room->bbox_max = *max;
    room->life = -1.0f;
    const uint8_t fog[4] = {90, 95, 152, 255};
    std::memcpy(room->liquid_fog_color, fog, sizeof fog);
    room->liquid_type = 1;
    room->word_after_plane = -1;
    return room;
}

// Releases what hangs on the room, but does not take it off its solid's lists, nor free its faces
// or portals. g_solid_free therefore frees the faces first, reads next before the call and clears
// the list heads afterwards.
void g_room_free(g_room* room) {
    if (room == nullptr) return;
    room->flags &= ~G_ROOM_CHUNKS_LOCKED;  // a room that goes takes its chunks along
    if (room->geometry_chunks != nullptr) dynamic_chunk_invalidate_room(room);
    if (room->decal_chunks != nullptr) dynamic_chunk_invalidate_room_decals(room);
    g_bbox_free_tree(room->bbox_tree);
    room->bbox_tree = nullptr;
    g_room_list_free(&room->child_rooms);
    room->portal_count = 0;
    room->traversal_depth = 0;
    std::memset(room->screen_rect, 0, sizeof room->screen_rect);
    room->frame_stamp = 0;
    room->fast_mesh = nullptr;
    fixed_pool_give(&Room_pool, room);
}

void g_room_set_detail(g_room* room, g_solid* solid, bool detail) {
    bool is_detail = (room->flags & G_ROOM_DETAIL) != 0;
    // Without this return a room already in the wanted list would be linked and counted twice.
    if (is_detail == detail) return;
    if (detail) {
        // Unlink before linking and change the flag with the list: the flag is what tells the next
        // call which list holds the room.
        unlink_regular(solid, room);
        room->next_detail = solid->detail_rooms;
        solid->detail_rooms = room;
        solid->detail_count += 1;
        room->flags |= G_ROOM_DETAIL;
    } else {
        unlink_detail(solid, room);
        room->next_regular = solid->regular_rooms;
        solid->regular_rooms = room;
        solid->regular_count += 1;
        room->flags &= ~G_ROOM_DETAIL;
    }
}

void g_room_add_face(g_room* room, g_solid* solid, g_face* face) {
    // A room's faces changed: what the carve noted of it is out of date. The trees, and so the
    // query-side copies of them, change only once the face is filed.
    g_geometry_changed_at(face->bbox_node);
    // The old owner must be read before face->room is overwritten below; a face without a room
    // sits in the solid's own list.
    g_face** head = face->room != nullptr ? &face->room->faces : &solid->faces;
    int32_t* count = face->room != nullptr ? &face->room->face_count : &solid->face_count;
    // The count drops only if the face was really in that list.
    if (g_face_list_unlink(head, face)) *count -= 1;
    g_face_list_push(&room->faces, face);
    face->order = ++G_face_order;
    // G_face_rooms mirrors face->room by pool slot, so both must change together; a negative index
    // means the face has no slot there.
    if (int32_t slot = g_face_pool_index(face); slot >= 0) G_face_rooms[slot] = room;
    room->face_count += 1;
    face->room = room;
    // The box only grows: a room that loses a face to another keeps its old box.
    box_union(&room->bbox_min, &room->bbox_max, &face->bounds_min, &face->bounds_max);
}

// Rebuilds from scratch out of the current face list, so call it after the faces have been added.
void g_room_build_bbox_tree(g_room* room) {
    g_bbox_free_tree(room->bbox_tree);
    room->bbox_tree = g_bbox_alloc();
    g_bbox_tree_fill(room->bbox_tree, room->faces);
}

void g_room_update_all_faces_flag(g_room* room, g_solid*) {
    // A room without faces ends up with the flag set, as nothing contradicts it.
    bool all = true;
    for (const g_face* f = room->faces; f != nullptr && all; f = f->next) all = (f->flags & G_FACE_NOT_TOUCHING) != 0;
    if (all) room->flags |= G_ROOM_ALL_FACES_UNTOUCHABLE;
    else room->flags &= ~G_ROOM_ALL_FACES_UNTOUCHABLE;
}

// Numbering starts over, so rooms still alive would share uids with new ones.
void g_room_uid_reset() { Room_uid_counter = INT_MAX; }

int32_t g_room_pool_in_use() { return Room_pool.in_use; }
int32_t g_room_sub_list_pool_in_use() { return Room_sub_list_pool.in_use; }
int32_t g_portal_pool_in_use() { return Portal_pool.in_use; }

// Takes storage on the first add. Returns the slot used, or -1 when all 512 are taken; the same
// room may be added more than once.
int32_t g_room_list_add(g_room_list* list, g_room* room) {
    if (*list == nullptr) {
        *list = fixed_pool_take(&Room_sub_list_pool);
        if (*list == nullptr) fatal_error("Pool exceeded: %s", Room_sub_list_pool.name);
        (*list)->count = 0;
    }
    g_room_sub_list* s = *list;
    if (s->count >= G_ROOM_LIST_CAPACITY) return -1;
    s->rooms[s->count] = room;
    return s->count++;
}

int32_t g_room_list_count(const g_room_list* list) { return *list == nullptr ? 0 : (*list)->count; }

g_room* g_room_list_get(const g_room_list* list, int32_t i) {
    if (*list == nullptr || i < 0 || i >= (*list)->count) return nullptr;
    return (*list)->rooms[i];
}

// Closes the gap by shifting, so the order is kept and later indices drop by one. The storage
// stays even at count 0, so test the count rather than the pointer.
void g_room_list_remove(g_room_list* list, int32_t i) {
    g_room_sub_list* s = *list;
    if (s == nullptr || i < 0 || i >= s->count) return;
    for (int32_t k = i + 1; k < s->count; ++k) s->rooms[k - 1] = s->rooms[k];
    s->count -= 1;
}

// Removes the first match only; a room listed twice stays listed once.
void g_room_list_remove_room(g_room_list* list, const g_room* room) {
    g_room_sub_list* s = *list;
    if (s == nullptr) return;
    for (int32_t i = 0; i < s->count; ++i) {
        if (s->rooms[i] == room) {
            g_room_list_remove(list, i);
            return;
        }
    }
}

int32_t g_room_list_count_room(const g_room_list* list, const g_room* room) {
    int32_t n = 0;
    for (int32_t i = 0; i < g_room_list_count(list); ++i) n += (*list)->rooms[i] == room;
    return n;
}

int32_t g_room_list_capacity() { return G_ROOM_LIST_CAPACITY; }

// The pointer is nulled, so a second call does nothing and a later add takes new storage.
void g_room_list_free(g_room_list* list) {
    if (*list != nullptr) fixed_pool_give(&Room_sub_list_pool, *list);
    *list = nullptr;
}

g_portal* g_portal_alloc(g_solid* solid, g_room* a, g_room* b) {
    g_portal* portal = fixed_pool_take(&Portal_pool);
    if (portal == nullptr) fatal_error("Pool exceeded: %s", Portal_pool.name);
    *portal = g_portal{};
    portal->index = solid->portal_count++;
    // Appended at the tail, so the list runs in the order of the indices.
    g_portal** link = &solid->portals;
    while (*link != nullptr) link = &(*link)->next;
    *link = portal;
    for (g_room* room : {a, b}) {
        // Either side may be null. A room whose portal array is full is not given the entry,
        // though room_a or room_b still names it.
        if (room != nullptr && room->portal_count < G_ROOM_MAX_PORTALS) room->portals[room->portal_count++] = portal;
    }
    portal->room_a = a;
    portal->room_b = b;
    return portal;
}

// Only returns the record to the pool; the solid's list and the rooms' arrays still point to it
// until the caller clears them.
void g_portal_free(g_portal* portal) { fixed_pool_give(&Portal_pool, portal); }

// Searches only the array of the first room, and matches other on either side of the portal.
g_portal* g_portal_find(const g_room* room, const g_room* other) {
    for (int32_t i = 0; i < room->portal_count; ++i) {
        g_portal* p = room->portals[i];
        if (p->room_a == other || p->room_b == other) return p;
    }
    return nullptr;
}

g_portal* g_portal_find_or_add(g_solid* solid, g_portal_record* record, g_room* room, g_room* other) {
    g_portal* portal = g_portal_find(room, other);
    if (portal == nullptr) {
        portal = g_portal_alloc(solid, room, other);
        // A new portal takes the record's box first; the zero box it starts with would otherwise
        // stretch the union below to the origin.
        portal->bbox_min = record->bbox_min;
        portal->bbox_max = record->bbox_max;
    }
    // Index 0 is stored as 2 and index 5 as 7, so 0 is left for a portal without a valid index.
    record->portal_ref = portal->index < 0 ? 0 : portal->index + 2;
    record->word_after = -1;
    box_union(&portal->bbox_min, &portal->bbox_max, &record->bbox_min, &record->bbox_max);
    return portal;
}

// Trusts the hint as long as the move from previous to position crosses no face, and only
// otherwise casts a ray. With a null hint previous is not read. The result is null when the point
// is in no room.
g_room* g_solid_find_room(g_solid* solid, g_room* hint, const vector3* previous, const vector3* position) {
    // Unsigned, so a counter that wraps between the reads still gives the low 32 bits.
    uint32_t start = static_cast<uint32_t>(timer_read_cycles());
    g_room* room = hint;
    if (hint == nullptr) {
        room = g_solid_room_at_point(solid, position);
    } else if (vector_distance_squared(previous, position) > 0.0f &&
               g_solid_segment_crosses_face(solid, nullptr, previous, position)) {
        room = g_solid_room_at_point(solid, position);
    }
    // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x10 it gives 32 ticks.
    G_room_lookup_stats.ticks += static_cast<uint32_t>(timer_read_cycles()) - start;
    G_room_lookup_stats.calls += 1;
    return room;
}

// With a room only that room is tested, with null every regular room. Liquid and cutter faces do
// not count, just as the ray query ignores them, and a room without a tree counts as not crossed.
bool g_solid_segment_crosses_face(const g_solid* solid, const g_room* room, const vector3* p0, const vector3* p1) {
    segment_query q = make_query(p0, p1, true);
    if (room != nullptr) return room->bbox_tree != nullptr && walk_room(q, room, nullptr) != nullptr;
    for (const g_room* r = solid->regular_rooms; r != nullptr; r = r->next_regular) {
        if (r->bbox_tree != nullptr && walk_room(q, r, nullptr) != nullptr) return true;
    }
    return false;
}

// Liquid and cutter faces count here, which the liquid test below relies on. The room must not be
// null; face and point are optional and stay untouched on a miss.
bool g_room_segment_hit_face(const g_room* room, const vector3* p0, const vector3* p1, g_face** face,
                             vector3* point) {
    segment_query q = make_query(p0, p1, false);
    vector3 at;
    const g_face* hit = walk_room(q, room, &at);
    if (hit == nullptr) return false;
    if (face != nullptr) *face = const_cast<g_face*>(hit);
    if (point != nullptr) *point = at;
    return true;
}

// Returns 0 for no crossing, 1 when p1 ends behind the liquid face and 2 when it ends in front of
// it or on its plane.
int32_t g_room_liquid_crossing(const g_room* room, const vector3* p0, const vector3* p1, g_face** face) {
    if (room->liquid_room == nullptr) return 0;
    g_face* hit = nullptr;
    if (!g_room_segment_hit_face(room->liquid_room, p0, p1, &hit, nullptr)) return 0;
    if (face != nullptr) *face = hit;
    return g_face_classify_point(p1, &hit->plane) == 3 ? 1 : 2;
}
