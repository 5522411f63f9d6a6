// Quaternion conversions, products, log/exp and slerp against hand-derived and double values.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/quat.h"

namespace {

// Compares component by component, so q and −q count as different although they are the same
// rotation. An eps of 0 demands exact equality.
void expect_quat(const quat& q, double x, double y, double z, double w, double eps = 1e-5)
{
    EXPECT_NEAR(q.x, x, eps);
    EXPECT_NEAR(q.y, y, eps);
    EXPECT_NEAR(q.z, z, eps);
    EXPECT_NEAR(q.w, w, eps);
}

// Exact slerp in double (no short-path flip), for comparison.
quat reference_slerp(const quat& a, const quat& b, double t)
{
    // The cosine of the angle between the two. They must be neither equal nor opposite, or sin(th)
    // below is 0 and the weights are undefined.
    double c = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w;
    double th = std::acos(c);
    double ka = std::sin(th * (1 - t)) / std::sin(th), kb = std::sin(th * t) / std::sin(th);
    return {float(ka * a.x + kb * b.x), float(ka * a.y + kb * b.y), float(ka * a.z + kb * b.z),
            float(ka * a.w + kb * b.w)};
}

// The axis must have length 1 for the result to be a unit quaternion. The components hold half the
// angle: a turn of 1.4 gives w = cos 0.7.
quat axis_quat(double x, double y, double z, double angle)
{
    double s = std::sin(angle / 2);
    return {float(x * s), float(y * s), float(z * s), float(std::cos(angle / 2))};
}

TEST(Quat, FromMatrixBranches)
{
    // The last three are half turns with trace −1, where w is 0 and cannot serve as the divisor,
    // so the largest diagonal entry picks the axis: for −1, 1, −1 it is entry 1, giving y = 1. The
    // numbers are exact, hence the zero tolerance.
    struct Case {
        matrix3 m;
        quat q;
    } cases[] = {
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0, 1}},     // trace ≥ 0
        {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 1, 0, 0}},   // i = 1
        {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {1, 0, 0, 0}},   // i = 0
        {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0, 1, 0}},   // i = 2
    };
    for (const Case& c : cases) {
        quat q;
        quat_from_matrix(&q, &c.m);
        expect_quat(q, c.q.x, c.q.y, c.q.z, c.q.w, 0);
    }
}

TEST(Quat, MatrixRoundTrips)
{
    // Large angles are included to reach the negative-trace branches: a single turn of 3 radians
    // has trace 1 + 2·cos 3, about −0.98.
    const float angles[][3] = {{0.3f, 0.2f, 2.0f}, {1.4f, -2.9f, 0.1f}, {-0.2f, 3.0f, 3.1f}, {0.0f, 0.0f, 3.0f},
                               {2.5f, 0.5f, -1.0f}};
    for (const auto& a : angles) {
        matrix3 m, back;
        matrix_from_angles(&m, a[0], a[1], a[2]);
        quat q;
        quat_from_matrix_normalized(&q, &m);
        EXPECT_NEAR(quat_dot(&q, &q), 1.0, 1e-5);
        // The comparison is made on matrices because q and −q convert to the same one, so the sign
        // chosen on the way does not matter.
        quat_to_matrix(&q, &back);
        for (int r = 0; r < 3; r++) {
            const vector3* x = r == 0 ? &m.right : (r == 1 ? &m.up : &m.forward);
            const vector3* y = r == 0 ? &back.right : (r == 1 ? &back.up : &back.forward);
            EXPECT_NEAR(x->x, y->x, 2e-5);
            EXPECT_NEAR(x->y, y->y, 2e-5);
            EXPECT_NEAR(x->z, y->z, 2e-5);
        }
        matrix43 xf;
        quat_to_transform(&q, &xf);
        // The transform must carry the very same rotation as quat_to_matrix, bit for bit, with no
        // translation.
        EXPECT_EQ(xf.rot.up.y, back.up.y);
        EXPECT_EQ(xf.origin.x, 0.0f);
    }
}

TEST(Quat, HamiltonProduct)
{
    quat i = {1, 0, 0, 0}, j = {0, 1, 0, 0}, k;
    // The result is the middle argument: this computes i·j into k.
    quat_multiply(&i, &k, &j);
    expect_quat(k, 0, 0, 1, 0, 0);  // i·j = k
    // The product does not commute, so j·i gives −k; swapped operands would be caught here.
    quat_multiply(&j, &k, &i);
    expect_quat(k, 0, 0, -1, 0, 0);

    quat a = {0.1f, -0.4f, 0.3f, 0.8f}, b = {-0.5f, 0.2f, 0.6f, 0.1f}, r;
    quat_multiply(&a, &r, &b);
    // Expected values straight from the Hamilton formulas in double. No component is 0, so a wrong
    // sign in a single term shows up.
    double x = double(a.w) * b.x + double(a.x) * b.w + double(a.y) * b.z - double(a.z) * b.y;
    double y = double(a.w) * b.y - double(a.x) * b.z + double(a.y) * b.w + double(a.z) * b.x;
    double z = double(a.w) * b.z + double(a.x) * b.y - double(a.y) * b.x + double(a.z) * b.w;
    double w = double(a.w) * b.w - double(a.x) * b.x - double(a.y) * b.y - double(a.z) * b.z;
    expect_quat(r, x, y, z, w, 1e-6);

    quat unit = axis_quat(0, 0.6, 0.8, 1.1), conj, id;
    quat_conjugate(&unit, &conj);
    // The conjugate is the inverse only for a unit quaternion, which holds here as 0.6² + 0.8² =
    // 1.
    quat_multiply(&unit, &id, &conj);
    expect_quat(id, 0, 0, 0, 1);
    quat self = unit;
    quat_conjugate_self(&self);
    expect_quat(self, conj.x, conj.y, conj.z, conj.w, 0);
}

TEST(Quat, NormaliseLeavesZeroAlone)
{
    quat z = {0, 0, 0, 0};
    // A length of 0 must skip the division, which would otherwise fill the result with NaN.
    quat_normalize(&z);
    expect_quat(z, 0, 0, 0, 0, 0);
    cquat cz = {0, 0, 0, 0};
    cquat_normalize(&cz);
    EXPECT_EQ(cz.w, 0);
    // Length 5, so 3 and 4 become 0.6 and 0.8.
    quat q = {0, 3, 0, 4}, out;
    quat_normalized_copy(&q, &out);
    expect_quat(out, 0, 0.6, 0, 0.8);
    cquat c = {0, 0, 0, 8000}, cout;
    cquat_normalized_copy(&c, &cout);
    EXPECT_NEAR(cout.w, 16383, 1);  // truncation of a float product
    cquat half = {0, 3000, 0, 4000};
    cquat_normalize(&half);
    EXPECT_NEAR(half.y, 0.6 * 16383, 1.0);
    EXPECT_NEAR(half.w, 0.8 * 16383, 1.0);
}

TEST(Quat, CompressedForm)
{
    // The compressed form stores each component as a 16-bit integer in which 16383 stands for 1.0.
    cquat c;
    quat q = {0.5f, -0.5f, 0.0001f, 1.0f};
    cquat_from_quat(&c, &q);
    EXPECT_EQ(c.x, 8191);  // 8191.5 truncated
    // Truncation goes toward zero: −8191.5 becomes −8191, where rounding down would give −8192.
    EXPECT_EQ(c.y, -8191);
    EXPECT_EQ(c.z, 1);
    EXPECT_EQ(c.w, 16383);
    quat big = {3.0f, -3.0f, 0, 0};  // outside the 16-bit range: saturates, never wraps
    cquat_from_quat(&c, &big);
    // 3 × 16383 = 49149 does not fit in 16 bits.
    EXPECT_EQ(c.x, 32767);
    EXPECT_EQ(c.y, -32768);

    cquat id = Cquat_identity, r;
    cquat_multiply(&id, &r, &id);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.w, 16383);
    cquat_init(&r);
    EXPECT_EQ(r.w, 1);
    EXPECT_NEAR(cquat_dot(&Cquat_identity, &Cquat_identity), 1.0, 1e-6);

    cquat a = {0, 11585, 0, 11585}, conj;  // 90° about y
    cquat_conjugate(&a, &conj);
    EXPECT_EQ(conj.y, -11585);
    // 11585 is about 16383·cos 45°, so y becomes 2 · 11585² / 16383, about 16384, while the two
    // parts of w cancel.
    cquat_multiply(&a, &r, &a);  // 180° about y
    EXPECT_NEAR(r.y, 16383, 2);
    EXPECT_NEAR(r.w, 0, 2);

    // Raw values from animation data span the whole 16-bit range: 4 × 32768² = 2³².
    cquat low = {-32768, -32768, -32768, -32768};
    // A 32-bit sum would wrap to 0 here, so it must be held in something wider. Dividing by 16383²
    // = 268402689 gives about 16.002.
    EXPECT_FLOAT_EQ(cquat_dot(&low, &low), float(4294967296.0 / 268402689.0));
}

TEST(Quat, LogAndExp)
{
    quat zero = {0, 0, 0, 0}, out;
    // At angle 0 the usual factor sin(θ)/θ is 0/0, so the zero vector needs its own path and must
    // give the exact identity.
    quat_exp(&zero, &out);
    expect_quat(out, 0, 0, 0, 1, 0);
    quat_log(&Quat_identity, &out);
    expect_quat(out, 0, 0, 0, 0, 0);

    quat q = axis_quat(0.6, 0, 0.8, 1.4);  // log is half the angle along the axis
    quat_log(&q, &out);
    // Half of 1.4 is 0.7, so the vector part is 0.42, 0, 0.56 and w is 0.
    expect_quat(out, 0.6 * 0.7, 0, 0.8 * 0.7, 0);
    quat back;
    quat_exp(&out, &back);
    expect_quat(back, q.x, q.y, q.z, q.w);
    quat self = q;
    quat_log_self(&self);
    quat_exp_self(&self);
    expect_quat(self, q.x, q.y, q.z, q.w);

    cquat c, cl, ce;
    cquat_from_quat(&c, &q);
    cquat_log(&c, &cl);
    // The logarithm uses the same 16383 scale. The slack of 8 covers components already truncated
    // once when q was compressed.
    EXPECT_NEAR(cl.x, 0.42 * 16383, 8);
    EXPECT_EQ(cl.w, 0);
    cquat_exp(&cl, &ce);
    EXPECT_NEAR(ce.x, c.x, 8);
    EXPECT_NEAR(ce.w, c.w, 8);

    quat rel;
    // Relative to itself a rotation is the identity, whose logarithm is zero; the compressed
    // version below may miss by a few steps.
    quat_log_relative(&rel, &q, &q);
    expect_quat(rel, 0, 0, 0, 0);
    cquat crel;
    cquat_log_relative(&crel, &c, &c);
    EXPECT_NEAR(crel.x, 0, 4);
    EXPECT_NEAR(crel.z, 0, 4);
}

TEST(Quat, SlerpEndsAndWraps)
{
    quat a = axis_quat(0, 1, 0, 0.4), b = axis_quat(0, 1, 0, 1.6), out, ref;
    quat_slerp(&out, &a, &b, 0.0f);
    expect_quat(out, a.x, a.y, a.z, a.w, 1e-6);
    quat_slerp(&out, &a, &b, 1.0f);
    expect_quat(out, b.x, b.y, b.z, b.w, 1e-6);
    quat_slerp(&out, &a, &b, 0.5f);
    quat mid = axis_quat(0, 1, 0, 1.0);
    expect_quat(out, mid.x, mid.y, mid.z, mid.w);

    // Values of t outside 0..1 are brought back by whole steps, stopping as soon as they are in
    // range: 2.0 ends at 1.0 rather than 0.0, and −1.0 ends at 0.0.
    struct Wrap {
        float t, same_as;
    } wraps[] = {{1.25f, 0.25f}, {-0.25f, 0.75f}, {2.0f, 1.0f}, {-1.0f, 0.0f}, {3.5f, 0.5f}};
    for (const Wrap& w : wraps) {
        quat_slerp(&out, &a, &b, w.t);
        quat_slerp(&ref, &a, &b, w.same_as);
        expect_quat(out, ref.x, ref.y, ref.z, ref.w, 1e-6);
    }
    // At 1e30 neighbouring floats lie far more than 1 apart, so subtracting 1 leaves t unchanged
    // and a plain subtraction loop would never finish.
    quat_slerp(&out, &a, &b, 1e30f);  // huge t ends instead of looping
    EXPECT_FALSE(std::isnan(out.w));
}

TEST(Quat, SlerpShortPathAndDegenerateCases)
{
    // The negated quaternion is the same rotation with a dot of −1. Once its sign is flipped both
    // ends coincide, so t makes no difference.
    quat q = axis_quat(0.6, 0.8, 0, 0.9), neg = {-q.x, -q.y, -q.z, -q.w}, out;
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        quat_slerp(&out, &q, &neg, t);
        expect_quat(out, q.x, q.y, q.z, q.w);
    }
    // b on the far side is flipped: slerp runs to −b.
    quat a = axis_quat(0, 1, 0, 0.2), b = axis_quat(0, 1, 0, 0.6), nb = {-b.x, -b.y, -b.z, -b.w};
    quat_slerp(&out, &a, &nb, 1.0f);
    expect_quat(out, b.x, b.y, b.z, b.w, 1e-6);

    // Perpendicular quaternions meet at w = 0, which is nudged to 0.000001.
    quat x = {1, 0, 0, 0}, y = {0, 1, 0, 0};
    quat_slerp(&out, &x, &y, 0.5f);
    EXPECT_EQ(out.w, 0.000001f);
    // Only the size is checked: at a dot of 0 neither direction is the shorter one, so the sign is
    // left open.
    EXPECT_NEAR(std::fabs(out.x), M_SQRT1_2, 1e-6);
}

TEST(Quat, SlerpQuadraticAngleRange)
{
    // Dot 0.95: the angle comes from the quadratic, not acos.
    double half = std::acos(0.95);
    quat a = {0, 0, 0, 1}, b = {0, float(std::sin(half)), 0, float(std::cos(half))}, out;
    // Guards the premise: the quadratic applies only to a band of dots, and 0.95 has to land
    // inside it.
    ASSERT_NEAR(quat_dot(&a, &b), 0.95, 1e-6);
    quat_slerp(&out, &a, &b, 0.3f);
    double c = quat_dot(&a, &b);
    // At c = 0.95 this gives about 0.3288, against 0.3176 from acos.
    double th = 71.1423 * c - 31.5546 - 39.5588 * c * c;
    double ka = std::sin(th * 0.7) / std::sin(th), kb = std::sin(th * 0.3) / std::sin(th);
    expect_quat(out, 0, kb * b.y, 0, ka + kb * b.w, 2e-5);
    quat exact = reference_slerp(a, b, 0.3);
    // The result must differ measurably from the exact slerp, so swapping the quadratic for acos
    // makes this test fail.
    EXPECT_GT(std::fabs(out.y - exact.y) + std::fabs(out.w - exact.w), 1e-4);

    // Below 0.9 the result is the exact slerp.
    quat c1 = axis_quat(0, 0, 1, 2.0);
    quat_slerp(&out, &a, &c1, 0.3f);
    exact = reference_slerp(a, c1, 0.3);
    expect_quat(out, exact.x, exact.y, exact.z, exact.w, 1e-5);

    // Nearly equal: the fixed 0.01 angle, which still interpolates linearly in effect.
    quat d = {0, 0.005f, 0, std::sqrt(1 - 0.005f * 0.005f)};
    quat_slerp(&out, &a, &d, 0.5f);
    EXPECT_NEAR(out.y, 0.0025, 1e-5);
}

TEST(Quat, SquadAndCompressedSlerp)
{
    // All four turn about one axis, so the expected results follow from the angles alone.
    quat q1 = axis_quat(0, 1, 0, 0.2), s1 = axis_quat(0, 1, 0, 0.5), s2 = axis_quat(0, 1, 0, 0.9),
         q2 = axis_quat(0, 1, 0, 1.2), out;
    // In a squad the weight of the control rotations is 2t(1 − t), which is 0 at both ends, so q1
    // and q2 must come back whatever s1 and s2 are.
    quat_squad(&out, &q1, &s1, &s2, &q2, 0.0f);
    expect_quat(out, q1.x, q1.y, q1.z, q1.w, 1e-6);
    quat_squad(&out, &q1, &s1, &s2, &q2, 1.0f);
    expect_quat(out, q2.x, q2.y, q2.z, q2.w, 1e-6);

    cquat c1, cs1, cs2, c2, cout;
    cquat_from_quat(&c1, &q1);
    cquat_from_quat(&cs1, &s1);
    cquat_from_quat(&cs2, &s2);
    cquat_from_quat(&c2, &q2);
    cquat_slerp(&cout, &c1, &c2, 0.0f);
    // At the ends the raw integers must return unchanged, with nothing lost to a trip through
    // float.
    EXPECT_EQ(cout.y, c1.y);
    EXPECT_EQ(cout.w, c1.w);
    cquat_slerp(&cout, &c1, &c2, 1.0f);
    EXPECT_EQ(cout.y, c2.y);
    // Halfway between the angles 0.2 and 1.2.
    quat mid = axis_quat(0, 1, 0, 0.7);
    cquat_slerp(&cout, &c1, &c2, 0.5f);
    EXPECT_NEAR(cout.y, mid.y * 16383, 3);
    EXPECT_NEAR(cout.w, mid.w * 16383, 3);
    cquat cx = {16383, 0, 0, 0}, cy = {0, 16383, 0, 0};
    cquat_slerp(&cout, &cx, &cy, 0.5f);
    EXPECT_EQ(cout.w, 1);  // a w of 0 becomes 1

    cquat_squad(&out, &c1, &cs1, &cs2, &c2, 1.0f);
    // The inputs are compressed but the result is a float quaternion, so the tolerance allows for
    // input steps of 1/16383, about 0.00006.
    expect_quat(out, q2.x, q2.y, q2.z, q2.w, 2e-4);
}

}  // namespace
