// Textures on the GL device: locks in every accepted format, sampling through the stage
// combiners and samplers, the null texel, render targets with copies, and the reset rules for
// default-pool textures and surfaces.
#include <gtest/gtest.h>

#include "tests/platform/d3d8_test_window.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Draws small quads and a sphere through a real device into a 64 x 64 back buffer, then reads
// single pixels or locked texels back and compares them with values worked out by hand. SetUp
// leaves a scene open, so a test can go straight to binding a texture, setting the combiner with
// stage(), drawing with quad() and checking with pixel(). Device state carries over from one draw
// to the next within a test, which is why states are switched back off and quads go to separate
// areas of the frame. A test that resets the device has to end the scene and drop what blocks the
// reset first.
struct D3d8Texture : ::testing::Test {
    // A member, so it is destroyed with the fixture, after TearDown has released the device that
    // draws into it.
    d3d8_test_window window{64, 64};
    d3d8_root* d3d = nullptr;
    d3d8_device* device = nullptr;

    void SetUp() override
    {
        d3d8_test_reset_overrides();
        // A failed assertion here skips the test body but TearDown still runs, which is why
        // TearDown checks both pointers for null.
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 64);
        ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device),
                  D3D_OK);
        // The scene stays open for the whole test body; tests that reset the device end it
        // themselves.
        d3d8_device_begin_scene(device);
    }
    void TearDown() override
    {
        if (device) {
            // A count of 0 doubles as a leak check: a reference to the device that is still held
            // makes the test fail here.
            EXPECT_EQ(d3d8_device_release(device), 0u);
        }
        if (d3d)
            d3d8_release(d3d);
        d3d8_test_reset_overrides();
    }

    // Creates a one-level texture and hands its single reference to the caller, or returns null
    // after a non-fatal failure. The texels are copied in one run without stepping by the pitch,
    // so argb suits 32-bit formats with packed rows and must hold no more than w x h values. An
    // empty argb skips the upload.
    d3d8_texture* texture(uint32_t w, uint32_t h, int32_t format, const std::vector<uint32_t>& argb = {},
                          uint32_t usage = 0, int32_t pool = D3DPOOL_MANAGED)
    {
        d3d8_texture* t = nullptr;
        EXPECT_EQ(d3d8_device_create_texture(device, w, h, 1, usage, format, pool, &t), D3D_OK);
        if (t && !argb.empty()) {
            d3d_locked_rect locked;
            EXPECT_EQ(d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0), D3D_OK);
            std::memcpy(locked.bits, argb.data(), argb.size() * 4);
            d3d8_texture_unlock_rect(t, 0);
        }
        return t;
    }

    // Sets both operations and their arguments together, because a state left out would keep its
    // value from the previous draw. Filters, addressing and the coordinate index are not touched
    // and have to be set separately.
    void stage(uint32_t s, uint32_t op, uint32_t a1, uint32_t a2, uint32_t aop, uint32_t aa1, uint32_t aa2)
    {
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_COLOROP, op);
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_COLORARG1, a1);
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_COLORARG2, a2);
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_ALPHAOP, aop);
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_ALPHAARG1, aa1);
        d3d8_device_set_texture_stage_state(device, s, D3DTSS_ALPHAARG2, aa2);
    }

    // A screen-space quad over (x0, y0)-(x1, y1) with u, v 0..1 in both sets.
    void quad(float x0, float y0, float x1, float y1, uint32_t color)
    {
        // Direct3D 8 puts pixel centres at whole coordinates, so the corners move back by half a
        // pixel to cover exactly x0 to x1 - 1. For quad(0, 0, 8, 8) the edges lie at -0.5 and 7.5,
        // and pixel 3 samples u = 3.5 / 8 = 0.4375. With rhw 1 there is no perspective in the
        // interpolation.
        d3d8_test_tl_vertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0.5f, 1, color, 0, 0, 0, 0, 0},
                                    {x1 - 0.5f, y0 - 0.5f, 0.5f, 1, color, 0, 1, 0, 1, 0},
                                    {x1 - 0.5f, y1 - 0.5f, 0.5f, 1, color, 0, 1, 1, 1, 1},
                                    {x0 - 0.5f, y1 - 0.5f, 0.5f, 1, color, 0, 0, 1, 0, 1}};
        // Two triangles sharing the diagonal from corner 0 to corner 2.
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        d3d8_vertex_buffer* vb = nullptr;
        d3d8_index_buffer* ib = nullptr;
        d3d8_device_create_vertex_buffer(device, sizeof v, 0, 0x2C4, D3DPOOL_MANAGED, &vb);
        d3d8_device_create_index_buffer(device, sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
        uint8_t* p;
        // Offset 0 with size 0 locks the whole buffer.
        d3d8_vb_lock(vb, 0, 0, &p, 0);
        std::memcpy(p, v, sizeof v);
        d3d8_vb_unlock(vb);
        d3d8_ib_lock(ib, 0, 0, &p, 0);
        std::memcpy(p, indices, sizeof indices);
        d3d8_ib_unlock(ib);
        d3d8_device_set_stream_source(device, 0, vb, sizeof(d3d8_test_tl_vertex));
        d3d8_device_set_indices(device, ib, 0);
        d3d8_device_set_vertex_shader(device, 0x2C4);
        // Without depth testing a quad lands whatever the depth buffer holds, and without culling
        // its winding does not matter. Both settings outlive this call, so draw_sphere turns depth
        // testing on again.
        d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_FALSE);
        d3d8_device_set_render_state(device, D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        // The device's bindings are dropped before the releases, so the buffers do not stay alive
        // through the stream and index slots.
        d3d8_device_set_stream_source(device, 0, nullptr, 0);
        d3d8_device_set_indices(device, nullptr, 0);
        d3d8_vb_release(vb);
        d3d8_ib_release(ib);
    }

    // The top byte is masked off because the X8R8G8B8 back buffer has no meaningful alpha; results
    // compare as 0xRRGGBB.
    uint32_t pixel(uint32_t x, uint32_t y) { return d3d8_test_read_back_buffer(device, x, y) & 0xFFFFFFu; }
};

TEST_F(D3d8Texture, LocksRoundTripInEveryAcceptedFormat)
{
    const int32_t formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5,  D3DFMT_A1R5G5B5,
                               D3DFMT_X1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_X4R4G4B4};
    for (int32_t format : formats) {
        d3d8_texture* t = texture(4, 2, format);
        ASSERT_NE(t, nullptr) << format;
        uint32_t bytes = d3d8_format_bytes(format);
        d3d_locked_rect locked;
        // Left, top, right, bottom, with right and bottom exclusive: texels 1 and 2 of row 1.
        d3d_rect part = {1, 1, 3, 2};
        ASSERT_EQ(d3d8_texture_lock_rect(t, 0, &locked, &part, 0), D3D_OK);
        // The pitch is that of the whole level, not of the locked part: 16 bytes for a 32-bit
        // format and 8 for a 16-bit one.
        EXPECT_EQ(locked.pitch, static_cast<int32_t>(4 * bytes));
        std::memset(locked.bits, 0x5A, 2 * bytes);
        EXPECT_NE(d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0), D3D_OK);  // already locked
        ASSERT_EQ(d3d8_texture_unlock_rect(t, 0), D3D_OK);
        ASSERT_EQ(d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0), D3D_OK);
        const auto* b = static_cast<const uint8_t*>(locked.bits);
        // Row 1 starts 4 texels in, so texel 5 is the first one written: byte 20 at 4 bytes a
        // texel, byte 10 at 2. Texel 7 lies just past the locked part and must still hold the zero
        // of a new texture.
        EXPECT_EQ(b[(4 + 1) * bytes], 0x5A) << format;
        EXPECT_EQ(b[(4 + 3) * bytes], 0) << format;
        d3d8_texture_unlock_rect(t, 0);
        EXPECT_EQ(d3d8_texture_release(t), 0u);
    }
    d3d8_texture* t = nullptr;
    // Palettised and 24-bit formats are refused at creation, and the output pointer must stay
    // null.
    EXPECT_NE(d3d8_device_create_texture(device, 4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_NE(d3d8_device_create_texture(device, 4, 4, 1, 0, D3DFMT_R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(t, nullptr);
    // Rectangles outside the level are refused.
    t = texture(4, 4, D3DFMT_A8R8G8B8);
    d3d_locked_rect locked;
    // The right edge 5 passes the width of 4 while the other edges fit, so that edge alone has to
    // cause the refusal.
    d3d_rect outside = {2, 2, 5, 3};
    EXPECT_NE(d3d8_texture_lock_rect(t, 0, &locked, &outside, 0), D3D_OK);
    d3d8_texture_release(t);
}

TEST_F(D3d8Texture, FullChainsHaveHalvingLevels)
{
    d3d8_texture* t = nullptr;
    // A level count of 0 asks for the full chain: 8 x 2, 4 x 1, 2 x 1 and 1 x 1, which makes four
    // levels.
    ASSERT_EQ(d3d8_device_create_texture(device, 8, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(d3d8_texture_get_level_count(t), 4u);
    d3d_surface_desc desc;
    ASSERT_EQ(d3d8_texture_get_level_desc(t, 3, &desc), D3D_OK);
    // The sides halve separately and stop at 1: at level 3 the width is 8 >> 3 = 1, while the
    // height reached 1 at level 1 and stays there.
    EXPECT_EQ(desc.width, 1u);
    EXPECT_EQ(desc.height, 1u);
    EXPECT_NE(d3d8_texture_get_level_desc(t, 4, &desc), D3D_OK);
    d3d8_texture_release(t);
}

TEST_F(D3d8Texture, ModulateAndSelectCombineTextureAndDiffuse)
{
    d3d8_texture* t = texture(1, 1, D3DFMT_A8R8G8B8, {0xFF808080u});
    d3d8_device_set_texture(device, 0, t);
    // Red is 0x80 x 0xFF / 255 = 0x80 and green is 0x80 x 0x80 / 255, about 0x40. The tolerance of
    // 1 covers rounding.
    stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(0, 0, 8, 8, 0xFFFF8000u);
    EXPECT_NEAR(static_cast<int>(pixel(2, 2) >> 16), 0x80, 1);
    EXPECT_NEAR(static_cast<int>((pixel(2, 2) >> 8) & 0xFF), 0x40, 1);
    // The doubled product is 2 x 0x80 x 0x40 / 255, about 0x40; a plain modulate would give 0x20.
    stage(0, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(8, 0, 16, 8, 0xFF404040u);
    EXPECT_NEAR(static_cast<int>(pixel(10, 2) & 0xFF), 0x40, 1);
    stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(16, 0, 24, 8, 0xFF00FF00u);
    EXPECT_EQ(pixel(18, 2), 0x00FF00u);
    // Blue is 0x80 + 0xA0 = 0x120 and saturates to 0xFF instead of wrapping to 0x20. Red and green
    // add zero and stay 0x80.
    stage(0, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(24, 0, 32, 8, 0xFF0000A0u);
    EXPECT_EQ(pixel(26, 2), 0x8080FFu);
    // Colour DISABLE on stage 0 leaves the diffuse colour alone.
    stage(0, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_DISABLE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(32, 0, 40, 8, 0xFF123456u);
    EXPECT_EQ(pixel(34, 2), 0x123456u);
    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_texture_release(t);
}

TEST_F(D3d8Texture, AStageWithoutATextureSamplesOpaqueWhite)
{
    // No texture has been bound on this new device, so white times the diffuse colour must give
    // the diffuse colour back unchanged.
    stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(0, 0, 8, 8, 0xFF336699u);
    EXPECT_EQ(pixel(3, 3), 0x336699u);
    stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // With a black diffuse colour and SELECTARG1, the pixel can come from the null texel but not
    // from the vertex colour.
    quad(8, 0, 16, 8, 0xFF000000u);
    EXPECT_EQ(pixel(10, 3), D3D8_NULL_TEXEL & 0xFFFFFFu);
}

TEST_F(D3d8Texture, SecondStageModulatesThePreviousResult)
{
    d3d8_texture* base = texture(1, 1, D3DFMT_X8R8G8B8, {0xFFFF0000u});
    d3d8_texture* light = texture(1, 1, D3DFMT_X8R8G8B8, {0xFF808080u});
    d3d8_device_set_texture(device, 0, base);
    d3d8_device_set_texture(device, 1, light);
    stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // D3DTA_CURRENT is the output of stage 0, here the red of base. Red becomes 2 x 0xFF x 0x80 /
    // 255 = 256, which clamps to 0xFF, so the exact comparison below holds.
    stage(1, D3DTOP_MODULATE2X, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Stage 1 reads the second coordinate set. With 1 x 1 textures the coordinates do not affect
    // the colour.
    d3d8_device_set_texture_stage_state(device, 1, D3DTSS_TEXCOORDINDEX, 1);
    quad(0, 0, 8, 8, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(4, 4), 0xFF0000u);
    // Without the doubling, red drops to 0xFF x 0x80 / 255 = 0x80, which shows that the light
    // texture really takes part.
    stage(1, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT);
    quad(8, 0, 16, 8, 0xFFFFFFFFu);
    EXPECT_NEAR(static_cast<int>(pixel(12, 4) >> 16), 0x80, 1);
    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_device_set_texture(device, 1, nullptr);
    d3d8_texture_release(base);
    d3d8_texture_release(light);
}

TEST_F(D3d8Texture, SamplersFollowTheStage)
{
    // 2 x 1: red then blue. Point sampling at u 0..1 over 8 pixels splits it in two halves;
    // wrapping twice over a quad with u up to 2 would need coordinates past 1, so check the
    // filter only: linear blends the middle.
    d3d8_texture* t = texture(2, 1, D3DFMT_A8R8G8B8, {0xFFFF0000u, 0xFF0000FFu});
    d3d8_device_set_texture(device, 0, t);
    stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    // Clamping keeps the opposite edge's texel out of the linear filter near u = 0 and u = 1.
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    quad(0, 0, 8, 1, 0xFFFFFFFFu);
    // Pixel 3 has u = 3.5 / 8, or 0.875 texels, inside the red one; pixel 4 has u = 4.5 / 8, or
    // 1.125 texels, inside the blue one.
    EXPECT_EQ(pixel(3, 0), 0xFF0000u);
    EXPECT_EQ(pixel(4, 0), 0x0000FFu);
    // Changed while the texture stays bound, so the new filter has to reach a texture that was
    // already drawn with. Pixel 3 now lies 0.375 of the way from the red centre to the blue one
    // and shows some of both.
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    quad(0, 2, 8, 3, 0xFFFFFFFFu);
    uint32_t middle = pixel(3, 2);
    EXPECT_GT(middle & 0xFF, 0u);
    EXPECT_GT(middle >> 16, 0u);
    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_texture_release(t);
}

TEST_F(D3d8Texture, RenderTargetsDrawCopyAndReadBack)
{
    d3d8_texture* target = texture(16, 16, D3DFMT_A8R8G8B8, {}, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT);
    ASSERT_NE(target, nullptr);
    d3d8_surface *back = nullptr, *depth = nullptr, *level = nullptr;
    // This getter and the two after it hand out references, and these must be released before a
    // reset can succeed.
    ASSERT_EQ(d3d8_device_get_render_target(device, &back), D3D_OK);
    ASSERT_EQ(d3d8_device_get_depth_stencil_surface(device, &depth), D3D_OK);
    ASSERT_EQ(d3d8_texture_get_surface_level(target, 0, &level), D3D_OK);
    d3d_surface_desc desc;
    d3d8_surface_get_desc(back, &desc);
    EXPECT_EQ(desc.width, 64u);
    EXPECT_EQ(desc.format, D3DFMT_X8R8G8B8);

    // The 64 x 64 depth surface is paired with a smaller 16 x 16 target; a depth surface may be
    // larger than its target.
    ASSERT_EQ(d3d8_device_set_render_target(device, level, depth), D3D_OK);
    d3d_viewport vp;
    d3d8_device_get_viewport(device, &vp);
    // Changing the target resets the viewport to the new target's full size, so the 64 of the back
    // buffer must not survive.
    EXPECT_EQ(vp.width, 16u);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    // Colour and alpha both come from the diffuse, so the alpha compared in the texels below is
    // the quad's own 0xFF.
    stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    quad(0, 0, 8, 16, 0xFF00FF00u);  // the left half of the target, in target pixels
    // The clears further down act on the current target, so the back buffer must be in place again
    // before them.
    ASSERT_EQ(d3d8_device_set_render_target(device, back, depth), D3D_OK);

    d3d_locked_rect locked;
    ASSERT_EQ(d3d8_texture_lock_rect(target, 0, &locked, nullptr, 0), D3D_OK);
    const auto* texels = static_cast<const uint32_t*>(locked.bits);
    // Texel 3 lies in the green columns 0 to 7 and texel 12 in the cleared columns 8 to 15.
    EXPECT_EQ(texels[3], 0xFF00FF00u);
    EXPECT_EQ(texels[12], 0xFF000000u);
    d3d8_texture_unlock_rect(target, 0);

    // The back buffer copied into a texture level: the same pixels at the same places.
    d3d_rect all = {0, 0, 64, 64};
    d3d8_device_clear(device, 1, &all, D3DCLEAR_TARGET, 0xFF0000FFu, 0.0f, 0);
    d3d_rect corner = {0, 0, 4, 4};
    d3d8_device_clear(device, 1, &corner, D3DCLEAR_TARGET, 0xFFFF0000u, 0.0f, 0);
    // A null rectangle list with count 0 stands for the whole source surface.
    ASSERT_EQ(d3d8_device_copy_rects(device, back, nullptr, 0, level, nullptr), D3D_OK);
    ASSERT_EQ(d3d8_texture_lock_rect(target, 0, &locked, nullptr, 0), D3D_OK);
    texels = static_cast<const uint32_t*>(locked.bits);
    EXPECT_EQ(texels[0] & 0xFFFFFFu, 0xFF0000u);
    // Row 8, column 8 of the 16-wide level, outside the red 4 x 4 corner. Alpha is masked off
    // because the back buffer carries none.
    EXPECT_EQ(texels[16 * 8 + 8] & 0xFFFFFFu, 0x0000FFu);
    d3d8_texture_unlock_rect(target, 0);

    // Held surfaces and default-pool textures keep a reset refused.
    d3d8_device_end_scene(device);
    d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 64);
    EXPECT_NE(d3d8_device_reset(device, &pp), D3D_OK);
    d3d8_surface_release(level);
    d3d8_surface_release(back);
    d3d8_surface_release(depth);
    // The surfaces are gone, so the default-pool texture alone now blocks the reset.
    EXPECT_NE(d3d8_device_reset(device, &pp), D3D_OK);
    // A count of 0 shows that neither the released level nor the earlier target binding still
    // holds the texture.
    EXPECT_EQ(d3d8_texture_release(target), 0u);
    EXPECT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
}

TEST_F(D3d8Texture, BindingsHoldReferencesUntilRebindOrReset)
{
    d3d8_texture* t = texture(2, 2, D3DFMT_A8R8G8B8);
    d3d8_device_set_texture(device, 3, t);
    // One reference from creation, one from the binding on stage 3 and the one just added make 3.
    EXPECT_EQ(d3d8_texture_add_ref(t), 3u);
    EXPECT_EQ(d3d8_texture_release(t), 2u);
    // The application's last release leaves the bound texture alive until the device lets go.
    EXPECT_EQ(d3d8_texture_release(t), 1u);
    d3d8_texture* bound = nullptr;
    d3d8_device_get_texture(device, 3, &bound);
    EXPECT_EQ(bound, t);
    // The getter added a reference of its own; giving it back leaves the binding's as the last
    // one.
    d3d8_texture_release(bound);
    d3d8_device_end_scene(device);
    d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 64);
    // A managed texture does not block the reset, but the reset clears the bindings and with them
    // the last reference, so t must not be used after this.
    ASSERT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
    d3d8_device_get_texture(device, 3, &bound);
    EXPECT_EQ(bound, nullptr);
    // Stages run from 0 to 7, and an index past the end is refused even when the texture is null.
    EXPECT_NE(d3d8_device_set_texture(device, 8, nullptr), D3D_OK);
    EXPECT_EQ(d3d8_device_set_current_texture_palette(device, 12), D3D_OK);
    uint32_t palette = 0;
    d3d8_device_get_current_texture_palette(device, &palette);
    EXPECT_EQ(palette, 12u);
    // An out-of-range palette number is refused, whereas 12 was stored and read back.
    EXPECT_NE(d3d8_device_set_current_texture_palette(device, 16384), D3D_OK);
}

TEST_F(D3d8Texture, AddAfterModulateOpsUseTheFirstArgumentsAlpha)
{
    // Texture (0x40, 0x40, 0x40) with alpha 0x80; diffuse (0x20, 0x40, 0x80).
    d3d8_texture* t = texture(1, 1, D3DFMT_A8R8G8B8, {0x80404040u});
    d3d8_device_set_texture(device, 0, t);
    // arg1 + arg1.a x arg2, with arg1 the diffuse (alpha 1): 0x20 + 0x40, ...
    stage(0, D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_TEXTURE);
    // Blue is 0x80 + 0x40 = 0xC0. Had the texture's alpha of about one half been used instead, red
    // would be near 0x40, far outside the tolerance.
    quad(0, 0, 8, 8, 0xFF204080u);
    uint32_t p = pixel(2, 2);
    EXPECT_NEAR(static_cast<int>(p >> 16), 0x60, 2);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0xC0, 2);
    // arg1 x arg2 + arg1.a, with arg1 the texture: 0x40 x 0x20 / 255 + 0x80.
    stage(0, D3DTOP_MODULATECOLOR_ADDALPHA, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_DIFFUSE,
          D3DTA_TEXTURE);
    // Red is about 8 + 128 = 0x88. Adding the diffuse alpha of 1 instead would saturate it to
    // 0xFF.
    quad(8, 0, 16, 8, 0xFF204080u);
    EXPECT_NEAR(static_cast<int>(pixel(10, 2) >> 16), 0x88, 2);
    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_texture_release(t);
}

TEST_F(D3d8Texture, AlphaTestBlendAndFogReachTheFrame)
{
    stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    d3d_rect all = {0, 0, 64, 64};
    // A black frame makes a rejected white quad show up as untouched black.
    d3d8_device_clear(device, 1, &all, D3DCLEAR_TARGET, 0xFF000000u, 0.0f, 0);
    // The reference is compared at 8 bits: alpha 15 fails GREATEREQUAL 16, alpha 16 passes.
    d3d8_device_set_render_state(device, D3DRS_ALPHATESTENABLE, 1);
    d3d8_device_set_render_state(device, D3DRS_ALPHAREF, 16);
    d3d8_device_set_render_state(device, D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    quad(0, 0, 4, 4, 0x0FFFFFFFu);
    quad(4, 0, 8, 4, 0x10FFFFFFu);
    EXPECT_EQ(pixel(1, 1), 0x000000u);
    EXPECT_EQ(pixel(5, 1), 0xFFFFFFu);
    // Switched off so the alpha test cannot influence the blending and fog draws that follow.
    d3d8_device_set_render_state(device, D3DRS_ALPHATESTENABLE, 0);

    // Reverse subtract: destination minus source.
    d3d8_device_clear(device, 1, &all, D3DCLEAR_TARGET, 0xFF808080u, 0.0f, 0);
    d3d8_device_set_render_state(device, D3DRS_ALPHABLENDENABLE, 1);
    d3d8_device_set_render_state(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    d3d8_device_set_render_state(device, D3DRS_DESTBLEND, D3DBLEND_ONE);
    d3d8_device_set_render_state(device, D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT);
    // Channel by channel: 0x80 - 0x20 = 0x60, 0x80 - 0x40 = 0x40 and 0x80 - 0x60 = 0x20, none of
    // them reaching the clamp at 0.
    quad(0, 8, 4, 12, 0xFF204060u);
    EXPECT_EQ(pixel(1, 9), 0x604020u);
    // The factors and the subtract operation keep their values but have no effect while blending
    // is disabled.
    d3d8_device_set_render_state(device, D3DRS_ALPHABLENDENABLE, 0);

    // Screen-space vertices carry no fog value of their own: fogged fully in the fog colour.
    d3d8_device_set_render_state(device, D3DRS_FOGENABLE, 1);
    d3d8_device_set_render_state(device, D3DRS_FOGCOLOR, 0xFF00FF00u);
    quad(0, 16, 4, 20, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(1, 17), 0x00FF00u);
    d3d8_device_set_render_state(device, D3DRS_FOGENABLE, 0);
    // The same white quad without fog comes out white, so the green above was due to the fog
    // state.
    quad(4, 16, 8, 20, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(5, 17), 0xFFFFFFu);
}

}  // namespace

namespace {

// A unit sphere seen straight on through an orthographic view filling the 64 x 64 frame; its
// stage-0 texture is a gradient of u in red and v in green, sampled with camera-space normals.
struct D3d8CameraSpaceNormals : D3d8Texture {
    static constexpr float SCALE = 1.0f / 1.2f;  // the sphere's radius covers 0.83 of the half frame

    // Builds the sphere, draws it with fixed-function transforms and releases its buffers.
    // coordinate_index goes to stage 0 as D3DTSS_TEXCOORDINDEX: a plain set number, or a TCI flag
    // that generates coordinates. The caller binds the texture, sets the combiner and clears
    // colour and depth first. A failed assertion returns from this helper but not from the test.
    void draw_sphere(uint32_t coordinate_index)
    {
        struct vertex {
            float x, y, z, nx, ny, nz;
        };
        constexpr int RINGS = 48, SEGMENTS = 48;
        std::vector<vertex> vertices;
        // Both loops include their end value, so the seam and the poles hold repeated vertices and
        // the index arithmetic needs no wraparound. That gives 49 x 49 = 2401 vertices, well
        // within 16-bit indices.
        for (int i = 0; i <= RINGS; i++)
            for (int j = 0; j <= SEGMENTS; j++) {
                float theta = 3.14159265f * i / RINGS, phi = 2 * 3.14159265f * j / SEGMENTS;
                float x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = std::sin(theta) * std::sin(phi);
                // On a unit sphere about the origin the position is also the normal.
                vertices.push_back({x, y, z, x, y, z});
            }
        std::vector<uint16_t> indices;
        for (int i = 0; i < RINGS; i++)
            for (int j = 0; j < SEGMENTS; j++) {
                // b is the same segment one ring further on, 49 vertices later. The first cell has
                // a = 0 and b = 49, giving the triangles 0, 49, 1 and 1, 49, 50.
                uint16_t a = static_cast<uint16_t>(i * (SEGMENTS + 1) + j), b = static_cast<uint16_t>(a + SEGMENTS + 1);
                for (uint16_t k : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b,
                                   static_cast<uint16_t>(b + 1)})
                    indices.push_back(k);
            }
        const uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL;
        d3d8_vertex_buffer* vb = nullptr;
        d3d8_index_buffer* ib = nullptr;
        uint32_t vb_size = static_cast<uint32_t>(vertices.size() * sizeof(vertex));
        uint32_t ib_size = static_cast<uint32_t>(indices.size() * 2);
        ASSERT_EQ(d3d8_device_create_vertex_buffer(device, vb_size, 0, fvf, D3DPOOL_MANAGED, &vb), D3D_OK);
        ASSERT_EQ(d3d8_device_create_index_buffer(device, ib_size, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
        uint8_t* p;
        d3d8_vb_lock(vb, 0, 0, &p, 0);
        std::memcpy(p, vertices.data(), vb_size);
        d3d8_vb_unlock(vb);
        d3d8_ib_lock(ib, 0, 0, &p, 0);
        std::memcpy(p, indices.data(), ib_size);
        d3d8_ib_unlock(ib);

        d3d_matrix identity{}, projection{};
        for (int k = 0; k < 4; k++)
            identity.m[k][k] = 1.0f;
        // No perspective: x and y are merely scaled, and w stays 1 through m[3][3].
        projection.m[0][0] = projection.m[1][1] = SCALE;
        projection.m[2][2] = 0.25f;  // depth 0.25 .. 0.75
        // With row vectors the translation sits in row 3, so depth is 0.25 z + 0.5 and the near
        // point z = -1 lands at 0.25.
        projection.m[3][2] = 0.5f;
        projection.m[3][3] = 1.0f;
        // With world and view both identity, camera-space normals equal the vertex normals, so the
        // test can predict them from the position alone.
        d3d8_device_set_transform(device, D3DTS_WORLD, &identity);
        d3d8_device_set_transform(device, D3DTS_VIEW, &identity);
        d3d8_device_set_transform(device, D3DTS_PROJECTION, &projection);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXCOORDINDEX, coordinate_index);
        // Both halves of the sphere are drawn because culling is off; the depth test keeps the one
        // nearer the camera.
        d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_TRUE);
        d3d8_device_set_render_state(device, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d3d8_device_set_render_state(device, D3DRS_CULLMODE, D3DCULL_NONE);
        d3d8_device_set_stream_source(device, 0, vb, sizeof(vertex));
        d3d8_device_set_indices(device, ib, 0);
        d3d8_device_set_vertex_shader(device, fvf);
        EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0,
                                                     static_cast<uint32_t>(vertices.size()), 0,
                                                     static_cast<uint32_t>(indices.size() / 3)),
                  D3D_OK);
        d3d8_device_set_stream_source(device, 0, nullptr, 0);
        d3d8_device_set_indices(device, nullptr, 0);
        d3d8_vb_release(vb);
        d3d8_ib_release(ib);
    }

    // Frame pixel (px, py) as a point of the view plane.
    static float view_x(int px) { return (px + 0.5f - 32.0f) / 32.0f / SCALE; }
    // Undoes the projection from the pixel's centre. y is negated because rows count downwards
    // while view y points up: row 20 gives 11.5 / 32 x 1.2, about 0.43.
    static float view_y(int py) { return -(py + 0.5f - 32.0f) / 32.0f / SCALE; }
};

TEST_F(D3d8CameraSpaceNormals, TheSpheresNormalsBecomeItsTextureCoordinates)
{
    // Red holds the column and green the row, so a sampled colour reveals its coordinates: texel
    // (200, 50) is 0xFFC83200. Blue stays 0 to tell the texture from the blue clear colour.
    std::vector<uint32_t> gradient(256 * 256);
    for (uint32_t v = 0; v < 256; v++)
        for (uint32_t u = 0; u < 256; u++)
            gradient[v * 256 + u] = 0xFF000000u | u << 16 | v << 8;
    d3d8_texture* t = texture(256, 256, D3DFMT_A8R8G8B8, gradient);
    d3d8_device_set_texture(device, 0, t);
    stage(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Normal components below 0 must stick to the first texel; wrapping would bring them back in
    // from the far side.
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Point sampling returns unblended texels, so the colour reads directly as a coordinate.
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    draw_sphere(D3DTSS_TCI_CAMERASPACENORMAL);

    // The visible side faces the camera (-z): its normal at a view point (x, y) is (x, y, -z),
    // so u = x and v = y, clamped to 0..1.
    int checked = 0;
    for (int py = 4; py < 64; py += 6)
        for (int px = 4; px < 64; px += 6) {
            float x = view_x(px), y = view_y(py);
            // Skips points beyond a radius of about 0.92, where the faceted outline comes close to
            // the background.
            if (x * x + y * y > 0.85f)
                continue;
            uint32_t shown = pixel(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
            // The expected texel value, for example x = 0.469 gives 119, and a negative x gives 0.
            int u = static_cast<int>(std::clamp(x, 0.0f, 1.0f) * 255.0f), v = static_cast<int>(std::clamp(y, 0.0f, 1.0f) * 255.0f);
            // One pixel of movement changes the coordinate by about 1.2 / 32 x 255 = 9.6 levels,
            // so 14 allows an offset of roughly one and a half pixels.
            EXPECT_NEAR(static_cast<int>(shown >> 16), u, 14) << px << "," << py;
            EXPECT_NEAR(static_cast<int>((shown >> 8) & 0xFF), v, 14) << px << "," << py;
            EXPECT_EQ(shown & 0xFF, 0u) << px << "," << py;
            checked++;
        }
    // Guards against the loop passing because it skipped nearly everything; about 53 of the 100
    // grid points lie inside the radius.
    EXPECT_GT(checked, 40);
    EXPECT_EQ(pixel(0, 0), 0x0000FFu) << "outside the sphere the clear colour stays";

    // Set 0 again: no coordinates are generated, and the sphere has no set of its own.
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    draw_sphere(0);
    // Mirrored points on the sphere that generated normals would colour very differently: about
    // (119, 110) in red and green for the first, and (0, 0) for the second.
    uint32_t a = pixel(32 + 12, 32 - 12), b = pixel(32 - 12, 32 + 12);
    EXPECT_EQ(a, b) << "without generation every point samples the same coordinates";

    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_texture_release(t);
}

}  // namespace
