// Package pixels reach the screen: 32-bit, 16-bit and paletted entries, and each frame of an
// animated bitmap its own frame's pixels, drawn through the 2D front end and read back.
#include "tests/graphics/gr_d3d_fixture.h"

#include "graphics/bitmap.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_mode.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/peg_writer.h"

namespace {

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; i++)
        px.insert(px.end(), {r, g, b, 255});
    return px;
}

struct pixels_fixture : gr_d3d_fixture {
    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        bm_shutdown();
    }
    void TearDown() override
    {
        bm_shutdown();
        gr_d3d_fixture::TearDown();
    }
    // The colour drawn at the middle of an 8 x 8 bitmap placed at (x, 0), as 0xRRGGBB.
    static uint32_t drawn(int32_t bm, int32_t x)
    {
        gr_bitmap(bm, x, 0, GR_MODE_2D_BITMAP, false);
        gr_d3d_flush();
        return d3d8_test_read_back_buffer(gr_d3d_device.device, static_cast<uint32_t>(x + 4), 4) & 0xFFFFFF;
    }
};

TEST_F(pixels_fixture, EveryLayoutAndFrameDrawsItsOwnPixels)
{
    std::string kbm = "#Start\r\n\"blink.kbm\" 2 4\r\n#End\r\n";
    add_loose("kbm.tbl", std::vector<uint8_t>(kbm.begin(), kbm.end()));
    std::vector<uint8_t> palette(1024, 0), indices(64, 3);
    palette[3 * 4 + 1] = 200;  // entry 3: green
    palette[3 * 4 + 3] = 255;
    std::vector<uint8_t> frames = solid(8, 8, 255, 0, 0);
    std::vector<uint8_t> second = solid(8, 8, 0, 0, 255);
    frames.insert(frames.end(), second.begin(), second.end());
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_peg({kit_peg_image_32("plain.tga", 8, 8, solid(8, 8, 0, 255, 0)),
                         kit_peg_image_16("sixteen.tga", 8, 8, solid(8, 8, 255, 255, 0)),
                         kit_peg_image_paletted("indexed.tga", 8, 8, palette, indices)},
                        &bytes, &error))
        << error;
    add_loose("misc.peg", bytes);
    // Animations are registered after misc.peg: they come in a package of their own.
    ASSERT_TRUE(kit_peg({kit_peg_image_32("blink.tga", 8, 8, frames, 2, 4)}, &bytes, &error)) << error;
    add_loose("fx.peg", bytes);
    start(GR_WINDOW_WINDOWED);
    gr_reset_clip();
    gr_set_2d_area(640, 480);
    bm_init();
    ASSERT_GT(peg_load("fx.peg", nullptr, 0, -1, 0, 4), 0);
    gr_set_color(255, 255, 255, 255);
    gr_d3d_clear();

    EXPECT_EQ(drawn(bm_find("plain.tga"), 0), 0x00FF00u);
    uint32_t yellow = drawn(bm_find("sixteen.tga"), 16);
    EXPECT_GE(yellow >> 16, 0xF0u);
    EXPECT_GE((yellow >> 8) & 0xFF, 0xF0u);
    EXPECT_EQ(yellow & 0xFF, 0u);
    uint32_t green = drawn(bm_find("indexed.tga"), 32);
    EXPECT_NEAR(static_cast<int>((green >> 8) & 0xFF), 200, 2);
    EXPECT_EQ(green & 0xFF00FF, 0u);
    int32_t blink = bm_find("blink.kbm");
    ASSERT_GE(blink, 0);
    EXPECT_EQ(drawn(blink, 48), 0xFF0000u);
    EXPECT_EQ(drawn(blink + 1, 64), 0x0000FFu);
}

}  // namespace
