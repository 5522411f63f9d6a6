// The Direct3D-like device on GL: the root object's profile, clears and presents read back,
// the cull convention, the pixel-centre rule, reference counts and the lost/reset cycle.
#include <gtest/gtest.h>

#include "tests/platform/d3d8_test_window.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs a Direct3D 8 style device through its public calls and checks return codes, reference
// counts and single pixels read back from the back buffer or the window. SetUp makes only the root
// object, so a test calls create() when it needs a device and can choose its own parameters first.
// The draw helper uploads corners, draws them and unbinds again, which leaves no buffer bound
// between cases. TearDown expects the device's count to reach zero, so a test must give back what
// it took.
struct D3d8Device : ::testing::Test {
    d3d8_test_window window;
    d3d8_root* d3d = nullptr;
    d3d8_device* device = nullptr;

    // A failed ASSERT here skips the test body, but TearDown still runs. That is why both pointers
    // start as null and are tested there.
    void SetUp() override
    {
        d3d8_test_reset_overrides();
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override
    {
        // Tests that never call create(), or that release the device themselves and null the
        // pointer, pass through here without a second release.
        if (device) {
            EXPECT_EQ(d3d8_device_release(device), 0u);
        }
        if (d3d)
            d3d8_release(d3d);
        // The overrides are set by calls that take no device, so they outlive this fixture.
        // Without this reset a caps override or multisample mask would reach whatever test runs
        // next.
        d3d8_test_reset_overrides();
    }
    // The parameters come by value, so what the device call writes into them does not reach the
    // caller's copy. The ASSERT ends only this helper, not the test that called it.
    void create(d3d_present_parameters pp)
    {
        ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device),
                  D3D_OK);
    }
    void create() { create(d3d8_test_parameters(window.window)); }

    // Draws one screen-space triangle list from the given corners, in one colour.
    d3d_result draw(const float (*corners)[2], uint32_t count, uint32_t color)
    {
        // EXPECT is used for both creations because gtest's ASSERT macros need a function
        // returning void, and this one hands the draw's result back to the test.
        d3d8_vertex_buffer* vb = nullptr;
        d3d8_index_buffer* ib = nullptr;
        uint32_t length = count * sizeof(d3d8_test_tl_vertex);
        EXPECT_EQ(d3d8_device_create_vertex_buffer(device, length, D3DUSAGE_WRITEONLY, 0x2C4, D3DPOOL_MANAGED, &vb),
                  D3D_OK);
        EXPECT_EQ(d3d8_device_create_index_buffer(device, count * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                  D3DPOOL_MANAGED, &ib),
                  D3D_OK);
        uint8_t* p = nullptr;
        d3d8_vb_lock(vb, 0, 0, &p, 0);
        // Depth 0.5 lies in front of a depth buffer cleared to 1.0, so the triangles are not lost
        // to the depth test. The vertices are built one at a time and copied as bytes, since the
        // lock gives a plain byte pointer.
        for (uint32_t i = 0; i < count; ++i) {
            d3d8_test_tl_vertex v{corners[i][0], corners[i][1], 0.5f, 1.0f, color, 0, 0, 0, 0, 0};
            std::memcpy(p + i * sizeof v, &v, sizeof v);
        }
        d3d8_vb_unlock(vb);
        d3d8_ib_lock(ib, 0, 0, &p, 0);
        // The indices simply count 0, 1, 2 and so on, two bytes each, so the indexed draw takes
        // the corners in the order given and their winding is kept.
        for (uint16_t i = 0; i < count; ++i)
            std::memcpy(p + i * 2, &i, 2);
        d3d8_ib_unlock(ib);
        d3d8_device_set_stream_source(device, 0, vb, sizeof(d3d8_test_tl_vertex));
        d3d8_device_set_indices(device, ib, 0);
        d3d8_device_set_vertex_shader(device, 0x2C4);
        d3d8_device_begin_scene(device);
        // Three corners make a triangle: the cull test passes 3 for one, the pixel-centre test 6
        // for two.
        d3d_result r = d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, count, 0, count / 3);
        d3d8_device_end_scene(device);
        // A binding holds its own reference, so both are dropped first; the two releases below
        // then let go of the last ones.
        d3d8_device_set_stream_source(device, 0, nullptr, 0);
        d3d8_device_set_indices(device, nullptr, 0);
        d3d8_vb_release(vb);
        d3d8_ib_release(ib);
        return r;
    }
};

TEST_F(D3d8Device, RootReportsNeutralIdentifierFixedModesAndFormats)
{
    // SetUp got its root with D3D_SDK_VERSION; another version number must give null rather than
    // an object.
    EXPECT_EQ(Direct3DCreate8(219), nullptr);
    EXPECT_GE(d3d8_get_adapter_count(d3d), 1u);
    d3d_adapter_identifier id;
    ASSERT_EQ(d3d8_get_adapter_identifier(d3d, 0, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
    // Only the first seven characters are compared, the space included, because the rest of the
    // description may differ between machines.
    EXPECT_EQ(std::strncmp(id.description, "OpenGL ", 7), 0);
    EXPECT_STREQ(id.driver, "libGL.so.1");
    EXPECT_EQ(id.vendor_id, 0u);
    EXPECT_EQ(id.device_id, 0u);
    EXPECT_NE(d3d8_get_adapter_identifier(d3d, 99, 0, &id), D3D_OK);

    // The fixed list holds 640x480 in both depths even where the server knows one mode.
    uint32_t count = d3d8_get_adapter_mode_count(d3d, 0);
    // This is a lower bound, not an exact count, so modes added by the display server do not break
    // the test.
    ASSERT_GE(count, 14u);
    bool found16 = false, found32 = false;
    d3d_display_mode mode;
    // The two depths are noted separately, so they may stand anywhere in the list and in either
    // order.
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(d3d8_enum_adapter_modes(d3d, 0, i, &mode), D3D_OK);
        if (mode.width == 640 && mode.height == 480) {
            found16 = found16 || mode.format == D3DFMT_R5G6B5;
            found32 = found32 || mode.format == D3DFMT_X8R8G8B8;
        }
    }
    EXPECT_TRUE(found16 && found32);
    // Valid indices run from 0 to count - 1, so count itself is the first one that must be
    // refused.
    EXPECT_NE(d3d8_enum_adapter_modes(d3d, 0, count, &mode), D3D_OK);
    ASSERT_EQ(d3d8_get_adapter_display_mode(d3d, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.format, D3DFMT_X8R8G8B8);

    // Each row pairs a texture format with whether the root must accept it; the two false rows
    // prove that the check does not simply say yes to everything.
    struct { int32_t format; bool ok; } textures[] = {
        {D3DFMT_A8R8G8B8, true}, {D3DFMT_X8R8G8B8, true}, {D3DFMT_R5G6B5, true}, {D3DFMT_A1R5G5B5, true},
        {D3DFMT_A4R4G4B4, true}, {D3DFMT_X4R4G4B4, true}, {D3DFMT_X1R5G5B5, true},
        {D3DFMT_P8, false}, {D3DFMT_R8G8B8, false},
    };
    for (const auto& t : textures)
        EXPECT_EQ(d3d8_check_device_format(d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, t.format) ==
                      D3D_OK,
                  t.ok)
            << t.format;
    EXPECT_EQ(d3d8_check_device_multisample_type(d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, 0), D3D_OK);
    EXPECT_NE(d3d8_check_device_multisample_type(d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, 2), D3D_OK);
    // Bit n of the mask stands for sample type n: 1 << 2 turns on type 2, which was refused just
    // above and must now be accepted.
    d3d8_test_set_multisample_mask(1u << 2);
    EXPECT_EQ(d3d8_check_device_multisample_type(d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, 2), D3D_OK);
}

TEST_F(D3d8Device, CapsProfileAndOverride)
{
    d3d_caps caps;
    ASSERT_EQ(d3d8_get_device_caps(d3d, 0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_TRUE(caps.dev_caps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_TRUE(caps.primitive_misc_caps & D3DPMISCCAPS_CULLNONE);
    EXPECT_TRUE(caps.texture_caps & D3DPTEXTURECAPS_POW2);
    EXPECT_FALSE(caps.texture_caps & D3DPTEXTURECAPS_SQUAREONLY);
    EXPECT_TRUE(caps.texture_op_caps & D3DTEXOPCAPS_DOTPRODUCT3);
    // The mask covers bits 1 to 6. Comparing with the mask itself demands all six, where a plain
    // truth test would pass with any one of them.
    EXPECT_EQ(caps.texture_op_caps & 0x7E, 0x7Eu);
    EXPECT_GE(caps.max_stream_stride, 32u);
    EXPECT_GE(caps.max_active_lights, 3u);
    EXPECT_LE(caps.guard_band_left, 0.0f);

    // The override starts from the caps just read, so only this one field differs from the normal
    // profile.
    caps.max_texture_width = 128;
    d3d8_test_override_caps(&caps);
    caps.max_texture_width = 7;  // the override is a copy
    d3d_caps read;
    d3d8_get_device_caps(d3d, 0, D3DDEVTYPE_HAL, &read);
    EXPECT_EQ(read.max_texture_width, 128u);
}

TEST_F(D3d8Device, ClearAndPresentReadBack)
{
    create();
    // Capture is switched on before the first present, whose picture d3d8_test_read_window reads
    // below.
    d3d8_test_capture_window(device, true);
    ASSERT_EQ(d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.0f, 0), D3D_OK);
    // The mask drops the alpha byte, so only the colour is compared. This pixel and the next are
    // opposite corners of the 640 x 480 back buffer.
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 639, 479) & 0xFFFFFF, 0x336699u);
    ASSERT_EQ(d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t ww, wh;
    // The size is asked for rather than assumed, since the probe below is the middle of whatever
    // window was really made.
    d3d8_test_window_size(device, &ww, &wh);
    ASSERT_GT(ww, 0u);
    EXPECT_EQ(d3d8_test_read_window(device, ww / 2, wh / 2) & 0xFFFFFF, 0x336699u);

    // A ramp that inverts shows in the window only; the back buffer keeps its pixels.
    d3d_gamma_ramp ramp;
    // Entry i holds 255 - i in its high byte. The cleared colour 0x336699 therefore turns channel
    // by channel into 0xCC9966: 0x33 is 51, and 255 - 51 is 204, or 0xCC.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = static_cast<uint16_t>((255 - i) << 8);
    d3d8_device_set_gamma_ramp(device, 0, &ramp);
    // There is no clear between the two presents, so the same back buffer is shown again and only
    // the ramp can account for the new colour.
    d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(d3d8_test_read_window(device, ww / 2, wh / 2) & 0xFFFFFF, 0xCC9966u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 5, 5) & 0xFFFFFF, 0x336699u);
}

TEST_F(D3d8Device, ARenderTargetStaysCurrentAcrossPresentsAndReadBacks)
{
    create();
    // The back buffer is made black before the target changes. The last check of this test finds
    // it still black, which proves that none of the coloured clears landed there.
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    d3d8_texture* target = nullptr;
    ASSERT_EQ(d3d8_device_create_texture(device, 16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                         &target),
              D3D_OK);
    d3d8_surface *back = nullptr, *depth = nullptr, *level = nullptr;
    // The current surfaces are fetched so that they can be set again at the end; each one fetched
    // here is released there.
    d3d8_device_get_render_target(device, &back);
    d3d8_device_get_depth_stencil_surface(device, &depth);
    d3d8_texture_get_surface_level(target, 0, &level);
    ASSERT_EQ(d3d8_device_set_render_target(device, level, depth), D3D_OK);
    // Reads the first texel of the target through a lock. The zeroed locked_rect makes a failed
    // lock give 0 instead of reading through a stray pointer, and the unlock comes before the
    // return so the next clear finds the texture free.
    auto texel = [&] {
        d3d_locked_rect locked{};
        EXPECT_EQ(d3d8_texture_lock_rect(target, 0, &locked, nullptr, 0), D3D_OK);
        uint32_t value = locked.bits ? static_cast<const uint32_t*>(locked.bits)[0] : 0;
        d3d8_texture_unlock_rect(target, 0);
        return value;
    };
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    // All 32 bits are compared here, since the A8R8G8B8 target keeps the alpha of the clear.
    EXPECT_EQ(texel(), 0xFF0000FFu);

    // Neither the present nor a read-back moves drawing to the back buffer, and a clear after
    // a lock is seen by the next lock.
    ASSERT_EQ(d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d3d8_test_read_back_buffer(device, 0, 0);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(texel(), 0xFFFF0000u);
    ASSERT_EQ(d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(texel(), 0xFF00FF00u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 0, 0) & 0xFFFFFF, 0u);

    // The back buffer goes back in place before the releases, so the device no longer draws to the
    // texture when the test lets go of it.
    d3d8_device_set_render_target(device, back, depth);
    d3d8_surface_release(level);
    d3d8_surface_release(depth);
    d3d8_surface_release(back);
    d3d8_texture_release(target);
}

TEST_F(D3d8Device, PresentScalesToTheWindowKeepingTheAspect)
{
    // A 4:3 back buffer in a window twice as wide as it is high: bars left and right. (The
    // window is made at its size: an offscreen surface keeps the size it was made with.)
    d3d8_test_window wide(960, 480);
    ASSERT_NE(wide.window, nullptr);
    // The 320 x 240 picture is scaled by 2 to 640 x 480, which leaves (960 - 640) / 2 = 160
    // columns of bar on each side: 0 to 159 and 800 to 959.
    d3d_present_parameters pp = d3d8_test_parameters(wide.window, 320, 240);
    ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, wide.window, 0, &pp, &device), D3D_OK);
    d3d8_test_capture_window(device, true);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The red rectangle is one quarter of the picture. A flipped or mirrored present would move it
    // away from the top left.
    d3d_rect top_left{0, 0, 160, 120};
    d3d8_device_clear(device, 1, &top_left, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr), D3D_OK);
    uint32_t ww, wh;
    d3d8_test_window_size(device, &ww, &wh);
    ASSERT_EQ(ww, 960u);
    ASSERT_EQ(wh, 480u);
    EXPECT_EQ(d3d8_test_read_window(device, 100, 240) & 0xFFFFFF, 0u);       // bar
    EXPECT_EQ(d3d8_test_read_window(device, 860, 240) & 0xFFFFFF, 0u);       // bar
    // Window pixel (170, 10) is back buffer pixel ((170 - 160) / 2, 10 / 2) = (5, 5), inside the
    // red quarter. In the same way 490 maps to column 165, just past the red edge at 160.
    EXPECT_EQ(d3d8_test_read_window(device, 170, 10) & 0xFFFFFF, 0xFF0000u); // top-left quarter, upright
    EXPECT_EQ(d3d8_test_read_window(device, 490, 10) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(d3d8_test_read_window(device, 790, 470) & 0xFFFFFF, 0x00FF00u);
    // The device is released here because the window it draws to is local and is gone before
    // TearDown runs. The null pointer then keeps TearDown from releasing it again.
    EXPECT_EQ(d3d8_device_release(device), 0u);
    device = nullptr;
}

TEST_F(D3d8Device, ClearIgnoresWriteMasksAndKeepsToTheViewport)
{
    create();
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // With colour writes off a draw would leave no colour, yet the clear below must still turn the
    // viewport red.
    d3d8_device_set_render_state(device, D3DRS_COLORWRITEENABLE, 0);
    d3d8_device_set_render_state(device, D3DRS_ZWRITEENABLE, 0);
    // Origin 100, 50 and size 200 x 100 cover columns 100 to 299 and rows 50 to 149. The probes
    // below take the two far corners inside and a pixel just outside the left, right and bottom
    // edges.
    d3d_viewport vp{100, 50, 200, 100, 0.0f, 1.0f};
    ASSERT_EQ(d3d8_device_set_viewport(device, &vp), D3D_OK);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 100, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 299, 149) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 99, 50) & 0xFFFFFF, 0u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 300, 149) & 0xFFFFFF, 0u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 100, 150) & 0xFFFFFF, 0u);

    // A rectangle is cut to the viewport too.
    d3d_rect rect{0, 0, 150, 75};
    // The rectangle's right and bottom edges are exclusive, so its overlap with the viewport is
    // columns 100 to 149 and rows 50 to 74. Pixel (90, 60) is in the rectangle but not in the
    // viewport and stays black; (150, 60) is the reverse and stays red.
    d3d8_device_clear(device, 1, &rect, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 149, 74) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 90, 60) & 0xFFFFFF, 0u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 150, 60) & 0xFFFFFF, 0xFF0000u);

    // 600 + 100 = 700 reaches past the 640-pixel width, so the viewport is refused.
    d3d_viewport bad{600, 0, 100, 10, 0.0f, 1.0f};
    EXPECT_EQ(d3d8_device_set_viewport(device, &bad), D3DERR_INVALIDCALL);
}

TEST_F(D3d8Device, CullConventionOnAKnownTriangle)
{
    create();
    // Clockwise on screen (y down): Direct3D's front face.
    const float clockwise[3][2] = {{10, 10}, {100, 10}, {10, 100}};
    // The same triangle with its last two corners swapped, which turns the winding round without
    // moving any edge.
    const float counter[3][2] = {{10, 10}, {10, 100}, {100, 10}};
    struct { uint32_t cull; const float (*corners)[2]; bool drawn; } cases[] = {
        {D3DCULL_CCW, clockwise, true}, {D3DCULL_CCW, counter, false},
        {D3DCULL_CW, clockwise, false}, {D3DCULL_CW, counter, true},
        {D3DCULL_NONE, clockwise, true}, {D3DCULL_NONE, counter, true},
    };
    for (const auto& c : cases) {
        // Colour and depth are both cleared for each case, so neither the pixels nor the depth
        // left by the case before can decide this one.
        d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d3d8_device_set_render_state(device, D3DRS_CULLMODE, c.cull);
        ASSERT_EQ(draw(c.corners, 3, 0xFFFFFFFF), D3D_OK);
        // Pixel (30, 30) is well inside the triangle, whose long side is the line x + y = 110, so
        // it is lit exactly when the triangle was not culled.
        EXPECT_EQ((d3d8_test_read_back_buffer(device, 30, 30) & 0xFFFFFF) != 0, c.drawn)
            << "cull " << c.cull << (c.corners == clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(D3d8Device, ScreenSpaceVerticesFollowThePixelCentreRule)
{
    create();
    // Culling and the depth test are off, so coverage alone decides which pixels change.
    d3d8_device_set_render_state(device, D3DRS_CULLMODE, D3DCULL_NONE);
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_FALSE);
    d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // The 2D bodies place a 10-pixel square at -0.5 .. 9.5: it covers pixels 0..9 exactly.
    const float quad[6][2] = {{-0.5f, -0.5f}, {9.5f, -0.5f}, {-0.5f, 9.5f}, {9.5f, -0.5f}, {9.5f, 9.5f}, {-0.5f, 9.5f}};
    ASSERT_EQ(draw(quad, 6, 0xFF20C040), D3D_OK);
    // Pixel centres lie on whole coordinates here: 0 and 9 fall between -0.5 and 9.5, while 10
    // falls outside. A half-pixel shift would show at one of these four probes.
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 0, 0) & 0xFFFFFF, 0x20C040u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 9, 9) & 0xFFFFFF, 0x20C040u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 10, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(d3d8_test_read_back_buffer(device, 5, 10) & 0xFFFFFF, 0u);
}

TEST_F(D3d8Device, DrawsRefuseWhatTheyCannotReadSafely)
{
    create();
    d3d8_device_begin_scene(device);
    // Nothing is bound yet, neither vertices nor indices, so the draw has no data and must be
    // refused.
    EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
    d3d8_vertex_buffer* vb = nullptr;
    d3d8_index_buffer* ib = nullptr;
    // Room for four vertices at the stride of 40 set below, 160 bytes in all, and for three 16-bit
    // indices.
    d3d8_device_create_vertex_buffer(device, 4 * 40, 0, 0x2C4, D3DPOOL_MANAGED, &vb);
    d3d8_device_create_index_buffer(device, 6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib);
    uint8_t* p = nullptr;
    d3d8_ib_lock(ib, 0, 0, &p, 0);
    const uint16_t indices[3] = {0, 1, 9};  // 9 is past the four vertices
    std::memcpy(p, indices, sizeof indices);
    d3d8_ib_unlock(ib);
    d3d8_device_set_stream_source(device, 0, vb, 40);
    d3d8_device_set_indices(device, ib, 0);
    d3d8_device_set_vertex_shader(device, 0x2C4);
    EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, 4, 0, 1), D3DERR_INVALIDCALL);
    // Five vertices would need 5 * 40 = 200 bytes of a 160-byte buffer.
    EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, 5, 0, 1), D3DERR_INVALIDCALL);
    // Starting at index 1, a triangle would read entries 1 to 3, but the buffer ends at entry 2.
    EXPECT_EQ(d3d8_device_draw_indexed_primitive(device, D3DPT_TRIANGLELIST, 0, 4, 1, 1), D3DERR_INVALIDCALL);
    // An offset of 100 plus a length of 100 ends at 200, past the 160 bytes.
    EXPECT_EQ(d3d8_vb_lock(vb, 100, 100, &p, 0), D3DERR_INVALIDCALL);
    d3d8_device_end_scene(device);
    d3d8_device_set_stream_source(device, 0, nullptr, 0);
    d3d8_device_set_indices(device, nullptr, 0);
    d3d8_vb_release(vb);
    d3d8_ib_release(ib);
}

TEST_F(D3d8Device, BindingsHoldReferencesAndFreshDefaultBuffersHoldPoison)
{
    create();
    d3d8_vertex_buffer* vb = nullptr;
    ASSERT_EQ(d3d8_device_create_vertex_buffer(device, 64, 0, 0x2C4, D3DPOOL_DEFAULT, &vb), D3D_OK);
    uint8_t* p = nullptr;
    d3d8_vb_lock(vb, 0, 0, &p, 0);
    // The first and last of the 64 bytes are checked, so the fill must reach both ends of the
    // buffer.
    EXPECT_EQ(p[0], 0xCD);
    EXPECT_EQ(p[63], 0xCD);
    d3d8_vb_unlock(vb);
    EXPECT_EQ(d3d8_test_live_default_objects(device), 1);
    d3d8_device_set_stream_source(device, 0, vb, 40);
    EXPECT_EQ(d3d8_vb_release(vb), 1u);  // the binding keeps it
    // The buffer still lives through its binding, yet it no longer counts: this number follows
    // what the application holds, which is also what decides whether a reset is allowed.
    EXPECT_EQ(d3d8_test_live_default_objects(device), 0);
    d3d8_device_set_stream_source(device, 0, nullptr, 0);  // and now it goes
}

TEST_F(D3d8Device, LostCycleAndResetRules)
{
    create();
    // The cull mode and world matrix are moved off their defaults, so that the checks after the
    // reset can tell a restored state from one never touched.
    d3d8_device_set_render_state(device, D3DRS_CULLMODE, D3DCULL_NONE);
    d3d_matrix m{};
    m.m[0][0] = 2.0f;
    d3d8_device_set_transform(device, D3DTS_WORLD, &m);

    // One buffer stays in the application's hands and the other will be left to its binding alone,
    // to tell the two kinds of reference apart at the reset.
    d3d8_vertex_buffer* held = nullptr;
    d3d8_vertex_buffer* bound = nullptr;
    d3d8_device_create_vertex_buffer(device, 40, 0, 0x2C4, D3DPOOL_DEFAULT, &held);
    d3d8_device_create_vertex_buffer(device, 40, 0, 0x2C4, D3DPOOL_DEFAULT, &bound);

    d3d8_test_force_lost(device, true);
    // The states must be passed in order: DEVICELOST while the loss lasts, DEVICENOTRESET once it
    // is over, and D3D_OK only after a successful reset.
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICELOST);
    EXPECT_EQ(d3d8_device_present(device, nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    d3d8_vertex_buffer* refused = nullptr;
    EXPECT_EQ(d3d8_device_create_vertex_buffer(device, 40, 0, 0x2C4, D3DPOOL_DEFAULT, &refused), D3DERR_DEVICELOST);
    EXPECT_EQ(refused, nullptr);
    // A managed buffer can be made even while the device is lost; only the default pool is
    // refused.
    EXPECT_EQ(d3d8_device_create_vertex_buffer(device, 40, 0, 0x2C4, D3DPOOL_MANAGED, &refused), D3D_OK);
    d3d8_vb_release(refused);
    d3d_present_parameters pp = d3d8_test_parameters(window.window);
    EXPECT_EQ(d3d8_device_reset(device, &pp), D3DERR_DEVICELOST);
    d3d8_test_force_lost(device, false);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);

    // Reset refuses while the application holds a default-pool object; a binding alone is no hold.
    d3d8_device_set_stream_source(device, 0, bound, 40);
    d3d8_vb_release(bound);
    // Only the held buffer stands in the way here. The refusal changes nothing, so the device
    // still asks for a reset and the same call can be tried again.
    EXPECT_EQ(d3d8_device_reset(device, &pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
    d3d8_vb_release(held);
    // The size changes along with the reset, so the back buffer and viewport checks below cannot
    // pass on the old values.
    pp.back_buffer_width = 320;
    pp.back_buffer_height = 240;
    ASSERT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3D_OK);
    uint32_t w, h;
    d3d8_test_back_buffer_size(device, &w, &h);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(h, 240u);

    // Every state is back at its default.
    uint32_t value = 0;
    d3d8_device_get_render_state(device, D3DRS_CULLMODE, &value);
    EXPECT_EQ(value, D3DCULL_CCW);
    // m still holds the 2.0 written at the start, so reading 1.0 means the call really filled it
    // with the default matrix.
    d3d8_device_get_transform(device, D3DTS_WORLD, &m);
    EXPECT_EQ(m.m[0][0], 1.0f);
    d3d_viewport vp;
    d3d8_device_get_viewport(device, &vp);
    EXPECT_EQ(vp.width, 320u);

    // Just the next reset is made to fail. The device must then be left in the not-reset state,
    // from which a second try succeeds.
    d3d8_test_fail_resets(1);
    EXPECT_EQ(d3d8_device_reset(device, &pp), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
}

TEST_F(D3d8Device, WindowEventsLoseTheDevice)
{
    d3d_present_parameters pp = d3d8_test_parameters(window.window);
    pp.windowed = 0;
    pp.back_buffer_format = D3DFMT_R5G6B5;
    pp.swap_effect = D3DSWAPEFFECT_DISCARD;
    create(pp);
    // Puts a made-up window event into SDL's queue under this window's ID. No pumping is needed
    // here: the next cooperative level call is expected to show its effect.
    auto push = [&](uint8_t what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(window.window);
        e.window.event = what;
        SDL_PushEvent(&e);
    };
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3D_OK);
    push(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICELOST);
    push(SDL_WINDOWEVENT_RESTORED);
    // Getting the window back does not by itself make the device usable; the loss turns into a
    // request for a reset.
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
    // Full screen: focus loss loses the device as well.
    push(SDL_WINDOWEVENT_FOCUS_LOST);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICELOST);
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
    ASSERT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
    d3d_display_mode mode;
    d3d8_get_adapter_display_mode(d3d, 0, &mode);
    // In full screen the adapter's display mode is that of the device, 640 wide and 16 bits deep,
    // where the root alone reports X8R8G8B8.
    EXPECT_EQ(mode.width, 640u);
    EXPECT_EQ(mode.format, D3DFMT_R5G6B5);
    // The event queue belongs to the whole process, so leftover window events are thrown away
    // before another test's device can read them.
    SDL_FlushEvent(SDL_WINDOWEVENT);
}

TEST_F(D3d8Device, CreationRefusesDepthFormatsItLacks)
{
    d3d_present_parameters pp = d3d8_test_parameters(window.window);
    pp.auto_depth_stencil_format = D3DFMT_D32;
    // The failed creation must leave the pointer null, or TearDown would release something that
    // was never made. The same root and window then serve for the D16 try.
    EXPECT_NE(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, 0, &pp, &device), D3D_OK);
    EXPECT_EQ(device, nullptr);
    pp.auto_depth_stencil_format = D3DFMT_D16;
    create(pp);
}

} // namespace

namespace {

// With a real X window (make test runs under xvfb-run): hiding the window loses the device
// through the window events SDL reads, and showing it again asks for the reset.
bool pump_until(SDL_Window* window, uint8_t event_id)
{
    // Up to 300 rounds with a 10 ms pause, so a missing event gives false after about three
    // seconds instead of hanging the test.
    for (int i = 0; i < 300; ++i) {
        SDL_PumpEvents();
        SDL_Event e;
        bool seen = false;
        // The whole queue is drained even after a match, and the events are gone when this
        // returns. The callers still expect the device to have noticed them, so it cannot depend
        // on finding them in the queue afterwards.
        while (SDL_PollEvent(&e))
            seen = seen || (e.type == SDL_WINDOWEVENT && e.window.event == event_id &&
                            e.window.windowID == SDL_GetWindowID(window));
        if (seen)
            return true;
        SDL_Delay(10);
    }
    return false;
}

TEST(D3d8X11, HidingTheWindowLosesTheDevice)
{
    // Without a display the X11 driver cannot open a window, so the test is skipped rather than
    // failed.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display (xvfb-run)";
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // The value is copied because setenv may invalidate the pointer from getenv. After this,
    // before only tells whether the variable was set at all.
    std::string previous = before ? before : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    {
        // The inner block destroys the window before the driver variable is put back at the end.
        d3d8_test_window window;
        if (!window.window) {
            if (before)
                setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
            GTEST_SKIP() << "no X11 GL window: " << SDL_GetError();
        }
        d3d8_test_reset_overrides();
        d3d8_root* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        d3d_present_parameters pp = d3d8_test_parameters(window.window);
        d3d8_device* device = nullptr;
        ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, 0, &pp, &device), D3D_OK);
        SDL_ShowWindow(window.window);
        // The result is not checked: a window that is already visible may send no such event, and
        // the wait then just runs out.
        pump_until(window.window, SDL_WINDOWEVENT_SHOWN);
        EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3D_OK);

        SDL_HideWindow(window.window);
        // This event has to make its way through the X server, so it is waited for and required
        // before the device is asked.
        ASSERT_TRUE(pump_until(window.window, SDL_WINDOWEVENT_HIDDEN));
        EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICELOST);
        SDL_ShowWindow(window.window);
        ASSERT_TRUE(pump_until(window.window, SDL_WINDOWEVENT_SHOWN));
        EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3DERR_DEVICENOTRESET);
        EXPECT_EQ(d3d8_device_reset(device, &pp), D3D_OK);
        EXPECT_EQ(d3d8_device_test_cooperative_level(device), D3D_OK);
        // The device goes before its root, and both go before the window, which is destroyed when
        // the block ends.
        d3d8_device_release(device);
        d3d8_release(d3d);
    }
    // A variable that was not set is removed again rather than left empty, since the two are
    // different things to whoever reads it.
    if (before)
        setenv("SDL_VIDEODRIVER", previous.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

} // namespace
