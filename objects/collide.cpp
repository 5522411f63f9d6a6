// Line and sweep queries over the mover brushes and the level solid, the exit distance through a
// solid, the first crossed face of one room, and the ai_collide_world switch.
#include "objects/collide.h"

#include "core/bbox.h"
#include "core/console.h"
#include "core/intersect.h"
#include "objects/mover_brush.h"
#include "world/material.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"

// Answers segment and swept-sphere queries by carrying each query into the frame of a mover brush,
// testing it there and turning the hit back to world space, then testing the static level solid
// with an identity frame. Brushes go first, and a hit limits what is left to search, so a later
// hit replaces an earlier one only when it is nearer. The exit search tests faces itself and
// accepts only planes crossed from their back side. The caller must set hit->fraction before a
// sweep, as the upper limit, and before an exit search, as the length.
bool AI_collide_object_world = true;

CONSOLE_BOOL(Cmd_ai_collide_world, "ai_collide_world", AI_collide_object_world);

namespace {

constexpr float EXIT_MARGIN = 0.02f;
constexpr float SMALL_OBJECT_RADIUS = 0.05f;
// Has the same value as the query bit that LINE_CLASS_100 maps to, so a small object's sweep and a
// line with that flag ask the level query for the same thing.
constexpr uint32_t QUERY_SMALL_OBJECT = 0x100;
constexpr uint32_t ROOM_PORTALS_ONLY_FROM_CAMERA = 0x1;  // rooms the exit search passes over

collide_query frame_query(const vector3& origin, const matrix3& orientation) {
    collide_query q = {};
    q.frame_origin = origin;
    q.frame_orientation = orientation;
    return q;
}

collide_query world_query() {
    matrix3 identity;
    matrix_identity(&identity);
    return frame_query({0, 0, 0}, identity);
}

vector3 along(const vector3& start, const vector3& d, float t) {
    return {start.x + d.x * t, start.y + d.y * t, start.z + d.z * t};
}

// Rotates before it translates, which undoes to_frame_point, where the origin is subtracted before
// the transposed rotation.
vector3 to_world_point(const vector3& p, const game_object& frame) {
    vector3 out;
    vector_mul_matrix(&p, &out, &frame.orientation);
    vector_add_in_place(&out, &frame.position);
    return out;
}

// The transpose stands in for the inverse, which holds only while the orientation is a pure
// rotation; a scaled matrix would distort distances in the brush's frame.
vector3 to_frame_point(const vector3& p, const vector3& origin, const matrix3& orientation) {
    vector3 rel, out;
    vector_sub(&rel, &p, &origin);
    vector_mul_matrix_transpose(&rel, &out, &orientation);
    return out;
}

int32_t face_texture(const g_face* f) { return f != nullptr ? f->texture : -1; }

// Point and normal come as arguments because r holds them in the query's own frame, and only the
// caller knows how to turn them to world space. A hit without a face gets texture -1. face_flag is
// not written here, so the sweep sets it after this call.
void fill_hit(collide_hit* hit, const collide_result& r, const vector3& point, const vector3& normal,
              const vector3& velocity, object_handle object) {
    hit->hit_point = point;
    hit->normal = normal;
    hit->fraction = r.fraction;
    hit->material = material_from_bitmap(face_texture(r.face));
    hit->inverse_mass = 0.0f;
    hit->hit_velocity = velocity;
    hit->object = object;
    hit->face_texture = face_texture(r.face);
    hit->face = r.face;
    hit->mesh_value = 0;
}

int32_t face_flag_of(const g_face* f) { return f != nullptr && (f->flags & G_FACE_LIQUID) ? 1 : 0; }

// The grown box of a segment.
void segment_box(const vector3& a, const vector3& b, float grow, vector3* min, vector3* max) {
    box_from_points(min, max, &a, &b);
    *min = {min->x - grow, min->y - grow, min->z - grow};
    *max = {max->x + grow, max->y + grow, max->z + grow};
}

// Every face of a solid: its own list, then each room's.
template <typename Fn>
void for_each_face(const g_solid* solid, Fn&& fn) {
    for (g_face* f = solid->faces; f != nullptr; f = f->next) fn(f);
    for (g_room* room = solid->rooms; room != nullptr; room = room->next)
        for (g_face* f = room->faces; f != nullptr; f = f->next) fn(f);
}

// One running search over many faces. A fraction along the segment keeps its meaning when the
// whole segment is moved by a single pose, so best can be handed from one brush to the next and on
// to the level. point and face mean something only once found is true.
struct exit_search {
    vector3 start;      // in the frame being searched
    vector3 movement;
    vector3 box_min, box_max;
    float best;
    bool found;
    vector3 point;      // in that frame
    const g_face* face;
};

// Tests run from cheap to exact: box against box, segment against box, plane, then the polygon. A
// crossing equal to best is refused, so of two coincident faces the first one visited is kept.
void exit_test_face(exit_search& s, const g_face* f) {
    if (!intersect_box_box(&f->bounds_min, &f->bounds_max, &s.box_min, &s.box_max)) return;
    vector3 enter;
    vector3 end = along(s.start, s.movement, 1.0f);
    if (!intersect_segment_box(&f->bounds_min, &f->bounds_max, &s.start, &end, &enter)) return;
    float t;
    if (!intersect_segment_plane_from_behind(&s.start, &s.movement, &f->plane, &t) || t >= s.best) return;
    vector3 p = along(s.start, s.movement, t);
    // The plane is unbounded, so the crossing may lie outside the polygon. The search state
    // changes only after this last test, which leaves the earlier best intact when a face is
    // refused.
    if (!g_face_contains_point(f, &p)) return;
    s.best = t;
    s.found = true;
    s.point = p;
    s.face = f;
}

}  // namespace

uint32_t collide_line_query_flags(uint32_t line_flags) {
    // Indexed by the line flag's bit number. For example LINE_CLASS_20 | LINE_SKIP_GLASS is 0x22,
    // bits 1 and 5, which gives 0x0020 | 0x0400 = 0x0420. Bits above the eighth are ignored.
    static const uint32_t map[8] = {0x0001, 0x0020, 0x0040, 0x0080, 0x0100, 0x0400, 0x1000, 0x0200};
    uint32_t out = 0;
    for (int32_t bit = 0; bit < 8; ++bit)
        if (line_flags & (1u << bit)) out |= map[bit];
    return out;
}

bool collide_line(const vector3* start, const vector3* end, uint32_t flags, collide_hit* hit) {
    const uint32_t query_flags = collide_line_query_flags(flags);
    // cur_end and d describe the same shortened segment and must change together: the box test
    // reads cur_end while the level query reads d.
    vector3 cur_end = *end;
    vector3 d;
    vector_sub(&d, &cur_end, start);
    bool result = false;
    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) {
        if (b->world.solid == nullptr) continue;
        const game_object& o = b->head;
        vector3 entry;
        if (!intersect_segment_box(&o.physics.box_min, &o.physics.box_max, start, &cur_end, &entry)) continue;
        collide_query q = frame_query(o.position, o.orientation);
        q.start = *start;
        q.movement = d;
        q.flags = query_flags;
        collide_result r = {};
        collide_sphere_level(b->world.solid, &q, &r, true);
        if (r.hit_count <= 0) continue;
        result = true;
        if (hit != nullptr) {
            vector3 normal;
            // A normal is a direction, so it is only rotated; adding the brush's position would
            // ruin it.
            vector_mul_matrix(&r.normal, &normal, &o.orientation);
            fill_hit(hit, r, to_world_point(r.hit_point, o), normal, {0, 0, 0}, o.handle);
        }
        // With this flag the hit belongs to the first brush in list order that was struck, which
        // need not be the nearest, and the level is not tested at all.
        if (flags & LINE_FIRST_HIT) return true;
        // Later tests only find nearer hits; their fractions run along the shortened segment.
        cur_end = along(*start, d, r.fraction);
        vector_sub(&d, &cur_end, start);
    }
    const g_solid* level = Level_state.static_solid;
    if (level == nullptr) return result;
    // The segment now ends at the nearest brush hit, so a hit on the level lies in front of it and
    // may overwrite the brush's data.
    collide_query q = world_query();
    q.start = *start;
    q.movement = d;
    q.flags = query_flags | COLLIDE_IN_FRAME;
    collide_result r = {};
    collide_sphere_level(level, &q, &r, true);
    if (r.hit_count < 1) return result;
    if (hit != nullptr) fill_hit(hit, r, r.hit_point, r.normal, {0, 0, 0}, OBJ_HANDLE_NONE);
    return true;
}

bool collide_line_level(const vector3* start, const vector3* end, uint32_t flags, collide_result* result) {
    *result = {};
    // Set before the level check so that without a level the caller still reads a full-length
    // fraction and a hit count of zero.
    result->fraction = 1.0f;
    const g_solid* level = Level_state.static_solid;
    if (level == nullptr) return false;
    collide_query q = world_query();
    q.start = *start;
    vector_sub(&q.movement, end, start);
    q.flags = collide_line_query_flags(flags) | COLLIDE_IN_FRAME;
    collide_sphere_level(level, &q, result, true);
    return result->hit_count > 0;
}

// hit is read as well as written and must not be null: its incoming fraction is the farthest hit
// accepted. When nothing nearer is found the function returns false and leaves hit untouched.
bool collide_object_sweep(const vector3* start, const vector3* end, const game_object* obj, collide_hit* hit) {
    const physics_info& ph = obj->physics;
    uint32_t query_flags = ph.collision_flags | COLLIDE_IN_FRAME;
    if (obj->radius < SMALL_OBJECT_RADIUS) query_flags |= QUERY_SMALL_OBJECT;
    const float r_grow = obj->radius;
    float best = hit->fraction;
    vector3 move;
    vector_sub(&move, end, start);
    vector3 box_min, box_max;
    segment_box(*start, *end, r_grow, &box_min, &box_max);
    // The cap keeps the loops inside offsets, which has room for OBJ_MAX_SPHERES entries.
    const int32_t spheres = ph.sphere_count < OBJ_MAX_SPHERES ? ph.sphere_count : OBJ_MAX_SPHERES;
    vector3 offsets[OBJ_MAX_SPHERES];
    // The offsets are rotated once and used at both ends of the sweep, so the object's own turning
    // during the move is not part of the test.
    for (int32_t i = 0; i < spheres; ++i) vector_mul_matrix(&ph.spheres[i].centre, &offsets[i], &obj->orientation);
    bool any = false;

    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) {
        const game_object& o = b->head;
        if (b->world.solid == nullptr || (o.flags & OF_NO_COLLIDE) || (o.physics.flags & PF_SKIP_FRAME)) continue;
        if (!intersect_box_box(&o.physics.box_min, &o.physics.box_max, &box_min, &box_max)) continue;
        for (int32_t i = 0; i < spheres; ++i) {
            // Start against the brush where it stands, end against where it will be at the end
            // of the frame: the brush's own motion counts.
            vector3 s0 = {offsets[i].x + start->x, offsets[i].y + start->y, offsets[i].z + start->z};
            vector3 s1 = {offsets[i].x + end->x, offsets[i].y + end->y, offsets[i].z + end->z};
            vector3 f0 = to_frame_point(s0, o.position, o.orientation);
            // With an unrotated brush that moves 1 unit along +x towards a resting object, the
            // start and end in the brush's frame differ by -1 in x, so the object can be hit even
            // though its own start and end are equal.
            vector3 f1 = to_frame_point(s1, o.physics.position, o.physics.orientation);
            collide_query q = frame_query(o.position, o.orientation);
            q.start = f0;
            vector_sub(&q.movement, &f1, &f0);
            q.radius = ph.spheres[i].radius;
            q.flags = query_flags;
            collide_result r = {};
            // The query starts from the best fraction so far. The result is copied back to best
            // without a comparison, so this relies on the query counting only hits nearer than the
            // fraction it was given.
            r.fraction = best;
            collide_sphere_level(b->world.solid, &q, &r, false);
            if (r.hit_count <= 0) continue;
            any = true;
            best = r.fraction;
            vector3 normal;
            vector_mul_matrix(&r.normal, &normal, &o.orientation);
            fill_hit(hit, r, to_world_point(r.hit_point, o), normal, o.physics.velocity, o.handle);
            hit->face_flag = face_flag_of(r.face);
            // Shrinks the box to the part of the path still open, so later brushes and the level's
            // face gathering have less to examine. With a move of 10 units and best at 0.3 it
            // spans 3 units plus the radius on each side.
            segment_box(*start, along(*start, move, best), r_grow, &box_min, &box_max);
        }
    }

    const g_solid* level = Level_state.static_solid;
    if (level == nullptr) return any;
    const bool gathered = spheres > 1;
    // One gathering of the faces in the box serves all spheres of the object. It has to be
    // released after the loop, so the code between must not return early.
    if (gathered) collide_query_box_faces(level, &box_min, &box_max, nullptr);
    for (int32_t i = 0; i < spheres; ++i) {
        collide_query q = world_query();
        q.start = {offsets[i].x + start->x, offsets[i].y + start->y, offsets[i].z + start->z};
        q.movement = move;
        q.radius = ph.spheres[i].radius;
        q.flags = query_flags;
        collide_result r = {};
        r.fraction = best;
        collide_sphere_level(level, &q, &r, false);
        if (r.hit_count <= 0) continue;
        any = true;
        best = r.fraction;
        fill_hit(hit, r, r.hit_point, r.normal, {0, 0, 0}, OBJ_HANDLE_NONE);
        hit->face_flag = face_flag_of(r.face);
    }
    if (gathered) collide_query_faces_release();
    return any;
}

// hit->fraction comes in as the length to search along direction. On a crossing it goes out as the
// fraction of that length; otherwise it keeps the length. The return value is the distance with
// EXIT_MARGIN added.
float collide_find_exit(const vector3* start, const vector3* direction, collide_hit* hit) {
    const float length = hit->fraction;
    const vector3 end = along(*start, *direction, length);
    vector3 box_min, box_max;
    box_from_points(&box_min, &box_max, start, &end);
    float best = length;  // a crossing must lie below both the segment's end and L
    bool found = false;

    for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) {
        if (b->world.solid == nullptr) continue;
        const game_object& o = b->head;
        if (!intersect_box_box(&o.physics.box_min, &o.physics.box_max, &box_min, &box_max)) continue;
        exit_search s = {};
        s.start = to_frame_point(*start, o.position, o.orientation);
        vector3 e = to_frame_point(end, o.position, o.orientation);
        vector_sub(&s.movement, &e, &s.start);
        box_from_points(&s.box_min, &s.box_max, &s.start, &e);
        s.best = best;
        for_each_face(b->world.solid, [&](const g_face* f) { exit_test_face(s, f); });
        if (!s.found) continue;
        best = s.best;
        found = true;
        hit->fraction = s.best;
        hit->hit_point = to_world_point(s.point, o);
        hit->material = material_from_bitmap(face_texture(s.face));
        hit->inverse_mass = 0.0f;
        hit->hit_velocity = o.physics.velocity;
        hit->object = o.handle;
        hit->face_texture = face_texture(s.face);
        hit->face = const_cast<g_face*>(s.face);
        hit->mesh_value = 0;
    }

    if (const g_solid* level = Level_state.static_solid; level != nullptr) {
        exit_search s = {};
        s.start = *start;
        vector_sub(&s.movement, &end, start);
        s.box_min = box_min;
        s.box_max = box_max;
        s.best = best;
        for (const g_room* room = level->rooms; room != nullptr; room = room->next) {
            if (room->flags & ROOM_PORTALS_ONLY_FROM_CAMERA) continue;
            g_room_tree_walk(
                room, [&](const g_bbox* node) { return intersect_box_box(&node->min, &node->max, &box_min, &box_max); },
                [&](g_face* f) {
                    // Liquid surfaces and faces with a portal id of 1 or more do not count as an
                    // exit from the level. Returning false keeps the walk going after an accepted
                    // face, since a nearer one may follow.
                    if (!(f->flags & G_FACE_LIQUID) && f->portal_id < 1) exit_test_face(s, f);
                    return false;
                });
        }
        // The search began with the brushes' best, so anything found here is nearer and replaces
        // the brush data in hit.
        if (s.found) {
            best = s.best;
            found = true;
            hit->fraction = s.best;
            hit->material = material_from_bitmap(face_texture(s.face));
            hit->inverse_mass = 0.0f;
            hit->hit_velocity = {0, 0, 0};
            hit->object = OBJ_HANDLE_NONE;
            hit->face_texture = face_texture(s.face);
            hit->face = const_cast<g_face*>(s.face);
            hit->mesh_value = 0;
        }
    }

    // best is a fraction and is scaled back to a distance: length 4 with a crossing at 0.25 gives
    // 1.0, and the margin makes it 1.02, just beyond the surface. Without a crossing the margin is
    // added to the full length.
    const float distance = (found ? best * length : length) + EXIT_MARGIN;
    hit->hit_point = along(*start, *direction, distance);
    return distance;
}

// Stops at the first crossed face in the order of the tree walk, which need not be the one nearest
// to the start. The caller's box must enclose the segment, or faces it crosses can be skipped. out
// is written only on success.
bool collide_segment_room_first(g_room* room, const vector3* box_min, const vector3* box_max,
                                const vector3 segment[2], collide_room_face* out) {
    if (room == nullptr) return false;
    vector3 dir;
    vector_sub(&dir, &segment[1], &segment[0]);
    vector3 point = {};
    g_face* face = g_room_tree_walk(
        room, [&](const g_bbox* node) { return intersect_box_box(&node->min, &node->max, box_min, box_max); },
        [&](g_face* f) {
            if (!intersect_box_box(&f->bounds_min, &f->bounds_max, box_min, box_max)) return false;
            float t;
            if (!intersect_segment_plane(&segment[0], &dir, &f->plane, &t) || t >= 1.0f) return false;
            // Each candidate overwrites point. It matches the returned face because the walk ends
            // on the face whose test returned true.
            point = along(segment[0], dir, t);
            return g_face_contains_point(f, &point);
        });
    if (face == nullptr) return false;
    out->room = room;
    out->face = face;
    out->normal = face->plane.normal;
    out->point = point;
    return true;
}

// Accepts a start on or behind the plane and a movement along its normal. With the start 2 units
// behind and an approach of 8, t is 2 / 8 = 0.25. Parallel movement is refused before the
// division, and t is left unwritten on failure.
bool intersect_segment_plane_from_behind(const vector3* start, const vector3* direction, const plane* p, float* t) {
    float dist = vector_dot(&p->normal, start) + p->d;
    if (dist > 0.0f) return false;
    float approach = vector_dot(&p->normal, direction);
    if (approach <= 0.0f) return false;
    float at = -dist / approach;
    if (at > 1.0f) return false;
    *t = at;
    return true;
}
