// Intersection tests with their exact touching rules, tolerances and miss outputs.
#include "core/intersect.h"

#include <cmath>

#include "core/bbox.h"
#include "core/scalar.h"

// Index 0 is x, 1 is y and any other value falls through to z, so callers keep i within 0..2, for
// instance by wrapping it with % 3.
static float comp(const vector3* v, int i) { return i == 0 ? v->x : (i == 1 ? v->y : v->z); }
static float* comp_ref(vector3* v, int i) { return i == 0 ? &v->x : (i == 1 ? &v->y : &v->z); }

static void point_along(vector3* out, const vector3* start, const vector3* dir, float t)
{
    *out = {start->x + dir->x * t, start->y + dir->y * t, start->z + dir->z * t};
}

// Positive on the side the normal points to. It is a true distance only for a unit normal;
// otherwise it is scaled by the normal's length.
static float plane_distance(const plane* p, const vector3* point) { return vector_dot(&p->normal, point) + p->d; }

// Accepts a crossing from either side. dir spans the whole segment, so t is a fraction: with a
// signed distance of 4 at the start and normal·dir = -8, t = 4 / 8 = 0.5. A parallel segment
// leaves out untouched, while a crossing outside 0..1 still stores out->t but not the point.
bool intersect_segment_plane_hit(segment_hit* out, const vector3* start, const vector3* dir, const plane* p)
{
    float denominator = -vector_dot(&p->normal, dir);
    if (denominator == 0.0f) return false;
    float t = plane_distance(p, start) / denominator;
    out->t = t;
    if (t < 0.0f || t > 1.0f) return false;
    point_along(&out->point, start, dir, t);
    return true;
}

// One-sided test: the start must be on or in front of the plane and the segment must move against
// the normal far enough to reach it. With s = 2 and a = 8 the result is t = 0.25. On false, t is
// not written.
bool intersect_segment_plane(const vector3* start, const vector3* dir, const plane* p, float* t)
{
    float s = plane_distance(p, start);
    if (s < 0.0f) return false;
    float a = -vector_dot(&p->normal, dir);
    // Past this test 0 <= s <= a holds, so s / a lies in 0..1. When a is tiny, s is just as small,
    // the start is practically on the plane, and t becomes 0 instead of a quotient of two
    // near-zero numbers.
    if (a < s) return false;  // the segment does not reach the plane
    *t = a <= 0.000001f ? 0.0f : s / a;
    return true;
}

// Splits the polygon into a fan of triangles around vertices[0] and solves point - v0 = alpha * a
// + beta * b for each in the two coordinates u and v. The fan matches the polygon's area when it
// is convex. The point is expected to lie in the polygon's plane already, since the dropped
// coordinate is not checked.
bool intersect_point_in_polygon(const vector3* point, int count, const vector3* const* vertices,
                                const vector3* normal)
{
    if (count < 3) return false;  // no triangle to test
    int axis, u, v;
    vector_dominant_axis(normal, &axis, &u, &v);
    const vector3* v0 = vertices[0];
    float pu = comp(point, u) - comp(v0, u), pv = comp(point, v) - comp(v0, v);
    // Square (0,0) (4,0) (4,4) (0,4) with point (1,3): the first triangle gives beta = 12 / 16 =
    // 0.75 and alpha = (1 - 3) / 4 = -0.5, a miss. The second gives beta = 8 / 16 = 0.5 and alpha
    // = 0.25, whose sum 0.75 is inside.
    for (int i = 2; i < count; i++) {
        float au = comp(vertices[i - 1], u) - comp(v0, u), av = comp(vertices[i - 1], v) - comp(v0, v);
        float bu = comp(vertices[i], u) - comp(v0, u), bv = comp(vertices[i], v) - comp(v0, v);
        float alpha, beta;
        // With au near zero the general branch would divide by it to get alpha. Here the u
        // equation reduces to pu = beta * bu, so beta comes from u alone and alpha from v.
        if (-0.0001f < au && au < 0.0001f) {
            beta = pu / bu;
            if (!(beta >= 0.0f && beta <= 1.0f)) continue;
            alpha = (pv - bv * beta) / av;
        } else {
            beta = (au * pv - av * pu) / (au * bv - av * bu);
            // Written as a negated range so that a NaN beta, from 0 / 0 on a collapsed triangle,
            // is skipped too.
            if (!(beta >= 0.0f && beta <= 1.0f)) continue;
            alpha = (pu - bu * beta) / au;
        }
        // Edges and corners count as inside, because all the comparisons include their limits.
        if (alpha >= 0.0f && alpha + beta <= 1.0f) return true;
    }
    return false;
}

// Inherits the one-sided rule of intersect_segment_plane. A plane miss leaves point and t
// untouched; a plane hit outside the triangle returns false with both already written.
bool intersect_segment_polygon(const line* segment, const vector3* v0, const vector3* v1, const vector3* v2,
                               const plane* p, vector3* point, float* t)
{
    if (!intersect_segment_plane(&segment->origin, &segment->dir, p, t)) return false;
    point_along(point, &segment->origin, &segment->dir, *t);
    const vector3* vertices[3] = {v0, v1, v2};
    return intersect_point_in_polygon(point, 3, vertices, &p->normal);
}

// Solves normal·(origin + t * dir) + d = 0 with no limit on t, so a negative t is a crossing
// behind the origin. Only an exactly zero normal·dir counts as parallel, and then t is not
// written.
bool intersect_line_plane_t(const line* l, const plane* p, float* t)
{
    float g = vector_dot(&p->normal, &l->dir);
    if (g == 0.0f) return false;
    *t = -plane_distance(p, &l->origin) / g;
    return true;
}

bool intersect_line_plane_point(const line* l, const plane* p, vector3* point)
{
    float t;
    if (!intersect_line_plane_t(l, p, &t)) return false;
    point_along(point, &l->origin, &l->dir, t);
    return true;
}

// The point is stored for a crossing behind the origin as well; only the return value tells the
// two cases apart.
bool intersect_line_plane_point_ahead(const line* l, const plane* p, vector3* point)
{
    float t;
    if (!intersect_line_plane_t(l, p, &t)) return false;
    point_along(point, &l->origin, &l->dir, t);
    return t >= 0.0f;
}

// The direction is the cross product of the normals, and one point is found by setting a
// coordinate to zero and solving both plane equations for the other two. For x = 2 (normal x, d =
// -2) and y = 3 (normal y, d = -3), dir is (0,0,1) and the point is (2,3,0). Parallel or nearly
// parallel planes return false and leave out untouched.
bool intersect_plane_plane(const plane* a, const plane* b, line* out)
{
    const vector3& na = a->normal;
    const vector3& nb = b->normal;
    float da = a->d, db = b->d;
    vector3 dir;
    vector_cross(&na, &dir, &nb);
    // Squares compare magnitudes whatever the sign. Dividing by the largest component keeps the
    // solution stable, and the 1e-8 floor on the square corresponds to a component of 0.0001.
    float x2 = dir.x * dir.x, y2 = dir.y * dir.y, z2 = dir.z * dir.z;
    vector3 point;
    // The crossing of the coordinate plane across the largest direction component.
    if (z2 > y2 && z2 > x2 && z2 > 1e-8f)
        point = {(db * na.y - da * nb.y) / dir.z, (da * nb.x - db * na.x) / dir.z, 0.0f};
    else if (y2 > x2 && y2 > 1e-8f)
        point = {(da * nb.z - na.z * db) / dir.y, 0.0f, (db * na.x - da * nb.x) / dir.y};
    else if (x2 > 1e-8f)
        point = {0.0f, (na.z * db - da * nb.z) / dir.x, (da * nb.y - db * na.y) / dir.x};
    else
        return false;
    float len = std::sqrt(x2 + y2 + z2);
    out->origin = point;
    out->dir = {dir.x / len, dir.y / len, dir.z / len};
    return true;
}

// There is no tolerance: 0 is returned only when the computed value is exactly zero.
int plane_point_side(const vector3* point, const vector3* normal, const vector3* plane_point)
{
    float s = vector_dot_difference(point, normal, plane_point);
    return s > 0.0f ? 1 : (s < 0.0f ? -1 : 0);
}

// Same solution and outputs as intersect_segment_plane_hit, with the plane given by a point and a
// normal instead of a normal and d. A t outside 0..1 is still stored in out->t.
bool intersect_segment_point_plane(segment_hit* out, const vector3* start, const vector3* dir,
                                   const vector3* plane_point, const vector3* normal)
{
    float denominator = -vector_dot(dir, normal);
    if (denominator == 0.0f) return false;
    float t = vector_dot_difference(start, normal, plane_point) / denominator;
    out->t = t;
    if (t < 0.0f || t > 1.0f) return false;
    point_along(&out->point, start, dir, t);
    return true;
}

// Works from both sides of the triangle and at any t, including negative ones. Once the plane is
// crossed, point and t are written even if the triangle is missed.
bool intersect_line_triangle(const line* l, const vector3* v0, const vector3* v1, const vector3* v2,
                             const plane* p, vector3* point, float* t)
{
    if (!intersect_line_plane_t(l, p, t)) return false;
    point_along(point, &l->origin, &l->dir, *t);
    const vector3* vertices[3] = {v0, v1, v2};
    return intersect_point_in_polygon(point, 3, vertices, &p->normal);
}

// The plane through three points: normal ((b − a) × (c − b)) normalised, d = −normal·a.
static void plane_through(plane* p, const vector3* a, const vector3* b, const vector3* c)
{
    vector_unit_face_normal(&p->normal, a, b, c);
    p->d = -vector_dot(&p->normal, a);
}

// Derives the plane from the triangle's own corners, because the corners of a quad need not share
// one plane.
static bool line_triangle_own_plane(const line* l, const vector3* a, const vector3* b, const vector3* c,
                                    float* t)
{
    plane p;
    plane_through(&p, a, b, c);
    vector3 point;
    return intersect_line_triangle(l, a, b, c, &p, &point, t);
}

// The corners run in strip order, so v2-v3 and v1-v4 are the diagonals. The line must hit the quad
// under both ways of splitting it, and the two distances are averaged, so a bent quad gives a
// point between its two foldings: t1 = 0.4 and t2 = 0.6 give 0.5. On false, point and u are not
// written.
bool intersect_line_quad(const line* l, const vector3* v1, const vector3* v2, const vector3* v3,
                         const vector3* v4, vector3* point, float* u)
{
    float t1, t2;
    // The second triangle is tried only when the first misses, and it then overwrites t1.
    if (!line_triangle_own_plane(l, v1, v2, v3, &t1) && !line_triangle_own_plane(l, v4, v2, v3, &t1))
        return false;
    if (!line_triangle_own_plane(l, v1, v2, v4, &t2) && !line_triangle_own_plane(l, v1, v3, v4, &t2))
        return false;
    point_along(point, &l->origin, &l->dir, (t1 + t2) * 0.5f);
    vector3 d13, d24, p1, p2;
    vector_sub(&d13, v3, v1);
    vector_sub(&d24, v4, v2);
    vector_sub(&p1, point, v1);
    vector_sub(&p2, point, v2);
    float l13 = vector_length_squared(&d13), l24 = vector_length_squared(&d24);
    // Projects the point onto edge v1-v3, and below onto v2-v4, as a fraction of each edge; u is
    // the mean of the two. An edge of zero length contributes 0 rather than dividing by zero.
    float u1 = l13 > 0.0f ? vector_dot(&p1, &d13) / l13 : 0.0f;
    float u2 = l24 > 0.0f ? vector_dot(&p2, &d24) / l24 : 0.0f;
    float value = (u1 + u2) * 0.5f;
    // The negated comparison turns a NaN into 0 as well as clamping negative values.
    if (!(value >= 0.0f)) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    *u = value;
    return true;
}

// The parallelogram has its corner at a, with edges b and q. With a = 0, b = (2,0,0), q = (1,2,0)
// and a crossing at (2,1,0), across is 0.75 of b and along is 0.5 of q. hit is written once the
// segment crosses the plane and across before along is tested, so on false some outputs may
// already have changed.
bool intersect_segment_parallelogram(const line* l, const line* corner_edge, const vector3* q, vector3* hit,
                                     float* across, float* along)
{
    const vector3& a = corner_edge->origin;
    const vector3& b = corner_edge->dir;
    vector3 ab, aq;
    vector_add(&a, &ab, &b);
    vector_add(&a, &aq, q);
    plane p;
    plane_through(&p, &a, &ab, &aq);
    float t;
    if (!intersect_line_plane_t(l, &p, &t) || !(t >= 0.0f && t <= 1.0f)) return false;
    point_along(hit, &l->origin, &l->dir, t);
    float qq = vector_length_squared(q);
    if (qq == 0.0f) return false;
    float bq = vector_dot(&b, q) / qq;
    // w is the part of b perpendicular to q. Dotting with it cancels any movement along q, and
    // since b·w equals w·w, dividing by ww gives the fraction of b directly. In the example w =
    // (1.6,-0.8,0), ww = 3.2 and s = 2.4 / 3.2. A zero ww means the edges are parallel and span no
    // area.
    vector3 w = {b.x - q->x * bq, b.y - q->y * bq, b.z - q->z * bq};
    float ww = vector_length_squared(&w);
    if (ww == 0.0f) return false;
    vector3 ha;
    vector_sub(&ha, hit, &a);
    float s = vector_dot(&ha, &w) / ww;
    if (!(s >= 0.0f && s <= 1.0f)) return false;
    *across = s;
    // What remains after removing s * b runs along q, so its length over q's length is the second
    // fraction.
    vector3 e = {hit->x - (a.x + s * b.x), hit->y - (a.y + s * b.y), hit->z - (a.z + s * b.z)};
    // The length taken below has no sign, so the direction is checked here. The test is strict: a
    // crossing exactly on edge b (along = 0) is a miss, while the other three edges count.
    if (!(vector_dot(&e, q) > 0.0f)) return false;
    float g = vector_length(&e) / std::sqrt(qq);
    *along = g;
    return g >= 0.0f && g <= 1.0f;
}

// Solves the two equations by Cramer's rule. Shared end points count as a crossing, but a zero
// determinant returns false, so parallel segments never cross here, even when they lie on top of
// each other.
bool intersect_segments_2d(const vector2* a0, const vector2* a1, float b0x, float b0y, float b1x, float b1y)
{
    // a0 + s·(a1 − a0) = b0 + t·(b1 − b0)
    float d1x = a1->x - a0->x, d1y = a1->y - a0->y;
    float d2x = b1x - b0x, d2y = b1y - b0y;
    float rx = b0x - a0->x, ry = b0y - a0->y;
    float det = math_det2(d1x, -d2x, d1y, -d2y);
    if (det == 0.0f) return false;
    float s = (rx * -d2y - -d2x * ry) / det;
    float t = (d1x * ry - d1y * rx) / det;
    return s >= 0.0f && s <= 1.0f && t >= 0.0f && t <= 1.0f;
}

// Compares squares to avoid a root. Spheres that just touch do not overlap.
bool intersect_spheres_overlap(const vector3* a, const vector3* b, float radius_a, float radius_b)
{
    float r = radius_a + radius_b;
    return vector_distance_squared(a, b) < r * r;
}

// Projects the centre onto the segment's unit direction and steps back half a chord to the entry
// point. From (0,0,0) to (10,0,0) with centre (5,3,0) and radius 5: m = 5, e = 3, h = 5 - 4 = 1.
// Grazing contact, with e equal to the radius, is a miss.
bool intersect_segment_sphere(vector3* hit, const vector3* p0, const vector3* p1, const vector3* centre,
                              float radius)
{
    vector3 d;
    vector_sub(&d, p1, p0);
    float len = vector_length(&d);
    // Without a direction to normalise, this becomes a plain test of whether p0 lies within the
    // sphere.
    if (len <= 0.0f) {
        *hit = *p0;
        return vector_distance(centre, p0) < radius;
    }
    vector3 u = {d.x / len, d.y / len, d.z / len};
    float m = vector_dot_difference(centre, &u, p0);
    if (m < -radius || m > len + radius) return false;
    vector3 q;
    point_along(&q, p0, &u, m);
    float e = vector_distance(&q, centre);
    if (!(e < radius)) return false;
    float h = m - std::sqrt(radius * radius - e * e);
    if (h >= 0.0f && h <= len)
        point_along(hit, p0, &u, h);
    else
        *hit = *p0;  // starts inside, or enters just past the end within the allowance
    return true;
}

// ray->dir must be of unit length, since m and k are used as distances along it. With the origin
// at zero, dir along x, centre (5,3,0), radius 5 and max_distance 10: f = 25 - (34 - 25) = 16, k =
// 5 - 4 = 1 and t = 0.1. On a hit t is a fraction of max_distance, but when k lies beyond the
// range, t holds the raw distance k and false is returned.
bool intersect_ray_sphere(vector3* hit, float* t, const line* ray, float max_distance, const vector3* centre,
                          float radius)
{
    const vector3& o = ray->origin;
    float m = vector_dot_difference(centre, &ray->dir, &o);
    // This comes before the inside test, so an origin inside the sphere is a miss when the centre
    // is beside or behind it.
    if (m <= 0.0f) return false;
    if (m - max_distance > radius) return false;
    float c2 = vector_distance_squared(centre, &o);
    float r2 = radius * radius;
    if (c2 <= r2) {
        *hit = o;
        *t = 0.0f;
        return true;
    }
    // c2 - m * m is the squared distance from the centre to the ray's line, so f is the squared
    // half chord. Zero is a grazing contact and is accepted.
    float f = r2 - (c2 - m * m);
    if (f < 0.0f) return false;
    float k = m - std::sqrt(f);
    *t = k;
    if (k > max_distance) return false;
    vector3 origin = o;
    point_along(hit, &origin, &ray->dir, k);
    *t = max_distance != 0.0f ? k / max_distance : 0.0f;
    return true;
}

// Clips the chord m - root .. m + root to the segment's 0 .. len and returns what is left. From
// (0,0,0) to (10,0,0) with centre (1,3,0) and radius 5, the chord is -3..5, so 5 units lie inside.
float intersect_segment_sphere_length(const vector3* p0, const vector3* p1, const vector3* centre, float radius)
{
    vector3 u;
    vector_sub(&u, p1, p0);
    float len = vector_normalize_safe_get_length(&u);
    float m = vector_dot_difference(centre, &u, p0);
    if (!(-radius <= m && m < radius + len)) return 0.0f;
    float q = radius * radius - (vector_distance_squared(centre, p0) - m * m);
    if (!(q > 0.0f)) return 0.0f;
    float root = std::sqrt(q);
    float enter = m - root;
    if (enter < 0.0f) enter = 0.0f;
    // Keeps the result at zero rather than negative when the chord starts beyond the segment's
    // end.
    if (enter > len) enter = len;
    float leave = m + root;
    if (leave < 0.0f) return 0.0f;
    return (leave < len ? leave : len) - enter;
}

// One-sided sweep that needs a unit normal: the centre must be in front and moving towards the
// plane, so a sphere already touching it but moving away or sideways is a miss. With distance 5,
// radius 1 and a = 8, contact is at t = (5 - 1) / 8 = 0.5. t and hit are written only on true.
bool intersect_sphere_plane_sweep(const vector3* centre, const vector3* dir, float radius, const plane* p,
                                  float* t, vector3* hit)
{
    float a = -vector_dot(&p->normal, dir);
    if (a <= 0.0f) return false;
    float s = plane_distance(p, centre);
    if (s < 0.0f) return false;
    const vector3& n = p->normal;
    // Already overlapping at the start: contact is at time 0, at the centre's projection onto the
    // plane.
    if (s < radius) {
        *hit = {centre->x - n.x * s, centre->y - n.y * s, centre->z - n.z * s};
        *t = 0.0f;
        return true;
    }
    if (a < s - radius) return false;
    float tt = (s - radius) / a;
    *t = tt;
    *hit = {centre->x - radius * n.x + tt * dir->x, centre->y - radius * n.y + tt * dir->y,
            centre->z - radius * n.z + tt * dir->z};
    return true;
}

// Finds when the centre is within radius of the plane on either side. With s0 = 5, a = -8 and
// radius 1 the limits are 0.5 and 0.75, giving entry 0.5 and span 0.25. Motion parallel to the
// plane returns false with nothing written, even if the sphere starts inside the band.
bool intersect_sphere_plane_band_sweep(vector3* contact, const vector3* centre, const vector3* dir, float radius,
                                       const vector3* normal, const vector3* plane_point, float* entry,
                                       float* span)
{
    float a = vector_dot(dir, normal);
    if (std::fabs(a) <= 1e-30f) return false;
    float s0 = vector_dot_difference(centre, normal, plane_point);
    float ta = (radius - s0) / a, tb = (-radius - s0) / a;
    // Which limit comes first depends on the direction of travel, so the two are sorted.
    float t0 = ta < tb ? ta : tb, t1 = ta < tb ? tb : ta;
    *entry = t0;
    // contact is written only when the entry falls strictly within the sweep. A sphere that starts
    // in the band has a negative entry and can return true with contact unchanged.
    if (t0 > 0.0f && t0 < 1.0f) {
        vector3 c;
        point_along(&c, centre, dir, t0);
        vector_project_point_on_plane(contact, &c, normal, plane_point);
    }
    *span = t1 - t0;
    return t0 < 1.0f && t1 > 0.0f;
}

// Tests the moving sphere against each edge of the closed loop and keeps the earliest contact; on
// equal times the earlier edge stays. If an edge was hit, t and contact are stored even when t is
// above 1 and the result is false. If none was hit, both keep their old values.
bool intersect_sphere_polygon_edges_sweep(sphere_edges_sweep* sweep)
{
    int n = sweep->vertex_count;
    if (n < 2 || sweep->vertices == nullptr) return false;
    vector3 bmin = {sweep->start.x - sweep->radius, sweep->start.y - sweep->radius, sweep->start.z - sweep->radius};
    vector3 bmax = {sweep->start.x + sweep->radius, sweep->start.y + sweep->radius, sweep->start.z + sweep->radius};
    box_sweep(&bmin, &bmax, &sweep->dir);
    float best = 3.402823466e38f;
    vector3 best_hit = {0.0f, 0.0f, 0.0f};
    bool found = false;
    for (int i = 0; i < n; i++) {
        const vector3* a = sweep->vertices[i];
        const vector3* b = sweep->vertices[(i + 1) % n];
        vector3 box_hit;
        // Cheap rejection: edges that miss the box around the sphere's path skip the costlier edge
        // sweep. box_hit is not used.
        if (!intersect_segment_box(&bmin, &bmax, a, b, &box_hit)) continue;
        vector3 hit;
        float t;
        if (intersect_sphere_edge_sweep(&hit, &sweep->start, &sweep->dir, sweep->radius, a, b, &t, best) &&
            t < best) {
            best = t;
            best_hit = hit;
            found = true;
        }
    }
    if (!found) return false;
    sweep->t = best;
    sweep->contact = best_hit;
    return best <= 1.0f;
}

// Measures the circle where sight lines from the eye touch the sphere. For radius 3 at distance 5:
// sin_t = 0.6, cos_t = 0.8, circle radius 2.4, offset 1.8 from the centre towards the eye, and a
// full opening angle of about 1.287 radians. An eye on or inside the sphere has no such circle and
// returns false with no output.
bool math_sphere_view_cone(const vector3* eye, const vector3* centre, float radius, float* circle_radius,
                           float* angle, float* offset)
{
    float dist = vector_distance(centre, eye);
    if (dist <= 0.0f || radius <= 0.0f || radius >= dist) return false;
    float k = dist / radius;
    float sin_t = 1.0f / k;
    float cos_t = std::sqrt(k * k - 1.0f) / k;
    // In units of r, centre at the origin and the eye at (0, k).
    vector2 to_tangent = {cos_t, 1.0f / k - k};
    vector2 to_circle = {0.0f, 1.0f / k - k};
    vector2_normalize(&to_tangent);
    vector2_normalize(&to_circle);
    float dot = to_tangent.x * to_circle.x + to_tangent.y * to_circle.y;
    // Rounding can push the dot product of two unit vectors just above 1, where acos would return
    // NaN.
    if (dot > 1.0f) dot = 1.0f;
    *angle = 2.0f * std::acos(dot);
    *circle_radius = radius * cos_t;
    *offset = radius * sin_t;
    return true;
}

// Touching faces count as overlap.
bool intersect_box_box(const vector3* min_a, const vector3* max_a, const vector3* min_b, const vector3* max_b)
{
    if (min_a->x > max_b->x || max_a->x < min_b->x) return false;
    if (min_a->y > max_b->y || max_a->y < min_b->y) return false;
    if (min_a->z > max_b->z || max_a->z < min_b->z) return false;
    return true;
}

bool box_contains_point(const vector3* point, const vector3* min, const vector3* max)
{
    return point->x >= min->x && point->x <= max->x && point->y >= min->y && point->y <= max->y &&
           point->z >= min->z && point->z <= max->z;
}

// The margin moves each face outwards, so the corners stay square rather than rounded; a negative
// margin shrinks the box.
bool box_expanded_contains_point(const vector3* point, float margin, const vector3* min, const vector3* max)
{
    vector3 lo = {min->x - margin, min->y - margin, min->z - margin};
    vector3 hi = {max->x + margin, max->y + margin, max->z + margin};
    return box_contains_point(point, &lo, &hi);
}

// size is the full extent, hence the halving. The point is moved into the box's own axes first, so
// the margin applies along those axes.
bool obox_expanded_contains_point(const vector3* point, float margin, const vector3* centre,
                                  const matrix3* orient, const vector3* size)
{
    vector3 q = *point;
    vector_world_to_local_point(&q, centre, orient);
    vector3 h = {size->x * 0.5f + margin, size->y * 0.5f + margin, size->z * 0.5f + margin};
    return q.x >= -h.x && q.x <= h.x && q.y >= -h.y && q.y <= h.y && q.z >= -h.z && q.z <= h.z;
}

bool obox_contains_point(const vector3* point, const vector3* centre, const matrix3* orient, const vector3* size)
{
    return obox_expanded_contains_point(point, 0.0f, centre, orient, size);
}

// A point exactly on a face gets no bit, matching the inclusive box_contains_point. If two points
// share a bit, both are beyond the same face and the segment between them cannot reach the box.
int box_outcode(const vector3* min, const vector3* max, const vector3* point)
{
    // Six independent bits: against an inverted box a point can be beyond both faces of an axis.
    int code = 0;
    if (point->x > max->x) code |= BOX_OUT_X_MAX;
    if (point->x < min->x) code |= BOX_OUT_X_MIN;
    if (point->y > max->y) code |= BOX_OUT_Y_MAX;
    if (point->y < min->y) code |= BOX_OUT_Y_MIN;
    if (point->z > max->z) code |= BOX_OUT_Z_MAX;
    if (point->z < min->z) code |= BOX_OUT_Z_MIN;
    return code;
}

// One face of the box crossed by p0 → p1 at coordinate `at` of axis i; true when the crossing
// lies within the face. guard: interpolate only when the axis span exceeds 0.000001.
static bool try_face(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1, int i,
                     float at, bool guard, vector3* hit, float* f_out)
{
    *comp_ref(hit, i) = at;
    float delta = comp(p1, i) - comp(p0, i);
    int j = (i + 1) % 3, k = (i + 2) % 3;
    float f = 0.0f;
    if (!guard || std::fabs(delta) > 0.000001f) {
        // f needs no range check here: the callers try only faces p0 lies beyond and have ruled
        // out p1 being beyond the same face, so the crossing lies between the ends.
        f = (at - comp(p0, i)) / delta;
        *comp_ref(hit, j) = comp(p0, j) + (comp(p1, j) - comp(p0, j)) * f;
        *comp_ref(hit, k) = comp(p0, k) + (comp(p1, k) - comp(p0, k)) * f;
    } else {
        *comp_ref(hit, j) = 0.0f;
        *comp_ref(hit, k) = 0.0f;
    }
    *f_out = f;
    return comp(min, j) <= comp(hit, j) && comp(hit, j) <= comp(max, j) && comp(min, k) <= comp(hit, k) &&
           comp(hit, k) <= comp(max, k);
}

// The faces p0 lies beyond, in the order x, y, z; the first that the segment crosses wins.
static bool segment_box_faces(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1,
                              int c0, bool guard, vector3* hit, int* axis, float* f)
{
    static const int max_bits[3] = {BOX_OUT_X_MAX, BOX_OUT_Y_MAX, BOX_OUT_Z_MAX};
    static const int min_bits[3] = {BOX_OUT_X_MIN, BOX_OUT_Y_MIN, BOX_OUT_Z_MIN};
    for (int i = 0; i < 3; i++) {
        // A segment starting outside can enter only through a face its start lies beyond, so at
        // most three faces are tried.
        if (!(c0 & (max_bits[i] | min_bits[i]))) continue;
        float at = (c0 & max_bits[i]) ? comp(max, i) : comp(min, i);
        if (try_face(min, max, p0, p1, i, at, guard, hit, f)) {
            *axis = i;
            return true;
        }
    }
    return false;
}

// The hit is p0 if that is inside, else p1 if that is inside, else the entry point on a face. On a
// miss hit is zero or the last face crossing tried, so it means nothing unless true is returned.
bool intersect_segment_box(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1,
                           vector3* hit)
{
    // The ends are copied before hit is cleared, so hit may share storage with p0 or p1.
    vector3 a = *p0, b = *p1;
    *hit = {0.0f, 0.0f, 0.0f};
    int c0 = box_outcode(min, max, &a);
    if (c0 == 0) {
        *hit = a;
        return true;
    }
    int c1 = box_outcode(min, max, &b);
    if (c1 == 0) {
        *hit = b;  // an end inside is the answer itself, not the entry point
        return true;
    }
    if (c0 & c1) return false;
    int axis;
    float f;
    return segment_box_faces(min, max, &a, &b, c0, true, hit, &axis, &f);
}

// Gives the real entry face even when p1 is inside the box. From (3,0,0) to (-3,0,0) against a box
// of -1..1: t = (1 - 3) / -6 = 1/3, the hit is (1,0,0) and the normal (1,0,0) points outwards. A
// start inside returns false, yet sets hit to the start and normal to the segment's direction,
// leaving t alone.
bool intersect_segment_box_face(const vector3* min, const vector3* max, const vector3* p0, const vector3* p1,
                                vector3* hit, vector3* normal, float* t)
{
    vector3 a = *p0, b = *p1;
    int c0 = box_outcode(min, max, &a);
    if (c0 == 0) {
        vector3 d;
        vector_sub(&d, &b, &a);
        *hit = a;
        vector_normalized_copy_safe(&d, normal);
        return false;
    }
    int c1 = box_outcode(min, max, &b);
    if (c0 & c1) return false;
    int axis;
    float f;
    // The guard can be off because p0 is beyond the tried face and p1 is not, so their coordinates
    // differ and the division is by a non-zero span.
    if (!segment_box_faces(min, max, &a, &b, c0, false, hit, &axis, &f)) return false;
    static const int max_bits[3] = {BOX_OUT_X_MAX, BOX_OUT_Y_MAX, BOX_OUT_Z_MAX};
    *normal = {0.0f, 0.0f, 0.0f};
    *comp_ref(normal, axis) = (c0 & max_bits[axis]) ? 1.0f : -1.0f;
    *t = f;
    return true;
}

// Tests in the box's own axes, where it is an axis-aligned box of half sizes around zero, then
// turns hit back to world space. That happens on a miss too, so hit is meaningful only with true.
bool intersect_segment_obox(const vector3* centre, const matrix3* orient, const vector3* size, const vector3* p0,
                            const vector3* p1, vector3* hit)
{
    vector3 a = *p0, b = *p1;
    vector_world_to_local_point(&a, centre, orient);
    vector_world_to_local_point(&b, centre, orient);
    vector3 hi = {size->x * 0.5f, size->y * 0.5f, size->z * 0.5f};
    vector3 lo = {-hi.x, -hi.y, -hi.z};
    // Centre and orientation are copied before hit is written, so the way back to world space
    // still uses the original values if hit shares storage with them.
    vector3 c = *centre;
    matrix3 m = *orient;
    bool result = intersect_segment_box(&lo, &hi, &a, &b, hit);
    vector_local_to_world_point(hit, &c, &m);
    return result;
}

// For each axis the origin is outside on, finds where the ray meets the nearer face plane; the
// last of those to be reached is the only possible entry. Against a box of -1..1 from (-3,-2,0)
// along (1,1,0), x gives t = 2 and y gives t = 1, so x wins with hit (-1,0,0). There is no upper
// limit on t, and an origin inside is its own hit.
bool intersect_ray_box_slabs(const vector3* min, const vector3* max, const vector3* origin, const vector3* dir,
                             vector3* hit)
{
    vector3 o = *origin;
    float plane_at[3];
    bool candidate[3];
    bool inside = true;
    for (int i = 0; i < 3; i++) {
        candidate[i] = true;
        if (comp(&o, i) < comp(min, i))
            plane_at[i] = comp(min, i);
        else if (comp(&o, i) > comp(max, i))
            plane_at[i] = comp(max, i);
        else
            candidate[i] = false;
        if (candidate[i]) inside = false;
    }
    if (inside) {
        *hit = o;
        return true;
    }
    int best = 0;
    float best_t = -2.0f;
    for (int i = 0; i < 3; i++) {
        // Axes without a usable plane get -1, so if no axis yields a crossing ahead, best_t stays
        // negative and the ray misses.
        float t = (candidate[i] && comp(dir, i) != 0.0f) ? (plane_at[i] - comp(&o, i)) / comp(dir, i) : -1.0f;
        if (t > best_t) {
            best_t = t;
            best = i;
        }
    }
    if (best_t < 0.0f) return false;
    point_along(hit, &o, dir, best_t);
    *comp_ref(hit, best) = plane_at[best];
    // The winning axis is skipped because its coordinate was set to the face itself; only the
    // other two can fall outside.
    for (int i = 0; i < 3; i++) {
        if (i == best) continue;
        if (comp(hit, i) < comp(min, i) || comp(hit, i) > comp(max, i)) return false;
    }
    return true;
}

// The origin is moved and rotated into the box's axes, but the direction is only rotated. As in
// intersect_ray_box_slabs, the distance along l->dir is not limited to its length.
bool intersect_segment_obox_slabs(const line* l, const vector3* centre, const matrix3* orient,
                                  const vector3* size, vector3* hit)
{
    vector3 o = l->origin, d;
    vector_world_to_local_point(&o, centre, orient);
    vector_mul_matrix_transpose(&l->dir, &d, orient);
    vector3 hi = {size->x * 0.5f, size->y * 0.5f, size->z * 0.5f};
    vector3 lo = {-hi.x, -hi.y, -hi.z};
    vector3 c = *centre;
    matrix3 m = *orient;
    bool result = intersect_ray_box_slabs(&lo, &hi, &o, &d, hit);
    vector_local_to_world_point(hit, &c, &m);
    return result;
}

// Separating axis test with relative_position given in a's axes. It returns 0 when the boxes
// overlap or touch, otherwise the number of the first separating axis: 1-3 for a's axes, 4-6 for
// b's, 7-15 for the cross products. Half sizes of 1, no rotation and an x offset of 2.5 give 2.5 >
// 2, so 1.
int intersect_obox_obox(const matrix3* relative_rotation, const vector3* relative_position,
                        const vector3* half_a, const vector3* half_b)
{
    // R[i][j] = a_i · b_j, with b's axes as the rows of the relative rotation.
    float r[3][3], ar[3][3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const vector3* row = j == 0 ? &relative_rotation->right
                                        : (j == 1 ? &relative_rotation->up : &relative_rotation->forward);
            r[i][j] = comp(row, i);
            // When two edges are nearly parallel their cross product is almost zero, and rounding
            // alone could make it look like a separating axis. The small addition enlarges the box
            // extents slightly, so such cases lean towards overlap.
            ar[i][j] = std::fabs(r[i][j]) + 0.000001f;
        }
    }
    const float a[3] = {half_a->x, half_a->y, half_a->z};
    const float b[3] = {half_b->x, half_b->y, half_b->z};
    const float t[3] = {relative_position->x, relative_position->y, relative_position->z};
    for (int i = 0; i < 3; i++) {
        float rb = b[0] * ar[i][0] + b[1] * ar[i][1] + b[2] * ar[i][2];
        if (std::fabs(t[i]) > a[i] + rb) return 1 + i;
    }
    for (int j = 0; j < 3; j++) {
        float ra = a[0] * ar[0][j] + a[1] * ar[1][j] + a[2] * ar[2][j];
        // Column j of r is b's axis j in a's frame, so this is the centre offset measured along
        // that axis.
        float d = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
        if (std::fabs(d) > ra + b[j]) return 4 + j;
    }
    // The nine axes a_i × b_j.
    for (int i = 0; i < 3; i++) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; j++) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            float ra = a[i1] * ar[i2][j] + a[i2] * ar[i1][j];
            float rb = b[j1] * ar[i][j2] + b[j2] * ar[i][j1];
            float d = t[i2] * r[i1][j] - t[i1] * r[i2][j];
            // i = 2 and j = 1 give 7 + 6 + 1 = 14.
            if (std::fabs(d) > ra + rb) return 7 + 3 * i + j;
        }
    }
    return 0;
}

// Returns the position along the line, negative behind the origin and not clamped. The direction
// must be of unit length for out to be the closest point.
float vector_closest_on_line(const vector3* point, const line* l, vector3* out)
{
    float s = vector_dot_difference(point, &l->dir, &l->origin);
    vector3 o = l->origin;
    point_along(out, &o, &l->dir, s);
    return s;
}

// Returns the distance from a in length units, not a fraction. For a = (0,0,0), b = (4,0,0) and
// point (6,1,0), s = 6 is clamped to 4 and out is b. A segment of zero length gives a and 0.
float vector_closest_on_segment(const vector3* point, const vector3* a, const vector3* b, vector3* out)
{
    vector3 d;
    vector_sub(&d, b, a);
    float len = vector_length(&d);
    vector3 pa = *a;
    if (len == 0.0f) {
        *out = pa;
        return 0.0f;
    }
    vector3 u = {d.x / len, d.y / len, d.z / len};
    float s = vector_dot_difference(point, &u, &pa);
    if (s < 0.0f) s = 0.0f;
    if (s > len) s = len;
    point_along(out, &pa, &u, s);
    return s;
}
