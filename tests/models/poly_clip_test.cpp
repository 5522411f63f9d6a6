// The one-plane polygon clip: what is kept behind the plane, the crossings it adds, corners on
// the plane.
#include <gtest/gtest.h>

#include "world/poly_clip.h"

namespace {

const vector3 Square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};

TEST(PolyClip, KeepsThePartBehindThePlaneWithItsCrossings) {
    vector3 out[POLY_CLIP_MAX_VERTICES];
    const plane x_below_1 = {{1, 0, 0}, -1};  // behind: x < 1
    ASSERT_EQ(poly_clip_plane(4, Square, out, &x_below_1), 4);
    const vector3 expected[4] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(out[i].y, expected[i].y) << i;
    }
    // A corner cut off turns the square into a pentagon.
    const plane corner = {{0.70710678f, 0.70710678f, 0}, -0.70710678f * 3.0f};  // x + y < 3
    EXPECT_EQ(poly_clip_plane(4, Square, out, &corner), 5);
}

TEST(PolyClip, WhollyInFrontGivesNothingAndOnThePlaneIsKept) {
    vector3 out[POLY_CLIP_MAX_VERTICES];
    const plane all_front = {{0, 0, 1}, 1};  // z > -1 everywhere
    EXPECT_EQ(poly_clip_plane(4, Square, out, &all_front), 0);
    const plane through = {{0, 0, 1}, 0};    // the square lies on it
    EXPECT_EQ(poly_clip_plane(4, Square, out, &through), 4);
    // x < 0: only the edge x = 0 stays; each edge from it into the front adds a crossing that
    // coincides with its corner.
    const plane edge = {{1, 0, 0}, 0};
    ASSERT_EQ(poly_clip_plane(4, Square, out, &edge), 4);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i].x, 0.0f) << i;
}

}  // namespace
