// Bezier curves and splines: end points, interpolation and the end extension.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/curves.h"
#include "graphics/gr_mode.h"

namespace {

// With eps 0 the match must be exact, which the tests ask for where a curve has to hit a point
// without rounding.
void expect_vec(const vector3& v, double x, double y, double z, double eps = 1e-5)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

std::vector<std::pair<vector3, vector3>> Drawn;

// Stands in for Curve_draw_line. It stores copies of the end points, because the pointers belong
// to the drawing code and may not outlast the call.
bool record_line(const vector3* p0, const vector3* p1, gr_mode mode)
{
    EXPECT_EQ(mode, 0u);
    Drawn.push_back({*p0, *p1});
    return true;
}

TEST(Bezier, BasisAndEvaluation)
{
    // An index outside 0 to 3 has weight 0. For the four valid ones the weights add up to 1 at any
    // t, which keeps the curve within its control points.
    EXPECT_EQ(bezier_basis(4, 0.5f), 0.0f);
    EXPECT_EQ(bezier_basis(-1, 0.5f), 0.0f);
    for (float t : {0.0f, 0.3f, 0.8f, 1.0f}) {
        float sum = 0;
        for (int i = 0; i < 4; i++) sum += bezier_basis(i, t);
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    vector3 p0 = {0, 0, 0}, p1 = {1, 2, 0}, p2 = {3, 2, 0}, p3 = {4, 0, 1}, out;
    bezier_curve c;
    bezier_init(&c, &p0, &p1, &p2, &p3);
    bezier_evaluate(&c, &out, 0.0f);
    expect_vec(out, 0, 0, 0, 0);
    bezier_evaluate(&c, &out, 1.0f);
    expect_vec(out, 4, 0, 1, 0);
    bezier_evaluate(&c, &out, 0.5f);
    // At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, giving (2, 1.5, 0.125).
    expect_vec(out, (0 + 3 * 1 + 3 * 3 + 4) / 8.0, (3 * 2 + 3 * 2) / 8.0, 1 / 8.0);
    bezier_evaluate(&c, nullptr, 0.5f);  // no output, no work

    // References may point elsewhere; bezier_link_points brings them back.
    vector3 moved = {10, 10, 10};
    // Evaluation reads the points through refs, not from the curve's own array. At t = 1 the last
    // point has all the weight, so the result is exactly the moved one. As refs normally point
    // into the curve itself, a plain copy of the struct would still refer to the old curve until
    // it is linked again.
    c.refs[3] = &moved;
    bezier_evaluate(&c, &out, 1.0f);
    expect_vec(out, 10, 10, 10, 0);
    bezier_link_points(&c);
    bezier_evaluate(&c, &out, 1.0f);
    expect_vec(out, 4, 0, 1, 0);
    bezier_curve copy;
    EXPECT_EQ(bezier_construct(&copy, &p0, &p1, &p2, &p3), &copy);
    EXPECT_EQ(copy.refs[2], &copy.points[2]);
}

TEST(Bezier, DrawsALineStrip)
{
    vector3 p0 = {0, 0, 0}, p1 = {1, 2, 0}, p2 = {3, 2, 0}, p3 = {4, 0, 1};
    bezier_curve c;
    bezier_init(&c, &p0, &p1, &p2, &p3);
    auto saved = Curve_draw_line;
    Curve_draw_line = record_line;
    Drawn.clear();
    // One segment draws nothing, while four draw exactly four lines.
    bezier_draw(&c, 1);
    EXPECT_TRUE(Drawn.empty());
    bezier_draw(&c, 4);
    // Put back before the ASSERT, which would leave the test early and keep the recorder
    // installed.
    Curve_draw_line = saved;
    ASSERT_EQ(Drawn.size(), 4u);
    expect_vec(Drawn.front().first, 0, 0, 0, 0);
    expect_vec(Drawn.back().second, 4, 0, 1, 0);
    // Each line must start exactly where the one before it ended, so the strip has no gaps.
    for (size_t i = 1; i < Drawn.size(); i++)
        expect_vec(Drawn[i].first, Drawn[i - 1].second.x, Drawn[i - 1].second.y, Drawn[i - 1].second.z, 0);
}

TEST(Spline, PointsAndLimits)
{
    std::vector<vector3> pts(31);
    for (int i = 0; i < 31; i++) pts[i] = {float(i), float(i * i), 1};
    spline s;
    // 31 points are one too many. The set is refused as a whole, not cut to 30, and evaluating the
    // empty spline writes zeros over the nines.
    spline_set_points(&s, 31, pts.data());
    EXPECT_EQ(s.count, 0);
    vector3 out = {9, 9, 9};
    spline_evaluate(&s, &out, 0.5f);
    expect_vec(out, 0, 0, 0, 0);

    vector3 three[3] = {{0, 0, 0}, {1, 2, 0}, {4, 0, 2}};
    EXPECT_EQ(spline_init(&s, 3, three), &s);
    // The parameter counts points: 0 is the first, 1 the second, 2 the last of three. Values
    // outside that range give the nearest end point.
    spline_evaluate(&s, &out, 1.0f);
    expect_vec(out, 1, 2, 0, 0);  // exactly the second point
    spline_evaluate(&s, &out, 3.0f);
    expect_vec(out, 4, 0, 2, 0);
    spline_evaluate(&s, &out, 0.0f);
    expect_vec(out, 0, 0, 0, 0);
    spline_evaluate(&s, &out, 2.0f);
    expect_vec(out, 4, 0, 2);
    spline_evaluate(&s, &out, -2.0f);  // before the start: the first point
    expect_vec(out, 0, 0, 0, 0);
    // The points sit in slots 1 to 3, and the end slots extend the curve by a tenth of the outer
    // step: slot 0 is (0,0,0) - 0.1 * (1,2,0), slot 4 is (4,0,2) + 0.1 * (3,-2,2).
    expect_vec(s.slots[0], -0.1, -0.2, 0);
    expect_vec(s.slots[4], 4.3, -0.2, 2.2);
    // Between points the curve is Catmull-Rom: at u = 0.5 it is (−S0 + 9 S1 + 9 S2 − S3) / 16.
    spline_evaluate(&s, &out, 0.5f);
    // For x the slots hold -0.1, 0, 1 and 4, so the result is (0.1 + 0 + 9 - 4) / 16 = 0.31875.
    expect_vec(out, (0.1 + 9 - 4) / 16, (0.2 + 18) / 16, -2 / 16.0);
}

TEST(Spline, PastTheLastPointStaysInsideTheSlots)
{
    // Thirty points on a line: between the last point and the extension only slots up to
    // count + 1 are weighted, and the count that follows the slots is never read as a point.
    std::vector<vector3> pts(SPLINE_MAX_POINTS);
    for (int i = 0; i < SPLINE_MAX_POINTS; i++) pts[i] = {float(i), 0, 0};
    spline* s = new spline;
    spline_set_points(s, SPLINE_MAX_POINTS, pts.data());
    vector3 out;
    spline_evaluate(s, &out, 29.5f);
    // The extension lies at 29 + 0.1 = 29.1 and stands in for the missing fourth slot too, so x is
    // 29.1125.
    expect_vec(out, -0.0625 * 28 + 0.5625 * 29 + 0.5625 * 29.1 - 0.0625 * 29.1, 0, 0);
    for (float t = 29.0f; t < 30.0f; t += 0.125f) {
        spline_evaluate(s, &out, t);
        EXPECT_TRUE(std::isfinite(out.x));
        EXPECT_EQ(out.y, 0.0f);
        EXPECT_GE(out.x, 28.99f);
        EXPECT_LE(out.x, 29.2f);
    }
    delete s;

    vector3 one = {2, 3, 4};
    spline single;
    // One point has no step to extend by, so the curve stays at that point.
    spline_set_points(&single, 1, &one);
    spline_evaluate(&single, &out, 0.5f);
    expect_vec(out, 2, 3, 4);
}

}  // namespace
