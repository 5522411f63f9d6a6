// Level chunks drawn on a real device, judged by the recorded calls: the mode word by chunk
// kind, the depth bias of translucent chunks, the scroll's texture transform and its reset, the
// baked-decal switch, and the sky pass's scale and far clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/stream_reader.h"
#include "graphics/gr_d3d_fixture.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_view.h"
#include "tools/kit/fast_geometry_writer.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/level_vb.h"

namespace {

// The fixture writes a one-mesh geometry section with the kit, reads it back through the section
// reader and only then installs a recorder, so loading leaves nothing in the log. The recorder
// appends each call's name and two arguments to Calls, which saw and count search. A test clears
// Calls before a draw it wants to judge alone. Transforms and the cached mode word are read back
// from the device and the graphics layer instead.
struct call {
    std::string name;
    uint32_t a, b;
};
// At file level because the recorder is a lambda without captures, which could not reach a member
// of the fixture.
std::vector<call> Calls;

// A unit square at z = 5, in front of the eye at the origin. The scroll is an index into the
// section's scroll list, with -1 for none. The box is written by hand, so it must change together
// with the positions.
kit_fast_chunk quad(int32_t flags, int32_t scroll) {
    kit_fast_chunk c;
    c.flags = flags;
    c.scroll = scroll;
    c.positions = {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}};
    c.min = {0, 0, 5};
    c.max = {1, 1, 5};
    kit_fast_triangle a, b;
    a.index[1] = 1, a.index[2] = 2;
    b.index[1] = 2, b.index[2] = 3;
    c.triangles = {a, b};
    return c;
}

struct LevelVbDraw : gr_d3d_fixture {
    void SetUp() override {
        gr_d3d_fixture::SetUp();
        start(GR_WINDOW_WINDOWED, 320, 240);
        gr_d3d_begin_scene();
        matrix3 orient;
        matrix_identity(&orient);
        vector3 eye = {0, 0, 0};
        gr_setup_3d(&orient, &eye, 90.0f, true, 1, false, false);

        kit_fast_geometry g;
        g.textures = {"a.tga"};
        g.scrolls = {{2.0f, 0.0f}};
        kit_fast_mesh mesh;
        mesh.uid = 1;
        // The tests pick chunks by position: 0 is plain, 1 is translucent and uses scroll 0, 2 is
        // additive.
        mesh.chunks = {quad(0, -1), quad(FAST_CHUNK_ALPHA, 0), quad(FAST_CHUNK_ADDITIVE, -1)};
        g.meshes = {mesh};
        kit_bytes body;
        kit_put_fast_geometry(&body, g);
        stream_reader s;
        stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "draw.zql");
        // The bound is global state: it is set to the body's length for this read and lifted
        // afterwards, so that it cannot cut short a later one.
        level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
        fast_geometry_read_section(&s);
        level_file_set_chunk_end(INT64_MAX);
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(Fast_geometry_loaded) << Fast_geometry_trace;
        Calls.clear();
        d3d8_test_set_recorder([](const char* name, uint32_t a, uint32_t b) { Calls.push_back({name, a, b}); });
    }
    void TearDown() override {
        // The recorder goes first so that the teardown is not logged, and the geometry is freed
        // before the base fixture is torn down.
        d3d8_test_set_recorder(nullptr);
        fast_geometry_free();
        gr_d3d_fixture::TearDown();
    }

    static const fast_chunk& chunk(int i) { return fast_geometry_mesh(0)->chunks[i]; }
    // Searches the whole log, so it shows that a call was made, not when or how often.
    static bool saw(const char* name, uint32_t a, uint32_t b) {
        for (const call& c : Calls)
            if (c.name == name && c.a == a && c.b == b) return true;
        return false;
    }
    static int count(const char* name) {
        int n = 0;
        for (const call& c : Calls) n += c.name == name;
        return n;
    }
};

TEST_F(LevelVbDraw, ModeBiasAndScrollFollowTheChunk) {
    level_vb_begin_pass();
    level_vb_select(0);
    EXPECT_EQ(count("SetStreamSource"), 1);
    level_vb_select(0);  // the same buffer again binds nothing
    EXPECT_EQ(count("SetStreamSource"), 1);

    Calls.clear();
    level_chunk_draw(&chunk(0), false, false);
    EXPECT_EQ(gr_d3d_render_mode_cached(), 0x418081);
    EXPECT_TRUE(saw("SetRenderState", D3DRS_ZBIAS, 0));
    EXPECT_TRUE(saw("DrawIndexedPrimitive", D3DPT_TRIANGLELIST, 2));
    EXPECT_EQ(count("SetTransform"), 0) << "no scroll, no texture transform";

    // The update must come before the draw: 0.5 s of a 2 s cycle gives the u offset 0.5 / 2 = 0.25
    // checked below.
    texture_scroll_update(0.5f);  // a quarter of the 2 s cycle
    Calls.clear();
    level_chunk_draw(&chunk(1), false, false);
    EXPECT_EQ(gr_d3d_render_mode_cached(), 0x418083);  // translucent: texture field 3
    EXPECT_TRUE(saw("SetRenderState", D3DRS_ZBIAS, 1));
    EXPECT_TRUE(saw("SetTextureStageState", D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2));
    EXPECT_TRUE(saw("SetTextureStageState", D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE));
    d3d_matrix m;
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_TEXTURE0, &m);
    // With two texture coordinates the third row holds the translation, so a scroll left behind
    // would show up here as a u offset.
    EXPECT_EQ(m.m[2][0], 0.0f) << "the identity is back after the draw";
    EXPECT_FLOAT_EQ(texture_scroll_file_record(0)->u_offset, 0.25f);

    // Baked decals (additive) only while the detail option is on.
    uint32_t saved = gr_detail_get(GR_DETAIL_LIGHTMAP_STYLE_DECALS);
    gr_detail_set(GR_DETAIL_LIGHTMAP_STYLE_DECALS, 0);
    Calls.clear();
    level_chunk_draw(&chunk(2), false, false);
    EXPECT_EQ(count("DrawIndexedPrimitive"), 0);
    gr_detail_set(GR_DETAIL_LIGHTMAP_STYLE_DECALS, 1);
    // The log needs no clearing in between, since the refused draw left a count of 0.
    level_chunk_draw(&chunk(2), false, false);
    EXPECT_EQ(count("DrawIndexedPrimitive"), 1);
    // Both fields are five bits wide, hence the mask 31: they are cleared first, then 3 goes into
    // the texture field and 1 into the blend field.
    gr_mode expected = (GR_MODE_TEX_ZTEST & ~(31u << GR_MODE_TEXTURE) & ~(31u << GR_MODE_BLEND)) |
                       3u << GR_MODE_TEXTURE | 1u << GR_MODE_BLEND;
    EXPECT_EQ(gr_d3d_render_mode_cached(), expected);
    gr_detail_set(GR_DETAIL_LIGHTMAP_STYLE_DECALS, saved);
    level_vb_end_pass();
}

TEST_F(LevelVbDraw, TheSkyPassScalesTheWorldAndTakesTheFarClipToAThousand) {
    Level_sky_scale = 8.0f;
    Level_switch_small_sky = true;
    float far_clip = Level_far_clip;
    d3d_matrix world;
    // The switch is already on, yet this pass still draws at 8; the small scale of 6 first shows
    // in the second pass.
    level_sky_pass_begin();
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_WORLD, &world);
    EXPECT_EQ(world.m[0][0], 8.0f) << "the first frame's sky is at 8 whatever the level";
    EXPECT_EQ(Level_far_clip, 1000.0f);
    level_sky_pass_end();
    EXPECT_EQ(Level_far_clip, far_clip);
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_WORLD, &world);
    EXPECT_EQ(world.m[0][0], 1.0f);
    level_sky_pass_begin();
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_WORLD, &world);
    EXPECT_EQ(world.m[0][0], 6.0f);
    level_sky_pass_end();
    // These are globals, so they are put back for the tests that follow.
    Level_switch_small_sky = false;
    Level_sky_scale = 8.0f;
}

}  // namespace
