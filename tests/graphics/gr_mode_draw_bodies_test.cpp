// The drawing bodies, read back from the back buffer: texel-exact blits (plain, flipped,
// tiled), lines and polygons, the 2D vertex colour rule, and the batch limits.
#include "graphics/gr_draw.h"
#include "tests/graphics/gr_mode_test_device.h"

#include <vector>

namespace {

// Runs the 2D drawing bodies on a test device and checks single pixels of the back buffer or the
// counters in Gr_d3d_batch. A test makes a bitmap or a few vertices, sets the current colour or
// clip in gr_screen, draws, and compares with these opaque ARGB colours. The fixture makes the
// gamma table an identity and clears to black, so colours come back as given and untouched pixels
// are known. The tiled variant runs the same bodies with a 16-pixel texture limit. Batch fields
// are written directly where a test needs a nearly full buffer.
constexpr uint32_t RED = 0xFFFF0000u, BLUE = 0xFF0000FFu, GREEN = 0xFF00FF00u, BLACK = 0xFF000000u;

struct GrDrawBodies : gr_mode_device {
    void SetUp() override
    {
        gr_mode_device::SetUp();
        // With each level mapped to itself, vertex colours arrive unchanged; a test that wants to
        // see the table at work alters an entry.
        for (int i = 0; i < 256; ++i)
            Gr_gamma_table[i] = i;
        clear(BLACK);
    }
    void clear(uint32_t color)
    {
        // The pixels that the tests read lie within this 64 x 64 corner.
        d3d_rect all = {0, 0, 64, 64};
        d3d8_device_clear(device, 1, &all, D3DCLEAR_TARGET, color, 0.0f, 0);
    }
    // A w x h bitmap of package pixels from a colour function.
    template <typename F>
    void make_bitmap(int32_t bm, int32_t w, int32_t h, F color_at)
    {
        // Pixels go in row by row from the top, so the pixel at x, y has index y * w + x.
        std::vector<uint32_t> argb;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                argb.push_back(color_at(x, y));
        test_bitmap b;
        b.w = w;
        b.h = h;
        b.data = package32(argb);
        b.data_size = static_cast<int64_t>(b.data.size());
        add_bitmap(bm, b);
        // ASSERT_TRUE returns from the enclosing function, so this helper has to return void.
        ASSERT_TRUE(gr_d3d_create_bitmap_texture(bm));
    }
};

// The origin is blue and direct neighbours differ, so a blit that is off by one texel gets the
// colours wrong.
uint32_t checker(int32_t x, int32_t y) { return (x + y) % 2 ? RED : BLUE; }

TEST_F(GrDrawBodies, CheckerBlitIsTexelExactAtOneToOne)
{
    make_bitmap(400, 4, 4, checker);
    gr_d3d_bitmap(400, 8, 8, 4, 4, 0, 0, 4, 4, false, false, GR_MODE_2D_BITMAP);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(pixel(8 + x, 8 + y), checker(x, y)) << x << "," << y;
    // The blit covers x 8 to 11 and y 8 to 11. These two pixels lie just outside on the left and
    // on the right.
    EXPECT_EQ(pixel(7, 8), BLACK);
    EXPECT_EQ(pixel(12, 11), BLACK);
}

TEST_F(GrDrawBodies, FlipsMirrorTheSource)
{
    // A single green texel at the upper left marks the orientation: flipped in x it lands at
    // column 3, flipped in y at row 1.
    make_bitmap(401, 4, 2, [](int32_t x, int32_t y) { return x == 0 && y == 0 ? GREEN : BLUE; });
    gr_d3d_bitmap(401, 0, 0, 4, 2, 0, 0, 4, 2, true, false, GR_MODE_2D_BITMAP);
    gr_d3d_bitmap(401, 10, 0, 4, 2, 0, 0, 4, 2, false, true, GR_MODE_2D_BITMAP);
    EXPECT_EQ(pixel(3, 0), GREEN);
    EXPECT_EQ(pixel(0, 0), BLUE);
    EXPECT_EQ(pixel(10, 1), GREEN);
    EXPECT_EQ(pixel(10, 0), BLUE);
}

TEST_F(GrDrawBodies, SourceCutToNothingDrawsNothing)
{
    make_bitmap(402, 4, 4, checker);
    // The source starts at 4, 4 in a 4 x 4 bitmap, so the cut leaves nothing. The second call has
    // a target of width 0. Neither may queue an empty quad.
    gr_d3d_bitmap(402, 0, 0, 4, 4, 4, 4, 4, 4, false, false, GR_MODE_2D_BITMAP);
    EXPECT_EQ(Gr_d3d_batch.vertices_added, 0);
    gr_d3d_bitmap(402, 0, 0, 0, 4, 0, 0, 4, 4, false, false, GR_MODE_2D_BITMAP);
    EXPECT_EQ(Gr_d3d_batch.vertices_added, 0);
    EXPECT_EQ(pixel(1, 1), BLACK);
}

TEST_F(GrDrawBodies, SourceRectanglePicksItsTexels)
{
    // Only the lower right quarter is green, so a wrong source offset shows up as red.
    make_bitmap(403, 4, 4, [](int32_t x, int32_t y) { return x >= 2 && y >= 2 ? GREEN : RED; });
    // The lower right 2 x 2 at 1:1; a source running past the bitmap is cut to it.
    gr_d3d_bitmap(403, 20, 20, 2, 2, 2, 2, 5, 5, false, false, GR_MODE_2D_BITMAP);
    EXPECT_EQ(pixel(20, 20), GREEN);
    EXPECT_EQ(pixel(21, 21), GREEN);
}

TEST_F(GrDrawBodies, LinesAndPolygonsTakeTheCurrentColour)
{
    gr_screen.current_color = {0, 255, 0, 255};
    gr_vertex a{}, b{};
    a.sx = 2;
    a.sy = 20;
    // A w of 1 leaves the screen coordinates as they are.
    a.sw = 1;
    b = a;
    b.sx = 30;
    gr_d3d_line(&a, &b, GR_MODE_2D_FLAT);
    EXPECT_FALSE(Gr_d3d_batch.open);  // a line is drawn at once
    EXPECT_EQ(pixel(10, 20), GREEN);
    EXPECT_EQ(pixel(10, 22), BLACK);

    gr_screen.current_color = {0, 0, 255, 255};
    gr_vertex corners[4]{};
    const float xy[4][2] = {{40, 40}, {50, 40}, {50, 50}, {40, 50}};
    gr_vertex* list[4];
    for (int i = 0; i < 4; ++i) {
        corners[i].sx = xy[i][0];
        corners[i].sy = xy[i][1];
        corners[i].sw = 1;
        list[i] = &corners[i];
    }
    gr_d3d_poly(4, list, 0, GR_MODE_2D_FLAT);
    EXPECT_EQ(pixel(45, 45), BLUE);
    EXPECT_EQ(pixel(51, 45), BLACK);

    // Vertex colours go through the gamma table.
    for (gr_vertex& v : corners) {
        v.r = 255;
        v.g = v.b = 0;
        v.a = 255;
    }
    Gr_gamma_table[255] = 128;
    // Flag bits 4 and 8 take the vertex's colour and alpha; bits 2 and 3 mean nothing here.
    gr_d3d_poly(4, list, 1u << 2 | 1u << 3, GR_MODE_2D_FLAT);
    // Still full blue although level 255 now maps to 128: the current colour does not pass through
    // the gamma table, only the vertex colours do, as the next call shows with 0x80 red.
    EXPECT_EQ(pixel(45, 45), BLUE);
    gr_d3d_poly(4, list, 1u << 4 | 1u << 8, GR_MODE_2D_FLAT);
    EXPECT_EQ(pixel(45, 45), 0xFF800000u);
}

TEST_F(GrDrawBodies, PolygonsBeyondABatchAreRefusedAndLargeOnesStartAtTheFront)
{
    std::vector<gr_vertex> vertices(6001);
    std::vector<gr_vertex*> list;
    for (gr_vertex& v : vertices) {
        // The vertices share one point, so nothing shows on the screen; this test is about the
        // counters.
        v.sw = 1;
        list.push_back(&v);
    }
    gr_d3d_poly(6001, list.data(), 0, GR_MODE_2D_FLAT);
    EXPECT_EQ(Gr_d3d_batch.vertices_added, 0);
    // Two vertices make no triangle, so this is refused as well.
    gr_d3d_poly(2, list.data(), 0, GR_MODE_2D_FLAT);
    EXPECT_EQ(Gr_d3d_batch.vertices_added, 0);
    // The count must be refused before it is used: 3 x INT32_MAX overflows, and the list holds
    // only 6001 pointers.
    gr_d3d_poly(INT32_MAX, list.data(), 0, GR_MODE_2D_FLAT);
    EXPECT_EQ(Gr_d3d_batch.vertices_added, 0);

    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);
    // Pretends that 4000 vertices are already queued. Another 3000 do not fit behind them, so the
    // polygon starts a new batch at the front of the buffer.
    Gr_d3d_batch.vertex_cursor += 4000;
    Gr_d3d_batch.vertices_added += 4000;
    gr_d3d_poly(3000, list.data(), 0, GR_MODE_2D_FLAT);
    EXPECT_EQ(Gr_d3d_batch.start_vertex, 0);
    EXPECT_EQ(Gr_d3d_batch.vertex_cursor, 3000);
    // A polygon of n corners makes n - 2 triangles of three indices, here 3 x 2998 = 8994.
    EXPECT_EQ(Gr_d3d_batch.indices_added, 3 * 3000 - 6);
}

TEST_F(GrDrawBodies, ASuppressedBatchWithoutRoomTakesNoVertices)
{
    make_bitmap(404, 4, 4, checker);
    // The mode and texture are set beforehand, so that the draws below do not change them and
    // start a new batch on their own.
    gr_d3d_set_mode_textures(GR_MODE_2D_BITMAP, 404, -1);
    gr_d3d_flush();
    Gr_d3d_batch.vertex_cursor = GR_DYNAMIC_VERTICES - 2;
    gr_d3d_begin_batch(D3DPT_TRIANGLELIST, 3);  // starts over at the front
    // The begin moved the cursor to the front, so it is pushed back to two vertices before the
    // end. The bitmap needs four and the polygon three, so neither has room.
    Gr_d3d_batch.vertex_cursor = GR_DYNAMIC_VERTICES - 2;
    Gr_d3d_batch.suppress = 1;
    gr_d3d_bitmap(404, 0, 0, 4, 4, 0, 0, 4, 4, false, false, GR_MODE_2D_BITMAP);
    gr_vertex corners[3]{};
    gr_vertex* list[3] = {&corners[0], &corners[1], &corners[2]};
    gr_d3d_poly(3, list, 0, GR_MODE_2D_BITMAP);
    EXPECT_EQ(Gr_d3d_batch.vertex_cursor, GR_DYNAMIC_VERTICES - 2);
    // Puts the batch back to an empty state, so that whatever flushes it next does not count the
    // moved cursor as queued vertices.
    Gr_d3d_batch.suppress = 0;
    Gr_d3d_batch.vertex_cursor = Gr_d3d_batch.start_vertex;
}

TEST_F(GrDrawBodies, VertexColourFoldsAlphaInWhenNoStageCarriesIt)
{
    gr_screen.current_color = {200, 100, 50, 128};
    gr_d3d_set_render_mode(GR_MODE_2D_FLAT);  // colour and alpha from the screen
    // ARGB order: 128 is 0x80, 200 is 0xC8, 100 is 0x64 and 50 is 0x32.
    EXPECT_EQ(gr_d3d_2d_vertex_color(), 0x80C86432u);
    // The tint turns the grey level 350 into pure red, held at 255.
    gr_screen.tint_on = 1;
    gr_screen.tint_r = 1.0f;
    gr_screen.tint_g = gr_screen.tint_b = 0.0f;
    EXPECT_EQ(gr_d3d_2d_vertex_color(), 0x80FF0000u);
    // Clears the bits for SELECTARG2 (0x4) and MODULATE (0x8), the operations by which a stage can
    // take the vertex alpha.
    gr_d3d_device.caps.texture_op_caps &= ~0xCu;
    // Without such a stage the alpha is folded in first, then tinted: 100 + 50 + 25.
    EXPECT_EQ(gr_d3d_2d_vertex_color(), 0xFFAF0000u);
    gr_screen.tint_on = 0;
    // Each channel times 128 / 255: 200 gives 100 (0x64), 100 gives 50 (0x32) and 50 gives 25
    // (0x19). The alpha itself becomes opaque.
    EXPECT_EQ(gr_d3d_2d_vertex_color(), 0xFF643219u);
    // Forgetting the cached word makes the next set run in full and work out the colour and alpha
    // flags again.
    gr_d3d_render_mode_forget();
    gr_d3d_set_render_mode(GR_MODE_TEX_TEXALPHA);  // neither
    EXPECT_EQ(gr_d3d_2d_vertex_color(), 0xFFFFFFFFu);
}

TEST_F(GrDrawBodies, ClearsFillTheClipRectangleOnly)
{
    // The edges are relative to clip_x and clip_y and include the last pixel: 10 + 0 to 10 + 9
    // clears 10 to 19, so 20 stays red.
    gr_screen.clip_x = 10;
    gr_screen.clip_y = 10;
    gr_screen.clip_left = gr_screen.clip_top = 0;
    gr_screen.clip_right = gr_screen.clip_bottom = 9;
    clear(RED);
    gr_d3d_clear();
    EXPECT_EQ(pixel(10, 10), BLACK);
    EXPECT_EQ(pixel(19, 19), BLACK);
    EXPECT_EQ(pixel(20, 20), RED);
    EXPECT_EQ(pixel(9, 9), RED);
    EXPECT_TRUE(Gr_d3d_black_clear);
}

// A device whose largest texture is 16 x 16, so that a 32-pixel bitmap takes two tiles.
struct GrDrawTiled : GrDrawBodies {
    // Lives in the fixture because caps_override() hands out a pointer to it.
    d3d_caps caps{};
    const d3d_caps* caps_override() override
    {
        // A root object of its own, made only to read the real capabilities and released at once;
        // only the texture size is then lowered.
        d3d8_root* r = Direct3DCreate8(D3D_SDK_VERSION);
        d3d8_get_device_caps(r, 0, D3DDEVTYPE_HAL, &caps);
        d3d8_release(r);
        caps.max_texture_width = caps.max_texture_height = 16;
        return &caps;
    }
};

TEST_F(GrDrawTiled, TiledBitmapMeetsAtTheSeam)
{
    // The colour changes at x = 16, exactly where the first tile ends, so a gap or overlap at the
    // seam shows in pixels 15 and 16.
    make_bitmap(410, 32, 8, [](int32_t x, int32_t) { return x < 16 ? RED : GREEN; });
    ASSERT_EQ(gr_d3d_tile_count(410), 2);
    gr_d3d_bitmap(410, 0, 4, 32, 8, 0, 0, 32, 8, false, false, GR_MODE_2D_BITMAP);
    EXPECT_EQ(pixel(0, 4), RED);
    EXPECT_EQ(pixel(15, 11), RED);
    EXPECT_EQ(pixel(16, 4), GREEN);
    EXPECT_EQ(pixel(31, 11), GREEN);
    EXPECT_EQ(pixel(32, 4), BLACK);
    // Flipped, the right tile lands on the left.
    clear(BLACK);
    gr_d3d_bitmap(410, 0, 4, 32, 8, 0, 0, 32, 8, true, false, GR_MODE_2D_BITMAP);
    EXPECT_EQ(pixel(0, 4), GREEN);
    EXPECT_EQ(pixel(31, 4), RED);
}

}  // namespace
