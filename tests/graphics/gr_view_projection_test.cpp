// The 3D view: projection scales from the field of view and clip rectangle, the far clamp,
// rays and distances, the local-frame stack and the save slot.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/matrix.h"
#include "graphics/gr_vertex.h"
#include "graphics/gr_view.h"
#include "gr_view_test_support.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr float DEG = 57.295776f;

void expect_vec(const vector3& v, float x, float y, float z, float tol = 1e-4f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

using ViewTest = view_test_fixture;

}  // namespace

TEST_F(ViewTest, FieldOfViewFollowsClipRectangleAndAspect)
{
    struct row {
        float fov;
        int32_t w, h;
        float aspect;
        float tangent;  // of the horizontal half-angle
    };
    const row rows[] = {
        {90.0f, 640, 480, 1.0f, 1.0f},
        {1.5f, 640, 480, 1.0f, 1.5f},  // below 2: the tangent itself
        {60.0f, 800, 600, 1.0f, std::tan(30.0f / DEG)},
        {90.0f, 640, 480, 1.333333f, 1.0f},
        {0.2f, 400, 400, 1.0f, 0.2f},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.fov);
        view_test_screen(r.w, r.h);
        gr_screen.aspect = r.aspect;
        view_test_setup({0, 0, 0}, r.fov);
        float e = static_cast<float>(r.h) * r.aspect / static_cast<float>(r.w);
        float h = 0.0f, v = 0.0f;
        gr_get_fov(&h, &v);
        EXPECT_NEAR(h, 2.0f * std::atan(r.tangent) * DEG, 1e-3f);
        EXPECT_NEAR(v, 2.0f * std::atan(r.tangent * e) * DEG, 1e-3f);
        EXPECT_NEAR(gr_view.half_w, r.w / 2.0f, 1e-6f);
        EXPECT_NEAR(gr_view.z_scale / gr_view.x_scale, r.tangent, 1e-5f);
        // The depth factor always takes the passed value as degrees.
        EXPECT_NEAR(gr_view_z_scale(), 0.000588f / std::tan(r.fov * 3.1415927f / 360.0f), 1e-7f);
    }
    // 90 degrees on 640 x 480 at aspect 1: the vertical half-angle tangent is 0.75 (about 73.7).
    view_test_screen();
    view_test_setup();
    float v = 0.0f;
    gr_get_fov(nullptr, &v);
    EXPECT_NEAR(v, 73.74f, 0.01f);
}

TEST_F(ViewTest, FarDistanceIsClampedForTheDepthScale)
{
    struct row {
        float far_distance, clamped;
    };
    const row rows[] = {{100.0f, 250.0f}, {250.0f, 250.0f}, {600.0f, 600.0f},
                        {999.0f, 999.0f}, {1000.0f, 1000.0f}, {5000.0f, 1000.0f}, {FLT_MAX, 1000.0f}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.far_distance);
        view_test_setup({0, 0, 0}, 90.0f, nullptr, r.far_distance);
        EXPECT_FLOAT_EQ(gr_view.clamped_far, r.clamped);
        EXPECT_FLOAT_EQ(gr_view.z_scale, 0.98f / r.clamped);
        gr_vertex v{};
        vector3 ahead = {0, 0, r.clamped};
        gr_rotate_vertex(&v, &ahead);
        EXPECT_NEAR(v.z, 0.98f, 1e-5f);
    }
    gr_set_far_clip(420.0f);
    EXPECT_FLOAT_EQ(gr_get_far_clip(), 420.0f);
    EXPECT_FLOAT_EQ(gr_view.far_view, 420.0f * gr_view.z_scale);
}

TEST_F(ViewTest, UnprojectAndLevelOfDetailDistance)
{
    matrix3 orient;
    matrix_from_angles(&orient, 0.3f, 0.1f, 1.2f);
    gr_screen.clip_x = 100;
    gr_screen.clip_y = 50;
    gr_screen.clip_w = 400;
    gr_screen.clip_h = 300;
    view_test_setup({5, -2, 7}, 90.0f, &orient);
    line ray;
    gr_unproject(&ray, 300.0f, 200.0f);  // the clip rectangle's centre
    expect_vec(ray.origin, 5, -2, 7);
    expect_vec(ray.dir, orient.forward.x, orient.forward.y, orient.forward.z);

    // A ray through a screen point projects back onto that point.
    gr_unproject(&ray, 130.0f, 310.0f);
    EXPECT_NEAR(vector_length(&ray.dir), 1.0f, 1e-5f);
    vector3 far_point = {ray.origin.x + 40 * ray.dir.x, ray.origin.y + 40 * ray.dir.y, ray.origin.z + 40 * ray.dir.z};
    gr_vertex v{};
    gr_rotate_vertex(&v, &far_point);
    gr_project_vertex(&v);
    EXPECT_NEAR(v.sx, 130.0f, 1e-2f);
    EXPECT_NEAR(v.sy, 310.0f, 1e-2f);

    vector3 target = {5 + 30, -2 + 40, 7};
    view_test_setup({5, -2, 7}, 90.0f, &orient);
    EXPECT_NEAR(gr_lod_distance(&target), 50.0f, 1e-3f);
    view_test_setup({5, -2, 7}, 0.2f, &orient);
    EXPECT_NEAR(gr_lod_distance(&target), 10.0f, 1e-3f);
}

TEST_F(ViewTest, ProjectedSizesAndDepthConversions)
{
    view_test_setup({0, 0, 0}, 90.0f);
    vector3 p = {0, 0, 100};
    gr_vertex v{};
    gr_rotate_vertex(&v, &p);
    float size = 10.0f;
    // 10 units at 100 ahead with a 90-degree view: a tenth of the half width, 32 pixels.
    EXPECT_NEAR(gr_projected_size(&v, &size), 32.0f, 1e-3f);
    EXPECT_NEAR(gr_projected_size_at(&p, &size), 32.0f, 1e-3f);
    EXPECT_NEAR(gr_vertex_world_depth(&v), 100.0f, 1e-3f);
    EXPECT_NEAR(gr_view_depth_to_world(gr_world_depth_to_view(37.0f)), 37.0f, 1e-4f);
    vector3 dir = {1, 0, 0}, out;
    gr_rotate_direction(&out, &dir);
    expect_vec(out, gr_view.x_scale, 0, 0, 1e-7f);
}

TEST_F(ViewTest, LocalFramePushMovesPointsIntoTheObjectFrame)
{
    view_test_setup({4, -1, -20}, 90.0f);
    auto view_of = [](const vector3& p) {
        gr_vertex v{};
        gr_rotate_vertex(&v, &p);
        return vector3{v.x, v.y, v.z};
    };
    matrix3 identity;
    matrix_identity(&identity);
    vector3 camera_before = gr_view.camera;
    matrix3 view_before = gr_view.view_matrix;

    vector3 pos = {1, 2, 3};
    vector3 world = view_of(pos);
    gr_view_push_local(&pos, &identity);
    EXPECT_EQ(gr_view.local_depth, 1);
    expect_vec(gr_view.camera, camera_before.x - 1, camera_before.y - 2, camera_before.z - 3);
    expect_vec(gr_view.local_offset, 1, 2, 3);
    expect_vec(gr_view.view_matrix.right, view_before.right.x, view_before.right.y, view_before.right.z);
    vector3 origin = {0, 0, 0};
    vector3 local = view_of(origin);
    expect_vec(local, world.x, world.y, world.z);

    // Nested: turn x into y at (0, 0, 0) inside the first frame.
    matrix3 turn;
    vector3 r = {0, 1, 0}, u = {-1, 0, 0}, f = {0, 0, 1};
    matrix_set_rows(&turn, &r, &u, &f);
    gr_view_push_local(&origin, &turn);
    vector3 x_axis = {1, 0, 0};
    vector3 nested = view_of(x_axis);
    gr_view_pop();
    vector3 in_first = view_of(vector3{0, 1, 0});
    expect_vec(nested, in_first.x, in_first.y, in_first.z);
    gr_view_pop();
    EXPECT_EQ(gr_view.local_depth, 0);
    expect_vec(gr_view.camera, camera_before.x, camera_before.y, camera_before.z);
    // A pop of the empty stack changes nothing.
    gr_view_pop();
    EXPECT_EQ(gr_view.local_depth, 0);
    expect_vec(gr_view.camera, camera_before.x, camera_before.y, camera_before.z);

    // The turn at the origin alone: object point (1, 0, 0) is world (0, 1, 0); the frame composes.
    gr_view_push_local(&pos, &turn);
    gr_view_push_local(&pos, &turn);
    vector3 composed = view_of(x_axis);
    // First frame maps p to p.turn + (1, 2, 3); the second adds pos.turn inside it.
    vector3 step1 = {pos.x * turn.right.x + pos.y * turn.up.x + pos.z * turn.forward.x,
                     pos.x * turn.right.y + pos.y * turn.up.y + pos.z * turn.forward.y,
                     pos.x * turn.right.z + pos.y * turn.up.z + pos.z * turn.forward.z};
    vector3 x_twice = {-1, 0, 0};  // (1, 0, 0) turned twice
    gr_view_pop();
    gr_view_pop();
    vector3 world_point = {x_twice.x + step1.x + pos.x, x_twice.y + step1.y + pos.y, x_twice.z + step1.z + pos.z};
    vector3 direct = view_of(world_point);
    expect_vec(composed, direct.x, direct.y, direct.z);
}

TEST_F(ViewTest, LocalFrameStackOverflowIsFatal)
{
    view_test_setup();
    matrix3 identity;
    matrix_identity(&identity);
    vector3 pos = {0, 0, 0};
    EXPECT_EXIT(
        {
            for (int i = 0; i <= GR_VIEW_LOCAL_STACK_SIZE; ++i)
                gr_view_push_local(&pos, &identity);
        },
        testing::ExitedWithCode(1), testing::HasSubstr("Local frame stack overflow (max 8)"));
}

TEST_F(ViewTest, RestoreBringsBackTheSavedViewWithAnIdentityLocalFrame)
{
    matrix3 orient;
    matrix_from_angles(&orient, 0.2f, 0.0f, 0.7f);
    view_test_setup({1, 2, 3}, 75.0f, &orient, 600.0f);
    gr_view_save();
    gr_view_state saved = gr_view;

    view_test_screen(320, 200);
    view_test_setup({-50, 0, 9}, 40.0f, nullptr, 600.0f);
    vector3 pos = {1, 1, 1};
    gr_view_push_local(&pos, &orient);
    view_test_screen();
    gr_view_restore();

    EXPECT_EQ(gr_view.local_depth, 0);
    expect_vec(gr_view.local_offset, 0, 0, 0);
    expect_vec(gr_view.camera, 1, 2, 3);
    expect_vec(gr_view.camera_copy, 1, 2, 3);
    EXPECT_FLOAT_EQ(gr_view.fov, 75.0f);
    EXPECT_FLOAT_EQ(gr_view.x_scale, saved.x_scale);
    EXPECT_FLOAT_EQ(gr_view.y_scale, saved.y_scale);
    expect_vec(gr_view.view_matrix.forward, saved.view_matrix.forward.x, saved.view_matrix.forward.y,
               saved.view_matrix.forward.z, 1e-7f);
    for (int i = 0; i < GR_VIEW_PLANE_COUNT; ++i)
        expect_vec(gr_view.planes[i].normal, saved.planes[i].normal.x, saved.planes[i].normal.y,
                   saved.planes[i].normal.z);
}
