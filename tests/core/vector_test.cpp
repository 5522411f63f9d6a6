// Vector operations against hand-derived values and double-precision references.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/random.h"
#include "core/vector.h"

namespace {

// Compares each component with an absolute tolerance. An eps of 0 demands exact equality, which
// the fallback tests use.
void expect_near(const vector3& v, double x, double y, double z, double eps = 1e-5)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Right-hand rotation of d about unit k by phi (Rodrigues), in double.
void rodrigues(const double d[3], const double k[3], double phi, double out[3])
{
    double c = std::cos(phi), s = std::sin(phi);
    // The part along k is kept, and the rest turns in the plane spanned by d and k × d; k must
    // have length 1. With k = (0,1,0), d = (0,0,1) and phi = 90°, kd is 0 and k × d is (1,0,0), so
    // the result is (1,0,0).
    double kd = k[0] * d[0] + k[1] * d[1] + k[2] * d[2];
    double kx[3] = {k[1] * d[2] - k[2] * d[1], k[2] * d[0] - k[0] * d[2], k[0] * d[1] - k[1] * d[0]};
    for (int i = 0; i < 3; i++) out[i] = d[i] * c + kx[i] * s + k[i] * kd * (1 - c);
}

TEST(Vector, NormaliseThresholdsAndFallbacks)
{
    // A length of 5e-7 is under the threshold, so the in-place call leaves the vector exactly as
    // it was.
    vector3 tiny = {0.0000005f, 0.0f, 0.0f};
    vector_normalize(&tiny);
    EXPECT_EQ(tiny.x, 0.0000005f);

    vector3 v = {3.0f, 4.0f, 0.0f};
    EXPECT_FLOAT_EQ(vector_normalize_get_length(&v), 5.0f);
    expect_near(v, 0.6, 0.8, 0.0);

    vector3 nan_v = {NAN, 1.0f, 0.0f};
    EXPECT_EQ(vector_normalize_get_length(&nan_v), 0.0f);  // a NaN length counts as 0
    // The vector must not be divided by the NaN length, so its finite component survives.
    EXPECT_EQ(nan_v.y, 1.0f);

    tiny = {0.0000005f, 0.0f, 0.0f};
    EXPECT_EQ(vector_normalize_get_length(&tiny), 0.0f);

    vector3 zero = {0.0f, 0.0f, 0.0f};
    // The fallback for a zero vector is the x axis, and the length reported is 1, that of the
    // fallback, not 0.
    EXPECT_EQ(vector_normalize_safe_get_length(&zero), 1.0f);
    expect_near(zero, 1.0, 0.0, 0.0, 0.0);

    vector3 out;
    // The copying form writes a zero vector for an input this short, while the in-place form above
    // keeps the input.
    vector3 small = {0.0000005f, 0.0f, 0.0f};
    vector_normalized_copy(&small, &out);
    EXPECT_TRUE(vector_is_zero(&out));
    vector3 z0 = {0.0f, 0.0f, 0.0f};
    vector_normalized_copy_safe(&z0, &out);
    expect_near(out, 1.0, 0.0, 0.0, 0.0);
    vector_normalized_copy_safe(&small, &out);  // only exactly 0 takes the fallback
    expect_near(out, 1.0, 0.0, 0.0);
}

TEST(Vector, ApproximateLengthValuesAndBounds)
{
    vector3 a = {3.0f, 4.0f, 0.0f}, b = {1.0f, 1.0f, 1.0f}, c = {0.0f, -4.0f, 3.0f};
    // The expected values fit largest + 3/8 middle + 3/16 smallest: 4 + 1.125 = 5.125 and 1 +
    // 0.375 + 0.1875 = 1.5625. The third vector shows that sign and component order do not matter.
    EXPECT_FLOAT_EQ(vector_approx_length(&a), 5.125f);
    EXPECT_FLOAT_EQ(vector_approx_length(&b), 1.5625f);
    EXPECT_FLOAT_EQ(vector_approx_length(&c), 5.125f);
    // The fixed seed makes the 2000 samples repeatable. The ratio is taken against a
    // double-precision length, so the bounds measure the approximation and not float rounding.
    zq2::srand(7);
    for (int i = 0; i < 2000; i++) {
        vector3 v = {rand_float(-10, 10), rand_float(-10, 10), rand_float(-10, 10)};
        double exact = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
        double ratio = vector_approx_length(&v) / exact;
        EXPECT_GT(ratio, 0.89);
        EXPECT_LT(ratio, 1.10);
    }
}

TEST(Vector, NearlyEqualIsStrict)
{
    // b differs from a by 0.00005 and c by 0.0002, so the tolerance lies between the two.
    vector3 a = {1.0f, 2.0f, 3.0f}, b = {1.00005f, 2.0f, 3.0f}, c = {1.0f, 2.0f, 3.0002f};
    EXPECT_TRUE(vector_nearly_equal(&a, &b));
    EXPECT_FALSE(vector_nearly_equal(&a, &c));
}

TEST(Vector, DominantAxisTable)
{
    // For each axis, turning the normal's sign round swaps u and v: (0,0,2) gives 1, 0 and
    // (0,0,-2) gives 0, 1. Ties go to the later axis.
    struct Case {
        vector3 n;
        int axis, u, v;
    } cases[] = {
        {{1, 1, 0}, 1, 0, 2},    // tie x/y goes to y
        {{0, 0, -2}, 2, 0, 1},   {{0, 0, 2}, 2, 1, 0},  {{3, 1, 1}, 0, 2, 1},  {{-3, 1, 1}, 0, 1, 2},
        {{0, -1, 0.5f}, 1, 2, 0}, {{1, 1, 1}, 2, 1, 0},  // three-way tie goes to z
        {{2, 0, 2}, 2, 1, 0},
    };
    for (const Case& c : cases) {
        int axis, u, v;
        vector_dominant_axis(&c.n, &axis, &u, &v);
        EXPECT_EQ(axis, c.axis) << c.n.x << "," << c.n.y << "," << c.n.z;
        EXPECT_EQ(u, c.u);
        EXPECT_EQ(v, c.v);
    }
}

TEST(Vector, SignedHorizontalAngle)
{
    vector3 a = {1, 0, 0}, b = {-1, 0, 0.001f};
    EXPECT_NEAR(vector_signed_horizontal_angle(&a, &b), M_PI / 2, 1e-6);  // clamped at 90°
    // g lies 0.3 rad from +z towards +x, and its height of 5 must not count. Turning from +z to +x
    // is negative, and swapping the arguments flips the sign.
    vector3 f = {0, 0, 1}, g = {std::sin(0.3f), 5.0f, std::cos(0.3f)};
    EXPECT_NEAR(vector_signed_horizontal_angle(&f, &g), -0.3, 1e-4);
    EXPECT_NEAR(vector_signed_horizontal_angle(&g, &f), 0.3, 1e-4);
    vector3 up = {0, 1, 0};
    EXPECT_EQ(vector_signed_horizontal_angle(&up, &f), 0.0f);  // no horizontal part
    EXPECT_EQ(vector_signed_horizontal_angle(&f, &f), 0.0f);
}

TEST(Vector, SignedVerticalAngle)
{
    matrix3 m;
    matrix_identity(&m);
    // With the identity matrix, b rises 0.5 over a forward distance of 1, which is atan(0.5),
    // about 0.464 rad. Upward is positive, downward negative, and a zero vector gives 0.
    vector3 a = {0, 0, 1}, b = {0, 0.5f, 1};
    EXPECT_NEAR(vector_signed_vertical_angle(&a, &b, &m), std::atan(0.5), 1e-5);
    vector3 d = {0, -0.5f, 1};
    EXPECT_NEAR(vector_signed_vertical_angle(&a, &d, &m), -std::atan(0.5), 1e-5);
    vector3 zero = {0, 0, 0};
    EXPECT_EQ(vector_signed_vertical_angle(&zero, &b, &m), 0.0f);
}

TEST(Vector, RotateAboutAxisMatchesRodrigues)
{
    // Fixes the direction of turn: a quarter turn about +y takes +z to -x, the opposite of the
    // right-hand rule. The reference below is given the negated angle for this reason.
    vector3 p = {0, 0, 1}, y = {0, 1, 0}, zero = {0, 0, 0}, out;
    vector_rotate_about_axis(&out, &p, float(M_PI / 2), &zero, &y);
    expect_near(out, -1, 0, 0);
    vector3 x = {1, 0, 0};
    vector_rotate_about_axis(&out, &x, 0.7f, &zero, &y);
    expect_near(out, std::cos(0.7), 0, std::sin(0.7));

    // Several axes, such as (1,1,1), are not unit length, and two pivots are away from the origin.
    // The function must normalise the axis itself and turn about the pivot.
    struct Case {
        vector3 point, pivot, axis;
        float angle;
    } cases[] = {
        {{1, 2, 3}, {0, 0, 0}, {0, 0, 1}, 0.5f},
        {{1, 2, 3}, {4, -1, 2}, {1, 1, 1}, -2.0f},
        {{-3, 0.5f, 2}, {1, 1, 1}, {0, -1, 0}, 3.0f},
        {{2, 2, 2}, {0, 0, 0}, {0.2f, -0.9f, 0.1f}, 1.2f},
    };
    for (const Case& c : cases) {
        vector_rotate_about_axis(&out, &c.point, c.angle, &c.pivot, &c.axis);
        // The reference needs a unit axis and a point relative to the pivot, so both are prepared
        // here in double and the pivot is added back in the comparison.
        double len = std::sqrt(double(c.axis.x) * c.axis.x + double(c.axis.y) * c.axis.y +
                               double(c.axis.z) * c.axis.z);
        double k[3] = {c.axis.x / len, c.axis.y / len, c.axis.z / len};
        double d[3] = {c.point.x - double(c.pivot.x), c.point.y - double(c.pivot.y), c.point.z - double(c.pivot.z)};
        double r[3];
        rodrigues(d, k, -c.angle, r);  // by −angle in the right-hand sense
        expect_near(out, r[0] + c.pivot.x, r[1] + c.pivot.y, r[2] + c.pivot.z, 2e-5);
    }
}

TEST(Vector, RotateTowardTurnsByFraction)
{
    // The inputs have lengths 2 and 3 but the result has length 1. Half of the 90° between them is
    // 45°, so both components are about 0.707.
    vector3 from = {2, 0, 0}, to = {0, 0, 3}, out;
    vector_rotate_toward(&out, &from, &to, 0.5f);
    expect_near(out, std::sqrt(0.5), 0, std::sqrt(0.5));
    vector_rotate_toward(&out, &from, &to, 1.0f);
    expect_near(out, 0, 0, 1);
}

TEST(Vector, MatrixProductsAndPoints)
{
    matrix3 m;
    matrix_from_angles(&m, 0.4f, -0.3f, 1.1f);
    vector3 v = {1, -2, 0.5f}, w, back;
    vector_mul_matrix(&v, &w, &m);
    // The expected value is v.x * right + v.y * up + v.z * forward. For a pure rotation the
    // transpose is the inverse, so the next product must bring v back.
    expect_near(w, v.x * m.right.x + v.y * m.up.x + v.z * m.forward.x,
                v.x * m.right.y + v.y * m.up.y + v.z * m.forward.y, v.x * m.right.z + v.y * m.up.z + v.z * m.forward.z);
    vector_mul_matrix_transpose(&w, &back, &m);
    expect_near(back, 1, -2, 0.5);
    // The point is changed in place: rotated first, then moved by the origin. The reverse call
    // must undo these in the opposite order to reach the start again.
    vector3 origin = {10, 20, 30}, p = v;
    vector_local_to_world_point(&p, &origin, &m);
    expect_near(p, w.x + 10, w.y + 20, w.z + 30);
    vector_world_to_local_point(&p, &origin, &m);
    expect_near(p, 1, -2, 0.5);
}

TEST(Vector, FaceNormalAndProjections)
{
    // The order of the corners sets the direction: (b - a) × (c - a) = (1,0,0) × (1,1,0) =
    // (0,0,1). For the larger triangle the cross product has length 4, and the unit form must
    // bring it to 1.
    vector3 a = {0, 0, 0}, b = {1, 0, 0}, c = {1, 1, 0}, n;
    vector_face_normal(&n, &a, &b, &c);
    expect_near(n, 0, 0, 1);
    vector3 big_b = {2, 0, 0}, big_c = {2, 2, 0};
    vector_unit_face_normal(&n, &a, &big_b, &big_c);
    expect_near(n, 0, 0, 1);

    // The plane is y = 2, so only the height changes, from 5 to 2. Projecting onto up gives
    // (0,5,0) and rejecting gives (3,0,7), which add up to the point.
    vector3 point = {3, 5, 7}, up = {0, 1, 0}, pp = {0, 2, 0}, out;
    vector_project_point_on_plane(&out, &point, &up, &pp);
    expect_near(out, 3, 2, 7);
    EXPECT_FLOAT_EQ(vector_project_onto(&out, &point, &up), 5.0f);
    expect_near(out, 0, 5, 0);
    vector_reject(&out, &point, &up);
    expect_near(out, 3, 0, 7);
    vector3 p1 = {4, 0, 0}, p2 = {1, 0, 0};
    // The direction runs from the second point to the first, and the return value is their
    // distance, 4 - 1 = 3. vector_dot_direction takes them the other way round, start before end.
    EXPECT_FLOAT_EQ(vector_direction_to(&out, &p1, &p2), 3.0f);
    expect_near(out, 1, 0, 0);
    EXPECT_FLOAT_EQ(vector_dot_direction(&point, &p2, &p1), 3.0f);
}

TEST(Vector, SignedAngleAboutAxis)
{
    // The axis of length 5 must not scale the angle, and reversing the axis flips the sign. With
    // equal vectors rounding could carry a cosine above 1, so the result is checked for NaN.
    vector3 a = {1, 0, 0}, b = {0, 1, 0}, z = {0, 0, 5}, nz = {0, 0, -1};
    EXPECT_NEAR(vector_signed_angle_about_axis(&a, &b, &z), M_PI / 2, 1e-6);
    EXPECT_NEAR(vector_signed_angle_about_axis(&a, &b, &nz), -M_PI / 2, 1e-6);
    EXPECT_FALSE(std::isnan(vector_signed_angle_about_axis(&a, &a, &z)));
}

TEST(Vector, RandomDirections)
{
    zq2::srand(99);
    vector3 axis = {0, 0.6f, 0.8f};
    for (int i = 0; i < 500; i++) {
        vector3 v;
        vector_random_unit(&v);
        EXPECT_NEAR(vector_length(&v), 1.0, 1e-5);
        // The number is the smallest cosine allowed, not an angle: 0.5 keeps z within 60° of the
        // axis. The general form uses the unit axis (0, 0.6, 0.8) and a small allowance for
        // rounding.
        vector_random_in_cone_z(&v, 0.5f);
        EXPECT_GE(v.z, 0.5f);
        EXPECT_NEAR(vector_length(&v), 1.0, 1e-5);
        vector_random_in_cone(&v, &axis, 0.9f);
        EXPECT_GE(vector_dot(&v, &axis), 0.9f - 1e-5f);
    }
}

TEST(Vector, BoundingSphereHoldsEveryPoint)
{
    // Two points give the exact sphere: the centre is midway at x = 1 and the radius is half of 4.
    vector3 pair[2] = {{-1, 0, 0}, {3, 0, 0}}, centre;
    float r;
    points_bounding_sphere(pair, 2, &centre, &r);
    expect_near(centre, 1, 0, 0);
    EXPECT_FLOAT_EQ(r, 2.0f);

    zq2::srand(3);
    vector3 pts[40];
    for (auto& p : pts) p = {rand_float(-5, 5), rand_float(-1, 1), rand_float(0, 8)};
    points_bounding_sphere(pts, 40, &centre, &r);
    // Checks only that every point is inside, with a little slack for rounding, not that the
    // sphere is the smallest possible.
    for (const auto& p : pts) EXPECT_LE(vector_distance(&p, &centre), r * 1.0001f + 1e-5f);

    // With no points the radius must come out as 0.
    points_bounding_sphere(pts, 0, &centre, &r);
    EXPECT_EQ(r, 0.0f);
}

TEST(Vector, PolygonAreaAndCentroid)
{
    vector3 square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, c;
    EXPECT_FLOAT_EQ(polygon_area_centroid(4, square, &c), 4.0f);
    expect_near(c, 1, 1, 0);
    // A concave outline: a 2 by 1 bar plus a unit square. The area is 3, and x of the centroid is
    // (2 * 1 + 1 * 0.5) / 3 = 5/6, with y the same.
    vector3 l_shape[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
    EXPECT_FLOAT_EQ(polygon_area_centroid(6, l_shape, &c), 3.0f);
    expect_near(c, 5.0 / 6.0, 5.0 / 6.0, 0);
    // Points on one line have no area to divide by, so the centroid must still be a number.
    vector3 line_pts[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(polygon_area_centroid(3, line_pts, &c), 0.0f);
    EXPECT_FALSE(std::isnan(c.x));
}

TEST(Vector, SegmentClosestPoint)
{
    vector3 a = {0, 0, 0}, b = {10, 0, 0}, out;
    // d2 is a squared distance. For (-2,0,1) the nearest point is clamped to the start, giving 4 +
    // 1 = 5; for (12,1,0) it is clamped to the end, again 4 + 1 = 5.
    struct Case {
        vector3 p;
        double x, d2;
    } cases[] = {{{5, 3, 0}, 5, 9}, {{-2, 0, 1}, 0, 5}, {{12, 1, 0}, 10, 5}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(segment_closest_point(&c.p, &a, &b, &out), float(c.d2));
        expect_near(out, c.x, 0, 0);
    }
    vector3 p = {1, 1, 0};
    EXPECT_FLOAT_EQ(segment_closest_point(&p, &a, &a, &out), 2.0f);  // a point segment
    expect_near(out, 0, 0, 0);
}

TEST(Vector, TwoFloatVectors)
{
    vector2 z = {0, 0};
    // As with three components, a zero vector becomes the x axis and the length returned is 1.
    EXPECT_EQ(vector2_normalize(&z), 1.0f);
    EXPECT_EQ(z.x, 1.0f);
    EXPECT_EQ(z.y, 0.0f);
    vector2 v = {3, 4};
    EXPECT_FLOAT_EQ(vector2_normalize(&v), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    vector2 a = {0, 0}, b = {4, 0}, p = {2, 3}, out;
    EXPECT_FLOAT_EQ(vector2_line_distance_squared(&p, &a, &b), 9.0f);
    vector2 far = {7, -1};
    // The nearest point is clamped to the end (4,0), so the squared distance is 3 * 3 + 1 * 1 =
    // 10.
    EXPECT_FLOAT_EQ(vector2_segment_closest_point(&far, &a, &b, &out), 10.0f);
    EXPECT_FLOAT_EQ(out.x, 4.0f);
    EXPECT_FLOAT_EQ(vector2_distance(&a, &b), 4.0f);
    // When both line points coincide there is no direction, and the result is the squared distance
    // to that point: 4 + 9 = 13.
    EXPECT_FLOAT_EQ(vector2_line_distance_squared(&p, &a, &a), 13.0f);
}

}  // namespace
