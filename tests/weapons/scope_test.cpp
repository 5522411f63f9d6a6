// The scope layer of the scoped rifles: the press latch, leaving, the zoomed view's FOV and look
// rates, capture owner 1 held by the gun that took it and given back in and out of matches, and
// the mirrored mask with its side margins (nothing for a mask without height).
#include <gtest/gtest.h>

#include <vector>

#include "entities/entity.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "scope_overlay.h"
#include "weapons/scope.h"

namespace {

struct ScopeLayer : testing::Test {
    fpgun gun;
    entity holder{};
    gun_scope scope;

    void SetUp() override
    {
        gun.instance_flags = 13;
        Local_player_entity = &holder;
    }
    void TearDown() override
    {
        scope_leave(&scope, &gun);
        Local_player_entity = nullptr;
        Multiplayer_active = 0;
    }
};

// A press toggles once; a held control is refused until released; the instance flags follow.
TEST_F(ScopeLayer, OnePressOneToggle)
{
    EXPECT_TRUE(scope_press(&scope, &gun, &holder));
    EXPECT_EQ(scope_flags(&scope), GF_ZOOMED | GF_SCOPE_PRESS);
    EXPECT_EQ(gun.instance_flags & 6u, SCOPE_INSTANCE_ZOOMED);
    EXPECT_FALSE(scope_press(&scope, &gun, &holder)) << "still held";
    scope_release_press(&scope);
    // fpgun's own leave does nothing: the scope layer leaves through the gun's slot, so a bare
    // fpgun keeps the zoom; leave it the way the families do.
    scope_leave(&scope, &gun);
    EXPECT_EQ(scope_flags(&scope), 0u);
    EXPECT_EQ(gun.instance_flags & 6u, SCOPE_INSTANCE_NORMAL);
}

TEST_F(ScopeLayer, FovAndLookRatesOnlyWhileZoomed)
{
    float fov = 90.0f, a = 1.0f, b = 2.0f;
    scope_adjust_fov(&scope, 15.0f, &fov);
    scope_scale_look_rates(&scope, 0.333f, &a, &b);
    EXPECT_FLOAT_EQ(fov, 90.0f);
    EXPECT_FLOAT_EQ(a, 1.0f);
    scope_press(&scope, &gun, &holder);
    scope_adjust_fov(&scope, 15.0f, &fov);
    scope_scale_look_rates(&scope, 0.333f, &a, &b);
    EXPECT_FLOAT_EQ(fov, 15.0f);
    EXPECT_FLOAT_EQ(a, 0.333f);
    EXPECT_FLOAT_EQ(b, 0.666f);
}

// Owner 1 is held by the local player's gun and given back on leaving, in a match too; a gun
// of another entity never takes it.
TEST_F(ScopeLayer, CaptureOwnerHeldAndGivenBackInAndOutOfMatches)
{
    for (uint8_t match : {0, 1}) {
        Multiplayer_active = match;
        scope_press(&scope, &gun, &holder);
        EXPECT_TRUE(scope.holds_capture);
        EXPECT_TRUE(capture_held()) << int(match);
        scope_release_press(&scope);
        scope_leave(&scope, &gun);
        EXPECT_FALSE(scope.holds_capture);
        EXPECT_FALSE(capture_held()) << "released, match " << int(match);
        scope_leave(&scope, &gun);  // a second leave releases nothing more
        EXPECT_FALSE(capture_held());
    }
    entity other{};
    gun_scope theirs;
    scope_press(&theirs, &gun, &other);
    EXPECT_TRUE(theirs.zoomed);
    EXPECT_FALSE(theirs.holds_capture);
    EXPECT_FALSE(capture_held());
}

// The four quarters meet at the centre, mirrored to the right and below; on a 4:3 screen the
// sides are filled in the margin colour.
TEST_F(ScopeLayer, MaskQuadrantsMirroredAndSideMargins)
{
    overlay_capture cap;
    const int32_t mask = bm_load("scope_layer_mask.tga");
    int32_t mw = 0, mh = 0;
    bm_get_size(mask, &mw, &mh);
    ASSERT_GT(mh, 0);
    const int32_t qw = scope_draw_mask(mask, {0, 0, 0, 166}, false);
    EXPECT_EQ(qw, 240 * mw / mh);
    const auto quads = calls_of(mask);
    ASSERT_EQ(quads.size(), 4u);
    const struct {
        int32_t x, y;
        bool fx, fy;
    } want[4] = {{320 - qw, 0, false, false}, {320 - qw, 240, false, true}, {320, 0, true, false}, {320, 240, true, true}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[i].x, want[i].x) << i;
        EXPECT_EQ(quads[i].y, want[i].y) << i;
        EXPECT_EQ(quads[i].flip_x, want[i].fx) << i;
        EXPECT_EQ(quads[i].flip_y, want[i].fy) << i;
        EXPECT_EQ(quads[i].w, qw);
        EXPECT_EQ(quads[i].h, 240);
    }
    ASSERT_LT(qw, 320) << "the test mask must leave side margins";
    ASSERT_EQ(Overlay().polys.size(), 2u);
    const auto& left = Overlay().polys[0];
    const auto& right = Overlay().polys[1];
    EXPECT_EQ(left.x0, 0);
    EXPECT_EQ(left.x1, 320 - qw);
    EXPECT_EQ(left.y1, 480);
    EXPECT_EQ(right.x0, 320 + qw);
    EXPECT_EQ(right.x1, 640);
    for (const auto& p : Overlay().polys) {
        EXPECT_EQ(p.c.r, 0);
        EXPECT_EQ(p.c.a, 166);
    }
}

TEST_F(ScopeLayer, AMaskWithoutHeightDrawsNothing)
{
    overlay_capture cap;
    uint8_t pixels[16] = {};
    const int32_t flat = bm_create_user(0, 4, 0, pixels);
    EXPECT_EQ(scope_draw_mask(flat, {0, 0, 0, 166}, true), 0);
    EXPECT_EQ(scope_draw_mask(-1, {0, 0, 0, 166}, true), 0);
    EXPECT_TRUE(Overlay().bitmaps.empty());
    EXPECT_TRUE(Overlay().polys.empty());
    if (flat >= 0) bm_detach_user(flat);
}

}  // namespace
