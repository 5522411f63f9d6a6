// Through the game's own present: a forced device loss waits, resets and restores; managed
// textures keep their objects and pixels while the screen-capture and head targets are made
// again, and the render-mode word and stage bindings are forgotten.
#include "core/os_shell.h"
#include "tests/graphics/gr_d3d_fixture.h"
#include "tests/graphics/gr_mode_test_device.h"

namespace {

d3d8_device* Lost_device;
int Lost_sleeps;

void end_loss(int)
{
    // The window comes back after the first wait.
    ++Lost_sleeps;
    d3d8_test_force_lost(Lost_device, false);
}

struct GrTextureDeviceLoss : gr_d3d_fixture {
    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        Test_bitmaps.clear();
        Gr_texture_bitmaps = TEST_BITMAPS;
    }
    void TearDown() override
    {
        Gr_d3d_lost_sleep = os_sleep;
        Gr_texture_bitmaps = GR_TEXTURE_BITMAPS_DEFAULT;
        Test_bitmaps.clear();
        gr_d3d_fixture::TearDown();
    }
};

TEST_F(GrTextureDeviceLoss, TexturesSurviveWhileTargetsAreMadeAgain)
{
    start(GR_WINDOW_FULLSCREEN, 640, 480);
    test_bitmap b;
    b.w = b.h = 2;
    b.data = package32({0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u});
    b.data_size = static_cast<int64_t>(b.data.size());
    Test_bitmaps[260] = b;
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(260));
    d3d8_texture* kept = gr_d3d_texture_of(260, 0);
    ASSERT_NE(kept, nullptr);
    ASSERT_TRUE(gr_screen_texture_acquire(4));
    ASSERT_NE(gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0), nullptr);
    gr_head_target_create();
    gr_d3d_set_texture(260, 0, 0, nullptr, nullptr);
    gr_d3d_set_render_mode(GR_MODE_2D_BITMAP);

    Lost_device = gr_d3d_device.device;
    Lost_sleeps = 0;
    Gr_d3d_lost_sleep = end_loss;
    d3d8_test_force_lost(Lost_device, true);
    gr_d3d_present();
    EXPECT_EQ(Lost_sleeps, 1);
    EXPECT_EQ(d3d8_test_last_reset_result(Lost_device), D3D_OK);
    EXPECT_EQ(d3d8_device_test_cooperative_level(Lost_device), D3D_OK);

    EXPECT_EQ(gr_d3d_texture_of(260, 0), kept);
    d3d_locked_rect locked;
    ASSERT_EQ(d3d8_texture_lock_rect(kept, 0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.bits)[3], 0xFFA0B0C0u);
    d3d8_texture_unlock_rect(kept, 0);
    EXPECT_NE(gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0), nullptr);
    EXPECT_TRUE(gr_screen_texture_capture(4));
    EXPECT_TRUE(gr_head_target_exists());
    EXPECT_EQ(gr_d3d_render_mode_cached(), -1);
    // The binding was forgotten, so the next bind reaches the device again.
    d3d8_test_set_recorder(record_call);
    Recorded_calls.clear();
    gr_d3d_set_texture(260, 0, 0, nullptr, nullptr);
    bool bound = false;
    for (const call_record& c : Recorded_calls)
        bound = bound || c.call == "SetTexture";
    EXPECT_TRUE(bound);
    gr_screen_texture_release(4);
    gr_head_target_release();
}

}  // namespace
