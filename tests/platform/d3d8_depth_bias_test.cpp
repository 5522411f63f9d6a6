// World-space draws on the GL device: the depth bias puts a coplanar quad in front of the one
// drawn over it, a COUNT2 texture transform shifts the coordinates by its third row, and a
// captured frame replays to the same picture in one draw per state.
#include <gtest/gtest.h>

#include "tests/platform/d3d8_test_window.h"

#include <cstring>

namespace {

struct level_vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};

struct D3d8WorldDraw : ::testing::Test {
    d3d8_test_window window{64, 64};
    d3d8_root* d3d = nullptr;
    d3d8_device* device = nullptr;

    void SetUp() override
    {
        d3d8_test_reset_overrides();
        ASSERT_NE(window.window, nullptr) << SDL_GetError();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        d3d_present_parameters pp = d3d8_test_parameters(window.window, 64, 64);
        pp.enable_auto_depth_stencil = 1;
        pp.auto_depth_stencil_format = D3DFMT_D24S8;
        ASSERT_EQ(d3d8_create_device(d3d, 0, D3DDEVTYPE_HAL, window.window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp,
                                     &device),
                  D3D_OK);
        d3d8_device_begin_scene(device);
        d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d3d8_device_set_render_state(device, D3DRS_CULLMODE, D3DCULL_NONE);
        d3d8_device_set_render_state(device, D3DRS_LIGHTING, 0);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d8_device_set_texture_stage_state(device, 0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        d3d8_device_set_texture_stage_state(device, 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    void TearDown() override
    {
        if (device) {
            EXPECT_EQ(d3d8_device_release(device), 0u);
        }
        if (d3d)
            d3d8_release(d3d);
    }

    // The whole view at depth z (identity transforms), u across 0..1.
    void quad(float z, uint32_t color)
    {
        level_vertex v[6] = {{-1, -1, z, color, 0, 0}, {1, -1, z, color, 1, 0}, {1, 1, z, color, 1, 1},
                             {-1, -1, z, color, 0, 0}, {1, 1, z, color, 1, 1},  {-1, 1, z, color, 0, 1}};
        d3d8_vertex_buffer* vb = nullptr;
        ASSERT_EQ(d3d8_device_create_vertex_buffer(device, sizeof v, 0, 0x142, D3DPOOL_MANAGED, &vb), D3D_OK);
        uint8_t* p;
        d3d8_vb_lock(vb, 0, 0, &p, 0);
        std::memcpy(p, v, sizeof v);
        d3d8_vb_unlock(vb);
        d3d8_device_set_stream_source(device, 0, vb, sizeof(level_vertex));
        d3d8_device_set_vertex_shader(device, 0x142);
        EXPECT_EQ(d3d8_device_draw_primitive(device, D3DPT_TRIANGLELIST, 0, 2), D3D_OK);
        d3d8_device_set_stream_source(device, 0, nullptr, 0);
        d3d8_vb_release(vb);
    }

    // A 2 x 1 texture: left texel, right texel (A8R8G8B8); null when it cannot be made.
    d3d8_texture* two_texels(uint32_t left, uint32_t right)
    {
        d3d8_texture* t = nullptr;
        if (d3d8_device_create_texture(device, 2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t) != D3D_OK)
            return nullptr;
        d3d_locked_rect locked;
        if (d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0) != D3D_OK) {
            d3d8_texture_release(t);
            return nullptr;
        }
        const uint32_t texels[2] = {left, right};
        std::memcpy(locked.bits, texels, sizeof texels);
        d3d8_texture_unlock_rect(t, 0);
        return t;
    }

    uint32_t pixel(uint32_t x, uint32_t y) { return d3d8_test_read_back_buffer(device, x, y) & 0xFFFFFFu; }
};

TEST_F(D3d8WorldDraw, DepthBiasMovesACoplanarQuadInFront)
{
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_TRUE);
    d3d8_device_set_render_state(device, D3DRS_ZWRITEENABLE, 1);
    d3d8_device_set_render_state(device, D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // Without a bias the later of two coplanar quads wins under LESSEQUAL ...
    quad(0.5f, 0xFFFF0000u);
    quad(0.5f, 0xFF00FF00u);
    EXPECT_EQ(pixel(32, 32), 0x00FF00u);
    // ... with one the biased quad stays in front of what is drawn over it.
    d3d8_device_set_render_state(device, D3DRS_ZBIAS, 1);
    quad(0.5f, 0xFFFF0000u);
    d3d8_device_set_render_state(device, D3DRS_ZBIAS, 0);
    quad(0.5f, 0xFF0000FFu);
    EXPECT_EQ(pixel(32, 32), 0xFF0000u);
}

TEST_F(D3d8WorldDraw, Count2TextureTransformShiftsCoordinates)
{
    d3d8_texture* t = two_texels(0xFFFF0000u, 0xFF00FF00u);
    ASSERT_NE(t, nullptr);
    d3d8_device_set_texture(device, 0, t);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_FALSE);

    quad(0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(8, 32), 0xFF0000u);
    EXPECT_EQ(pixel(56, 32), 0x00FF00u);

    // Half a texture to the right: the texels trade places. Without COUNT2 the matrix is ignored.
    d3d_matrix m = {};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    m.m[2][0] = 0.5f;
    d3d8_device_set_transform(device, D3DTS_TEXTURE0, &m);
    quad(0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(8, 32), 0xFF0000u);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    quad(0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(pixel(8, 32), 0x00FF00u);
    EXPECT_EQ(pixel(56, 32), 0xFF0000u);

    d3d8_device_set_texture(device, 0, nullptr);
    EXPECT_EQ(d3d8_texture_release(t), 0u);
}

// Three draws under two world transforms and two states (one textured) are kept as two groups
// of six triangles in all, and their replay into a cleared target gives back the picture.
TEST_F(D3d8WorldDraw, CapturedFrameReplaysToTheSamePictureInOneDrawPerState)
{
    d3d8_texture* t = two_texels(0xFF0000FFu, 0xFFFFFF00u);
    ASSERT_NE(t, nullptr);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MINFILTER, D3DTEXF_POINT);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_MAGFILTER, D3DTEXF_POINT);
    d3d8_device_set_render_state(device, D3DRS_ZENABLE, D3DZB_FALSE);
    auto world = [&](float scale, float dx, float dy) {
        d3d_matrix m = {};
        m.m[0][0] = m.m[1][1] = scale;
        m.m[2][2] = m.m[3][3] = 1.0f;
        m.m[3][0] = dx;
        m.m[3][1] = dy;
        d3d8_device_set_transform(device, D3DTS_WORLD, &m);
    };

    d3d8_test_capture_frame(true);
    world(0.5f, -0.5f, 0.5f);
    quad(0.5f, 0xFFFF0000u);
    d3d8_device_set_texture(device, 0, t);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    world(0.5f, 0.5f, 0.0f);
    quad(0.5f, 0xFFFFFFFFu);
    d3d8_device_set_texture(device, 0, nullptr);
    d3d8_device_set_texture_stage_state(device, 0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    world(0.25f, -0.5f, -0.5f);
    quad(0.5f, 0xFFFF0000u);
    d3d8_test_capture_frame(false);
    const d3d8_frame_capture_stats stats = d3d8_test_captured_frame();
    EXPECT_EQ(stats.draws, 3);
    EXPECT_EQ(stats.triangles, 6);
    EXPECT_EQ(stats.groups, 2);

    uint32_t drawn[16][16];
    int lit = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            drawn[y][x] = pixel(x * 4 + 2, y * 4 + 2);
            lit += drawn[y][x] != 0;
        }
    EXPECT_GT(lit, 40);   // the picture has all three quads, not an empty target
    for (bool grouped : {true, false}) {
        d3d8_device_clear(device, 0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        d3d8_test_replay_frame(device, grouped);
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(pixel(x * 4 + 2, y * 4 + 2), drawn[y][x]) << x * 4 + 2 << ", " << y * 4 + 2 << " grouped " << grouped;
    }
    // The device's own states are back: the next draw is untextured and in its world again.
    quad(0.5f, 0xFF00FF00u);
    EXPECT_EQ(pixel(20, 52), 0x00FF00u);
    EXPECT_EQ(d3d8_texture_release(t), 0u);
}

}  // namespace
