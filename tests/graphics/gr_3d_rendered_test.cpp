// A world-space line cut at the left edge of the view, drawn through the line body into the
// device's back buffer, lands on the pixels the projection names.

#include <gtest/gtest.h>

#include "graphics/gr_3d.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "gr_d3d_fixture.h"

namespace {

// The view is put back even when an assertion ends the test early: later tests (the device
// report among them) read it as the program starts with it.
struct Gr3dRendered : gr_d3d_fixture {
    gr_view_state saved_view;
    void SetUp() override
    {
        saved_view = gr_view;
        gr_d3d_fixture::SetUp();
    }
    void TearDown() override
    {
        gr_d3d_fixture::TearDown();
        gr_view = saved_view;
    }
};

bool is_red(uint32_t argb) { return ((argb >> 16) & 0xFF) > 200 && ((argb >> 8) & 0xFF) < 50 && (argb & 0xFF) < 50; }

// Red somewhere in the rows y - 1 .. y + 1 of column x.
bool red_near(int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        if (is_red(d3d8_test_read_back_buffer(gr_d3d_device.device, x, y + dy)))
            return true;
    return false;
}

}  // namespace

TEST_F(Gr3dRendered, ClippedLineLandsOnItsPixels)
{
    start(GR_WINDOW_WINDOWED, 640, 480);
    gr_screen.aspect = 1.0f;
    gr_reset_clip();
    d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);

    matrix3 identity;
    matrix_identity(&identity);
    vector3 eye = {0, 0, 0};
    gr_setup_3d(&identity, &eye, 90.0f, false, 1, false, false);
    gr_set_color(255, 0, 0, 255);
    // From the centre of the view to far beyond its left edge: cut at screen x 0, row 240.
    vector3 p0 = {0, 0, 10}, p1 = {-30, 0, 10};
    ASSERT_TRUE(gr_3d_line(&p0, &p1, 0));
    // And a line wholly left of the view draws nothing.
    vector3 q0 = {-30, 5, 10}, q1 = {-20, 5, 10};
    EXPECT_FALSE(gr_3d_line(&q0, &q1, 0));

    for (int x : {2, 60, 160, 300, 317})
        EXPECT_TRUE(red_near(x, 240)) << x;
    for (int x : {330, 400, 639})
        EXPECT_FALSE(red_near(x, 240)) << x;
    for (int y : {200, 236, 244, 280})
        EXPECT_FALSE(is_red(d3d8_test_read_back_buffer(gr_d3d_device.device, 100, y))) << y;
}
