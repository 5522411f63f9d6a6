// Intersection tests: touching rules, tolerances and the outputs written on a miss.
#include <gtest/gtest.h>

#include <cmath>

#include "core/intersect.h"
#include "core/matrix.h"

namespace {

// Compares each axis on its own, so one failure doesn't hide the others. Passing eps = 0 demands
// the exact value, which callers use where a function should hand back an input point unchanged.
void expect_vec(const vector3& v, double x, double y, double z, double eps = 1e-5)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A plane holds the points where normal · p + d = 0, and a segment is a start plus a full-length
// direction, so t runs from 0 to 1. The plain test accepts segments going from the front to the
// back, while the _hit form takes both directions.
TEST(Intersect, SegmentPlane)
{
    plane floor = {{0, 1, 0}, 0};
    float t = -1;
    vector3 on = {0, 0, 0}, in = {0, -1, 0};
    EXPECT_TRUE(intersect_segment_plane(&on, &in, &floor, &t));
    EXPECT_EQ(t, 0.0f);
    // The short move ends at y = 0.1, above the floor. The long one crosses after 0.5 of its 2
    // units, so t = 0.25.
    vector3 above = {0, 0.5f, 0}, short_dir = {0, -0.4f, 0}, long_dir = {0, -2, 0};
    EXPECT_FALSE(intersect_segment_plane(&above, &short_dir, &floor, &t));
    EXPECT_TRUE(intersect_segment_plane(&above, &long_dir, &floor, &t));
    EXPECT_FLOAT_EQ(t, 0.25f);
    vector3 below = {0, -1, 0}, up = {0, 2, 0};
    EXPECT_FALSE(intersect_segment_plane(&below, &up, &floor, &t));  // front side only

    // Filled with 9s so that values the call writes can be told from values it leaves alone.
    segment_hit hit = {{9, 9, 9}, 9};
    EXPECT_TRUE(intersect_segment_plane_hit(&hit, &below, &up, &floor));  // both sides
    EXPECT_FLOAT_EQ(hit.t, 0.5f);
    expect_vec(hit.point, 0, 0, 0);
    EXPECT_FALSE(intersect_segment_plane_hit(&hit, &above, &short_dir, &floor));
    EXPECT_FLOAT_EQ(hit.t, 1.25f);  // t is written before the range test
    vector3 along = {1, 0, 0};
    hit.t = 7;
    EXPECT_FALSE(intersect_segment_plane_hit(&hit, &above, &along, &floor));
    EXPECT_EQ(hit.t, 7.0f);  // parallel: untouched

    // Here the plane is given as a point and a normal. From y = 3 moving -4, the plane at y = 2 is
    // met at t = 1 / 4.
    vector3 pp = {0, 2, 0}, n = {0, 1, 0}, start = {0, 3, 0}, down = {0, -4, 0};
    EXPECT_TRUE(intersect_segment_point_plane(&hit, &start, &down, &pp, &n));
    EXPECT_FLOAT_EQ(hit.t, 0.25f);
    expect_vec(hit.point, 0, 2, 0);
    EXPECT_EQ(plane_point_side(&start, &n, &pp), 1);
    EXPECT_EQ(plane_point_side(&pp, &n, &pp), 0);
    EXPECT_EQ(plane_point_side(&on, &n, &pp), -1);
}

TEST(Intersect, PointInPolygon)
{
    vector3 a = {0, 0, 0}, b = {2, 0, 0}, c = {2, 2, 0}, d = {0, 2, 0};
    const vector3* quad[4] = {&a, &b, &c, &d};
    // Each point is tried with both normals, because the answer must not depend on the winding of
    // the polygon relative to its normal.
    vector3 n = {0, 0, 1}, n_down = {0, 0, -1};
    struct Case {
        vector3 p;
        bool inside;
    } cases[] = {{{1, 1, 0}, true},  {{0.5f, 1.5f, 0}, true}, {{2, 1, 0}, true},  // on an edge
                 {{0, 0, 0}, true},  {{2.1f, 1, 0}, false},   {{-0.1f, 1, 0}, false},
                 {{1, 2.5f, 0}, false}, {{1, 1, 5}, true}};  // off-plane points project
    for (const Case& cs : cases) {
        EXPECT_EQ(intersect_point_in_polygon(&cs.p, 4, quad, &n), cs.inside) << cs.p.x << "," << cs.p.y;
        EXPECT_EQ(intersect_point_in_polygon(&cs.p, 4, quad, &n_down), cs.inside);
    }
    // A vertical polygon whose first edge has no extent along u.
    vector3 w0 = {0, 0, 0}, w1 = {0, 2, 0}, w2 = {0, 2, 2};
    const vector3* wall[3] = {&w0, &w1, &w2};
    // Seen along x, the triangle covers the points with z <= y <= 2. The two probes swap y and z,
    // so one falls on each side of the slanted edge.
    vector3 nx = {1, 0, 0}, inside = {0, 1.5f, 0.5f}, outside = {0, 0.5f, 1.5f};
    EXPECT_TRUE(intersect_point_in_polygon(&inside, 3, wall, &nx));
    EXPECT_FALSE(intersect_point_in_polygon(&outside, 3, wall, &nx));
    // Two vertices enclose nothing, so the count is refused even for a point that was inside with
    // three.
    EXPECT_FALSE(intersect_point_in_polygon(&inside, 2, wall, &nx));
}

TEST(Intersect, SegmentPolygonAndLines)
{
    // The triangle covers x + z <= 2 on the floor. The first segment lands at 0.5 + 0.5 = 1,
    // inside, and the second at 1.5 + 1.5 = 3, outside.
    vector3 a = {0, 0, 0}, b = {2, 0, 0}, c = {0, 0, 2};
    plane p = {{0, 1, 0}, 0};
    line seg = {{0.5f, 1, 0.5f}, {0, -2, 0}};
    vector3 point;
    float t;
    EXPECT_TRUE(intersect_segment_polygon(&seg, &a, &b, &c, &p, &point, &t));
    expect_vec(point, 0.5, 0, 0.5);
    line miss = {{1.5f, 1, 1.5f}, {0, -2, 0}};
    EXPECT_FALSE(intersect_segment_polygon(&miss, &a, &b, &c, &p, &point, &t));
    expect_vec(point, 1.5, 0, 1.5);  // point and t are written before the polygon test
    EXPECT_FLOAT_EQ(t, 0.5f);

    // The line starts above the plane and points away from it, so the crossing lies at a negative
    // t. The _ahead form rejects that same crossing.
    line l = {{0, 5, 0}, {0, 1, 0}};
    EXPECT_TRUE(intersect_line_plane_t(&l, &p, &t));
    EXPECT_FLOAT_EQ(t, -5.0f);  // unbounded
    EXPECT_TRUE(intersect_line_plane_point(&l, &p, &point));
    expect_vec(point, 0, 0, 0);
    EXPECT_FALSE(intersect_line_plane_point_ahead(&l, &p, &point));
    line flat = {{0, 5, 0}, {1, 0, 0}};
    EXPECT_FALSE(intersect_line_plane_t(&flat, &p, &t));
    // The direction is 1 long and the triangle 3 away, so t = 3 shows that the line form has no
    // upper limit, unlike the segment form.
    line tri_line = {{0.5f, 3, 0.5f}, {0, -1, 0}};
    EXPECT_TRUE(intersect_line_triangle(&tri_line, &a, &b, &c, &p, &point, &t));
    EXPECT_FLOAT_EQ(t, 3.0f);
}

TEST(Intersect, PlanePlane)
{
    // d is the negated offset along the normal, so these are the planes x = 1, y = 2 and z = 3.
    // The resulting direction follows the cross product of the normals in argument order, and
    // swapping the planes would flip it. Each pair leaves one coordinate free, and the origin is
    // taken where that coordinate is 0.
    plane x1 = {{1, 0, 0}, -1}, y2 = {{0, 1, 0}, -2}, z3 = {{0, 0, 1}, -3};
    line out;
    ASSERT_TRUE(intersect_plane_plane(&x1, &y2, &out));
    expect_vec(out.origin, 1, 2, 0);
    expect_vec(out.dir, 0, 0, 1);
    ASSERT_TRUE(intersect_plane_plane(&x1, &z3, &out));  // line along −y crosses y = 0
    expect_vec(out.origin, 1, 0, 3);
    expect_vec(out.dir, 0, -1, 0);
    ASSERT_TRUE(intersect_plane_plane(&y2, &z3, &out));
    expect_vec(out.origin, 0, 2, 3);
    expect_vec(out.dir, 1, 0, 0);
    // Parallel planes have no single common line.
    plane x5 = {{1, 0, 0}, -5};
    EXPECT_FALSE(intersect_plane_plane(&x1, &x5, &out));
    // A tilted pair: the point lies on both planes.
    const float s = float(M_SQRT1_2);
    plane tilt = {{s, s, 0}, -2}, other = {{0, s, s}, 1};
    ASSERT_TRUE(intersect_plane_plane(&tilt, &other, &out));
    EXPECT_NEAR(vector_dot(&tilt.normal, &out.origin) + tilt.d, 0, 1e-5);
    EXPECT_NEAR(vector_dot(&other.normal, &out.origin) + other.d, 0, 1e-5);
    // The cross product of these normals is (0.5, -0.5, 0.5), about 0.866 long, so a length of 1
    // shows that the direction is normalized.
    EXPECT_NEAR(vector_length(&out.dir), 1, 1e-6);
}

TEST(Intersect, Spheres)
{
    // Centres 2 apart equal the summed radii and don't count, while 1.9 does.
    vector3 a = {0, 0, 0}, b = {2, 0, 0}, c = {1.9f, 0, 0};
    EXPECT_FALSE(intersect_spheres_overlap(&a, &b, 1, 1));  // touching is not overlapping
    EXPECT_TRUE(intersect_spheres_overlap(&a, &c, 1, 1));

    vector3 p0 = {0, 0, 0}, p1 = {10, 0, 0}, hit;
    // Half the chord is sqrt(1 - 0.81) = 0.436, so the line enters the sphere at x = 10.464, past
    // p1. The call still answers true, so a true result doesn't prove contact within the segment.
    vector3 beyond_end = {10.9f, 0.9f, 0};
    EXPECT_TRUE(intersect_segment_sphere(&hit, &p0, &p1, &beyond_end, 1));
    expect_vec(hit, 0, 0, 0);  // entry past the end, within the allowance: the hit is p0
    // Half the chord is sqrt(1 - 0.36) = 0.8, so the sphere spans x = 4.2 to 5.8. The first value
    // is the hit, and the difference is the 1.6 expected from the length function below.
    vector3 mid = {5, 0.6f, 0};
    EXPECT_TRUE(intersect_segment_sphere(&hit, &p0, &p1, &mid, 1));
    expect_vec(hit, 5 - 0.8, 0, 0);
    vector3 wide = {5, 1.0f, 0};
    EXPECT_FALSE(intersect_segment_sphere(&hit, &p0, &p1, &wide, 1));  // grazing misses
    vector3 far = {12, 0, 0};
    EXPECT_FALSE(intersect_segment_sphere(&hit, &p0, &p1, &far, 1));
    // With both ends equal there is no direction to solve along, so the answer comes down to
    // whether the point lies within the sphere.
    vector3 near0 = {0.5f, 0, 0};
    EXPECT_TRUE(intersect_segment_sphere(&hit, &p0, &p0, &near0, 1));  // zero length, inside
    EXPECT_FALSE(intersect_segment_sphere(&hit, &p0, &p0, &far, 1));

    EXPECT_NEAR(intersect_segment_sphere_length(&p0, &p1, &mid, 1), 1.6, 1e-5);
    // The sphere spans x = -2 to 2 here, but the part before p0 is cut off, leaving 2.
    vector3 at_start = {0, 0, 0};
    EXPECT_FLOAT_EQ(intersect_segment_sphere_length(&p0, &p1, &at_start, 2), 2.0f);
    EXPECT_EQ(intersect_segment_sphere_length(&p0, &p1, &wide, 1), 0.0f);
}

TEST(Intersect, RaySphere)
{
    line ray = {{0, 0, 0}, {1, 0, 0}};
    vector3 hit, centre = {5, 0, 0};
    float t = -1;
    EXPECT_TRUE(intersect_ray_sphere(&hit, &t, &ray, 10, &centre, 1));
    expect_vec(hit, 4, 0, 0);
    EXPECT_FLOAT_EQ(t, 0.4f);  // the fraction of the maximum distance
    // The entry distance is 5 - sqrt(1 - 0.64) = 4.4, beyond the maximum of 4.2. After this miss t
    // holds a raw distance rather than a fraction, so a caller must check the result before
    // reading it.
    vector3 offset = {5, 0.8f, 0};
    EXPECT_FALSE(intersect_ray_sphere(&hit, &t, &ray, 4.2f, &offset, 1));
    EXPECT_FLOAT_EQ(t, 4.4f);  // the entry distance is written past the maximum
    vector3 behind = {-0.5f, 0, 0};
    EXPECT_FALSE(intersect_ray_sphere(&hit, &t, &ray, 10, &behind, 1));  // origin inside, centre behind
    // The origin is inside this sphere as well, but its centre lies ahead, so the hit is the
    // origin itself at t = 0.
    vector3 ahead = {0.5f, 0, 0};
    EXPECT_TRUE(intersect_ray_sphere(&hit, &t, &ray, 10, &ahead, 1));
    EXPECT_EQ(t, 0.0f);
    expect_vec(hit, 0, 0, 0);
    vector3 side = {5, 1.5f, 0};
    EXPECT_FALSE(intersect_ray_sphere(&hit, &t, &ray, 10, &side, 1));
}

TEST(Intersect, SpherePlaneSweeps)
{
    plane floor = {{0, 1, 0}, 0};
    // The surface meets the floor when the centre is at y = 1, after 2 of the 4 units, so t = 0.5.
    // The hit is the contact point on the plane, not the centre at that moment.
    vector3 centre = {0, 3, 0}, down = {0, -4, 0}, hit;
    float t;
    EXPECT_TRUE(intersect_sphere_plane_sweep(&centre, &down, 1, &floor, &t, &hit));
    EXPECT_FLOAT_EQ(t, 0.5f);
    expect_vec(hit, 0, 0, 0);
    vector3 short_move = {0, -1, 0};
    EXPECT_FALSE(intersect_sphere_plane_sweep(&centre, &short_move, 1, &floor, &t, &hit));
    vector3 up = {0, 1, 0};
    EXPECT_FALSE(intersect_sphere_plane_sweep(&centre, &up, 1, &floor, &t, &hit));
    // Already overlapping from the front counts as contact at t = 0, with the centre projected
    // onto the plane.
    vector3 touching = {2, 0.5f, 0};
    EXPECT_TRUE(intersect_sphere_plane_sweep(&touching, &down, 1, &floor, &t, &hit));
    EXPECT_EQ(t, 0.0f);
    expect_vec(hit, 2, 0, 0);
    // This sphere overlaps the plane too, but its centre is behind it, so the sweep refuses it.
    vector3 under = {0, -0.5f, 0};
    EXPECT_FALSE(intersect_sphere_plane_sweep(&under, &down, 1, &floor, &t, &hit));

    // The band is the stretch of the move in which the sphere straddles the plane, with its centre
    // between y = 1 and y = -1. Moving from 3 by -4 it enters at 0.5 and leaves at 1.0, so the
    // span is 0.5.
    vector3 n = {0, 1, 0}, pp = {0, 0, 0}, contact = {9, 9, 9};
    float entry, span;
    EXPECT_TRUE(intersect_sphere_plane_band_sweep(&contact, &centre, &down, 1, &n, &pp, &entry, &span));
    EXPECT_FLOAT_EQ(entry, 0.5f);
    EXPECT_FLOAT_EQ(span, 0.5f);
    expect_vec(contact, 0, 0, 0);
    vector3 flat = {1, 0, 0};
    EXPECT_FALSE(intersect_sphere_plane_band_sweep(&contact, &centre, &flat, 1, &n, &pp, &entry, &span));
    // Ending at y = 6, the sphere never gets within its radius of the plane.
    vector3 high = {0, 10, 0};
    EXPECT_FALSE(intersect_sphere_plane_band_sweep(&contact, &high, &down, 1, &n, &pp, &entry, &span));
}

TEST(Intersect, SphereEdgeSweep)
{
    // The edge is 20 long and the sphere has radius 1. A contact may lie on the edge's interior or
    // at one of its ends, and the cases cover both. For the run along the edge, the gap from -12
    // to -10 less the radius is 1 of 4 units, hence t = 0.25.
    vector3 a = {-10, 0, 0}, b = {10, 0, 0}, hit;
    float t;
    struct Case {
        vector3 start, dir;
        bool result;
        float t;
        vector3 hit;
    } cases[] = {
        {{0, 3, 0}, {0, -4, 0}, true, 0.5f, {0, 0, 0}},               // straight at the edge
        {{0, 0.97f, 0}, {0, -1, 0}, true, 0.000001f, {0, 0, 0}},     // slight overlap (root −0.03)
        {{0, 3, 0}, {0, -1, 0}, false, 0, {}},                        // stops short
        {{0, 3, 0}, {0, 4, 0}, false, 0, {}},                         // moving away
        {{14, 3, 0}, {0, -4, 0}, false, 0, {}},                       // past the far end
        {{-12, 0, 0}, {4, 0, 0}, true, 0.25f, {-10, 0, 0}},          // along the edge: the first end
        {{-12, 3, 0}, {0, -4, 0}, false, 0, {}},                      // beside the first end, never within r
    };
    for (const Case& c : cases) {
        bool r = intersect_sphere_edge_sweep(&hit, &c.start, &c.dir, 1, &a, &b, &t, 2.0f);
        EXPECT_EQ(r, c.result) << c.start.x << "," << c.start.y;
        // The outputs are compared only on an expected hit, since the miss rows hold placeholders
        // for them.
        if (r && c.result) {
            EXPECT_NEAR(t, c.t, 1e-6);
            expect_vec(hit, c.hit.x, c.hit.y, c.hit.z);
        }
    }
    vector3 s = {0, 3, 0}, d = {0, -4, 0};
    // The contact is at t = 0.5, so a limit of 0.5 rejects it and 0.51 lets it through. This lets
    // a caller pass the best time so far and have equal times ignored.
    EXPECT_FALSE(intersect_sphere_edge_sweep(&hit, &s, &d, 1, &a, &b, &t, 0.5f));  // limit is exclusive
    EXPECT_TRUE(intersect_sphere_edge_sweep(&hit, &s, &d, 1, &a, &b, &t, 0.51f));

    // A square of edges: the sphere meets the nearest edge first.
    vector3 v0 = {0, 0, 0}, v1 = {4, 0, 0}, v2 = {4, 0, 4}, v3 = {0, 0, 4};
    const vector3* ring[4] = {&v0, &v1, &v2, &v3};
    // The centre starts at z = -3 and touches the edge on z = 0 when it reaches z = -1, after 2 of
    // 4 units. The two side edges stay 2 away, outside the radius. The leading vector and the
    // trailing -1 are the output fields contact and t.
    sphere_edges_sweep sweep = {{0, 0, 0}, {2, 0, -3}, {0, 0, 4}, 1, 4, ring, -1};
    EXPECT_TRUE(intersect_sphere_polygon_edges_sweep(&sweep));
    EXPECT_NEAR(sweep.t, 0.5, 1e-5);
    expect_vec(sweep.contact, 2, 0, 0);
    sphere_edges_sweep away = {{0, 0, 0}, {2, 0, -3}, {0, 0, -4}, 1, 4, ring, -1};
    EXPECT_FALSE(intersect_sphere_polygon_edges_sweep(&away));
}

TEST(Intersect, SphereViewCone)
{
    // The eye is 2 from a sphere of radius 1, so the cone's half-angle is asin(1/2) = 30 degrees,
    // and the function returns the full 60. The circle where the cone touches the sphere has
    // radius sqrt(3) / 2, and its plane is r * r / distance = 0.5 from the centre.
    vector3 eye = {0, 0, 0}, centre = {0, 0, 2};
    float radius, angle, offset;
    ASSERT_TRUE(math_sphere_view_cone(&eye, &centre, 1, &radius, &angle, &offset));
    EXPECT_NEAR(angle, M_PI / 3, 1e-5);  // half-angle asin(1/2)
    EXPECT_NEAR(radius, std::sqrt(3.0) / 2, 1e-6);
    EXPECT_NEAR(offset, 0.5, 1e-6);
    // At radius 2 the eye is exactly on the surface, which already counts as inside. An eye at the
    // centre and a zero radius are refused as well.
    EXPECT_FALSE(math_sphere_view_cone(&eye, &centre, 2, &radius, &angle, &offset));  // eye inside
    EXPECT_FALSE(math_sphere_view_cone(&eye, &eye, 1, &radius, &angle, &offset));
    EXPECT_FALSE(math_sphere_view_cone(&eye, &centre, 0, &radius, &angle, &offset));
}

TEST(Intersect, BoxTestsAndOutcodes)
{
    // c0 starts 0.01 past a1 on x, enough to separate the boxes, while b0 shares the face at x =
    // 1.
    vector3 a0 = {0, 0, 0}, a1 = {1, 1, 1}, b0 = {1, 0, 0}, b1 = {2, 1, 1}, c0 = {1.01f, 0, 0}, c1 = {2, 1, 1};
    EXPECT_TRUE(intersect_box_box(&a0, &a1, &b0, &b1));  // touching overlaps
    EXPECT_FALSE(intersect_box_box(&a0, &a1, &c0, &c1));
    vector3 face = {1, 0.5f, 0}, out = {1.0001f, 0.5f, 0.5f};
    EXPECT_TRUE(box_contains_point(&face, &a0, &a1));
    EXPECT_FALSE(box_contains_point(&out, &a0, &a1));
    EXPECT_TRUE(box_expanded_contains_point(&out, 0.001f, &a0, &a1));

    struct Case {
        vector3 p;
        int code;
    } cases[] = {{{0.5f, 0.5f, 0.5f}, 0}, {{1, 1, 1}, 0},      {{2, 0.5f, 0.5f}, 0x01}, {{-1, 0.5f, 0.5f}, 0x02},
                 {{0.5f, 2, 0.5f}, 0x04}, {{0.5f, -1, 0.5f}, 0x08}, {{0.5f, 0.5f, 2}, 0x20}, {{0.5f, 0.5f, -1}, 0x10},
                 {{2, -1, 2}, 0x29}};
    for (const Case& c : cases) EXPECT_EQ(box_outcode(&a0, &a1, &c.p), c.code);
    // Each bit stands alone: an empty (inverted) box puts a point beyond both faces of each axis.
    vector3 empty_min = {1, 1, 1}, empty_max = {0, 0, 0}, mid = {0.5f, 0.5f, 0.5f};
    EXPECT_EQ(box_outcode(&empty_min, &empty_max, &mid), 0x3F);

    matrix3 m;
    vector3 y = {0, 1, 0}, centre = {5, 0, 0}, size = {2, 2, 2};
    matrix_from_axis_angle(&m, &y, float(M_PI / 4));
    vector3 toward_corner = {5 + 1.35f, 0, 0};
    EXPECT_TRUE(obox_contains_point(&toward_corner, &centre, &m, &size));  // the corner lies 1.414 out
    // Turned by 45 degrees, the offset of 1.5 becomes about 1.061 on each of two box axes. That is
    // beyond the half size of 1 but within 1.1 once the box is grown by 0.1.
    vector3 off = {5 + 1.5f, 0, 0};
    EXPECT_FALSE(obox_contains_point(&off, &centre, &m, &size));
    EXPECT_TRUE(obox_expanded_contains_point(&off, 0.1f, &centre, &m, &size));
}

TEST(Intersect, SegmentBox)
{
    vector3 mn = {0, 0, 0}, mx = {1, 1, 1}, hit;
    vector3 outside = {-1, 0.5f, 0.5f}, inside = {0.5f, 0.5f, 0.5f}, beyond = {2, 0.5f, 0.5f};
    // An end inside the box takes precedence over the face crossing, so the hit is not the entry
    // at x = 0. Callers that need the surface point must use the face version tested below.
    EXPECT_TRUE(intersect_segment_box(&mn, &mx, &outside, &inside, &hit));
    expect_vec(hit, 0.5, 0.5, 0.5, 0);  // p1 inside is returned itself
    EXPECT_TRUE(intersect_segment_box(&mn, &mx, &inside, &beyond, &hit));
    expect_vec(hit, 0.5, 0.5, 0.5, 0);
    EXPECT_TRUE(intersect_segment_box(&mn, &mx, &outside, &beyond, &hit));
    expect_vec(hit, 0, 0.5, 0.5);
    vector3 o2 = {-1, 3, 0.5f}, e2 = {2, 3, 0.5f};
    EXPECT_FALSE(intersect_segment_box(&mn, &mx, &o2, &e2, &hit));  // both above
    vector3 o3 = {-1, 2, 0.5f}, e3 = {2, -1, 0.5f};  // diagonal through the box, entering on x = 0 at y = 1
    EXPECT_TRUE(intersect_segment_box(&mn, &mx, &o3, &e3, &hit));
    expect_vec(hit, 0, 1, 0.5);
    // At x = 0 the segment is at t = 0.2 and y = 2.2, above the box. At y = 1 it is at t = 0.5 and
    // x = 0.3, which lies on the top face.
    vector3 o4 = {-0.2f, 3, 0.5f}, e4 = {0.8f, -1, 0.5f};  // the x face misses, the y face takes it
    EXPECT_TRUE(intersect_segment_box(&mn, &mx, &o4, &e4, &hit));
    expect_vec(hit, 0.3, 1, 0.5);
    vector3 o5 = {-1, -1, 0.5f}, e5 = {-0.5f, 3, 0.5f};  // passes beside the box
    EXPECT_FALSE(intersect_segment_box(&mn, &mx, &o5, &e5, &hit));
}

TEST(Intersect, SegmentBoxFace)
{
    vector3 mn = {0, 0, 0}, mx = {1, 1, 1}, hit, normal;
    float t = -1;
    vector3 inside = {0.5f, 0.5f, 0.5f}, beyond = {0.5f, 3, 0.5f};
    // A start inside returns false yet still writes the point and a normal, the latter being the
    // normalized direction. With no length there is no direction, so the normal falls back to (1,
    // 0, 0).
    EXPECT_FALSE(intersect_segment_box_face(&mn, &mx, &inside, &beyond, &hit, &normal, &t));
    expect_vec(hit, 0.5, 0.5, 0.5, 0);
    expect_vec(normal, 0, 1, 0);  // the segment's direction
    EXPECT_FALSE(intersect_segment_box_face(&mn, &mx, &inside, &inside, &hit, &normal, &t));
    expect_vec(normal, 1, 0, 0);

    vector3 above = {0.5f, 3, 0.5f}, below = {0.5f, -1, 0.5f};
    EXPECT_TRUE(intersect_segment_box_face(&mn, &mx, &above, &below, &hit, &normal, &t));
    expect_vec(hit, 0.5, 1, 0.5);
    expect_vec(normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(t, 0.5f);
    // Unlike intersect_segment_box, this reports the entry face even though the far end is inside:
    // 1 of the 1.5 units gives t = 2/3, and the normal faces back toward the start.
    vector3 left = {-1, 0.5f, 0.25f};
    EXPECT_TRUE(intersect_segment_box_face(&mn, &mx, &left, &inside, &hit, &normal, &t));
    expect_vec(normal, -1, 0, 0);
    EXPECT_FLOAT_EQ(t, 2.0f / 3.0f);
}

TEST(Intersect, OrientedBoxSegmentsAndSlabs)
{
    matrix3 m;
    vector3 y = {0, 1, 0}, centre = {5, 0, 0}, size = {2, 2, 2}, hit;
    matrix_from_axis_angle(&m, &y, float(M_PI / 4));
    vector3 p0 = {0, 0, 0}, p1 = {10, 0, 0};
    EXPECT_TRUE(intersect_segment_obox(&centre, &m, &size, &p0, &p1, &hit));
    expect_vec(hit, 5 - std::sqrt(2.0), 0, 0);  // the rotated box presents a corner
    // Passes at y = 2, above the box top at y = 1, which the turn about y leaves unchanged.
    vector3 q0 = {0, 2, 0}, q1 = {10, 2, 0};
    EXPECT_FALSE(intersect_segment_obox(&centre, &m, &size, &q0, &q1, &hit));

    vector3 mn = {0, 0, 0}, mx = {1, 1, 1}, origin = {-1, 0.5f, 0.5f}, dir = {1, 0, 0};
    EXPECT_TRUE(intersect_ray_box_slabs(&mn, &mx, &origin, &dir, &hit));
    expect_vec(hit, 0, 0.5, 0.5);
    vector3 inside = {0.5f, 0.5f, 0.5f};
    EXPECT_TRUE(intersect_ray_box_slabs(&mn, &mx, &inside, &dir, &hit));
    expect_vec(hit, 0.5, 0.5, 0.5, 0);
    vector3 back = {-1, 0, 0};
    EXPECT_FALSE(intersect_ray_box_slabs(&mn, &mx, &origin, &back, &hit));
    // The x slab is entered at t = 1 and the y slab at t = 2/3. The ray is inside only once both
    // are entered, so the larger value wins, giving y = -1 + 1.5 = 0.5.
    vector3 corner = {-1, -1, 0.5f}, diag = {1, 1.5f, 0};  // x slab farther: enters at x = 0, y = 0.5
    EXPECT_TRUE(intersect_ray_box_slabs(&mn, &mx, &corner, &diag, &hit));
    expect_vec(hit, 0, 0.5, 0.5);

    // The direction is 1 long while the corner is about 3.586 away, so the direction's length does
    // not bound this test.
    line l = {{0, 0, 0}, {1, 0, 0}};
    EXPECT_TRUE(intersect_segment_obox_slabs(&l, &centre, &m, &size, &hit));
    expect_vec(hit, 5 - std::sqrt(2.0), 0, 0, 1e-4);
}

TEST(Intersect, OrientedBoxPairs)
{
    matrix3 rot;
    // The result is 0 for overlap, otherwise the number of the axis that separates the boxes.
    // Sizes are half extents here. On x the first box reaches 1 and the turned one 2 * 0.707 =
    // 1.414, together 2.414, so 2.5 is apart on axis 1 and 2.3 overlaps.
    vector3 z = {0, 0, 1}, unit = {1, 1, 1};
    matrix_from_axis_angle(&rot, &z, float(M_PI / 4));
    vector3 apart = {2.5f, 0, 0}, close = {2.3f, 0, 0};
    EXPECT_EQ(intersect_obox_obox(&rot, &apart, &unit, &unit), 1);
    EXPECT_EQ(intersect_obox_obox(&rot, &close, &unit, &unit), 0);
    vector3 stick = {0.1f, 5, 0.1f}, diagonal = {3, 3, 0};
    // rot's rows are b's axes: right (0.707, 0.707, 0) is a separating axis, the 4th.
    EXPECT_EQ(intersect_obox_obox(&rot, &diagonal, &unit, &stick), 4);
    matrix3 id;
    matrix_identity(&id);
    // Touching at 1 + 1 = 2 counts as overlap, and 2.5 along z separates on the third axis.
    vector3 touching = {2, 0, 0}, above = {0, 0, 2.5f};
    EXPECT_EQ(intersect_obox_obox(&id, &touching, &unit, &unit), 0);
    EXPECT_EQ(intersect_obox_obox(&id, &above, &unit, &unit), 3);
}

TEST(Intersect, ClosestPointsAndTwoDSegments)
{
    line l = {{0, 0, 0}, {1, 0, 0}};
    vector3 p = {3, 4, 0}, out;
    EXPECT_FLOAT_EQ(vector_closest_on_line(&p, &l, &out), 3.0f);
    expect_vec(out, 3, 0, 0);
    vector3 behind = {-3, 1, 0};
    EXPECT_FLOAT_EQ(vector_closest_on_line(&behind, &l, &out), -3.0f);
    vector3 a = {0, 0, 0}, b = {0, 0, 4};
    // The projection falls at z = 6 and is clamped to the end. The return value is a distance
    // along the segment, 4 here, and not a 0 to 1 fraction.
    vector3 q = {1, 0, 6};
    EXPECT_FLOAT_EQ(vector_closest_on_segment(&q, &a, &b, &out), 4.0f);
    expect_vec(out, 0, 0, 4);
    EXPECT_EQ(vector_closest_on_segment(&q, &a, &a, &out), 0.0f);
    expect_vec(out, 0, 0, 0, 0);

    vector2 s0 = {0, 0}, s1 = {2, 2};
    EXPECT_TRUE(intersect_segments_2d(&s0, &s1, 0, 2, 2, 0));
    EXPECT_FALSE(intersect_segments_2d(&s0, &s1, 0, 1, 2, 3));   // parallel
    // The lines meet at (3, 3), past s1 at (2, 2).
    EXPECT_FALSE(intersect_segments_2d(&s0, &s1, 3, 0, 3, 5));   // the lines cross beyond a's end
    EXPECT_TRUE(intersect_segments_2d(&s0, &s1, 2, 2, 3, 0));    // sharing an end point
}

TEST(Intersect, QuadAndParallelogram)
{
    vector3 v1 = {0, 0, 0}, v2 = {1, 0, 0}, v3 = {1, 0, 1}, v4 = {0, 0, 1}, point;
    float u;
    line down = {{0.5f, 2, 0.5f}, {0, -1, 0}};
    ASSERT_TRUE(intersect_line_quad(&down, &v1, &v2, &v3, &v4, &point, &u));
    expect_vec(point, 0.5, 0, 0.5);
    EXPECT_NEAR(u, 0.5, 1e-6);
    line off = {{0.25f, 2, 0.25f}, {0, -1, 0}};
    ASSERT_TRUE(intersect_line_quad(&off, &v1, &v2, &v3, &v4, &point, &u));
    EXPECT_NEAR(u, 0.375, 1e-6);  // mean of 0.25 along v1→v3 and 0.5 along v2→v4
    line outside = {{3, 2, 3}, {0, -1, 0}};
    EXPECT_FALSE(intersect_line_quad(&outside, &v1, &v2, &v3, &v4, &point, &u));

    line seg = {{1, 1.5f, 5}, {0, 0, -10}};
    // The edge and q span a 2 by 3 rectangle on z = 0. The hit at (1, 1.5) is halfway along both
    // sides, so each fraction is 0.5.
    line corner_edge = {{0, 0, 0}, {2, 0, 0}};
    vector3 q = {0, 3, 0}, hit;
    float across, along;
    ASSERT_TRUE(intersect_segment_parallelogram(&seg, &corner_edge, &q, &hit, &across, &along));
    expect_vec(hit, 1, 1.5, 0);
    EXPECT_NEAR(across, 0.5, 1e-6);
    EXPECT_NEAR(along, 0.5, 1e-6);
    // Stops at z = 3, before the plane. The next segment does reach the plane, but at x = 3,
    // beyond the 2-long side.
    line short_seg = {{1, 1.5f, 5}, {0, 0, -2}};
    EXPECT_FALSE(intersect_segment_parallelogram(&short_seg, &corner_edge, &q, &hit, &across, &along));
    line beside = {{3, 1.5f, 5}, {0, 0, -10}};
    EXPECT_FALSE(intersect_segment_parallelogram(&beside, &corner_edge, &q, &hit, &across, &along));
}

}  // namespace
