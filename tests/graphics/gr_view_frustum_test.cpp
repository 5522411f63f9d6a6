// Vertex rotation, clip codes and projection, the frustum planes, and the culls against them.

#include <gtest/gtest.h>

#include "core/matrix.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "gr_view_test_support.h"

#include <cfloat>
#include <cmath>

namespace {

void expect_vec(const vector3& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The view of the frustum examples: identity at (10, 20, 30), scales 2, 4 and 0.5.
void example_view(bool mirror = false, const matrix3* orient = nullptr)
{
    view_test_screen();
    matrix3 m;
    matrix_identity(&m);
    if (orient)
        m = *orient;
    gr_view.camera = gr_view.camera_copy = {10, 20, 30};
    gr_view.orient = gr_view.orient_copy = m;
    gr_view.x_scale = 2.0f;
    gr_view.y_scale = 4.0f;
    gr_view.z_scale = 0.5f;
    gr_view.half_w = 320.0f;
    gr_view.half_h = 240.0f;
    gr_view.mirror = mirror ? 1 : 0;
    gr_view.view_matrix = m;
    vector_scale_in_place(&gr_view.view_matrix.right, 2.0f);
    vector_scale_in_place(&gr_view.view_matrix.up, 4.0f);
    vector_scale_in_place(&gr_view.view_matrix.forward, 0.5f);
    gr_build_frustum();
}

float side_of(const gr_view_plane& p, const vector3& q) { return vector_dot(&p.normal, &q) + p.d; }

using ViewFrustum = view_test_fixture;

}  // namespace

TEST_F(ViewFrustum, PlaneValuesOfTheExampleView)
{
    example_view();
    ASSERT_EQ(gr_view.plane_count, 5);
    const int32_t codes[5] = {0x04, 0x08, 0x10, 0x20, 0x80};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(gr_view.planes[i].code, codes[i]);
    // Each side plane passes through the camera with its normal across the view window's edge.
    float lx = 1.0f / std::sqrt(1.0f + 0.0625f), lz = 0.25f * lx;
    float by = 1.0f / std::sqrt(1.0f + 0.015625f), bz = 0.125f * by;
    expect_vec(gr_view.planes[0].normal, -lx, 0, -lz);
    EXPECT_NEAR(gr_view.planes[0].d, 16.9775f, 1e-3f);
    expect_vec(gr_view.planes[1].normal, lx, 0, -lz);
    expect_vec(gr_view.planes[2].normal, 0, -by, -bz);
    EXPECT_NEAR(gr_view.planes[2].d, 23.5666f, 1e-3f);
    expect_vec(gr_view.planes[3].normal, 0, by, -bz);
    expect_vec(gr_view.planes[4].normal, 0, 0, -1);
    EXPECT_NEAR(gr_view.planes[4].d, 30.0f, 1e-5f);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(side_of(gr_view.planes[i], gr_view.camera_copy), 0.0f, 1e-4f) << i;
}

// Whatever the orientation, and mirrored or not, a point outside a side plane carries that
// plane's clip code and a point inside carries none of it.
TEST_F(ViewFrustum, PlanesAgreeWithClipCodes)
{
    matrix3 turned;
    matrix_from_angles(&turned, 0.4f, -0.3f, 2.0f);
    matrix3 mirrored = turned;
    vector_negate(&mirrored.right);
    struct view_case {
        const matrix3* orient;
        bool mirror;
    } cases[] = {{nullptr, false}, {&turned, false}, {&mirrored, true}};
    for (const view_case& c : cases) {
        example_view(c.mirror, c.orient);
        int checked = 0;
        for (int ix = -4; ix <= 4; ++ix)
            for (int iy = -4; iy <= 4; ++iy)
                for (int iz = 1; iz <= 3; ++iz) {
                    vector3 p = {10.0f + ix * 1.37f, 20.0f + iy * 0.91f, 30.0f + iz * 1.13f};
                    gr_vertex v{};
                    uint8_t codes = gr_rotate_vertex(&v, &p);
                    bool near_a_plane = false, outside_any = false;
                    for (int s = 0; s < 4; ++s) {
                        float d = side_of(gr_view.planes[s], p);
                        near_a_plane |= std::fabs(d) < 1e-3f;
                        outside_any |= d > 0.0f;
                        // Mirrored, the side planes keep their normals outward but trade sides.
                        if (!c.mirror && std::fabs(d) >= 1e-3f) {
                            EXPECT_EQ((codes & gr_view.planes[s].code) != 0, d > 0.0f) << s;
                        }
                    }
                    if (near_a_plane)
                        continue;
                    EXPECT_EQ((codes & 0x3C) != 0, outside_any);
                    ++checked;
                }
        EXPECT_GT(checked, 200);
    }
}

TEST_F(ViewFrustum, ClipCodesOfPoints)
{
    view_test_screen();
    view_test_setup({0, 0, 0}, 90.0f, nullptr, 1000.0f);
    // z-scale 0.00098 = x-scale; y-scale = z-scale / 0.75.
    struct row {
        vector3 p;
        uint8_t codes;
    } rows[] = {
        {{0, 0, 10}, 0x00},
        {{0, 0, -1}, 0xBC},
        {{10, 0, 10}, 0x00},     // exactly on the right edge
        {{-10, 0, 10}, 0x00},    // and on the left
        {{10.01f, 0, 10}, 0x08},
        {{-10.01f, 0, 10}, 0x04},
        {{0, 7.6f, 10}, 0x20},
        {{0, -7.6f, 10}, 0x10},
        {{-20, 9, 10}, 0x24},
        {{0, 0, 0}, 0x80},
    };
    for (const row& r : rows) {
        gr_vertex v{};
        v.flags = 0xFF;
        EXPECT_EQ(gr_rotate_vertex(&v, &r.p), r.codes) << r.p.x << " " << r.p.y << " " << r.p.z;
        EXPECT_EQ(v.codes, r.codes);
        EXPECT_EQ(v.flags, 0);
        v.codes = 0x55;
        EXPECT_EQ(gr_code_vertex(&v), r.codes);
    }
}

TEST_F(ViewFrustum, ProjectionPlacesPointsInTheClipRectangle)
{
    view_test_screen();
    gr_screen.clip_x = 20;
    gr_screen.clip_y = 10;
    view_test_setup({0, 0, 0}, 90.0f);
    struct row {
        vector3 p;
        float sx, sy;
    } rows[] = {{{0, 0, 50}, 340, 250}, {{50, 0, 50}, 660, 250}, {{0, 37.5f, 50}, 340, 10}, {{-25, -18.75f, 50}, 180, 370}};
    for (const row& r : rows) {
        gr_vertex v{};
        gr_rotate_vertex(&v, &r.p);
        EXPECT_EQ(gr_project_vertex(&v), GR_VERTEX_PROJECTED);
        EXPECT_NEAR(v.sx, r.sx, 1e-3f);
        EXPECT_NEAR(v.sy, r.sy, 1e-3f);
        EXPECT_FLOAT_EQ(v.sw, 1.0f / v.z);
        // Projected once: a second call changes nothing.
        v.x += 5.0f;
        gr_project_vertex(&v);
        EXPECT_NEAR(v.sx, r.sx, 1e-3f);
    }
    gr_vertex at_eye{};
    gr_project_vertex(&at_eye);
    EXPECT_EQ(at_eye.sw, FLT_MAX);
}

TEST_F(ViewFrustum, OtherRenderersLeaveVerticesAlone)
{
    view_test_screen();
    view_test_setup();
    gr_screen.renderer = 101;
    gr_vertex v{};
    v.x = 7.0f;
    v.codes = 0x33;
    vector3 p = {0, 0, -5};
    EXPECT_EQ(gr_rotate_vertex(&v, &p), 0);
    EXPECT_EQ(gr_code_vertex(&v), 0);
    EXPECT_EQ(gr_project_vertex(&v), 0);
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(v.codes, 0x33);
    EXPECT_EQ(v.flags, 0);
}

TEST_F(ViewFrustum, RectangleNarrowsTheSidePlanes)
{
    example_view();
    gr_view_plane near_plane = gr_view.planes[4];
    gr_frustum_from_rect(false, 100, 50, 300, 200);
    expect_vec(gr_view.planes[0].normal, -0.9855f, 0, -0.1694f);
    expect_vec(gr_view.planes[3].normal, 0, 0.9951f, -0.0985f);
    EXPECT_EQ(gr_view.plane_count, 5);
    expect_vec(gr_view.planes[4].normal, near_plane.normal.x, near_plane.normal.y, near_plane.normal.z);
    // Rays through the rectangle's inside are inside all four planes; rays just outside an edge
    // are outside that edge's plane only.
    auto point_at = [](float sx, float sy) {
        line ray;
        gr_unproject(&ray, sx, sy);
        return vector3{ray.origin.x + 5 * ray.dir.x, ray.origin.y + 5 * ray.dir.y, ray.origin.z + 5 * ray.dir.z};
    };
    vector3 inside = point_at(200, 125);
    for (int s = 0; s < 4; ++s)
        EXPECT_LT(side_of(gr_view.planes[s], inside), 0.0f) << s;
    const vector3 outside[4] = {point_at(90, 125), point_at(310, 125), point_at(200, 210), point_at(200, 40)};
    for (int s = 0; s < 4; ++s)
        EXPECT_GT(side_of(gr_view.planes[s], outside[s]), 0.0f) << s;
    gr_frustum_from_rect(true, 0, 0, 0, 0);
    expect_vec(gr_view.planes[0].normal, -0.9701f, 0, -0.2425f);
}

TEST_F(ViewFrustum, SphereAndBoxCullsAtTheBoundary)
{
    example_view();
    const gr_view_plane left = gr_view.planes[0];
    // A point on the left plane, 10 units ahead, moved 1 unit out along its normal.
    vector3 on_plane = {10.0f - 10.0f * 0.25f, 20.0f, 40.0f};
    ASSERT_NEAR(side_of(left, on_plane), 0.0f, 1e-4f);
    vector3 centre = {on_plane.x + left.normal.x, on_plane.y, on_plane.z + left.normal.z};
    EXPECT_TRUE(gr_cull_sphere(&centre, 0.5f));
    EXPECT_FALSE(gr_cull_sphere(&centre, 2.0f));
    vector3 ahead = {10, 20, 50};
    EXPECT_FALSE(gr_cull_sphere(&ahead, 0.1f));
    vector3 behind = {10, 20, 28};
    EXPECT_TRUE(gr_cull_sphere(&behind, 1.5f));
    EXPECT_FALSE(gr_cull_sphere(&behind, 2.5f));

    // Behind the near plane: a box whose far face touches the eye's plane is kept (touching),
    // one a little further back is culled.
    vector3 min = {5, 15, 25}, max = {15, 25, 30};
    EXPECT_FALSE(gr_cull_bbox(&min, &max));
    max.z = 29.99f;
    EXPECT_TRUE(gr_cull_bbox(&min, &max));
    // Left of the view at depth 10: the box's nearest corner just beyond the left plane.
    vector3 lmin = {-1.0f, 19, 39}, lmax_out = {7.4f, 21, 40}, lmax = {7.6f, 21, 40};
    EXPECT_TRUE(gr_cull_bbox(&lmin, &lmax_out));
    EXPECT_FALSE(gr_cull_bbox(&lmin, &lmax));

    matrix3 turn;
    matrix_from_angles(&turn, 0.0f, 0.0f, 0.9f);
    vector3 pos = {3, -2, 35};
    // An oriented box in the world's own frame culls as the world box does.
    matrix3 ident;
    matrix_identity(&ident);
    vector3 zero = {0, 0, 0};
    EXPECT_TRUE(gr_cull_oriented_box(&ident, &zero, &lmin, &lmax_out));
    EXPECT_FALSE(gr_cull_oriented_box(&ident, &zero, &lmin, &lmax));
    // A small cube at a world point is kept or culled as a sphere around it would be.
    for (float x : {-30.0f, -10.0f, 0.0f, 10.0f, 40.0f}) {
        vector3 world = {x, 20, 45};
        vector3 offset;
        vector_sub(&offset, &world, &pos);
        vector3 local_pos;
        vector_mul_matrix_transpose(&offset, &local_pos, &turn);
        vector3 mn = {local_pos.x - 0.1f, local_pos.y - 0.1f, local_pos.z - 0.1f};
        vector3 mx = {local_pos.x + 0.1f, local_pos.y + 0.1f, local_pos.z + 0.1f};
        EXPECT_EQ(gr_cull_oriented_box(&turn, &pos, &mn, &mx), gr_cull_sphere(&world, 0.0f)) << x;
    }
}

TEST_F(ViewFrustum, PlaneHelpers)
{
    plane p;
    vector3 a = {0, 0, 5}, b = {1, 0, 5}, c = {1, 1, 5};
    plane_from_points(&p, &a, &b, &c);
    expect_vec(p.normal, 0, 0, 1);
    EXPECT_FLOAT_EQ(p.d, -5.0f);
    vector3 n = {0, 1, 0}, q = {3, 2, 1};
    plane_from_normal_point(&p, &n, &q);
    expect_vec(p.normal, 0, 1, 0);
    EXPECT_FLOAT_EQ(p.d, -2.0f);
    example_view();
    EXPECT_TRUE(gr_camera_in_front_of_plane(&p));  // camera y 20 > 2
    p.d = -25.0f;
    EXPECT_FALSE(gr_camera_in_front_of_plane(&p));
    vector3 out;
    vector_negate_into(&q, &out);
    expect_vec(out, -3, -2, -1);
    vector_scale_into(&out, 2.0f, &q);
    expect_vec(out, 6, 4, 2);
}
