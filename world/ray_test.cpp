// The ray test against faces and the point-to-room query built on it.
#include "world/ray_test.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "core/intersect.h"
#include "core/matrix.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/room.h"
#include "world/room_tree_walk.h"
#include "world/solid.h"
#include "world/vertex.h"

// Casts a ray from a point against faces and turns the nearest hit into a class or a room. The
// caller sets the ray up with carve_ray_init and offers faces one at a time to
// carve_ray_test_face, which keeps the best hit in the ray itself. A hit too close to an edge is
// reported instead of recorded, and the caller then turns the direction with carve_ray_perturb and
// starts again with a fresh ray. g_solid_room_at_point runs this loop over a solid's regular
// rooms.
carve_ray_stats Carve_ray_stats;

namespace {


enum walk_result { WALK_DONE, WALK_AMBIGUOUS };

bool skip_for_rooms(const g_face* f) { return (f->flags & (G_FACE_LIQUID | G_FACE_CUTTER_COPY)) != 0; }

// Tests a face; an ambiguity is reported unless the re-casts are used up (then the face is left out).
bool ambiguous(carve_ray* ray, const g_face* f, int32_t recasts) {
    // The face test must come first: it records hits, so it has to run even when no re-casts are
    // left.
    return carve_ray_test_face(ray, f) && recasts < CARVE_RAY_MAX_RECASTS;
}

// Both box tests read ray->end afresh, and each recorded hit pulls it in, so nodes beyond the
// nearest hit so far are pruned.
walk_result walk_room(carve_ray* ray, const g_room* room, int32_t recasts) {
    vector3 hit;
    const g_face* stop = g_room_tree_walk(
        room,
        [&](const g_bbox* node) { return intersect_segment_box(&node->min, &node->max, &ray->origin, &ray->end, &hit); },
        [&](const g_face* f) {
            return !skip_for_rooms(f) &&
                   intersect_segment_box(&f->bounds_min, &f->bounds_max, &ray->origin, &ray->end, &hit) &&
                   ambiguous(ray, f, recasts);
        });
    return stop != nullptr ? WALK_AMBIGUOUS : WALK_DONE;
}

}  // namespace

void carve_ray_init(carve_ray* ray, const vector3* origin, const vector3* direction, float length,
                    const g_face* source) {
    *ray = carve_ray{};
    ray->origin = *origin;
    ray->direction = *direction;
    ray->end = {origin->x + direction->x * length, origin->y + direction->y * length,
                origin->z + direction->z * length};
    ray->source = source;
}

// Turns the direction by the angle whose cosine is cone, and keeps it unit length. The turn around
// the old direction comes from the direction's own components, so equal input gives an equal ray.
void carve_ray_perturb(vector3* direction, float cone) {
    matrix3 frame;
    matrix_from_unit_forward(&frame, direction);
    float a[3] = {std::fabs(direction->x), std::fabs(direction->y), std::fabs(direction->z)};
    // Sort the magnitudes: e the largest, c the middle one.
    for (int i = 0; i < 2; ++i) {
        for (int j = 0; j < 2 - i; ++j) {
            if (a[j] > a[j + 1]) std::swap(a[j], a[j + 1]);
        }
    }
    float e = a[2], c = a[1];
    // For (0, 1, 0) and cone 0.9753, e is 1 and c is 0, so theta is (1 - 0.98765) * 2 pi, about
    // 0.078 radians.
    float theta = (e + (cone + 1.0f) * 0.5f * (c - e)) * 6.2831855f;
    float g2 = 1.0f - cone * cone;
    float g = g2 > 0.0f ? std::sqrt(g2) : 0.0f;
    vector3 turned = {g * std::cos(theta), g * std::sin(theta), cone};
    vector_mul_matrix_inplace(&turned, &frame);
    *direction = turned;
}

// Measures to the whole line through each edge, not just the stretch between its corners, so it is
// meant for a point already found within the face.
bool g_face_point_near_edge(const g_face* face, const vector3* point) {
    const g_face_vertex* first = face->ring;
    if (first == nullptr) return false;
    const g_face_vertex* c = first;
    do {
        const vector3& a = c->vertex->position;
        const vector3& b = c->next->vertex->position;
        vector3 edge, rel;
        vector_sub(&edge, &b, &a);
        vector_sub(&rel, point, &a);
        float length_sq = vector_length_squared(&edge);
        float d2;
        // An edge this short has no usable direction and would divide by almost zero, so the
        // distance to its first corner stands in.
        if (std::sqrt(length_sq) < GEOM_EPSILON) {
            d2 = vector_length_squared(&rel);
        } else {
            vector3 cross;
            vector_cross(&rel, &cross, &edge);
            d2 = vector_length_squared(&cross) / length_sq;
        }
        // d2 is squared: the limit is 0.0001 units.
        if (d2 < 1e-8f) return true;
        c = c->next;
    } while (c != first);
    return false;
}

// Returns true only for an ambiguous hit; a miss, a farther face and a recorded hit all return
// false, so read the outcome from ray->nearest.
bool carve_ray_test_face(carve_ray* ray, const g_face* face) {
    vector3 hit;
    if (!intersect_segment_box(&face->bounds_min, &face->bounds_max, &ray->origin, &ray->end, &hit)) return false;
    float denom = vector_dot(&ray->direction, &face->plane.normal);
    if (denom == 0.0f) return false;
    float t = -(vector_dot(&face->plane.normal, &ray->origin) + face->plane.d) / denom;
    // A slightly negative t still counts, so a face the origin lies on is not lost to rounding.
    if (t <= -GEOM_EPSILON) return false;

    bool facing = true, coplanar = false;
    int32_t side = g_face_classify_point(&ray->origin, &face->plane);
    if (side == 1) {
        facing = true;
    } else if (side == 3) {
        facing = false;
    } else if (ray->source != nullptr && ray->source->ring != nullptr) {
        // The origin lies on the plane, so the corners of the source face vote on the side; a tie
        // counts as behind.
        int32_t front = 0, behind = 0, on = 0, n = 0;
        const g_face_vertex* first = ray->source->ring;
        const g_face_vertex* c = first;
        do {
            int32_t s = g_face_classify_point(&c->vertex->position, &face->plane);
            front += s == 1;
            behind += s == 3;
            on += s == 2;
            ++n;
            c = c->next;
        } while (c != first);
        if (on != n) {
            facing = behind < front;
        } else {
            coplanar = true;
            facing = vector_dot(&ray->source->plane.normal, &face->plane.normal) < 0.0f;
        }
    }

    float distance = std::fabs(t);
    if (ray->nearest != nullptr) {
        if (distance > ray->nearest_distance + GEOM_EPSILON) return false;
        // Within the tolerance a facing face beats one seen from behind, even if it is slightly
        // farther; between two of the same kind only the strictly closer one wins.
        if (std::fabs(distance - ray->nearest_distance) <= GEOM_EPSILON) {
            if (!facing && ray->facing) return false;
            if (facing == ray->facing && !(distance < ray->nearest_distance)) return false;
        }
    }
    vector3 at = {ray->origin.x + ray->direction.x * t, ray->origin.y + ray->direction.y * t,
                  ray->origin.z + ray->direction.z * t};
    if (!g_face_contains_point(face, &at)) return false;
    // Hits at the origin itself are exempt, since turning the ray would not move them off the
    // edge.
    if (t > GEOM_EPSILON && g_face_point_near_edge(face, &at)) return true;
    ray->hit_count += 1;
    ray->nearest_distance = distance;
    ray->coplanar = coplanar;
    ray->end = at;
    ray->nearest = face;
    ray->facing = facing;
    return false;
}

// Facing means the origin is in front of the nearest face, which counts as inside; no hit at all
// is outside.
int32_t carve_ray_result_class(const carve_ray* ray) {
    if (ray->nearest == nullptr) return CARVE_CLASS_OUTSIDE;
    if (ray->coplanar) return ray->facing ? CARVE_CLASS_COPLANAR_OPPOSITE : CARVE_CLASS_COPLANAR_SAME;
    return ray->facing ? CARVE_CLASS_INSIDE : CARVE_CLASS_OUTSIDE;
}

g_room* g_solid_room_at_point(const g_solid* solid, const vector3* point) {
    Carve_ray_stats.point_queries += 1;
    float cone = CARVE_RAY_CONE;
    vector3 direction = {0.0f, 1.0f, 0.0f};
    carve_ray_perturb(&direction, cone);
    // The three extents together are at least the box diagonal, so from any point in the bounds
    // the ray reaches past the solid.
    float length = (solid->bounds_max.x - solid->bounds_min.x) + (solid->bounds_max.y - solid->bounds_min.y) +
                   (solid->bounds_max.z - solid->bounds_min.z) + GEOM_EPSILON;
    carve_ray ray;
    int32_t recasts = 0;
    for (;;) {
        // Hits from an ambiguous cast are dropped here, or they would mix with those of the new
        // direction.
        carve_ray_init(&ray, point, &direction, length, nullptr);
        bool again = false;
        for (const g_room* r = solid->regular_rooms; r != nullptr && !again; r = r->next_regular) {
            if (r->flags & G_ROOM_SKY) continue;
            again = walk_room(&ray, r, recasts) == WALK_AMBIGUOUS;
        }
        if (!again) break;
        recasts += 1;
        Carve_ray_stats.recasts += 1;
        // Cone falls from 0.9753 to 0.83951 and so on; the 15th step would pass -1 and is held
        // there.
        if (cone > -1.0f) cone = std::fmax(cone - CARVE_RAY_CONE_STEP, -1.0f);
        carve_ray_perturb(&direction, cone);
    }
    if (ray.nearest == nullptr || carve_ray_result_class(&ray) == CARVE_CLASS_OUTSIDE) return nullptr;
    return ray.nearest->room;
}
