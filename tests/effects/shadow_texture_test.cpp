// The shadow texture and its soft passes on a real device: the target by mode and resolution,
// the pass count by distance and softness, each pass's texture transform, the spot mode, the
// polygon colours, the lift without depth bias, the depth bias and transform states, the target
// around a device reset, spots when no target could be made, and polygons built without the
// level pools.
#include "shadow_scene.h"

#include <string>

#include "core/os_shell.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_screen.h"
#include "platform/d3d8/d3d8_test.h"
#include "world/face.h"
#include "world/vertex.h"

namespace {

// One device call with its two reported arguments. The texture fields are filled only for draws
// and stay 0 for other calls.
struct recorded {
    std::string call;
    uint32_t a, b;
    float texture_scale, texture_offset;  // of stage 0 at a draw
};
// Kept at file level because the recorder is a plain function with no fixture to write to.
std::vector<recorded> Calls;

void record(const char* call, uint32_t a, uint32_t b)
{
    recorded r{call, a, b, 0, 0};
    // The transform has to be read while the draw is being reported, since the next pass
    // overwrites it. For two-component coordinates the offset sits in the third row, hence
    // m[2][0].
    if (r.call == "DrawIndexedPrimitive") {
        d3d_matrix m;
        d3d8_device_get_transform(gr_d3d_device.device, D3DTS_TEXTURE0, &m);
        r.texture_scale = m.m[0][0];
        r.texture_offset = m.m[2][0];
    }
    Calls.push_back(r);
}

struct ShadowTexture : shadow_scene {
    void TearDown() override
    {
        // The base teardown still flushes and releases buffers on the device, so the recorder is
        // taken off first.
        d3d8_test_set_recorder(nullptr);
        shadow_scene::TearDown();
    }

    // One square polygon of the alpha on the floor, drawn as one shadow at the distance.
    std::vector<sprbatch_vertex> one_shadow(float distance_squared, float alpha, bool draw = true)
    {
        const vector3 points[4] = {{-1, 0, 3}, {1, 0, 3}, {1, 0, 5}, {-1, 0, 5}};
        const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1}, a[4] = {alpha, alpha, alpha, alpha};
        shadow_begin_pass(distance_squared);
        shadow_build_polygons(4, points, u, v, a);
        // Copied before the pass ends, because ending or flushing it empties the batch.
        std::vector<sprbatch_vertex> out = batched();
        // Leaves only the calls made while this shadow is drawn, so draws() and saw() speak of the
        // latest one_shadow alone.
        Calls.clear();
        d3d8_test_set_recorder(record);
        // Without draw the batch is flushed directly, skipping the soft passes but still leaving
        // it empty for the next shadow.
        if (draw) shadow_end_pass();
        else sprbatch_flush();
        d3d8_test_set_recorder(nullptr);
        return out;
    }
    static std::vector<recorded> draws()
    {
        std::vector<recorded> out;
        for (const recorded& r : Calls)
            if (r.call == "DrawIndexedPrimitive") out.push_back(r);
        return out;
    }
    // Matches both arguments exactly but says nothing about the order of the calls.
    static bool saw(const char* call, uint32_t a, uint32_t b)
    {
        for (const recorded& r : Calls)
            if (r.call == call && r.a == a && r.b == b) return true;
        return false;
    }
};

TEST_F(ShadowTexture, TheModeDecidesTheSwitchAndTheTarget)
{
    // Mode 0 is off, mode 1 has shadows without a target, and only mode 2 makes one. The side
    // doubles with each resolution step: 64, 128, 256.
    const struct {
        int32_t mode, resolution;
        bool shadows, target;
        int32_t side;
    } cases[] = {
        {0, 1, false, false, 0}, {1, 1, true, false, 0}, {2, 0, true, true, 64},
        {2, 1, true, true, 128}, {2, 2, true, true, 256},
    };
    for (const auto& c : cases) {
        options(c.mode, 4, c.resolution);
        EXPECT_EQ(Shadows, c.shadows) << c.mode;
        EXPECT_EQ(shadow_target_exists(), c.target) << c.mode;
        EXPECT_EQ(shadow_draw_mode(), c.mode);
        if (c.target) {
            EXPECT_EQ(shadow_target_size(), c.side);
            EXPECT_EQ(shadow_softness(), 4);
        }
    }
}

TEST_F(ShadowTexture, ShadowsSwitchedOnByHandWithModeZeroDrawNothing)
{
    options(SHADOW_MODE_OFF, 6);
    // Set after options(), which switches the shadows off for mode 0 and would undo it.
    Shadows = true;
    EXPECT_TRUE(one_shadow(0, 0.5f).empty());
    EXPECT_EQ(shadow_blur_steps(), 0);
    EXPECT_TRUE(draws().empty());
}

TEST_F(ShadowTexture, FartherShadowsGetFewerPassesEachShrinkingTheImage)
{
    options(SHADOW_MODE_SILHOUETTE, 6);
    const float spread = shadow_blur_spread();
    // The step counts fit 1 + softness x (1 - d2 / 225), cut to a whole number, where 225 is the
    // square of the 15 unit limit. With softness 6, a d2 of 60 gives 1 + 6 x 0.733 = 5.4, so 5
    // passes, and 224.9 still gets one.
    const struct {
        float distance_squared;
        int steps;
    } cases[] = {{0, 7}, {112.5f, 4}, {224.9f, 1}, {60, 5}};
    for (const auto& c : cases) {
        one_shadow(c.distance_squared, 0.3f);
        EXPECT_EQ(shadow_blur_steps(), c.steps) << c.distance_squared;
        const std::vector<recorded> d = draws();
        ASSERT_EQ(static_cast<int>(d.size()), c.steps) << c.distance_squared;
        for (int i = 0; i < c.steps; ++i) {
            // The first pass draws at scale 1 and each later one shrinks by spread / steps.
            const float scale = 1 - i * spread / c.steps;
            EXPECT_NEAR(d[i].texture_scale, scale, 1e-5f) << c.distance_squared << " pass " << i;
            // This offset keeps the image centred, because 0.5 x scale + (1 - scale) / 2 is 0.5
            // for any scale.
            EXPECT_NEAR(d[i].texture_offset, (1 - scale) / 2, 1e-5f);
        }
        // The shadow polygons lie in the same plane as the floor, so the bias is what brings them
        // in front of it.
        EXPECT_TRUE(saw("SetRenderState", D3DRS_ZBIAS, 5));
        EXPECT_TRUE(saw("SetTexture", 0, 1)) << "the target on stage 0";
        EXPECT_TRUE(saw("SetTextureStageState", D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2));
        EXPECT_TRUE(saw("SetTextureStageState", D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE));
        EXPECT_TRUE(saw("SetTextureStageState", D3DTSS_BORDERCOLOR, 0));
    }
    // Put back: identity and no transform on stage 0.
    d3d_matrix m;
    // A scale left on stage 0 would distort the texture of whatever is drawn there next.
    d3d8_device_get_transform(gr_d3d_device.device, D3DTS_TEXTURE0, &m);
    EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[2][0], 0.0f);
}

TEST_F(ShadowTexture, SilhouettePointsKeepTheirAlphaOverThePassesInTheDrawingColour)
{
    options(SHADOW_MODE_SILHOUETTE, 2);  // three passes at distance 0
    gr_screen.current_color = {200, 150, 100, 255};
    // At three passes a point's alpha is its own: 0.25 x 255 = 63.75 is cut to 63. Values outside
    // 0 to 1 are clamped before they become a byte, so 1.5 gives 255 and -0.2 gives 0.
    const struct {
        float alpha;
        int drawn;
    } cases[] = {{0.0f, 0}, {0.25f, 63}, {1.0f, 255}, {1.5f, 255}, {-0.2f, 0}};
    for (const auto& c : cases) {
        const std::vector<sprbatch_vertex> v = one_shadow(0, c.alpha, false);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(shadow_blur_steps(), 3);
        EXPECT_EQ(v[0].color >> 24, static_cast<uint32_t>(c.drawn)) << c.alpha;
        EXPECT_EQ(v[0].color & 0xFFFFFFu, 0xC89664u) << "argb of the drawing colour";
    }
}

TEST_F(ShadowTexture, SpotsDrawOncePastTheirScaledTextureInBlack)
{
    options(SHADOW_MODE_SPOT, 6);
    EXPECT_FALSE(shadow_target_exists());
    const std::vector<sprbatch_vertex> v = one_shadow(0, 0.2f);
    EXPECT_EQ(shadow_blur_steps(), 1);
    ASSERT_EQ(v.size(), 4u);
    // 0.75 x 3 x 0.2 is 0.45, which makes an alpha byte of 114. The drawing colour plays no part
    // in this mode.
    EXPECT_EQ(v[0].color, static_cast<uint32_t>(0.75f * 3 * 0.2f * 255) << 24) << "black, 0.75 x 3 x a";
    const std::vector<recorded> d = draws();
    ASSERT_EQ(d.size(), 1u);
    // With scale 1.75 and offset -0.375 the polygon's coordinates run from -0.375 to 1.375, so the
    // spot fills only the middle of it, still centred on 0.5.
    EXPECT_FLOAT_EQ(d[0].texture_scale, 1.75f);
    EXPECT_FLOAT_EQ(d[0].texture_offset, -0.375f);
    // 0.75 x 3 x 0.6 is 1.35, above full alpha.
    EXPECT_EQ(one_shadow(0, 0.6f)[0].color >> 24, 255u) << "clamped to 1";
}

TEST_F(ShadowTexture, WithoutDepthBiasSupportThePolygonsAreLifted)
{
    options(SHADOW_MODE_SILHOUETTE, 2);
    EXPECT_FLOAT_EQ(one_shadow(0, 0.5f, false)[0].y, 0.0f);
    // Clearing the capability bit makes the shadow code treat the device as one without depth
    // bias. The floor polygon at y 0 is then raised to 0.15.
    gr_d3d_device.caps.raster_caps &= ~D3DPRASTERCAPS_ZBIAS;
    EXPECT_FLOAT_EQ(one_shadow(0, 0.5f, false)[0].y, 0.15f);
}

// At file level so that the sleep hook below, a lambda without captures, can reach the device.
d3d8_device* Lost_device;

TEST_F(ShadowTexture, TheTargetGoesBeforeAResetAndComesBackAfterIt)
{
    options(SHADOW_MODE_SILHOUETTE, 3, 2);
    ASSERT_TRUE(shadow_target_exists());
    // Through the game's own present: the device is lost, waits once, resets and is restored.
    Lost_device = gr_d3d_device.device;
    // Takes the place of the wait for a lost device: the first sleep makes the device available
    // again, so the present can go on to its reset.
    Gr_d3d_lost_sleep = [](int) { d3d8_test_force_lost(Lost_device, false); };
    d3d8_test_force_lost(Lost_device, true);
    gr_d3d_end_scene();
    gr_d3d_present();
    Gr_d3d_lost_sleep = os_sleep;
    EXPECT_EQ(d3d8_test_last_reset_result(Lost_device), D3D_OK) << "a live target would refuse the reset";
    EXPECT_TRUE(shadow_target_exists());
    // Resolution 2 again gives 256, so the target was made anew from the options still in force.
    EXPECT_EQ(shadow_target_size(), 256);
    // The scene was ended for the present, and SetUp had left one open, so it is opened again
    // before the teardown flushes.
    gr_d3d_begin_scene();
}

TEST_F(ShadowTexture, SilhouetteModeWithoutATargetDrawsSpots)
{
    // The creation fails as it does on a device that cannot make the target.
    d3d8_device* device = gr_d3d_device.device;
    // With no device the creation cannot succeed. The pointer goes back straight after options(),
    // before anything is drawn.
    gr_d3d_device.device = nullptr;
    options(SHADOW_MODE_SILHOUETTE, 6);
    gr_d3d_device.device = device;
    EXPECT_TRUE(Shadows);
    EXPECT_FALSE(shadow_target_exists());
    // The detail option still asks for silhouettes; the mode reported here is the one actually
    // drawn.
    EXPECT_EQ(shadow_draw_mode(), SHADOW_MODE_SPOT);
    shadow_caster c{};
    shadow_volume v{};
    EXPECT_FALSE(shadow_draw_entities(&c, &v)) << "no silhouette into a missing target";
    one_shadow(0, 0.2f);
    EXPECT_EQ(shadow_blur_steps(), 1);
    const std::vector<recorded> d = draws();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(d[0].texture_scale, 1.75f);
}

TEST_F(ShadowTexture, PolygonsTakeNothingFromTheLevelPools)
{
    options(SHADOW_MODE_SILHOUETTE, 2);
    const int32_t faces = g_face_pool_in_use(), corners = g_face_vertex_pool_in_use(), vertices = g_vertex_pool_in_use();
    // Fifty shadows, so an item kept from a pool for each polygon would show clearly in the
    // counts.
    for (int i = 0; i < 50; ++i) one_shadow(0, 0.5f);
    EXPECT_EQ(g_face_pool_in_use(), faces);
    EXPECT_EQ(g_face_vertex_pool_in_use(), corners);
    EXPECT_EQ(g_vertex_pool_in_use(), vertices);
}

}  // namespace
