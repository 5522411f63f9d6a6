// Matrix constructions, angle extraction, algebra and transforms against double references.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/quat.h"

namespace {

// A 3×3 matrix in double precision whose rows 0, 1 and 2 stand for right, up and forward, the
// order that expect_matrix and to_d both use.
struct dmat {
    double m[3][3];
};

// With row vectors the left operand acts first: v·(a·b) turns v by a, then by b. Every composition
// order below follows from this.
dmat dmul(const dmat& a, const dmat& b)
{
    // The inner loop only adds, so the result has to start at zero.
    dmat r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Row-vector rotations, composed as bank · pitch · heading.
dmat reference_euler(double p, double b, double h)
{
    // The last row of rx is where forward goes under pitch: (0, -sin p, cos p), so a positive p
    // gives forward a negative y.
    dmat rx = {{{1, 0, 0}, {0, std::cos(p), std::sin(p)}, {0, -std::sin(p), std::cos(p)}}};
    dmat ry = {{{std::cos(h), 0, -std::sin(h)}, {0, 1, 0}, {std::sin(h), 0, std::cos(h)}}};
    dmat rz = {{{std::cos(b), std::sin(b), 0}, {-std::sin(b), std::cos(b), 0}, {0, 0, 1}}};
    return dmul(dmul(rz, rx), ry);
}

// An eps of 0 demands equal values, since widening float to double loses nothing. Tests pass 0
// where results should be copied or be exact constants, and a tolerance where they are computed.
void expect_matrix(const matrix3& m, const dmat& d, double eps = 1e-5)
{
    const vector3* rows[3] = {&m.right, &m.up, &m.forward};
    for (int r = 0; r < 3; r++) {
        EXPECT_NEAR(rows[r]->x, d.m[r][0], eps) << "row " << r;
        EXPECT_NEAR(rows[r]->y, d.m[r][1], eps) << "row " << r;
        EXPECT_NEAR(rows[r]->z, d.m[r][2], eps) << "row " << r;
    }
}

void expect_vec(const vector3& v, double x, double y, double z, double eps = 1e-5)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// Holds when right × up equals forward, as in (1,0,0) × (0,1,0) = (0,0,1). A mirrored frame fails
// because the cross product comes out negated. Note that vector_cross takes its output as the
// middle argument.
void expect_right_handed(const matrix3& m)
{
    vector3 c;
    vector_cross(&m.right, &c, &m.up);
    expect_vec(c, m.forward.x, m.forward.y, m.forward.z, 2e-5);
}

dmat to_d(const matrix3& m)
{
    return {{{m.right.x, m.right.y, m.right.z}, {m.up.x, m.up.y, m.up.z}, {m.forward.x, m.forward.y, m.forward.z}}};
}

TEST(Matrix, FromAnglesMatchesComposition)
{
    matrix3 m;
    matrix_from_angles(&m, 0, 0, 0);
    expect_matrix(m, reference_euler(0, 0, 0), 0);
    // A quarter turn of heading puts (sin h, 0, cos h) = (1, 0, 0) in the forward row and (cos h,
    // 0, -sin h) = (0, 0, -1) in the right row, which fixes the turning direction.
    matrix_from_angles(&m, 0, 0, float(M_PI / 2));
    expect_vec(m.forward, 1, 0, 0);
    expect_vec(m.right, 0, 0, -1);
    matrix_from_angles(&m, 0.5f, 0, 0);
    EXPECT_NEAR(m.forward.y, -std::sin(0.5), 1e-6);  // positive pitch looks down
    // Mixed signs, a pitch close to π/2 and headings past π make each term of the composed matrix
    // matter, so a swapped order or a wrong sign cannot cancel out.
    const float angles[][3] = {{0.3f, 0.2f, 2.0f}, {-1.2f, 2.5f, -0.7f}, {1.5f, -3.0f, 4.0f}, {0.01f, 0.9f, 3.1f}};
    for (const auto& a : angles) {
        matrix_from_angles(&m, a[0], a[1], a[2]);
        expect_matrix(m, reference_euler(a[0], a[1], a[2]));
        expect_right_handed(m);
        matrix3 c;
        // The ctor variant returns a pointer to the matrix it filled, and must agree with the
        // plain call to the last bit.
        expect_matrix(*matrix_from_angles_ctor(&c, a[0], a[1], a[2]), to_d(m), 0);
    }
}

TEST(Matrix, GetAnglesRoundTrip)
{
    // Each pitch stays inside ±π/2, where one orientation has one set of angles. Headings of both
    // -1.0 and 4.0 must come back as given, so extraction may not wrap heading into -π..π: 4.0
    // would then return as about -2.283.
    struct Case {
        float p, b, h;
    } cases[] = {{0.3f, 0.2f, 2.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, 4.0f}, {-0.6f, 1.0f, 0.5f},
                 {1.2f, -0.4f, 3.5f}, {0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        matrix3 m;
        matrix_from_angles(&m, c.p, c.b, c.h);
        float p, b, h;
        matrix_get_angles(&m, &p, &b, &h);
        EXPECT_NEAR(p, c.p, 2e-5) << c.p << " " << c.b << " " << c.h;
        EXPECT_NEAR(b, c.b, 2e-5);
        EXPECT_NEAR(h, c.h, 2e-5);
    }
}

TEST(Matrix, FromForwardDegenerateAndGeneral)
{
    matrix3 m;
    vector3 down = {0, -1, 0}, up = {0, 3, 0}, zero = {0, 0, 0};
    // A vertical forward leaves the horizontal right vector undetermined, so a fixed frame is
    // expected: right stays on +X, and up becomes +Z when looking down or -Z when looking up. The
    // length of 3 in up must not show in the result.
    matrix_from_forward(&m, &down);
    expect_matrix(m, {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}}, 0);
    matrix_from_forward(&m, &up);
    expect_matrix(m, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}, 0);
    // A zero vector has no direction to compare with, so the test asks only for a valid frame.
    matrix_from_forward(&m, &zero);
    expect_right_handed(m);

    const vector3 dirs[] = {{1, 0, 1}, {-2, 5, 0.3f}, {0, -0.2f, -1}, {0.00005f, 1, 0}};
    for (const vector3& d : dirs) {
        matrix_from_forward(&m, &d);
        double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
        // Skips directions within 0.0001 of vertical in both x and z. (0.00005, 1, 0) is one: it
        // is passed through the call, but no forward or right is expected of it.
        if (std::fabs(d.x) < 0.0001 * len && std::fabs(d.z) < 0.0001 * len) continue;
        expect_vec(m.forward, d.x / len, d.y / len, d.z / len);
        EXPECT_EQ(m.right.y, 0.0f);  // right stays horizontal
        EXPECT_NEAR(vector_length(&m.right), 1.0, 1e-6);
        expect_right_handed(m);
    }
    // A determinant of 1 rules out scaling and mirroring, while the cross product ties the three
    // rows to each other.
    for (int i = 0; i < 50; i++) {
        matrix_random_orientation(&m);
        EXPECT_NEAR(matrix_determinant(&m), 1.0, 1e-5);
        expect_right_handed(m);
    }
}

TEST(Matrix, HintedConstructions)
{
    matrix3 m;
    vector3 f = {0, 0, 2}, tilted_up = {0, 1, 1}, zero = {0, 0, 0}, right = {1, 0, 0};
    // The part of the hint along forward has to be removed: (0,1,1) less 1·(0,0,1) leaves (0,1,0),
    // which gives the identity. The forward length of 2 must vanish as well.
    matrix_from_forward_up(&m, &f, &tilted_up);
    expect_matrix(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    matrix_from_forward_up(&m, &f, &zero);  // falls back to matrix_from_forward
    expect_matrix(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    vector3 parallel = {0, 0, 5};
    // An up hint parallel to forward leaves nothing once the forward part is taken out, so the
    // result must match the one without a hint.
    matrix_from_forward_up(&m, &f, &parallel);
    expect_matrix(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});

    vector3 f2 = {0, 0, 1}, r2 = {0, 1, 0};
    // Here the hint is kept as right and up follows as forward × right: (0,0,1) × (0,1,0) =
    // (-1,0,0).
    matrix_from_forward_right(&m, &f2, &r2);
    expect_matrix(m, {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    expect_right_handed(m);
    matrix_from_forward_right(&m, &f2, &zero);
    expect_matrix(m, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    (void)right;
}

TEST(Matrix, AxisAngleBothWays)
{
    matrix3 m;
    vector3 y = {0, 1, 0};
    matrix_from_axis_angle(&m, &y, 0.8f);
    expect_vec(m.right, std::cos(0.8), 0, -std::sin(0.8));

    vector3 axis;
    float angle;
    // At a half turn the matrix is symmetric, so the differences of opposite elements that
    // normally give the axis vanish. The axis must be recovered some other way, and for this
    // matrix with a positive y.
    matrix_from_axis_angle(&m, &y, float(M_PI));
    matrix_to_axis_angle(&m, &axis, &angle);
    EXPECT_FLOAT_EQ(angle, 3.1415927f);
    expect_vec(axis, 0, 1, 0);

    // √½ in two components makes (s, s, 0) and (s, 0, s) unit axes.
    const float s = float(M_SQRT1_2);
    struct Case {
        vector3 axis;
        float angle;
    } cases[] = {{{1, 0, 0}, 0.5f}, {{s, s, 0}, 2.0f}, {{0, 0, -1}, 3.0f}, {{s, 0, s}, float(M_PI)},
                 {{0.6f, 0, 0.8f}, 1.0f}, {{1, 0, 0}, float(M_PI)}, {{0, 0, 1}, float(M_PI)}};
    for (const Case& c : cases) {
        matrix_from_axis_angle(&m, &c.axis, c.angle);
        expect_right_handed(m);
        matrix_to_axis_angle(&m, &axis, &angle);
        EXPECT_NEAR(angle, c.angle, 2e-4);
        // A turn by π about an axis equals one about its opposite, so either sign is accepted
        // there. The 3.14 limit keeps the 3.0 case strict.
        double sign = (angle > 3.14f && vector_dot(&axis, &c.axis) < 0) ? -1 : 1;  // ±axis at π
        expect_vec(axis, sign * c.axis.x, sign * c.axis.y, sign * c.axis.z, 1e-3);
    }

    matrix_identity(&m);
    // No rotation means no axis; the caller still gets a usable unit vector, +X, with an angle of
    // exactly 0.
    matrix_to_axis_angle(&m, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    expect_vec(axis, 1, 0, 0, 0);
}

TEST(Matrix, DeterminantAndInversion)
{
    matrix3 m = {{2, 1, 0}, {0, 3, 1}, {1, 0, 4}};
    // 2(12 − 0) − 1(0 − 1) + 0 = 25
    EXPECT_FLOAT_EQ(matrix_determinant(&m), 25.0f);
    matrix3 inv;
    matrix_invert(&m, &inv);
    dmat prod = dmul(to_d(m), to_d(inv));
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(prod.m[i][j], i == j ? 1 : 0, 1e-6);

    matrix3 singular = {{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    matrix3 copy = singular;
    // A matrix without an inverse must come through unchanged instead of being divided by a zero
    // determinant. In place it keeps its values, and with a separate destination the source is
    // copied there.
    matrix_invert_in_place(&copy);
    expect_matrix(copy, to_d(singular), 0);
    matrix3 dst;
    matrix_invert(&singular, &dst);
    expect_matrix(dst, to_d(singular), 0);
    EXPECT_TRUE(matrix_has_zero_line(&singular));
    // The middle column is all zero although no row is, so both directions have to be searched.
    // Scattered zeros, as in m, do not count.
    matrix3 col = {{1, 0, 3}, {2, 0, 1}, {4, 0, 6}};
    EXPECT_TRUE(matrix_has_zero_line(&col));
    EXPECT_FALSE(matrix_has_zero_line(&m));
}

TEST(Matrix, TransposeAndTransposeMultiply)
{
    matrix3 a, b, out;
    matrix_from_angles(&a, 0.3f, 0.1f, 0.7f);
    matrix_from_angles(&b, -0.5f, 0.4f, 2.0f);
    // The last argument is the left factor: this call yields bᵀ·a, and the plain multiply below
    // yields b·a.
    matrix_transpose_multiply(&a, &out, &b);
    dmat bt = to_d(b);
    // Only pairs below the diagonal are swapped. Running j over the full range would swap each
    // pair twice and leave bt as it was.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < i; j++) std::swap(bt.m[i][j], bt.m[j][i]);
    expect_matrix(out, dmul(bt, to_d(a)));
    matrix_multiply(&a, &out, &b);
    expect_matrix(out, dmul(to_d(b), to_d(a)));
    matrix3 t = a;
    matrix_transpose_in_place(&t);
    // Source and destination are the same matrix here, so the transpose must not read elements it
    // has already overwritten.
    matrix_transpose(&t, &t);
    expect_matrix(t, to_d(a), 0);
}

TEST(Matrix, OrthonormaliseZeroRows)
{
    // Rows that are zero get filled in around forward. For a forward of +Y alone the expected
    // right is -X with up +Z, unlike matrix_from_forward, which gives right +X and up -Z for the
    // same direction.
    struct Case {
        matrix3 in;
        dmat out;
    } cases[] = {
        {{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 3}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {{{1, 0, 0}, {0, 0, 0}, {0, 0, 2}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {{{5, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    };
    for (const Case& c : cases) {
        matrix3 m = c.in;
        matrix_orthonormalize(&m);
        expect_matrix(m, c.out);
    }
    matrix3 zero = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    matrix_orthonormalize(&zero);
    // Normalising a zero row would compute 0/0, so the test only requires that the diagonal holds
    // no NaN and sets no expected frame.
    EXPECT_FALSE(std::isnan(zero.right.x) || std::isnan(zero.up.y) || std::isnan(zero.forward.z));

    // A skewed up: rows come out perpendicular with a unit forward.
    matrix3 skew = {{1, 0, 0}, {0, 1, 0.5f}, {0, 0, 2}}, out;
    matrix_orthonormal_from_rows(&skew, &out);
    // Forward loses its length of 2 but keeps its direction, so the correction falls on up, whose
    // dot product with the unit forward is 0.5 beforehand.
    expect_vec(out.forward, 0, 0, 1);
    EXPECT_NEAR(vector_dot(&out.right, &out.up), 0, 1e-6);
    EXPECT_NEAR(vector_dot(&out.right, &out.forward), 0, 1e-6);
    EXPECT_NEAR(vector_dot(&out.up, &out.forward), 0, 1e-6);
}

TEST(Matrix, OrthonormaliseAllRebuildsMissingRows)
{
    struct Case {
        matrix3 in;
        dmat out;
    } cases[] = {
        // Forward rebuilt from right × up keeps the frame as it was.
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {{{0, 0, 0}, {0, 0, 2}, {0, 0, 0}}, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
        {{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 4, 0}}, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}},
        {{{2, 0, 0.1f}, {0, 3, 0}, {0, 0.1f, 5}}, {}},
    };
    for (const Case& c : cases) {
        matrix3 m;
        matrix_orthonormalize_copy(&c.in, &m);
        for (const vector3* row : {&m.right, &m.up, &m.forward}) EXPECT_NEAR(vector_length(row), 1.0, 1e-5);
        expect_right_handed(m);
        // An all-zero first row marks a case without a fixed result. No real expectation can look
        // like that, because the right row of a frame has length 1.
        if (c.out.m[0][0] != 0 || c.out.m[0][1] != 0 || c.out.m[0][2] != 0) expect_matrix(m, c.out);
        matrix3 all = c.in;
        matrix_orthonormalize_all(&all);
        expect_matrix(all, to_d(m), 0);
    }
}

TEST(Matrix, OwnAxisRotationsTurnByMinusAngle)
{
    matrix3 m, ref;
    matrix_identity(&m);
    // Starting at the identity, own axes and world axes coincide, so these three cases settle only
    // the sign: turning by 0.6 equals building from an angle of -0.6.
    matrix_rotate_heading(&m, 0.6f);
    matrix_from_angles(&ref, 0, 0, -0.6f);
    expect_matrix(m, to_d(ref));
    matrix_identity(&m);
    matrix_rotate_pitch(&m, 0.6f);
    matrix_from_angles(&ref, -0.6f, 0, 0);
    expect_matrix(m, to_d(ref));
    matrix_identity(&m);
    matrix_rotate_bank(&m, 0.6f);
    matrix_from_angles(&ref, 0, -0.6f, 0);
    expect_matrix(m, to_d(ref));

    matrix_from_angles(&m, 0.2f, 0.3f, 1.0f);
    matrix_rotate_pitch(&m, 0.4f);
    matrix_rotate_heading(&m, -1.3f);
    matrix_rotate_bank(&m, 2.0f);
    expect_right_handed(m);
    EXPECT_NEAR(matrix_determinant(&m), 1.0, 1e-4);
}

TEST(Matrix, Transforms)
{
    matrix43 a, b, ab, inv, id;
    matrix3 ra, rb;
    matrix_from_angles(&ra, 0.3f, -0.2f, 1.4f);
    matrix_from_angles(&rb, -0.7f, 0.5f, 0.1f);
    vector3 oa = {1, 2, 3}, ob = {-4, 0.5f, 7};
    transform_from_matrix_origin(&a, &oa, &ra);
    transform_from_matrix_origin(&b, &ob, &rb);
    // The combined transform applies a first and then b, which is the order of the two point
    // conversions below.
    transform_multiply(&ab, &a, &b);
    vector3 p = {0.5f, -1, 2}, through_both = p, through_ab = p;
    vector_local_to_world_point(&through_both, &a.origin, &a.rot);
    vector_local_to_world_point(&through_both, &b.origin, &b.rot);
    vector_local_to_world_point(&through_ab, &ab.origin, &ab.rot);
    expect_vec(through_ab, through_both.x, through_both.y, through_both.z);

    transform_invert(&a, &inv);
    transform_multiply(&id, &a, &inv);
    expect_matrix(id.rot, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
    expect_vec(id.origin, 0, 0, 0);

    transform_identity(&id);
    expect_matrix(id.rot, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0);
    vector3 o;
    transform_set_origin(&id, &oa);
    transform_get_origin(&id, &o);
    expect_vec(o, 1, 2, 3, 0);
    transform_from_matrix(&id, &ra);
    // The origin still held (1, 2, 3) from the earlier call, so building from a rotation alone has
    // to clear it.
    transform_copy_origin(&id, &o);
    expect_vec(o, 0, 0, 0, 0);
}

TEST(Matrix, TransformInterpolation)
{
    matrix43 a, b, mid;
    vector3 y = {0, 1, 0}, oa = {0, 0, 0}, ob = {4, 0, -2};
    matrix3 r0, r1, half;
    matrix_identity(&r0);
    matrix_from_axis_angle(&r1, &y, 1.2f);
    matrix_from_axis_angle(&half, &y, 0.6f);
    transform_from_matrix_origin(&a, &oa, &r0);
    transform_from_matrix_origin(&b, &ob, &r1);
    transform_interpolate(&mid, &a, &b, 0.5f);
    // The rotation advances by angle, 0.6 of 1.2 radians. Averaging the right rows alone would
    // give the proper direction but a length of cos 0.6, about 0.825.
    expect_matrix(mid.rot, to_d(half), 1e-4);
    expect_vec(mid.origin, 2, 0, -1);
    transform_interpolate(&mid, &a, &b, 1.0f);
    expect_matrix(mid.rot, to_d(r1), 1e-4);

    quat q;
    quat_from_matrix(&q, &r1);
    matrix43 xf;
    transform_from_quat(&xf, &q, &ob);
    expect_matrix(xf.rot, to_d(r1), 1e-5);
    expect_vec(xf.origin, 4, 0, -2, 0);
}

TEST(Matrix, Matrix34Layouts)
{
    matrix43 xf = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}};
    // Rewrites the storage in place: right, up, forward and origin become columns, so the first
    // row reads 1, 4, 7, 10. From here on xf must be read as a matrix34.
    transform_to_matrix34(&xf);
    matrix34 m;
    matrix34_from_storage(&xf, &m);
    const float expect[3][4] = {{1, 4, 7, 10}, {2, 5, 8, 11}, {3, 6, 9, 12}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], expect[r][c]);

    // The angle is in degrees, and the call replaces the whole matrix: the translation of 10 in
    // the first row has to turn into 0.
    matrix34_rotate_z(&m, 90.0f);
    EXPECT_NEAR(m.m[0][0], 0, 1e-6);
    EXPECT_NEAR(m.m[0][1], -1, 1e-6);
    EXPECT_NEAR(m.m[1][0], 1, 1e-6);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[0][3], 0.0f);
    matrix34_rotate_x(&m, 30.0f);
    EXPECT_NEAR(m.m[1][2], -0.5, 1e-6);
    EXPECT_NEAR(m.m[2][1], 0.5, 1e-6);
    matrix34_rotate_y(&m, 30.0f);
    EXPECT_NEAR(m.m[0][2], 0.5, 1e-6);
    EXPECT_NEAR(m.m[2][0], -0.5, 1e-6);
    matrix34_scale(&m, 2, 3, 4);
    EXPECT_EQ(m.m[1][1], 3.0f);
    EXPECT_EQ(m.m[0][1], 0.0f);
    matrix34_identity(&m);
    EXPECT_EQ(m.m[2][2], 1.0f);
    EXPECT_EQ(m.m[2][3], 0.0f);
}

TEST(Matrix, RotationControllers)
{
    matrix3 start, target;
    vector3 y = {0, 1, 0}, acc, peak;
    matrix_identity(&start);
    matrix_from_axis_angle(&target, &y, 0.8f);
    // Half the time speeds up and half brakes. Covering 0.8 radians in 2 seconds needs a peak of
    // 2·0.8/2 = 0.8 and an acceleration of 0.8/1 = 0.8, so both vectors match.
    matrix_plan_rotation(&start, &target, 2.0f, &acc, &peak);
    expect_vec(acc, 0, 0.8, 0, 1e-5);
    expect_vec(peak, 0, 0.8, 0, 1e-5);
    // A duration this short would call for an acceleration in the trillions; zero is expected
    // instead.
    matrix_plan_rotation(&start, &target, 0.000001f, &acc, &peak);
    expect_vec(acc, 0, 0, 0, 0);

    // Driving toward the target settles on it without overshoot.
    matrix3 cur = start, next;
    vector3 vel = {0, 0, 0}, max_speed = {1, 1, 1}, accel = {2, 2, 2};
    float last = 10.0f;
    for (int i = 0; i < 400; i++) {
        // vel is both input and output, so the call must cope with the two being the same vector.
        // The 400 steps make 8 seconds, while the turn needs about 1.3 at these limits.
        matrix_rotate_toward(&cur, &target, &vel, 0.02f, &next, &vel, &max_speed, &accel, 0);
        cur = next;
        vector3 axis;
        float left;
        matrix3 t;
        matrix_transpose_multiply(&target, &t, &cur);  // curᵀ·target
        matrix_to_axis_angle(&t, &axis, &left);
        EXPECT_LE(left, last + 1e-3f);  // acos resolves angles near 0 only to about 5e-4
        last = left;
    }
    expect_matrix(cur, to_d(target), 2e-3);
    expect_vec(vel, 0, 0, 0, 1e-3);

    // The target direction is not of unit length, so the forward reached is compared with its
    // normalised form.
    vector3 fwd = {1, 0, 1};
    cur = start;
    vel = {0, 0, 0};
    for (int i = 0; i < 400; i++) {
        matrix_rotate_toward_direction(&cur, &fwd, &vel, 0.02f, &next, &vel, &max_speed, &accel, 0);
        cur = next;
    }
    expect_vec(cur.forward, M_SQRT1_2, 0, M_SQRT1_2, 2e-3);
}

}  // namespace
