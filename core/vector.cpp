// Vector operations with the engine's exact thresholds and fallbacks.
#include "core/vector.h"

#include <cmath>
#include <utility>

#include "core/matrix.h"
#include "core/random.h"
#include "core/scalar.h"

// Three- and two-component vector arithmetic on floats: lengths and normalising, moves between
// local and world space, projections, rotations, signed angles, random directions, and simple
// geometry on point sets and segments. The larger functions are built from the small ones, so a
// changed threshold in a normaliser reaches the angle and rotation code too. Matrices are three
// row vectors, right, up and forward, and a local vector is the weighted sum of those rows.
// Results go through pointers, and in vector_cross the output is the middle argument. Apart from
// the random directions, which draw on the shared generator, results depend on the arguments
// alone.
vector3* math_default_construct(vector3* v) { return v; }

vector3* vector_copy(vector3* dst, const vector3* src)
{
    *dst = *src;
    return dst;
}

vector3* vector_set(vector3* v, float x, float y, float z)
{
    v->x = x;
    v->y = y;
    v->z = z;
    return v;
}

void vector_zero(vector3* v) { *v = {0.0f, 0.0f, 0.0f}; }

bool vector_is_zero(const vector3* v) { return v->x == 0.0f && v->y == 0.0f && v->z == 0.0f; }

// Tests each axis by itself, so the tolerance is a box rather than a sphere. A difference exactly
// at the limit, or a NaN, counts as unequal.
bool vector_nearly_equal(const vector3* a, const vector3* b)
{
    return std::fabs(a->x - b->x) < VECTOR_EQUAL_EPSILON && std::fabs(a->y - b->y) < VECTOR_EQUAL_EPSILON &&
           std::fabs(a->z - b->z) < VECTOR_EQUAL_EPSILON;
}

bool vector_is_valid(const vector3*) { return true; }

float vector_length(const vector3* v) { return std::sqrt(vector_length_squared(v)); }

// When the two points nearly coincide, vector_normalize leaves d as it is, so the tiny raw
// difference is used in place of a unit direction.
float vector_dot_direction(const vector3* v, const vector3* from, const vector3* to)
{
    vector3 d;
    vector_sub(&d, to, from);
    vector_normalize(&d);
    return vector_dot(v, &d);
}

float vector_distance_squared(const vector3* a, const vector3* b)
{
    vector3 d;
    vector_sub(&d, a, b);
    return vector_length_squared(&d);
}

float vector_distance(const vector3* a, const vector3* b) { return std::sqrt(vector_distance_squared(a, b)); }

// Estimates the length without a square root by weighting the sorted components. (3, 4, 0) gives 4
// + 0.375 * 3 = 5.125 where the true length is 5; (1, 1, 1) gives 1.5625 against about 1.732.
float vector_approx_length(const vector3* v)
{
    float a = std::fabs(v->x), b = std::fabs(v->y), c = std::fabs(v->z);
    // Sort so that a ≥ b ≥ c.
    if (a < b) std::swap(a, b);
    // Three swaps sort three values: after the first two the smallest is in c, and the third
    // orders the other pair.
    if (b < c) std::swap(b, c);
    if (a < b) std::swap(a, b);
    return a + 0.375f * b + 0.1875f * c;
}

float vector_approx_distance(const vector3* a, const vector3* b)
{
    vector3 d;
    vector_sub(&d, a, b);
    return vector_approx_length(&d);
}

// Returns the length before scaling. At or below the threshold the vector is left unchanged and 0
// is returned, so a caller can tell from the result that there is no usable direction.
float vector_normalize_get_length(vector3* v)
{
    float len = vector_length(v);
    // A NaN would fail the comparison below and spread into the vector, so it is treated as zero
    // length.
    if (std::isnan(len)) len = 0.0f;
    if (len <= VECTOR_NORMALIZE_EPSILON) return 0.0f;
    float inv = 1.0f / len;
    vector_scale_in_place(v, inv);
    return len;
}

void vector_normalize(vector3* v) { vector_normalize_get_length(v); }

// Falls back only at a length of exactly zero, where it yields the x axis and returns 1; very
// short vectors are still scaled up. The return value alone does not tell the fallback from a true
// unit vector.
float vector_normalize_safe_get_length(vector3* v)
{
    float len = vector_length(v);
    if (len == 0.0f) {
        *v = {1.0f, 0.0f, 0.0f};
        return 1.0f;
    }
    float inv = 1.0f / len;
    vector_scale_in_place(v, inv);
    return len;
}

void vector_normalize_safe(vector3* v) { vector_normalize_safe_get_length(v); }

void vector_normalized_copy(const vector3* src, vector3* dst)
{
    float len = vector_length(src);
    // Written as a negated "greater than" so that NaN lands here too. Unlike vector_normalize,
    // which keeps a short vector, this writes zero.
    if (!(len > VECTOR_NORMALIZE_EPSILON)) {
        vector_zero(dst);
        return;
    }
    float inv = 1.0f / len;
    *dst = {src->x * inv, src->y * inv, src->z * inv};
}

void vector_normalized_copy_safe(const vector3* src, vector3* dst)
{
    *dst = *src;
    vector_normalize_safe(dst);
}

// The direction runs from b to a: with a = (5, 0, 0) and b = (2, 0, 0), out is (1, 0, 0) and the
// result is 3.
float vector_direction_to(vector3* out, const vector3* a, const vector3* b)
{
    vector_sub(out, a, b);
    return vector_normalize_get_length(out);
}

void vector_mul_matrix(const vector3* src, vector3* dst, const matrix3* m)
{
    // Copied first because the in-place forms pass the same vector as src and dst; otherwise the
    // new x would feed into y and z.
    vector3 s = *src;
    dst->x = s.x * m->right.x + s.y * m->up.x + s.z * m->forward.x;
    dst->y = s.x * m->right.y + s.y * m->up.y + s.z * m->forward.y;
    dst->z = s.x * m->right.z + s.y * m->up.z + s.z * m->forward.z;
}

// Undoes vector_mul_matrix only when the rows are perpendicular unit vectors, since only then is
// the transpose the inverse.
void vector_mul_matrix_transpose(const vector3* src, vector3* dst, const matrix3* m)
{
    vector3 s = *src;
    *dst = {vector_dot(&s, &m->right), vector_dot(&s, &m->up), vector_dot(&s, &m->forward)};
}

void vector_mul_matrix_inplace(vector3* v, const matrix3* m) { vector_mul_matrix(v, v, m); }

void vector_mul_matrix_transpose_inplace(vector3* v, const matrix3* m) { vector_mul_matrix_transpose(v, v, m); }

void vector_local_to_world_point(vector3* v, const vector3* origin, const matrix3* m)
{
    vector_mul_matrix(v, v, m);
    vector_add_in_place(v, origin);
}

void vector_world_to_local_point(vector3* v, const vector3* origin, const matrix3* m)
{
    // The exact reverse of vector_local_to_world_point: the origin comes off before turning,
    // because it is given in world space.
    vector_sub(v, v, origin);
    vector_mul_matrix_transpose(v, v, m);
}

// The result is not unit length: it is twice the triangle's area, and zero when the three points
// lie on a line.
void vector_face_normal(vector3* out, const vector3* a, const vector3* b, const vector3* c)
{
    vector3 ab, bc;
    vector_sub(&ab, b, a);
    vector_sub(&bc, c, b);
    vector_cross(&ab, out, &bc);
}

void vector_unit_face_normal(vector3* out, const vector3* a, const vector3* b, const vector3* c)
{
    vector_face_normal(out, a, b, c);
    vector_normalize(out);
}

void vector_project_point_on_plane(vector3* out, const vector3* point, const vector3* unit_normal,
                                   const vector3* plane_point)
{
    float s = vector_dot_difference(point, unit_normal, plane_point);
    vector3 n = *unit_normal;
    *out = {point->x - n.x * s, point->y - n.y * s, point->z - n.z * s};
}

// Needs a unit direction, as s is applied along it without division; a length of 2 would give four
// times the projection. For v = (3, 4, 0) along (1, 0, 0), out is (3, 0, 0), and vector_reject
// gives the rest, (0, 4, 0).
float vector_project_onto(vector3* out, const vector3* v, const vector3* unit_dir)
{
    float s = vector_dot(v, unit_dir);
    *out = {unit_dir->x * s, unit_dir->y * s, unit_dir->z * s};
    return s;
}

void vector_reject(vector3* out, const vector3* v, const vector3* unit_n)
{
    float s = vector_dot(v, unit_n);
    *out = {v->x - unit_n->x * s, v->y - unit_n->y * s, v->z - unit_n->z * s};
}

void vector_rotate_about_axis(vector3* out, const vector3* point, float angle, const vector3* pivot,
                              const vector3* axis)
{
    // Into the axis frame, a bank turn about its forward row, and back out.
    matrix3 frame, bank;
    matrix_from_forward(&frame, axis);
    matrix_from_angles(&bank, 0.0f, angle, 0.0f);
    vector3 p = *pivot;
    vector3 d;
    vector_sub(&d, point, &p);
    // In the axis frame the axis lies along z, so the bank turn changes only the part at right
    // angles to it. Taking the pivot off first and adding it back last keeps the pivot itself
    // fixed.
    vector_mul_matrix_transpose(&d, &d, &frame);
    vector_mul_matrix_transpose(&d, &d, &bank);
    vector_mul_matrix(&d, &d, &frame);
    vector_add(&d, out, &p);
}

static float clamped_acos(float c)
{
    // Rounding can carry the dot product of unit vectors just past ±1.
    if (c > 1.0f) c = 1.0f;
    if (c < -1.0f) c = -1.0f;
    return std::acos(c);
}

void vector_rotate_toward(vector3* out, const vector3* from, const vector3* to, float fraction)
{
    vector3 f, t, axis;
    vector_normalized_copy_safe(from, &f);
    vector_normalized_copy_safe(to, &t);
    vector_cross(&f, &axis, &t);
    vector_normalize(&axis);
    float angle = clamped_acos(vector_dot(&f, &t));
    vector3 zero = {0.0f, 0.0f, 0.0f};
    vector_rotate_about_axis(out, &f, -fraction * angle, &zero, &axis);
}

static void random_from_z(vector3* v, float z)
{
    float phi = rand_unit() * MATH_TWO_PI;
    float r = std::sqrt(1.0f - z * z);
    *v = {r * std::cos(phi), r * std::sin(phi), z};
}

void vector_random_on_sphere(vector3* v) { random_from_z(v, rand_float(-1.0f, 1.0f)); }

void vector_random_unit(vector3* v) { vector_random_on_sphere(v); }

void vector_random_in_cone_z(vector3* v, float min_z) { random_from_z(v, rand_float(min_z, 1.0f)); }

// min_cosine is the cosine of the widest angle from the axis: 1 gives the axis itself, 0.5 up to
// 60 degrees, 0 a half sphere and -1 the full sphere. The direction is picked around z and then
// turned so that z falls on unit_axis.
void vector_random_in_cone(vector3* v, const vector3* unit_axis, float min_cosine)
{
    vector3 local;
    vector_random_in_cone_z(&local, min_cosine);
    matrix3 frame;
    matrix_from_unit_forward(&frame, unit_axis);
    vector_mul_matrix(&local, v, &frame);
}

// Picks the axis to drop when flattening a polygon to two dimensions, and the two that remain. u
// and v swap places with the sign of the dropped component, so the winding comes out the same for
// opposite normals. The normal (0, -3, 1) gives axis 1, u = 2, v = 0.
void vector_dominant_axis(const vector3* normal, int* axis, int* u, int* v)
{
    static const int pairs[3][2][2] = {
        {{2, 1}, {1, 2}},
        {{0, 2}, {2, 0}},
        {{1, 0}, {0, 1}},
    };
    float ax = std::fabs(normal->x), ay = std::fabs(normal->y), az = std::fabs(normal->z);
    int a;
    float component;
    // Ties go to the later axis: x must beat both others, y may equal x but must beat z, and the
    // rest, a zero normal included, falls to z.
    if (ax > ay && ax > az) {
        a = 0;
        component = normal->x;
    } else if (ay >= ax && ay > az) {
        a = 1;
        component = normal->y;
    } else {
        a = 2;
        component = normal->z;
    }
    int sign = component > 0.0f ? 0 : 1;
    *axis = a;
    *u = pairs[a][sign][0];
    *v = pairs[a][sign][1];
}

float vector_signed_horizontal_angle(const vector3* a, const vector3* b)
{
    vector3 ha = {a->x, 0.0f, a->z};
    vector3 hb = {b->x, 0.0f, b->z};
    float la = vector_length(&ha), lb = vector_length(&hb);
    if (la < 0.0001f || lb < 0.0001f) return 0.0f;
    vector_scale_in_place(&ha, 1.0f / la);
    vector_scale_in_place(&hb, 1.0f / lb);
    float dot = vector_dot(&ha, &hb);
    // Angles below about 0.8 degrees count as none.
    if (dot > 0.9999f) return 0.0f;
    // Anything more than a quarter turn away is reported as a quarter turn, so the result stays
    // within plus or minus half pi.
    if (dot < 0.0f) dot = 0.0f;
    float angle = std::acos(dot);
    // The sign comes from the y part of the cross product: from (0, 0, 1) to (1, 0, 0) it is
    // positive, so the angle is minus half pi.
    if (ha.z * hb.x - ha.x * hb.z > 0.0f) angle = -angle;
    return angle;
}

float vector_signed_vertical_angle(const vector3* a, const vector3* b, const matrix3* m)
{
    vector3 an = *a;
    float la = vector_length(&an);
    if (la < 0.0001f) return 0.0f;
    vector_scale_in_place(&an, 1.0f / la);
    // Keeps the heading of a and takes only the height from b, so sideways differences drop out.
    // Since a has been scaled to unit length, b->y is read on that same scale. With a = (0, 0, 1)
    // and b->y = 1 the angle measures 45 degrees.
    vector3 s = {an.x, b->y, an.z};
    float ls = vector_length(&s);
    if (ls < 0.0001f) return 0.0f;
    vector_scale_in_place(&s, 1.0f / ls);
    float dot = vector_dot(&an, &s);
    if (dot > 0.9999f) return 0.0f;
    float angle = clamped_acos(dot);
    vector3 c;
    vector_cross(&an, &c, &s);
    if (vector_dot(&c, &m->right) > 0.0f) angle = -angle;
    return angle;
}

// The axis decides only the sign; the size is the full angle between a and b, up to pi. Both need
// a usable direction, since a vector too short to normalise becomes zero and reads as a quarter
// turn.
float vector_signed_angle_about_axis(const vector3* a, const vector3* b, const vector3* axis)
{
    vector3 ua, ub, uaxis, c;
    vector_normalized_copy(a, &ua);
    vector_normalized_copy(b, &ub);
    vector_normalized_copy(axis, &uaxis);
    float angle = clamped_acos(vector_dot(&ua, &ub));
    vector_cross(&ua, &c, &ub);
    if (vector_dot(&c, &uaxis) < 0.0f) angle = -angle;
    return angle;
}

// Starts from the most distant of three pairs of extreme points and grows the sphere for each
// point outside it. The result encloses the points up to rounding but is not always the smallest
// such sphere, and it can depend on their order.
void points_bounding_sphere(const vector3* points, int count, vector3* centre, float* radius)
{
    if (count <= 0) {
        vector_zero(centre);
        *radius = 0.0f;
        return;
    }
    const float big = 100000000.0f;
    vector3 lo[3], hi[3];  // the points with the smallest / largest x, y, z
    float lo_v[3] = {big, big, big}, hi_v[3] = {-big, -big, -big};
    // Seeding with the first point keeps the picks defined even if no coordinate passes the
    // starting limits.
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = points[0];
    for (int i = 0; i < count; i++) {
        const float c[3] = {points[i].x, points[i].y, points[i].z};
        for (int k = 0; k < 3; k++) {
            if (c[k] < lo_v[k]) {
                lo_v[k] = c[k];
                lo[k] = points[i];
            }
            if (c[k] > hi_v[k]) {
                hi_v[k] = c[k];
                hi[k] = points[i];
            }
        }
    }
    float dx = vector_distance_squared(&lo[0], &hi[0]);
    float dy = vector_distance_squared(&lo[1], &hi[1]);
    float dz = vector_distance_squared(&lo[2], &hi[2]);
    int pick = (dz > dx && dz > dy) ? 2 : (dx >= dy ? 0 : 1);
    const vector3& p = lo[pick];
    const vector3& q = hi[pick];
    vector3 c = {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f};
    float r = vector_distance(&p, &q) * 0.5f;
    for (int i = 0; i < count; i++) {
        float d2 = vector_distance_squared(&points[i], &c);
        // Past this test d is greater than r and so above zero, which the division below needs.
        if (d2 <= r * r) continue;
        float d = std::sqrt(d2);
        // The new sphere spans from the old far side to the point. Radius 1 at the origin and a
        // point at (0, 3, 0) give radius 2, shift 1/3 and centre (0, 1, 0), which reaches from y =
        // -1 to y = 3.
        float nr = (r + d) * 0.5f;
        float shift = (d - nr) / d;  // keeps the old far side on the new sphere
        c.x += (points[i].x - c.x) * shift;
        c.y += (points[i].y - c.y) * shift;
        c.z += (points[i].z - c.z) * shift;
        r = nr;
    }
    *centre = c;
    *radius = r;
}

// Cuts the polygon into a fan of triangles from points[0] and averages their centres by area.
// Areas are added without sign, so the result is right for convex polygons. A square of side 2
// from the origin gives two triangles of area 2 and a centre at 1, 1.
float polygon_area_centroid(int count, const vector3* points, vector3* centroid)
{
    float area = 0.0f;
    vector3 sum = {0.0f, 0.0f, 0.0f};
    for (int i = 1; i + 1 < count; i++) {
        vector3 e0, e1, c;
        vector_sub(&e0, &points[i], &points[0]);
        vector_sub(&e1, &points[i + 1], &points[i]);
        vector_cross(&e0, &c, &e1);
        float a = vector_length(&c) * 0.5f;
        // The third belongs to the triangle's centre, the mean of its corners, and is folded into
        // the weight.
        float w = a / 3.0f;
        sum.x += (points[0].x + points[i].x + points[i + 1].x) * w;
        sum.y += (points[0].y + points[i].y + points[i + 1].y) * w;
        sum.z += (points[0].z + points[i].z + points[i + 1].z) * w;
        area += a;
    }
    if (area > 0.0f) {
        *centroid = {sum.x / area, sum.y / area, sum.z / area};
    } else if (count > 0) {
        *centroid = points[0];  // degenerate polygon: no weighted mean exists
    } else {
        vector_zero(centroid);
    }
    return area;
}

// Returns the squared distance, measured after out is written, so out must not be the same vector
// as point. From (0, 0, 0) to (10, 0, 0) with the point (13, 4, 0), t is 1.3, held to 1, and the
// result is 9 + 16 = 25.
float segment_closest_point(const vector3* point, const vector3* a, const vector3* b, vector3* out)
{
    vector3 ab, ap;
    vector_sub(&ab, b, a);
    vector_sub(&ap, point, a);
    float len2 = vector_length_squared(&ab);
    float t = len2 > 0.0f ? vector_dot(&ap, &ab) / len2 : 0.0f;  // a point segment is its start
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    vector3 pa = *a;
    *out = {pa.x + ab.x * t, pa.y + ab.y * t, pa.z + ab.z * t};
    return vector_distance_squared(out, point);
}

float vector2_length_squared(const vector2* v) { return v->x * v->x + v->y * v->y; }

float vector2_length(const vector2* v) { return std::sqrt(vector2_length_squared(v)); }

float vector2_normalize(vector2* v)
{
    float len = vector2_length(v);
    if (len == 0.0f) {
        *v = {1.0f, 0.0f};
        return 1.0f;
    }
    v->x /= len;
    v->y /= len;
    return len;
}

void vector2_negate(vector2* v) { *v = {-v->x, -v->y}; }

float vector2_distance_squared(const vector2* a, const vector2* b)
{
    vector2 d = {b->x - a->x, b->y - a->y};
    return vector2_length_squared(&d);
}

float vector2_distance(const vector2* a, const vector2* b) { return std::sqrt(vector2_distance_squared(a, b)); }

// The line has no ends here: by Pythagoras, the part along it is taken from the squared distance
// to a. For (0, 0) to (10, 0) and the point (13, 4) that is 185 - 130 * 130 / 100 = 16, where the
// segment form below gives 25.
float vector2_line_distance_squared(const vector2* point, const vector2* a, const vector2* b)
{
    vector2 ab = {b->x - a->x, b->y - a->y};
    vector2 ap = {point->x - a->x, point->y - a->y};
    float len2 = vector2_length_squared(&ab);
    float d2 = vector2_length_squared(&ap);
    if (len2 == 0.0f) return d2;  // a point "line": the distance to that point
    float s = ab.x * ap.x + ab.y * ap.y;
    return d2 - s * s / len2;
}

float vector2_segment_closest_point(const vector2* point, const vector2* a, const vector2* b, vector2* out)
{
    vector2 ab = {b->x - a->x, b->y - a->y};
    vector2 ap = {point->x - a->x, point->y - a->y};
    float len2 = vector2_length_squared(&ab);
    float t = len2 > 0.0f ? (ap.x * ab.x + ap.y * ab.y) / len2 : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    vector2 pa = *a;
    *out = {pa.x + ab.x * t, pa.y + ab.y * t};
    return vector2_distance_squared(out, point);
}
