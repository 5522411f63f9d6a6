// Printed text on a real (offscreen) device: glyphs land on the pixels the layout says, in
// pixels with scale off and centred on the virtual screen with scale on; and the 2D rectangle
// fills exactly its pixels.
#include "tests/graphics/gr_d3d_fixture.h"

#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_mode.h"
#include "tools/kit/font_writer.h"

namespace {

struct print_fixture : gr_d3d_fixture {
    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        bm_shutdown();
        gr_release_fonts();
    }
    void TearDown() override
    {
        gr_release_fonts();
        bm_shutdown();
        gr_d3d_fixture::TearDown();
    }
    void up()
    {
        start(GR_WINDOW_WINDOWED);
        gr_reset_clip();
        gr_set_2d_area(640, 480);
        gr_d3d_clear();
    }
    static bool lit(int x, int y)
    {
        gr_d3d_flush();
        return (d3d8_test_read_back_buffer(gr_d3d_device.device, static_cast<uint32_t>(x), static_cast<uint32_t>(y)) &
                0xFF) > 128;
    }
};

kit_font block_font()
{
    kit_font f;
    f.first_char = 'A';
    f.line_height = 8;
    for (int c = 'A'; c <= 'Z'; c++) {
        kit_font_glyph g;
        g.advance = 6;
        g.width = 5;
        g.pixels.assign(40, 14);
        f.glyphs.push_back(g);
    }
    return f;
}

TEST_F(print_fixture, GlyphsLandOnTheirPixels)
{
    add_loose("block.kf", kit_font_bytes(block_font()));
    up();
    int32_t font = gr_load_font("block.kf", -1);
    ASSERT_EQ(Gr_fonts[font].page_count, 1);
    gr_set_color(255, 255, 255, 255);

    // Scale off: pixel positions, sizes scaled to the virtual screen (5 -> 6, 8 -> 8, advance 6 -> 7).
    gr_text_pos end = gr_string(100, 100, "AB", font, GR_MODE_2D_BITMAP, false);
    EXPECT_EQ(end.x, 114);
    EXPECT_TRUE(lit(100, 100));
    EXPECT_TRUE(lit(105, 107));
    EXPECT_FALSE(lit(106, 103)) << "the gap between the glyphs";
    EXPECT_TRUE(lit(107, 103));
    EXPECT_FALSE(lit(103, 108)) << "below the line";
    EXPECT_FALSE(lit(99, 103));

    // Scale on, centred: virtual x 256 - 3 = 253 is pixel 316; virtual y 200 is pixel 214.
    gr_string(GR_CENTRE_X, 200, "A", font, GR_MODE_2D_BITMAP, true);
    EXPECT_TRUE(lit(317, 216));
    EXPECT_TRUE(lit(321, 216));
    EXPECT_FALSE(lit(314, 216));
    EXPECT_FALSE(lit(324, 216));
}

TEST_F(print_fixture, RectanglesFillExactlyTheirPixels)
{
    up();
    gr_set_color(255, 255, 255, 255);
    gr_rect(10, 20, 5, 3, GR_MODE_2D_FLAT, false);
    for (int x = 8; x <= 16; x++)
        for (int y = 18; y <= 24; y++)
            EXPECT_EQ(lit(x, y), x >= 10 && x < 15 && y >= 20 && y < 23) << x << "," << y;
}

}  // namespace
