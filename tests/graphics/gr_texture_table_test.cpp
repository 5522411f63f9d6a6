// The texture table: references, tiling, mip drop, the data-coverage rule, bindings, the
// screen-capture owners and what survives a device reset.
#include "graphics/gr_detail.h"
#include "tests/graphics/gr_mode_test_device.h"

#include <numeric>

namespace {

// Builds an opaque black bitmap of four-byte pixels with its mip levels one after another. 16 x 16
// with three levels is 256 + 64 + 16 = 336 pixels, or 1344 bytes. The sides halve without a floor
// of 1, so a level past the point where a side reaches 0 adds no data.
test_bitmap plain(int32_t w, int32_t h, int32_t levels = 1)
{
    test_bitmap b;
    b.w = w;
    b.h = h;
    b.levels = levels;
    size_t pixels = 0;
    for (int32_t i = 0, lw = w, lh = h; i < levels; ++i, lw /= 2, lh /= 2)
        pixels += static_cast<size_t>(lw) * lh;
    b.data.assign(pixels * 4, 0);
    // Alpha 128 is opaque in package pixels and is read as 255.
    for (size_t i = 0; i < pixels; ++i)
        b.data[i * 4 + 3] = 128;
    // The size is a field apart from the vector, which lets a test claim less data than it holds.
    b.data_size = static_cast<int64_t>(b.data.size());
    return b;
}

uint32_t level_count(d3d8_texture* t) { return d3d8_texture_get_level_count(t); }
d3d_surface_desc level_desc(d3d8_texture* t, uint32_t level = 0)
{
    // Starts from zeros, so a query that fills nothing in gives sizes of 0 and not leftover stack
    // values.
    d3d_surface_desc d{};
    d3d8_texture_get_level_desc(t, level, &d);
    return d;
}

using GrTextureTable = gr_mode_device;

TEST_F(GrTextureTable, ReferencesKeepTheTextureUntilTheLastReleaseOrAForcedOne)
{
    add_bitmap(300, plain(8, 8));
    // Creating a texture that already exists adds a reference to its record, so three calls need
    // three releases.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gr_d3d_create_bitmap_texture(300));
    EXPECT_EQ(gr_d3d_texture_record(300)->references, 3);
    // The result tells whether the texture went away: false while references remain, true on the
    // last one.
    EXPECT_FALSE(gr_d3d_release_bitmap_texture(300, false));
    EXPECT_FALSE(gr_d3d_release_bitmap_texture(300, false));
    EXPECT_NE(gr_d3d_texture_of(300, 0), nullptr);
    EXPECT_TRUE(gr_d3d_release_bitmap_texture(300, false));
    EXPECT_EQ(gr_d3d_texture_record(300), nullptr);

    gr_d3d_create_bitmap_texture(300);
    gr_d3d_create_bitmap_texture(300);
    // A forced release drops the record although two references are held, and a bitmap without a
    // record counts 0 tiles.
    EXPECT_TRUE(gr_d3d_release_bitmap_texture(300, true));
    EXPECT_EQ(gr_d3d_tile_count(300), 0);
}

TEST_F(GrTextureTable, MipDropSkipsTheLargestLevels)
{
    uint32_t saved = gr_detail_get(GR_DETAIL_TEXTURE_MIP_RESOLUTION);
    // The setting is the number of top levels to skip: 256 x 256 with five levels starts at 64 x
    // 64 with three left.
    gr_detail_set(GR_DETAIL_TEXTURE_MIP_RESOLUTION, 2);
    add_bitmap(301, plain(256, 256, 5));
    add_bitmap(302, plain(256, 256, 2));
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(301));
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(302));
    d3d8_texture* five = gr_d3d_texture_of(301, 0);
    d3d8_texture* two = gr_d3d_texture_of(302, 0);
    ASSERT_NE(five, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(level_desc(five).width, 64u);
    EXPECT_EQ(level_count(five), 3u);
    // With two levels in the bitmap, one drop is the most that leaves a level to build, so the
    // texture is 128 x 128 instead of 64 x 64.
    EXPECT_EQ(level_desc(two).width, 128u);
    EXPECT_EQ(level_count(two), 1u);
    float u = 0, v = 0;
    EXPECT_TRUE(gr_d3d_texture_uv_scale(301, 0, &u, &v));
    // Dropping levels shrinks the texture but not the part of it in use, so the coordinates still
    // run to 1.
    EXPECT_EQ(u, 1.0f);

    // A setting stored as -1 drops nothing rather than reading a level past the data.
    gr_detail_set(GR_DETAIL_TEXTURE_MIP_RESOLUTION, 0xFFFFFFFFu);
    add_bitmap(309, plain(16, 16, 3));
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(309));
    ASSERT_NE(gr_d3d_texture_of(309, 0), nullptr);
    EXPECT_EQ(level_desc(gr_d3d_texture_of(309, 0)).width, 16u);
    EXPECT_EQ(level_count(gr_d3d_texture_of(309, 0)), 3u);
    gr_detail_set(GR_DETAIL_TEXTURE_MIP_RESOLUTION, saved);
}

TEST_F(GrTextureTable, TexturesNeedDataThatCoversWhatTheyRead)
{
    // One byte short of the last level.
    test_bitmap short_chain = plain(16, 16, 3);
    // The three levels need 1344 bytes and the bitmap now claims 1343, which is enough to refuse
    // the texture.
    short_chain.data_size -= 1;
    add_bitmap(303, short_chain);
    gr_d3d_create_bitmap_texture(303);
    EXPECT_EQ(gr_d3d_texture_of(303, 0), nullptr);
    EXPECT_NE(gr_d3d_texture_record(303), nullptr);  // still counted, drawn as nothing

    // A header claiming vast sides over a few bytes is not tiled by its claim.
    test_bitmap vast = plain(1, 1);
    // The sides claim 2^60 pixels over four bytes of data. Tiling by that claim would ask for an
    // enormous tile table, so one empty tile is expected.
    vast.w = vast.h = 1 << 30;
    add_bitmap(311, vast);
    gr_d3d_create_bitmap_texture(311);
    EXPECT_EQ(gr_d3d_tile_count(311), 1);
    EXPECT_EQ(gr_d3d_texture_of(311, 0), nullptr);

    // A header claiming more levels than the sides allow stops at 1 x 1.
    test_bitmap deep = plain(4, 4, 3);
    // Sides of 4 allow the levels 4, 2 and 1, so nine claimed levels become three, and those are
    // the ones the data holds.
    deep.levels = 9;
    add_bitmap(304, deep);
    gr_d3d_create_bitmap_texture(304);
    ASSERT_NE(gr_d3d_texture_of(304, 0), nullptr);
    EXPECT_EQ(level_count(gr_d3d_texture_of(304, 0)), 3u);

    // A paletted bitmap whose palette is neither small nor large gets no texture.
    test_bitmap odd;
    odd.w = odd.h = 4;
    odd.kind = GR_PIXELS_PALETTED;
    // The palettes used in these tests are 512 or 1024 bytes long, and 100 fits neither entry
    // size.
    odd.palette_size = 100;
    odd.data.assign(100 + 16, 0);
    add_bitmap(305, odd);
    gr_d3d_create_bitmap_texture(305);
    EXPECT_EQ(gr_d3d_texture_of(305, 0), nullptr);

    // A mipmapped bitmap whose sides are not powers of two gets none either.
    add_bitmap(306, plain(12, 8, 2));
    // 12 is not a power of two, so its mip chain is refused and the create call itself reports
    // failure.
    EXPECT_FALSE(gr_d3d_create_bitmap_texture(306));
    EXPECT_EQ(gr_d3d_texture_of(306, 0), nullptr);
}

TEST_F(GrTextureTable, TranslucentFlagTakesTheBuildsResult)
{
    test_bitmap b = plain(2, 2);
    // Byte 3 is the alpha of the first pixel. 64 doubles to 128, below the threshold of 192, so
    // this one pixel makes the bitmap translucent.
    b.data[3] = 64;  // alpha 128 after reading
    b.translucent = true;
    add_bitmap(307, b);
    gr_d3d_create_bitmap_texture(307);
    EXPECT_TRUE(Test_bitmaps[307].translucent);
    add_bitmap(308, plain(2, 2));
    Test_bitmaps[308].translucent = true;  // cleared at the start of the build
    gr_d3d_create_bitmap_texture(308);
    // The pixels are opaque, so nothing sets the flag again after the build has cleared it.
    EXPECT_FALSE(Test_bitmaps[308].translucent);
}

TEST_F(GrTextureTable, BindingSkipsTheDeviceWhenNothingChanged)
{
    add_bitmap(310, plain(8, 8));
    gr_d3d_create_bitmap_texture(310);
    // The recorder is installed after the texture is made, so the calls it holds come from the
    // binds below.
    d3d8_test_set_recorder(record_call);
    float u = 0, v = 0;
    EXPECT_TRUE(gr_d3d_set_texture(310, 0, 0, &u, &v));
    EXPECT_TRUE(gr_d3d_set_texture(310, 0, 0, &u, &v));
    int binds = 0;
    for (const call_record& c : Recorded_calls)
        binds += c.call == "SetTexture";
    // The second bind asks for the same tile on the same stage and is answered from the remembered
    // binding, but it still reports success.
    EXPECT_EQ(binds, 1);
    EXPECT_EQ(u, 1.0f);
    // Unknown bitmaps and tiles leave the stage as it was.
    EXPECT_FALSE(gr_d3d_set_texture(999, 0, 0, &u, &v));
    // The bitmap has a single tile, so tile 1 does not exist.
    EXPECT_FALSE(gr_d3d_set_texture(310, 1, 0, &u, &v));
    d3d8_texture* bound = nullptr;
    d3d8_device_get_texture(device, 0, &bound);
    EXPECT_EQ(bound, gr_d3d_texture_of(310, 0));
    // Direct3D 8 adds a reference to the texture it hands back, so it has to be released here or
    // the texture would outlive its table entry.
    d3d8_texture_release(bound);
    // A bitmap number of -1 is a valid request: it empties the stage and counts as success.
    EXPECT_TRUE(gr_d3d_set_texture(-1, 0, 0, nullptr, nullptr));
    d3d8_device_get_texture(device, 0, &bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(GrTextureTable, ScreenCaptureOwnersKeepAscendingOrder)
{
    // The result tells whether the caller now heads the list. 5 is first when alone, 2 goes in
    // front of it, and 9 is listed but sorts behind both.
    EXPECT_TRUE(gr_screen_texture_acquire(5));
    EXPECT_TRUE(gr_screen_texture_acquire(2));
    EXPECT_FALSE(gr_screen_texture_acquire(9));
    int32_t owners[8];
    ASSERT_EQ(gr_screen_texture_owners(owners), 3);
    EXPECT_EQ(owners[0], 2);
    int32_t bm = -1;
    // Among the owners the lowest number has the use of the capture. 5 is listed but gets neither
    // the bitmap nor a capture while 2 is there.
    EXPECT_FALSE(gr_screen_texture_get(&bm, 5));
    EXPECT_TRUE(gr_screen_texture_get(&bm, 2));
    EXPECT_EQ(bm, GR_SCREEN_TEXTURE_KEY);
    // 64 x 64 back buffer: a 64 x 64 texture, scales 1.
    d3d8_texture* capture = gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(level_desc(capture).width, 64u);
    EXPECT_TRUE(gr_screen_texture_capture(2));
    EXPECT_FALSE(gr_screen_texture_capture(5));

    // Releasing the head passes the capture to the next owner, and releasing the last one drops
    // the texture record as well.
    gr_screen_texture_release(2);
    gr_screen_texture_owners(owners);
    EXPECT_EQ(owners[0], 5);
    EXPECT_TRUE(gr_screen_texture_get(&bm, 5));
    gr_screen_texture_release(5);
    gr_screen_texture_release(9);
    EXPECT_EQ(gr_screen_texture_owners(owners), 0);
    EXPECT_EQ(gr_d3d_texture_record(GR_SCREEN_TEXTURE_KEY), nullptr);
}

TEST_F(GrTextureTable, NinthOwnerPushesTheLastOut)
{
    // Owners 10 to 17 fill the eight places. Owner 1 goes to the front and moves the rest back by
    // one, so 17 falls off and 16 is last.
    for (int32_t owner = 10; owner < 18; ++owner)
        gr_screen_texture_acquire(owner);
    EXPECT_TRUE(gr_screen_texture_acquire(1));
    int32_t owners[8];
    ASSERT_EQ(gr_screen_texture_owners(owners), 8);
    EXPECT_EQ(owners[0], 1);
    EXPECT_EQ(owners[7], 16);
    EXPECT_FALSE(gr_screen_texture_acquire(40));  // would be ninth: not listed
    gr_screen_texture_owners(owners);
    EXPECT_EQ(owners[7], 16);
}

TEST_F(GrTextureTable, CaptureCopiesTheBackBuffer)
{
    d3d_rect all = {0, 0, 64, 64};
    d3d8_device_clear(device, 1, &all, D3DCLEAR_TARGET, 0xFF336699u, 0.0f, 0);
    ASSERT_TRUE(gr_screen_texture_acquire(1));
    ASSERT_TRUE(gr_screen_texture_capture(1));
    d3d_locked_rect locked;
    d3d8_texture* capture = gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0);
    ASSERT_EQ(d3d8_texture_lock_rect(capture, 0, &locked, nullptr, 0), D3D_OK);
    // Reads row 10, column 20, taking a row as 64 pixels. The alpha byte is masked off, so the
    // colour alone is compared.
    EXPECT_EQ(static_cast<const uint32_t*>(locked.bits)[64 * 10 + 20] & 0xFFFFFFu, 0x336699u);
    d3d8_texture_unlock_rect(capture, 0);
    gr_screen_texture_release(1);
}

TEST_F(GrTextureTable, TexturesSurviveAResetWhileTargetsAreMadeAgain)
{
    add_bitmap(320, plain(4, 4));
    // Byte 0 is the red of the first pixel, which shows up as 0xFFAB0000 and marks the texture
    // after the reset.
    Test_bitmaps[320].data[0] = 0xAB;
    gr_d3d_create_bitmap_texture(320);
    d3d8_texture* kept = gr_d3d_texture_of(320, 0);
    ASSERT_TRUE(gr_screen_texture_acquire(3));
    d3d8_texture* before = gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0);
    ASSERT_NE(before, nullptr);

    // Setting the loss and taking it back leaves the device waiting for a reset, the one state in
    // which a reset can bring it back.
    d3d8_test_force_lost(device, true);
    d3d8_test_force_lost(device, false);
    ASSERT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
    // A copy is passed to the reset, so nothing written to the parameters there changes the stored
    // ones.
    d3d_present_parameters pp = gr_d3d_device.parameters;
    // Default-pool objects (the capture target among them) keep the reset refused.
    EXPECT_NE(d3d8_device_reset(device, &pp), D3D_OK);
    gr_d3d_buffers_release_for_reset();  // the targets go with the buffers
    EXPECT_EQ(gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0), nullptr);
    // Direct3D 8 refuses a reset while default-pool objects exist, so the count has to be 0 before
    // the next call.
    EXPECT_EQ(d3d8_test_live_default_objects(device), 0);
    ASSERT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
    // The reset puts the device's states back to their defaults. The cache has to forget its
    // values first, or states set afterwards could be skipped as unchanged. Buffers and targets
    // are made again once the device is usable.
    gr_d3d_state_cache_invalidate();
    gr_d3d_buffers_device_state();
    gr_d3d_buffers_recreate();
    gr_d3d_recreate_targets();

    // Managed textures outlive the reset, so the table keeps the same object and its pixels need
    // no second upload.
    EXPECT_EQ(gr_d3d_texture_of(320, 0), kept);
    d3d_locked_rect locked;
    ASSERT_EQ(d3d8_texture_lock_rect(kept, 0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(locked.bits)[0], 0xFFAB0000u);
    d3d8_texture_unlock_rect(kept, 0);
    EXPECT_NE(gr_d3d_texture_of(GR_SCREEN_TEXTURE_KEY, 0), nullptr);
    int32_t bm;
    // The owner list is kept apart from the texture, so owner 3 still holds the capture after it
    // is made again.
    EXPECT_TRUE(gr_screen_texture_get(&bm, 3));
    gr_screen_texture_release(3);
}

TEST_F(GrTextureTable, HeadTargetKeepsItsSizeForAnUnknownResolution)
{
    // The device may already hold default-pool objects, so the test compares with this count and
    // not with 0.
    int32_t live = d3d8_test_live_default_objects(device);
    uint32_t saved = gr_detail_get(GR_DETAIL_HUD_HEAD_RESOLUTION);
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, 2);
    gr_head_target_create();
    EXPECT_EQ(Gr_head_target_size, 256);
    EXPECT_TRUE(gr_head_target_exists());
    // 3 names no known size, so the target is made again at the 256 it had. The known settings
    // here are 2 for 256 and 0 for 64.
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, 3);
    gr_head_target_reset();
    EXPECT_EQ(Gr_head_target_size, 256);
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, 0);
    gr_head_target_reset();
    EXPECT_EQ(Gr_head_target_size, 64);
    gr_head_target_release();
    EXPECT_FALSE(gr_head_target_exists());
    EXPECT_EQ(d3d8_test_live_default_objects(device), live);
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, saved);
}

TEST_F(GrTextureTable, HeadTargetBecomesTheHeadBitmapsTileAndLeavesNothingBehind)
{
    int32_t live = d3d8_test_live_default_objects(device);
    add_bitmap(350, plain(8, 8));
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(350));
    // Naming the head bitmap before the create is what makes the target take the place of that
    // bitmap's tile.
    Gr_head_bitmap = 350;
    gr_head_target_create();
    gr_head_target_create();  // made again without a release in between
    d3d8_texture* head = gr_d3d_texture_of(350, 0);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(level_desc(head).usage, static_cast<uint32_t>(D3DUSAGE_RENDERTARGET));
    float u = 0, v = 0;
    gr_d3d_texture_uv_scale(350, 0, &u, &v);
    EXPECT_EQ(u, 1.0f);
    // Two creates leave one object more than at the start, so the second let go of the target the
    // first had made.
    EXPECT_EQ(d3d8_test_live_default_objects(device), live + 1);
    gr_head_target_release();
    // The release also clears the tile, so the table is not left pointing at a texture that is
    // gone.
    EXPECT_EQ(gr_d3d_texture_of(350, 0), nullptr);
    EXPECT_EQ(d3d8_test_live_default_objects(device), live);

    // The record going first (the 2D layer's texture reset) leaves the target whole for its release.
    gr_head_target_create();
    // The table and the target each hold on to the texture on their own, so dropping the records
    // leaves the target there for its own release.
    gr_d3d_reset_textures();
    EXPECT_TRUE(gr_head_target_exists());
    gr_head_target_release();
    EXPECT_EQ(d3d8_test_live_default_objects(device), live);

    // And the device close takes the target with the table.
    ASSERT_TRUE(gr_d3d_create_bitmap_texture(350));
    gr_head_target_create();
    gr_d3d_release_all_textures();
    EXPECT_FALSE(gr_head_target_exists());
    EXPECT_EQ(d3d8_test_live_default_objects(device), live);
    // The target is already gone at this point, and releasing it once more has to be harmless.
    gr_head_target_release();
    Gr_head_bitmap = -1;
    gr_d3d_texture_table_init();
}


TEST_F(GrTextureTable, PaletteNumbersFromTheFirstFreeAndZeroIsNeverGivenBack)
{
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 0);
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 1);
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 2);
    gr_d3d_palette_number_free(1);
    // Freeing 0 has no effect, so after 1 is given back the next numbers are 1 and then 3, since 2
    // is still in use.
    gr_d3d_palette_number_free(0);
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 1);
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 3);
    // Valid numbers end at 16383, so this call must not touch the table.
    gr_d3d_palette_number_free(16384);  // outside: ignored
    d3d8_test_set_recorder(record_call);
    gr_d3d_palette_select(2);
    gr_d3d_palette_select(7);  // not in use
    // Number 2 is in use and reaches the device. Number 7 was not handed out, so its select is
    // dropped before the device call.
    ASSERT_EQ(Recorded_calls.size(), 1u);
    EXPECT_EQ(Recorded_calls[0], (call_record{"SetCurrentTexturePalette", 2, 0}));
    // Starting the table again frees the numbers, including 0, which a plain free leaves taken.
    gr_d3d_texture_table_init();
    EXPECT_EQ(gr_d3d_palette_number_alloc(), 0);
}

TEST_F(GrTextureTable, ModeTexturesBindBothStages)
{
    add_bitmap(340, plain(4, 4));
    add_bitmap(341, plain(8, 4));
    gr_d3d_create_bitmap_texture(340);
    gr_d3d_create_bitmap_texture(341);
    // The first bitmap goes to stage 0 and the second to stage 1. The call also opens a batch and
    // leaves the mode's word in the cache, as the last two checks show.
    gr_d3d_set_mode_textures(GR_MODE_LIGHTMAP_ZWRITE, 340, 341);
    d3d8_texture *s0 = nullptr, *s1 = nullptr;
    d3d8_device_get_texture(device, 0, &s0);
    d3d8_device_get_texture(device, 1, &s1);
    EXPECT_EQ(s0, gr_d3d_texture_of(340, 0));
    EXPECT_EQ(s1, gr_d3d_texture_of(341, 0));
    // Both lookups added a reference to the texture they returned, and these calls give them back.
    d3d8_texture_release(s0);
    d3d8_texture_release(s1);
    EXPECT_TRUE(Gr_d3d_batch.open);
    EXPECT_EQ(gr_d3d_render_mode_cached(), 0x418C46);
}

// A device whose largest texture is 256 x 256, with and without power-of-two textures.
struct GrTextureTiles : gr_mode_device {
    // Kept as a member because caps_override returns its address, which has to stay valid after
    // the call.
    d3d_caps caps{};
    bool pow2 = true;
    const d3d_caps* caps_override() override
    {
        // Starts from the real device's capabilities and lowers the texture limit, so the rest of
        // the device behaves as in the other tests.
        d3d8_default_test_caps(&caps);
        caps.max_texture_width = caps.max_texture_height = 256;
        if (!pow2)
            caps.texture_caps &= ~D3DPTEXTURECAPS_POW2;
        return &caps;
    }
    static void d3d8_default_test_caps(d3d_caps* out)
    {
        // Opens a Direct3D root of its own to ask for the capabilities. They are copied into the
        // caller's structure, so the root can be released straight away.
        d3d8_root* r = Direct3DCreate8(D3D_SDK_VERSION);
        d3d8_get_device_caps(r, 0, D3DDEVTYPE_HAL, out);
        d3d8_release(r);
    }
};

TEST_F(GrTextureTiles, WideBitmapSplitsIntoTilesWithPartialScales)
{
    add_bitmap(330, plain(512, 300));
    gr_d3d_create_bitmap_texture(330);
    ASSERT_EQ(gr_d3d_tile_count(330), 4);
    // Tiles run along a row first and then down. 512 gives two columns of 256, and 300 gives one
    // row of 256 and one of 300 - 256 = 44.
    const int32_t expected[4][4] = {{0, 0, 256, 256}, {256, 0, 256, 256}, {0, 256, 256, 44}, {256, 256, 256, 44}};
    for (int32_t tile = 0; tile < 4; ++tile) {
        int32_t x, y, w, h;
        gr_d3d_tile_rect(330, tile, &x, &y, &w, &h);
        EXPECT_EQ(x, expected[tile][0]);
        EXPECT_EQ(y, expected[tile][1]);
        EXPECT_EQ(w, expected[tile][2]);
        EXPECT_EQ(h, expected[tile][3]);
    }
    float u, v;
    gr_d3d_texture_uv_scale(330, 3, &u, &v);
    EXPECT_EQ(u, 1.0f);
    // With power-of-two textures the 44 rows sit in a texture 64 high, so v stops at 44 / 64 =
    // 0.6875 and the rows below are not drawn.
    EXPECT_FLOAT_EQ(v, 44.0f / 64.0f);
    EXPECT_EQ(level_desc(gr_d3d_texture_of(330, 3)).height, 64u);
}

struct GrTextureTilesAnySize : GrTextureTiles {
    // Set in the constructor because GoogleTest runs SetUp after it, so the flag is in place
    // before the device is made.
    GrTextureTilesAnySize() { pow2 = false; }
};

TEST_F(GrTextureTilesAnySize, PartialTilesKeepTheirOwnSize)
{
    add_bitmap(331, plain(512, 300));
    gr_d3d_create_bitmap_texture(331);
    ASSERT_EQ(gr_d3d_tile_count(331), 4);
    float u, v;
    gr_d3d_texture_uv_scale(331, 2, &u, &v);
    // Without the power-of-two rule the texture is exactly 44 high, so the tile fills it and needs
    // no partial scale.
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(level_desc(gr_d3d_texture_of(331, 2)).height, 44u);
}

}  // namespace
