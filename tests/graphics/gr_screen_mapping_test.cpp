// The 2D screen without a device: the virtual-to-pixel mapping, the clip rectangle, what the
// 2D primitives hand to the drawing bodies (recorded), the 2D area and the gamma tables.
#include "tests/graphics/bitmap_test_support.h"

#include "core/config_store.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_draw.h"
#include "graphics/gr_vertex.h"

#include <vector>

namespace {

// Holds one call to the bitmap body as it arrived: the destination rectangle in screen pixels,
// then the source rectangle in the bitmap.
struct recorded_bitmap {
    int32_t bm, x, y, w, h, sx, sy, sw, sh;
};
// The recorder's lambdas become plain function pointers and cannot capture, so what they record
// goes into globals that SetUp empties.
std::vector<recorded_bitmap> Bitmaps;
std::vector<std::vector<gr_vertex>> Polys;
std::vector<uint32_t> Poly_flags;
std::vector<std::pair<gr_vertex, gr_vertex>> Lines;

const gr_screen_bodies RECORDER = {
    [](int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool,
       bool, gr_mode) { Bitmaps.push_back({bm, x, y, w, h, sx, sy, sw, sh}); },
    [](int32_t count, gr_vertex** v, uint32_t flags, gr_mode) {
        // The vertices are copied because the pointers belong to the caller and may not outlast
        // the call.
        std::vector<gr_vertex> poly;
        for (int32_t i = 0; i < count; i++)
            poly.push_back(*v[i]);
        Polys.push_back(poly);
        Poly_flags.push_back(flags);
    },
    [](const gr_vertex* a, const gr_vertex* b, gr_mode) { Lines.push_back({*a, *b}); },
};

struct screen_fixture : bm_fixture {
    void SetUp() override
    {
        bm_fixture::SetUp();
        // The bodies are a global table, swapped here and set back to the default in TearDown, so
        // later tests do not draw into these records.
        Gr_screen_bodies = RECORDER;
        Bitmaps.clear();
        Polys.clear();
        Poly_flags.clear();
        Lines.clear();
        Gr_surround_factor = 0.0f;
        config_clear(&Config_store);
    }
    void TearDown() override
    {
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Gr_surround_factor = 0.0f;
        // The surround test turns this override on through gr_init. Left set, it would carry over
        // to the tests that follow.
        Gr_override_fov_on = 0;
        config_clear(&Config_store);
        gr_screen = gr_screen_record{};
        bm_fixture::TearDown();
    }
    // A screen without a device: renderer 0 and a window left alone.
    static void screen(int w, int h) { gr_init(w, h, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1); }
    // Columns a recorded rectangle covers: first and one past the last.
    static std::pair<float, float> columns(const std::vector<gr_vertex>& poly) { return {poly[0].sx, poly[1].sx}; }
};

TEST_F(screen_fixture, VirtualScreenMapsOntoTheWholeScreenAndKeepsTheCentringMarker)
{
    screen(640, 480);
    EXPECT_EQ(Gr_2d_area_w, 640);
    EXPECT_EQ(Gr_2d_area_h, 480);
    EXPECT_EQ(Gr_2d_area_x, 0);
    int32_t x = 256, y = 224;
    gr_scale_coords(&x, &y, nullptr, nullptr, true);
    // The virtual screen is 512 x 448, so 256 x 640 / 512 = 320 and 224 x 480 / 448 = 240.
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // GR_CENTRE_X is a marker and not a position, so scaling has to pass it through unchanged.
    // Null pointers stand for values the caller does not want scaled.
    x = GR_CENTRE_X;
    gr_scale_coords(&x, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(x, GR_CENTRE_X);
    x = 256;
    gr_scale_coords(&x, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(x, 256) << "scale off changes nothing";
    EXPECT_EQ(gr_clip_width_virtual(), 512);
}

TEST_F(screen_fixture, SurroundModeUsesTheMiddleThirdAndWidensTheFieldOfView)
{
    config_entry e;
    ASSERT_TRUE(config_parse_line("Parhelia Surround Mode = 1", &e));
    // The entry has to be in the store before screen() runs, because gr_init works out the 2D area
    // and the field of view from it.
    Config_store.entries[Config_store.count++] = e;
    screen(3840, 1024);
    EXPECT_EQ(Gr_2d_area_w, 1280);
    EXPECT_EQ(Gr_2d_area_h, 1024);
    EXPECT_EQ(Gr_2d_area_x, 1280);
    EXPECT_TRUE(Gr_override_fov_on);
    EXPECT_FLOAT_EQ(Gr_override_fov, 160.0f);
    int32_t x = 0;
    gr_scale_coords(&x, nullptr, nullptr, nullptr, true);
    // Virtual 0 lands on the left edge of the middle third: 3840 / 3 = 1280.
    EXPECT_EQ(x, 1280);
}

TEST_F(screen_fixture, AbuttingVirtualRectanglesMeetWithoutGapOrOverlap)
{
    screen(800, 600);
    gr_rect(0, 0, 3, 1, GR_MODE_2D_FLAT, true);
    gr_rect(3, 0, 3, 1, GR_MODE_2D_FLAT, true);
    ASSERT_EQ(Polys.size(), 2u);
    // The right edge is scaled from x + w and not from the width alone. One virtual column is 800
    // / 512 = 1.5625 pixels, so 3 gives 4.69, cut to 4, and 6 gives 9.375, cut to 9. Scaling the
    // width by itself would end the second rectangle at 8.
    EXPECT_EQ(columns(Polys[0]), std::make_pair(0.0f, 4.0f));
    EXPECT_EQ(columns(Polys[1]), std::make_pair(4.0f, 9.0f));
    EXPECT_EQ(Poly_flags[0], 0u);
    EXPECT_EQ(gr_screen.current_bitmap[0], -1);
}

TEST_F(screen_fixture, RectangleEdgesForNegativeAndZeroWidths)
{
    screen(640, 480);
    gr_rect(10, 10, -5, 1, GR_MODE_2D_FLAT, false);  // columns 6..10
    gr_rect(10, 10, 0, 1, GR_MODE_2D_FLAT, false);   // two columns
    gr_rect(700, 10, 5, 5, GR_MODE_2D_FLAT, false);  // wholly outside
    gr_rect(-5, -5, 10, 10, GR_MODE_2D_FLAT, false); // clamped to the clip
    // Four rectangles were asked for, but the one at x 700 lies past the right edge and does not
    // reach the polygon body.
    ASSERT_EQ(Polys.size(), 3u);
    EXPECT_EQ(columns(Polys[0]), std::make_pair(6.0f, 11.0f));
    EXPECT_EQ(columns(Polys[1]), std::make_pair(10.0f, 12.0f));
    EXPECT_EQ(columns(Polys[2]), std::make_pair(0.0f, 5.0f));
    EXPECT_EQ(Polys[2][0].sy, 0.0f);
    EXPECT_EQ(Polys[2][2].sy, 5.0f);
}

TEST_F(screen_fixture, ClipRectanglesOutsideTheScreenCollapseToItsEdge)
{
    screen(640, 480);
    gr_set_clip(-10, 0, 100, 50, false);
    EXPECT_EQ(gr_screen.clip_x, -10);
    // The clip edges are relative to the clip origin. With the origin at -10, screen column 0 is
    // 10 and the last column, 89, is 99, which leaves 90 columns.
    EXPECT_EQ(gr_screen.clip_left, 10);
    EXPECT_EQ(gr_screen.clip_right, 99);
    EXPECT_EQ(gr_screen.clip_w, 90);
    gr_set_clip(700, 10, 20, 20, false);
    // Both edges collapse to the last screen column, 639 - 700 = -61 from the origin, so the width
    // is 1 and not 0.
    EXPECT_EQ(gr_screen.clip_left, -61);
    EXPECT_EQ(gr_screen.clip_right, -61);
    EXPECT_EQ(gr_screen.clip_w, 1);

    // A rectangle in a clip is placed relative to its origin.
    gr_set_clip(100, 50, 200, 100, false);
    gr_rect(0, 0, 10, 10, GR_MODE_2D_FLAT, false);
    ASSERT_EQ(Polys.size(), 1u);
    EXPECT_EQ(columns(Polys[0]), std::make_pair(100.0f, 110.0f));
    EXPECT_EQ(Polys[0][0].sy, 50.0f);
    gr_reset_clip();
    EXPECT_EQ(gr_screen.clip_w, 640);
}

TEST_F(screen_fixture, BitmapsAreTrimmedToTheClipWithTheirSourceRectangle)
{
    init_with_misc();
    // The bitmap can be found by name once its peg is loaded, so the order is add, load, then
    // find.
    add_peg("p.peg", {kit_peg_image_32("pic.tga", 64, 32, bm_test::solid_rgba(64, 32, 1, 2, 3))});
    ASSERT_GT(peg_load("p.peg", nullptr, 0, -1, 0, 4), 0);
    int32_t pic = bm_find("pic.tga");
    screen(640, 480);
    gr_bitmap(pic, -16, 470, GR_MODE_2D_BITMAP, false);
    ASSERT_EQ(Bitmaps.size(), 1u);
    const recorded_bitmap& b = Bitmaps[0];
    EXPECT_EQ(b.x, 0);
    EXPECT_EQ(b.y, 470);
    // 16 of the 64 columns fall off the left, which leaves 48 and starts the source at 16. From
    // row 470 only 10 rows remain above the bottom at 480.
    EXPECT_EQ(b.w, 48);
    EXPECT_EQ(b.h, 10);
    EXPECT_EQ(b.sx, 16);
    EXPECT_EQ(b.sw, 48);
    EXPECT_EQ(b.sh, 10);
    gr_bitmap(pic, 640, 0, GR_MODE_2D_BITMAP, false);
    EXPECT_EQ(Bitmaps.size(), 1u) << "wholly outside draws nothing";

    // The glyph blit on a 1024-wide screen: a cut on the left moves the source by the ratio.
    screen(1024, 896);
    Bitmaps.clear();
    gr_set_clip(0, 0, 1024, 896, false);
    // On this screen one virtual pixel is two real ones, so the glyph starts at -8 and is 32 wide.
    // Cutting 8 leaves 24, and those 8 are 4 source pixels at a ratio of 16 / 32. The source then
    // starts at 8 + 4 = 12 and is 16 - 4 = 12 wide.
    gr_bitmap_scaled_clipped(pic, -4, 0, 16, 16, 8, 0, GR_MODE_2D_BITMAP, true);
    ASSERT_EQ(Bitmaps.size(), 1u);
    EXPECT_EQ(Bitmaps[0].x, 0);
    EXPECT_EQ(Bitmaps[0].w, 24);
    EXPECT_EQ(Bitmaps[0].sx, 12);
    EXPECT_EQ(Bitmaps[0].sw, 12);
}

TEST_F(screen_fixture, LinesAreCutToTheClipAndRotatedBitmapsTurnClockwise)
{
    screen(640, 480);
    gr_line(-100.0f, 240.0f, 100.0f, 240.0f, GR_MODE_2D_FLAT, false);
    gr_line(700.0f, 0.0f, 800.0f, 10.0f, GR_MODE_2D_FLAT, false);
    // The second line lies wholly to the right of the screen and is dropped, not cut to an empty
    // line.
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_FLOAT_EQ(Lines[0].first.sx, 0.0f);
    EXPECT_FLOAT_EQ(Lines[0].second.sx, 100.0f);

    gr_bitmap_rotated(-1, 100, 100, 1.0f, 0.0f, GR_MODE_2D_BITMAP, false);
    ASSERT_EQ(Polys.size(), 1u);
    // A rotated bitmap goes out through the polygon body with the textured flag, not through the
    // bitmap body.
    EXPECT_EQ(Poly_flags[0], GR_POLY_TEXTURED);
}

TEST_F(screen_fixture, GammaTables)
{
    screen(640, 480);
    gr_set_gamma(1.0f);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(Gr_gamma_table[i], i) << i;
    // Gamma 0 has no usable exponent 1 / gamma, and the table for it is all black.
    gr_set_gamma(0.0f);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(Gr_gamma_table[i], 0) << i;
    gr_set_gamma(2.0f);
    EXPECT_EQ(Gr_gamma_table[64], 127);  // 255 x sqrt(64 / 255)
    EXPECT_NEAR(Gr_gamma_table_f[64], 127.75f, 0.01f);
    // False loads the straight table and true brings back the last gamma set, so the gamma of 2
    // has to be remembered across the first call.
    gr_restore_gamma(false);
    EXPECT_EQ(Gr_gamma_table[64], 64);
    gr_restore_gamma(true);
    EXPECT_EQ(Gr_gamma_table[64], 127);
}

TEST_F(screen_fixture, ColoursFogAndTint)
{
    screen(640, 480);
    color c = color_construct_packed(0x44332211u);
    EXPECT_EQ(c.r, 0x11);
    EXPECT_EQ(c.a, 0x44);
    gr_set_color_rec(&c);
    uint32_t packed = 0;
    gr_get_color(&packed);
    EXPECT_EQ(packed, 0x44332211u);

    // The colour is taken over although the distances are refused, so near and far still read 0
    // and 60 afterwards.
    gr_set_fog(true, 10, 20, 30, 50.0f, 10.0f);  // near above far: distances kept
    int32_t r = 0;
    float fog_near = -1.0f, fog_far = -1.0f;
    EXPECT_TRUE(gr_get_fog(&r, nullptr, nullptr, &fog_near, &fog_far));
    EXPECT_EQ(r, 10);
    EXPECT_FLOAT_EQ(fog_near, 0.0f);
    EXPECT_FLOAT_EQ(fog_far, 60.0f);

    uint8_t tr = 100, tg = 50, tb = 10;
    gr_tint_color(&tr, &tg, &tb);
    EXPECT_EQ(tr, 100) << "tint off";
    gr_set_tint(true, 0.5f, 1.0f, 0.1f);
    gr_tint_color(&tr, &tg, &tb);
    // Each tinted channel is the sum of the three inputs times its factor. 100 + 50 + 10 = 160,
    // which gives 80, 160 and 16.
    EXPECT_EQ(tr, 80);
    EXPECT_EQ(tg, 160);
    EXPECT_EQ(tb, 16);
}

TEST_F(screen_fixture, AnUnknownWindowModeIsFatal)
{
    // The death test runs gr_init in a child process, so the exit does not end the test run.
    EXPECT_EXIT(gr_init(640, 480, 32, 0, 203, nullptr, 0, 0, 0, -1), ::testing::ExitedWithCode(1),
                "Unknown window mode 203");
}

}  // namespace
