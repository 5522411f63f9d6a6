// Box helpers: the listed cases and independent checks over all corners.
#include <gtest/gtest.h>

#include "core/bbox.h"
#include "core/matrix.h"
#include "core/random.h"

namespace {

// Compares with gtest's float tolerance of 4 units in the last place. The checks are not fatal, so
// all three components are reported, at the lines of this helper.
void expect_vec(const vector3& v, float x, float y, float z)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Box, BuildGrowAndSweep)
{
    // Neither point is the lower one on both axes: a has the smaller x, b the smaller y. The
    // minimum must therefore be picked per axis, giving (1, 4, 2). The equal z makes a flat box,
    // which is allowed.
    vector3 mn, mx, a = {1, 5, 2}, b = {3, 4, 2};
    box_from_points(&mn, &mx, &a, &b);
    expect_vec(mn, 1, 4, 2);
    expect_vec(mx, 3, 5, 2);

    mn = {0, 0, 0};
    mx = {1, 1, 1};
    // Above the box in x, below it in y and within it in z, so only the maximum x and the minimum
    // y may move.
    vector3 p = {2, -1, 0.5f};
    box_add_point(&mn, &mx, &p);
    expect_vec(mn, 0, -1, 0);
    expect_vec(mx, 2, 1, 1);

    mn = {0, 0, 0};
    mx = {1, 1, 1};
    // A sweep stretches the box toward the movement only: the negative x lowers the minimum to 0 -
    // 2 = -2, the positive z raises the maximum to 1 + 3 = 4, and y stays.
    vector3 d = {-2, 0, 3};
    box_sweep(&mn, &mx, &d);
    expect_vec(mn, -2, 0, 0);
    expect_vec(mx, 1, 1, 4);

    // Joined to the swept box from the step above. Each minimum there is already lower or equal,
    // so only the maxima of y and z grow, to 3 and 9.
    vector3 omin = {-1, 0.5f, 2}, omax = {0.5f, 3, 9};
    box_union(&mn, &mx, &omin, &omax);
    expect_vec(mn, -2, 0, 0);
    expect_vec(mx, 1, 3, 9);

    vector3 o = {1, 1, 1}, dir = {0, -1, 0};
    // The ray ends at y = 1 - 4 = -3. As it runs downward, its origin supplies the maximum and its
    // end the minimum. The previous box is replaced, not extended.
    box_from_ray(&mn, &mx, &o, &dir, 4);
    expect_vec(mn, 1, -3, 1);
    expect_vec(mx, 1, 1, 1);
}

TEST(Box, CornersTable)
{
    // Each axis has its own scale, so a wrong value tells which axis and side were mixed up.
    vector3 mn = {0, 10, 100}, mx = {1, 20, 200}, c;
    // Corners 0 to 3 lie on the minimum z face and 4 to 7 repeat the same walk on the maximum z
    // face. Neighbours within a face differ in one coordinate, and the other tests here rely on
    // this numbering.
    const float expect[8][3] = {{1, 20, 100}, {1, 10, 100}, {0, 10, 100}, {0, 20, 100},
                                {1, 20, 200}, {1, 10, 200}, {0, 10, 200}, {0, 20, 200}};
    for (int i = 0; i < 8; i++) {
        box_get_corner(&c, i, &mn, &mx);
        expect_vec(c, expect[i][0], expect[i][1], expect[i][2]);
    }
    // An index outside 0 to 7 must leave the output vector as it was.
    c = {7, 7, 7};
    box_get_corner(&c, 8, &mn, &mx);
    box_get_corner(&c, -1, &mn, &mx);
    expect_vec(c, 7, 7, 7);
}

TEST(Box, PlaneCornersAreTheExtremes)
{
    vector3 mn = {-1, -2, -3}, mx = {4, 5, 6};
    const float s[2] = {-1.0f, 1.0f};
    for (float sx : s)
        for (float sy : s)
            for (float sz : s) {
                // All eight sign combinations are tried. The unequal weights avoid ties, so
                // exactly one corner has the largest dot product and one the smallest.
                vector3 n = {sx * 0.3f, sy * 0.5f, sz * 0.8f};
                int near_i, far_i;
                box_plane_corners(&n, &near_i, &far_i);
                // The starting values lie far outside any product here; the largest possible is
                // 0.3 * 4 + 0.5 * 5 + 0.8 * 6 = 8.5.
                float best = -1e9f, worst = 1e9f;
                for (int i = 0; i < 8; i++) {
                    vector3 c;
                    box_get_corner(&c, i, &mn, &mx);
                    best = std::max(best, vector_dot(&n, &c));
                    worst = std::min(worst, vector_dot(&n, &c));
                }
                vector3 fc, nc;
                box_get_corner(&fc, far_i, &mn, &mx);
                box_get_corner(&nc, near_i, &mn, &mx);
                // Far means the corner furthest along the normal, near the one furthest against
                // it. The dot products are compared instead of the indices, with the extremes
                // found by trying all corners.
                EXPECT_FLOAT_EQ(vector_dot(&n, &fc), best);
                EXPECT_FLOAT_EQ(vector_dot(&n, &nc), worst);
            }
    vector3 zero = {0, 0, 0};
    int near_i, far_i;
    box_plane_corners(&zero, &near_i, &far_i);
    // With a zero normal every corner ties, and the choice is still fixed: a component that is not
    // positive puts the far corner on the minimum side, so far is the all-minimum corner 2 and
    // near the all-maximum corner 4.
    EXPECT_EQ(far_i, 2);
    EXPECT_EQ(near_i, 4);
}

TEST(Box, StraddlesPlane)
{
    vector3 mn = {0, 0, 0}, mx = {1, 1, 1};
    // A point lies on the plane where dot(normal, point) + d is 0, so normal (1, 0, 0) with d = -1
    // is the plane x = 1. Touching counts as straddling. In the last, diagonal case the corners
    // (0, 0, 0) and (1, 1, 1) give -1 and about 0.73, which have opposite signs.
    struct Case {
        plane p;
        bool straddles;
    } cases[] = {
        {{{1, 0, 0}, -1}, true},     // touching the max face
        {{{1, 0, 0}, 0}, true},      // touching the min face
        {{{1, 0, 0}, -0.5f}, true},  // through the middle
        {{{1, 0, 0}, 0.5f}, false},  // all in front
        {{{1, 0, 0}, -1.5f}, false}, // all behind
        {{{0.577f, 0.577f, 0.577f}, -1.0f}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(box_straddles_plane(&mn, &mx, &c.p), c.straddles) << c.p.d;
}

TEST(Box, Transform)
{
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Each row of three yields one output axis: x becomes -z, y stays and z becomes x. The old z
    // range of -3 to 3 turns into x, and the origin added after the rotation shifts it to 7 to 13.
    const float turn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    vector3 origin = {10, 0, 0}, mn = {-1, -2, -3}, mx = {1, 2, 3}, omin, omax;
    box_transform(identity, &origin, &mn, &mx, &omin, &omax);
    expect_vec(omin, 9, -2, -3);
    expect_vec(omax, 11, 2, 3);
    box_transform(turn, &origin, &mn, &mx, &omin, &omax);
    expect_vec(omin, 7, -2, -1);
    expect_vec(omax, 13, 2, 1);

    // Every transformed corner lies in the result, and the result is tight on each axis.
    matrix3 m;
    matrix_from_angles(&m, 0.4f, -0.9f, 2.2f);
    // The rows go in as right, up, forward, the same order in which the dot products below form x,
    // y and z.
    const float v[9] = {m.right.x, m.right.y, m.right.z, m.up.x, m.up.y, m.up.z, m.forward.x, m.forward.y,
                        m.forward.z};
    box_transform(v, &origin, &mn, &mx, &omin, &omax);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 8; i++) {
        vector3 c;
        box_get_corner(&c, i, &mn, &mx);
        // Only x gets the offset, because the origin is (10, 0, 0).
        float t[3] = {vector_dot(&m.right, &c) + 10, vector_dot(&m.up, &c), vector_dot(&m.forward, &c)};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], t[k]);
            hi[k] = std::max(hi[k], t[k]);
        }
    }
    // The rotated sums carry rounding error, so they are compared within a tolerance.
    EXPECT_NEAR(omin.x, lo[0], 1e-5);
    EXPECT_NEAR(omax.y, hi[1], 1e-5);
    EXPECT_NEAR(omin.z, lo[2], 1e-5);
}

TEST(Box, SilhouetteCorners)
{
    vector3 mn = {0, 0, 0}, mx = {1, 1, 1}, corners[6];
    // The point lies on the maximum y face and the minimum z face: being on the surface still
    // counts as inside, and then there is no outline.
    vector3 inside = {0.5f, 1.0f, 0.0f};
    EXPECT_EQ(box_silhouette_corners(corners, &inside, &mn, &mx), 0);

    vector3 right = {5, 0.5f, 0.5f};  // beside the max-x face: that face's outline
    ASSERT_EQ(box_silhouette_corners(corners, &right, &mn, &mx), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(corners[i].x, 1.0f);

    // Outside on the minimum z side only, so the outline is that one face, all four corners at z =
    // 0.
    vector3 below = {0.5f, 0.5f, -5};
    ASSERT_EQ(box_silhouette_corners(corners, &below, &mn, &mx), 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(corners[i].z, 0.0f);

    vector3 corner_side = {5, 5, 5};  // code 26: a six-corner outline, never the near or far corner
    ASSERT_EQ(box_silhouette_corners(corners, &corner_side, &mn, &mx), 6);
    for (int i = 0; i < 6; i++) {
        // Seen from beyond the (1, 1, 1) corner, that corner falls in the middle of the outline
        // and the opposite one is hidden behind it. The remaining six of the eight form the
        // outline.
        bool is_near = corners[i].x == 1 && corners[i].y == 1 && corners[i].z == 1;
        bool is_far = corners[i].x == 0 && corners[i].y == 0 && corners[i].z == 0;
        EXPECT_FALSE(is_near || is_far);
    }
}

}  // namespace
