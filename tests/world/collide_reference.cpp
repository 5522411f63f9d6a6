// The level walk as it stood before the ordered, clipped walk: the tree in its stack order,
// every face whose bounds meet the swept box tested against the whole movement. The new walk
// must give the same answers; this copy is what it is measured against.
#include "collide_reference.h"

#include <cmath>
#include <initializer_list>

#include "core/bbox.h"
#include "core/intersect.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

enum : uint32_t {
    FACE_FLAG_1 = 0x1,
    FACE_FLAG_40 = 0x40,
    FACE_FLAG_80 = 0x80,
};
constexpr uint32_t ROOM_NOT_SWEPT = 0x40000;  // with G_ROOM_BROKEN: child rooms that sweeps pass over


// What one query carries through the walks.
struct sweep {
    const collide_query* q;
    collide_result* r;
    // Bounds of the whole movement in the solid's frame, grown by the radius. They stay as set_up
    // left them after a hit lowers the fraction, so a face beyond the nearest hit is still tested
    // and then turned down by its fraction.
    vector3 box_min, box_max;
    // Set for a radius under COLLIDE_RAY_RADIUS: planes are met by a bare segment and edges are
    // not tested.
    bool ray;
};

bool box_overlaps(const sweep& s, const vector3& min, const vector3& max) {
    return intersect_box_box(&min, &max, &s.box_min, &s.box_max);
}

// Each rule can only drop a face, so their order does not affect the answer. With its query bit
// set, G_FACE_NOT_TOUCHING alone drops a face from an own-face query; the level search wants
// FACE_FLAG_80 on the face as well.
bool skipped(const collide_query* q, const g_face* f) {
    uint32_t qf = q->flags, ff = f->flags;
    if (f->portal_id >= 1 && !(qf & COLLIDE_PORTALS)) return true;
    if ((ff & FACE_FLAG_40) && (qf & COLLIDE_SKIP_40)) return true;
    if ((ff & FACE_FLAG_80) && (qf & COLLIDE_SKIP_80)) return true;
    if ((qf & COLLIDE_SKIP_FACE) && f == q->skip_face) return true;
    if ((qf & COLLIDE_SKIP_GLASS) && g_face_is_glass(f)) return true;
    if ((ff & G_FACE_LIQUID) && !(qf & COLLIDE_LIQUID)) return true;
    if (qf & COLLIDE_OWN_FACES) {
        if ((qf & COLLIDE_SKIP_2000) && (ff & G_FACE_NOT_TOUCHING)) return true;
    } else {
        if ((qf & COLLIDE_SKIP_2000_80) && (ff & G_FACE_NOT_TOUCHING) && (ff & FACE_FLAG_80)) return true;
        if ((ff & FACE_FLAG_1) && !(qf & COLLIDE_FLAG1_FACES)) return true;
    }
    return false;
}

// True when the query has a hit after this face (the caller stops on it with COLLIDE_FIRST_HIT).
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
            // A miss still reports the hits of faces tested earlier, since hit_count is cleared
            // once per query, in set_up.
            if (!intersect_segment_plane_hit(&hit, &start, &move, &f->plane)) return r->hit_count > 0;
            t = hit.t;
        } else if (!intersect_segment_plane(&start, &move, &f->plane, &t)) {
            return r->hit_count > 0;
        }
        contact = {start.x + move.x * t, start.y + move.y * t, start.z + move.z * t};
    } else if (!intersect_sphere_plane_sweep(&start, &move, q->radius, &f->plane, &t, &contact)) {
        return r->hit_count > 0;
    }
    // Only a strictly later contact is turned down, so of two faces met at the same fraction the
    // one tested last is kept. The order of the walk is therefore part of the answer.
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
    // Here the plane contact lies off the polygon. A ray has missed, but a sphere can still touch
    // the rim, so its edges are tried.
    if (s.ray || f->ring == nullptr) return r->hit_count > 0;
    const g_face_vertex* first = f->ring;
    const g_face_vertex* c = first;
    do {
        const vector3& a = c->vertex->position;
        const vector3& b = c->next->vertex->position;
        vector3 enter;
        float te;
        vector3 at;
        // The box test spares the sweep test for edges away from the movement. The bound passed
        // last is the current fraction, which an edge hit lowers for the edges after it.
        if (intersect_segment_box(&s.box_min, &s.box_max, &a, &b, &enter) &&
            intersect_sphere_edge_sweep(&at, &start, &move, q->radius, &a, &b, &te, r->fraction)) {
            vector3 centre = {start.x + move.x * te, start.y + move.y * te, start.z + move.z * te};
            vector3 n;
            // The normal runs from the touched point to the sphere's centre at that moment, so it
            // can differ from the plane's normal.
            vector_sub(&n, &centre, &at);
            vector_normalize_safe(&n);
            r->fraction = te;
            r->hit_point = at;
            r->normal = n;
            r->hit_kind = COLLIDE_HIT_EDGE;
            r->face = f;
            // Counts accepted contacts, not faces: one face can add several as its edges are tried
            // in turn.
            r->hit_count += 1;
        }
        c = c->next;
    } while (c != first);
    return r->hit_count > 0;
}

// G_collide_debug drops the box tests step by step: above 1 those of rooms, above 2 of tree nodes,
// above 3 of faces. Above 4 the rooms are not searched at all.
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

// The face callback yields true only for a hit under COLLIDE_FIRST_HIT, and a non-null result of
// the walk is read as that stop. Without the flag every face whose node and own box are met gets
// its test.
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

bool room_usable_child(const g_room* child) {
    return child != nullptr && !(child->flags & (G_ROOM_BROKEN | ROOM_NOT_SWEPT));
}

bool set_up(const g_solid*, collide_query* q, collide_result* r, sweep* s) {
    Collide_stats.calls_this_frame += 1;
    r->hit_count = 0;
    r->hit_kind = COLLIDE_HIT_FACE;
    r->face = nullptr;
    // The old hit is cleared before this return, so a query that does not move reports no hit. The
    // fraction is left as the caller or the reset set it.
    if (vector_is_zero(&q->movement)) return false;
    if (q->flags & COLLIDE_IN_FRAME) {
        q->start_in_frame = q->start;
        q->movement_in_frame = q->movement;
    } else {
        vector3 end, rel;
        // Both end points are taken into the frame and the movement is their difference. Rotating
        // the movement itself could round differently, and the walk tests compare
        // movement_in_frame bit for bit.
        vector3 world_end = {q->start.x + q->movement.x, q->start.y + q->movement.y, q->start.z + q->movement.z};
        vector_sub(&rel, &q->start, &q->frame_origin);
        vector_mul_matrix_transpose(&rel, &q->start_in_frame, &q->frame_orientation);
        vector_sub(&rel, &world_end, &q->frame_origin);
        vector_mul_matrix_transpose(&rel, &end, &q->frame_orientation);
        vector_sub(&q->movement_in_frame, &end, &q->start_in_frame);
    }
    vector3 end = {q->start_in_frame.x + q->movement_in_frame.x, q->start_in_frame.y + q->movement_in_frame.y,
                   q->start_in_frame.z + q->movement_in_frame.z};
    s->q = q;
    s->r = r;
    s->ray = q->radius < COLLIDE_RAY_RADIUS;
    box_from_points(&s->box_min, &s->box_max, &q->start_in_frame, &end);
    // A start at z = 2 moving by -4 with radius 1 spans z from -2 to 2, grown to -3 to 3.
    float grow = q->radius;
    s->box_min = {s->box_min.x - grow, s->box_min.y - grow, s->box_min.z - grow};
    s->box_max = {s->box_max.x + grow, s->box_max.y + grow, s->box_max.z + grow};
    return true;
}

void search(const g_solid* solid, sweep& s) {
    const collide_query* q = s.q;
    bool first_hit = (q->flags & COLLIDE_FIRST_HIT) != 0;
    bool liquid = (q->flags & COLLIDE_LIQUID) != 0;
    if (G_collide_debug <= 4 && solid->rooms != nullptr && !(q->flags & COLLIDE_OWN_FACES)) {
        for (const g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
            bool near = G_collide_debug > 1 || box_overlaps(s, room->bbox_min, room->bbox_max);
            if (!(room->flags & G_ROOM_SKY) && near) {
                if (sweep_tree(s, room) && first_hit) return;
                // Child rooms are reached only through a parent that is not sky and whose box is
                // met; they are then held to their own box too.
                for (int32_t i = 0; i < g_room_list_count(&room->child_rooms); ++i) {
                    const g_room* child = g_room_list_get(&room->child_rooms, i);
                    if (!room_usable_child(child)) continue;
                    if (G_collide_debug <= 1 && !box_overlaps(s, child->bbox_min, child->bbox_max)) continue;
                    if (sweep_tree(s, child) && first_hit) break;
                }
            }
            // This stands outside the sky test, so a sky room's liquid faces are still searched.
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

}  // namespace

void collide_reference_sphere_level(const g_solid* solid, collide_query* query, collide_result* result, bool reset) {
    // Done before set_up, so that a query without movement also comes back with 1. Without reset
    // the caller's fraction is the farthest contact accepted.
    if (reset) result->fraction = 1.0f;
    sweep s;
    if (!set_up(solid, query, result, &s)) return;
    search(solid, s);
}

void collide_reference_sphere_room_tree(const g_solid* solid, collide_query* query, collide_result* result,
                                        const g_room* room) {
    sweep s;
    // set_up runs before the null check, so the result is cleared even without a room. The
    // fraction is never reset here: the caller must set it. Room flags, the room's box and child
    // rooms play no part.
    if (!set_up(solid, query, result, &s) || room == nullptr) return;
    sweep_tree(s, room);
}
