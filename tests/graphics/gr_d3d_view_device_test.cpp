// The device view on a real (offscreen) device: point projection and the mirror flag, the mip
// filter, the gamma ramp applied at present (read back from the window), the vision-mode stack
// and the screen quad.
#include "tests/graphics/gr_d3d_fixture.h"

#include "graphics/bitmap.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_view.h"

namespace {

// Drives the device view through its public calls on an offscreen device and reads the results
// back as projected points, stage states, the gamma ramp and pixels. The fixture brackets each
// test: SetUp saves gr_view and resets the mirror flag and the bitmaps, and TearDown undoes this
// in reverse order. Tests on the fixture call up() before they touch the device, since that starts
// it and sets the clip and the 640 x 480 area; look_forward() then gives an identity camera at the
// origin. The vision-mode stack needs no device, so its test runs without the fixture and leaves
// the stack empty as it found it.
struct view_fixture : gr_d3d_fixture {
    // Setting up a view changes gr_view, which later tests (the device report among them) read
    // as the program starts with it.
    gr_view_state saved_view;
    void SetUp() override
    {
        // Saved before the base SetUp and put back after the base TearDown, so a change that
        // either of them makes to gr_view is undone as well.
        saved_view = gr_view;
        gr_d3d_fixture::SetUp();
        bm_shutdown();
        Gr_mirror_view = 0;
    }
    void TearDown() override
    {
        Gr_mirror_view = 0;
        bm_shutdown();
        gr_d3d_fixture::TearDown();
        gr_view = saved_view;
    }
    void up(int32_t mode = GR_WINDOW_FULLSCREEN)
    {
        start(mode);
        gr_reset_clip();
        gr_set_2d_area(640, 480);
    }
    static void look_forward()
    {
        matrix3 identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        vector3 origin = {0, 0, 0};
        // The last argument is height over width, 0.75, which the projection test reads back from
        // Gr_d3d_view_aspect.
        gr_d3d_setup_view(&identity, &origin, 90.0f, 480.0f / 640.0f);
    }
};

TEST(VisionModeStack, EmptyIsMinusOneAndPopsReturnToTheLowerMode)
{
    EXPECT_EQ(gr_vision_mode_get(), -1);
    // A push returns the slot its mode went into, so the first gives 0 and the second 1.
    EXPECT_EQ(gr_vision_mode_push(2), 0);
    EXPECT_EQ(gr_vision_mode_push(0), 1);
    gr_vision_mode_pop();
    EXPECT_EQ(gr_vision_mode_get(), 2);
    gr_vision_mode_pop();
    gr_vision_mode_pop();  // empty: nothing happens
    EXPECT_EQ(gr_vision_mode_get(), -1);
    // Five pushes more than the stack holds. The extra ones must be dropped without moving the
    // top, so the later push of 2 reports the last slot and the mode read stays 1.
    for (int i = 0; i < GR_VISION_STACK_SIZE + 5; i++)
        gr_vision_mode_push(1);
    EXPECT_EQ(gr_vision_mode_push(2), GR_VISION_STACK_SIZE - 1) << "a full stack takes nothing more";
    EXPECT_EQ(gr_vision_mode_get(), 1);
    // Exactly as many pops as there are slots empty the stack, which shows that the refused pushes
    // were not counted.
    for (int i = 0; i < GR_VISION_STACK_SIZE; i++)
        gr_vision_mode_pop();
    EXPECT_EQ(gr_vision_mode_get(), -1);
}

TEST_F(view_fixture, PointsProjectThroughTheDeviceMatricesAndTheMirrorFlipsX)
{
    up();
    look_forward();
    float x = 0, y = 0;
    // A point on the view axis lands in the middle of the 640 x 480 area, at 320, 240.
    vector3 ahead = {0, 0, 10};
    ASSERT_TRUE(gr_d3d_project_point(&ahead, &x, &y));
    EXPECT_NEAR(x, 320.0f, 0.01f);
    EXPECT_NEAR(y, 240.0f, 0.01f);
    vector3 on_plane = {5, 0, 0};
    EXPECT_FALSE(gr_d3d_project_point(&on_plane, &x, &y)) << "w = 0";
    vector3 behind = {0, 0, -5};
    EXPECT_FALSE(gr_d3d_project_point(&behind, &x, &y));

    // The two points differ only in the sign of x. Mirrored, the right one must land where the
    // left one does in the plain view.
    vector3 right_up = {3, 1, 10}, left_up = {-3, 1, 10};
    float plain_x = 0, plain_y = 0, mirrored_x = 0, mirrored_y = 0;
    ASSERT_TRUE(gr_d3d_project_point(&left_up, &plain_x, &plain_y));
    EXPECT_LT(plain_x, 320.0f);
    Gr_mirror_view = 1;
    // The view is set up again after the flag changes, so that the projection below uses matrices
    // made with the mirror on.
    look_forward();
    ASSERT_TRUE(gr_d3d_project_point(&right_up, &mirrored_x, &mirrored_y));
    EXPECT_NEAR(mirrored_x, plain_x, 0.01f);
    EXPECT_NEAR(mirrored_y, plain_y, 0.01f);
    EXPECT_FLOAT_EQ(Gr_d3d_view_aspect, 0.75f);
}

TEST_F(view_fixture, MipFilterTakesZeroAndOneOnly)
{
    up();
    uint32_t value = 0;
    gr_d3d_set_mip_filter(1);
    d3d8_device_get_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);
    // 2 is not taken, so the LINEAR of the call before must still be on the device.
    gr_d3d_set_mip_filter(2);
    d3d8_device_get_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_LINEAR);
    gr_d3d_set_mip_filter(0);
    d3d8_device_get_texture_stage_state(gr_d3d_device.device, 0, D3DTSS_MIPFILTER, &value);
    EXPECT_EQ(value, D3DTEXF_POINT);
}

TEST_F(view_fixture, TheGammaRampReachesTheWindowButNotTheBackBuffer)
{
    up(GR_WINDOW_FULLSCREEN);
    gr_set_gamma(2.0f);
    d3d_gamma_ramp ramp;
    d3d8_device_get_gamma_ramp(gr_d3d_device.device, &ramp);
    // Gamma 2.0 is a square root: sqrt(64 / 255) x 255 is 127.7, cut to 127 and kept in the high
    // byte of the 16-bit entry.
    EXPECT_EQ(ramp.green[64], 127 << 8);
    d3d8_test_capture_window(gr_d3d_device.device, true);
    // 0x40 is 64, the ramp entry checked above. The back buffer must keep 64 while the window
    // shows about 127.
    d3d8_device_clear(gr_d3d_device.device, 0, nullptr, D3DCLEAR_TARGET, 0xFF404040u, 0.0f, 0);
    EXPECT_EQ(d3d8_test_read_back_buffer(gr_d3d_device.device, 20, 20) & 0xFFFFFF, 0x404040u);
    gr_d3d_present();
    uint32_t shown = d3d8_test_read_window(gr_d3d_device.device, 20, 20);
    EXPECT_NEAR(static_cast<int>((shown >> 8) & 0xFF), 127, 1);
    EXPECT_NEAR(static_cast<int>(shown & 0xFF), 127, 1);
}

TEST_F(view_fixture, ScreenQuadDrawsItsBitmapAndTheOverlayNeedsACapture)
{
    up();
    static uint8_t red[4 * 4 * 4];
    // The bytes of a pixel run red, green, blue, alpha; the static array leaves green and blue at
    // 0. Alpha 128 has to come out nearly opaque, as a half blend over black would give a red of
    // about 128 and miss the 200 asked for below.
    for (int i = 0; i < 16; i++) {
        red[4 * i] = 255;
        red[4 * i + 3] = 128;
    }
    int32_t bm = bm_create_user(BM_KIND_32, 4, 4, red);
    ASSERT_GE(bm, 0);
    gr_d3d_clear();
    gr_d3d_screen_quad(bm, 10, 10, 50, 50, 0.0f, 0.0f, 1.0f, 1.0f, 255, 255, 255, 255, GR_MODE_2D_BITMAP);
    uint32_t inside = d3d8_test_read_back_buffer(gr_d3d_device.device, 30, 30);
    uint32_t outside = d3d8_test_read_back_buffer(gr_d3d_device.device, 60, 60);
    EXPECT_GT((inside >> 16) & 0xFF, 200u);
    EXPECT_LT(inside & 0xFF, 40u);
    EXPECT_EQ(outside & 0xFFFFFF, 0u);

    gr_screen_overlay_start();
    EXPECT_TRUE(Gr_screen_overlay_on);
    gr_screen_overlay_draw(128);  // no capture yet: nothing drawn
    gr_screen_overlay_stop();
    EXPECT_FALSE(Gr_screen_overlay_on);
    // With motion blur marked as not available, a start must leave the overlay off.
    gr_d3d_motion_blur_ok = 0;
    gr_screen_overlay_start();
    EXPECT_FALSE(Gr_screen_overlay_on);
}

}  // namespace
