// Palette cycling: a palette-animated bitmap keeps its pixels and is rebuilt with the rotated
// palette; pulses count down; instances without the cycling flag take no part.
#include "graphics/gr_detail.h"
#include "graphics/gr_pixel.h"
#include "tests/graphics/gr_mode_test_device.h"

#include <cmath>

namespace {

struct GrPixelCycle : gr_mode_device {
    int32_t bitmaps[1] = {500};
    // With these values one second moves the phase by one entry, and the phase wraps after the two
    // entries 0 and 1.
    gr_color_cycle_desc cycle = {bitmaps, 1, 1.0f, 0.0f, 0, 1, 2};
    uint32_t base[256] = {};
    uint32_t saved_option = 0;

    void SetUp() override
    {
        gr_mode_device::SetUp();
        // The option is global and outlives the test, so its old value is kept here for TearDown
        // to put back.
        saved_option = gr_detail_get(GR_DETAIL_COLOR_CYCLING);
        gr_detail_set(GR_DETAIL_COLOR_CYCLING, 1);
        // A "pcc" bitmap of two indices over a large palette: red then green.
        test_bitmap b;
        b.w = 2;
        b.h = 1;
        b.kind = GR_PIXELS_PALETTED;
        b.type = 4;
        b.name = "hero_pcc.tga";
        b.palette_size = 1024;
        // The data holds 256 palette entries of four bytes, then one index byte for each of the
        // two pixels. Indices 0 and 1 are the same in palette order, so the reordering does not
        // affect them.
        b.data.assign(1024 + 2, 0);
        b.data[0] = 255;
        b.data[3] = 128;
        b.data[4 + 1] = 255;
        b.data[4 + 3] = 128;
        b.data[1024] = 0;
        b.data[1025] = 1;
        b.data_size = static_cast<int64_t>(b.data.size());
        add_bitmap(500, b);
        ASSERT_TRUE(gr_d3d_create_bitmap_texture(500));
        // The base palette repeats the bitmap's red and green in ARGB8888, so a step that returns
        // to phase 0 gives the texels they had at the start.
        base[0] = 0xFFFF0000u;
        base[1] = 0xFF00FF00u;
        for (int i = 2; i < 256; ++i)
            base[i] = 0xFF000000u | static_cast<uint32_t>(i);
    }
    void TearDown() override
    {
        gr_detail_set(GR_DETAIL_COLOR_CYCLING, saved_option);
        gr_mode_device::TearDown();
    }
    // Looks the texture up on each call, so the read follows whatever the table holds after a
    // rebuild. The index counts pixels along the first row.
    uint32_t texel(int i)
    {
        d3d_locked_rect locked;
        d3d8_texture* t = gr_d3d_texture_of(500, 0);
        EXPECT_EQ(d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0), D3D_OK);
        uint32_t v = static_cast<const uint32_t*>(locked.bits)[i];
        d3d8_texture_unlock_rect(t, 0);
        return v;
    }
};

TEST_F(GrPixelCycle, RotationRebuildsTheKeptPixels)
{
    ASSERT_NE(gr_d3d_texture_record(500)->tiles[0].kept_pixels, nullptr);
    EXPECT_EQ(texel(0), 0xFFFF0000u);
    EXPECT_EQ(texel(1), 0xFF00FF00u);
    // The cycle is running, no pulses are pending and the palette number is -1, meaning none has
    // been taken yet. The first rebuild takes one.
    gr_color_cycle_state s = {1, 0, -1, 0.0f, 0.0f};
    uint32_t made[256];
    ASSERT_TRUE(gr_color_cycle_step(&s, &cycle, base, 0x20, 1.0f, made));
    EXPECT_GE(s.palette_number, 0);
    EXPECT_FLOAT_EQ(s.phase, 1.0f);
    // At phase 1 entry 0 shows the colour of entry 1, and entry 1 wraps round to the colour of
    // entry 0.
    EXPECT_EQ(made[0], 0xFF00FF00u);
    EXPECT_EQ(made[1], 0xFFFF0000u);
    EXPECT_EQ(texel(0), 0xFF00FF00u);
    EXPECT_EQ(texel(1), 0xFFFF0000u);
    // Another second wraps the phase round the two-entry cycle.
    ASSERT_TRUE(gr_color_cycle_step(&s, &cycle, base, 0x20, 1.0f, made));
    EXPECT_FLOAT_EQ(s.phase, 0.0f);
    EXPECT_EQ(texel(0), 0xFFFF0000u);
}

TEST_F(GrPixelCycle, PulsesCountDownAndSetTheAlpha)
{
    cycle.fades_per_second = 1.0f;
    // The cycle is not running here; two pending pulses alone are enough for the step to take
    // part.
    gr_color_cycle_state s = {0, 2, -1, 0.0f, 0.0f};
    uint32_t made[256];
    ASSERT_TRUE(gr_color_cycle_step(&s, &cycle, base, 0x20, 0.5f, made));  // angle pi: alpha 0
    EXPECT_EQ(made[5] >> 24, 0u);
    // 1.1 seconds add 2.2 pi to the angle of pi. The full turn in 3.2 pi is taken off, leaving 1.2
    // pi, and the pulses go from 2 to 1.
    ASSERT_TRUE(gr_color_cycle_step(&s, &cycle, base, 0x20, 1.1f, made));  // 3.2 pi: one pulse used
    EXPECT_EQ(s.pulses, 1);
    EXPECT_NEAR(s.angle, 1.2f * 3.14159265f, 1e-4);
    // The cosine of 1.2 pi is about -0.809, so the alpha is 2 x (64 - 51.8) = 24.4, cut to 24.
    // Entry 5 lies outside the rotated pair, so the pulse reaches beyond those entries.
    uint32_t expected = static_cast<uint32_t>(2.0 * (64.0 + 64.0 * std::cos(static_cast<double>(s.angle))));
    EXPECT_EQ(made[5] >> 24, expected);
}

TEST_F(GrPixelCycle, InstancesWithoutTheFlagOrARunningCycleTakeNoPart)
{
    gr_color_cycle_state s = {1, 0, -1, 0.0f, 0.0f};
    // 0x10 lacks the cycling flag 0x20, so the step refuses before it moves the phase.
    EXPECT_FALSE(gr_color_cycle_step(&s, &cycle, base, 0x10, 1.0f, nullptr));
    EXPECT_EQ(s.phase, 0.0f);
    s.running = 0;
    EXPECT_FALSE(gr_color_cycle_step(&s, &cycle, base, 0x20, 1.0f, nullptr));
    EXPECT_EQ(s.palette_number, -1);
    // With the option off the phase still moves but nothing is rebuilt.
    gr_detail_set(GR_DETAIL_COLOR_CYCLING, 0);
    s.running = 1;
    // The step still reports taking part and accepts a null output palette, but it takes no
    // palette number and leaves the texels alone.
    EXPECT_TRUE(gr_color_cycle_step(&s, &cycle, base, 0x20, 1.0f, nullptr));
    EXPECT_EQ(s.palette_number, -1);
    EXPECT_EQ(texel(0), 0xFFFF0000u);
}

}  // namespace
