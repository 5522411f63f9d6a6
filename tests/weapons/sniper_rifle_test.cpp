// The sniper rifle on the gun harness: its scope table, the two-second rhythm, the casing
// 1.3 s after a shot, accuracy by holder and scope drift, and the overlay it draws.
#include <cmath>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/gr_d3d_texture.h"
#include "gun_harness.h"
#include "multiplayer/multi.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/hitscan.h"
#include "scope_overlay.h"
#include "weapons/family.h"
#include "weapons/hand_held.h"
#include "weapons/scope.h"
#include "weapons/sniper_rifle.h"

namespace {

struct SniperRifle : gun_harness {
    void TearDown() override
    {
        Local_player_entity = nullptr;
        Multiplayer_active = 0;
        Show_bullet_rays = false;
        gun_harness::TearDown();
    }
    uint32_t flags() const { return sniper_rifle_inspect(g).gun_flags; }
    bool zoomed() const { return (flags() & GF_ZOOMED) != 0; }
    fpgun* fp() const { return g->gun_get_fp_part(); }
    // The angle in degrees between the last traced bullet and the eye's forward axis.
    float last_ray_degrees() const
    {
        const shot_ray& r = Shot_rays[(Shot_ray_next + SHOT_RAY_SLOTS - 1) % SHOT_RAY_SLOTS];
        vector3 d;
        vector_sub(&d, &r.end, &r.start);
        vector_normalize_safe(&d);
        const float c = std::clamp(vector_dot(&d, &owner->eye_orientation.forward), -1.0f, 1.0f);
        return std::acos(c) * 180.0f / 3.14159265f;
    }
};

// A held secondary toggles once; the zoomed view has FOV 15, look rates x 0.333, no reticle;
// leaving restores them.
TEST_F(SniperRifle, TheSecondaryTogglesTheScopeOncePerPress)
{
    hold(WT_SNIPER_RIFLE, 30, true);
    play("ssss");
    EXPECT_TRUE(zoomed());
    EXPECT_TRUE(flags() & GF_SCOPE_PRESS) << "held";
    float fov = 90.0f, a = 1.0f, b = 1.0f;
    fp()->gun_adjust_view_fov(&fov);
    fp()->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(fov, 15.0f);
    EXPECT_FLOAT_EQ(a, 0.333f);
    EXPECT_FLOAT_EQ(b, 0.333f);
    EXPECT_EQ(fp()->gun_get_reticle_bitmap(), -1);
    EXPECT_EQ(fp()->gun_get_enemy_reticle_bitmap(), -1);
    EXPECT_EQ(g->instance_flags & 6u, SCOPE_INSTANCE_ZOOMED);
    play(".s");
    EXPECT_FALSE(zoomed()) << "a second press leaves";
    fov = 90.0f;
    a = 1.0f;
    fp()->gun_adjust_view_fov(&fov);
    fp()->gun_scale_look_rates(&a, &b);
    EXPECT_FLOAT_EQ(fov, 90.0f);
    EXPECT_FLOAT_EQ(a, 1.0f);
    EXPECT_NE(fp()->gun_get_reticle_bitmap(), -1);
    EXPECT_EQ(g->instance_flags & 6u, SCOPE_INSTANCE_NORMAL);
    play(".");
    EXPECT_FALSE(g->gun_is_firing(1)) << "the mode-1 release clears the latch";
}

// No toggle during a reload, holster or draw; a first-person reload or holster, a draw and a
// shot that empties the clip all leave the scope.
TEST_F(SniperRifle, ScopeRefusalsAndLeaving)
{
    for (int32_t busy : {GUN_RELOADING, GUN_HOLSTERING, GUN_DRAWING}) {
        hold(WT_SNIPER_RIFLE, 30, true);
        g->gun_set_state(busy, 0);
        EXPECT_FALSE(g->gun_fire_pressed(1)) << busy;
        EXPECT_FALSE(zoomed()) << busy;
        free_guns(owner);
    }
    hold(WT_SNIPER_RIFLE, 30, true);
    g->display_flags |= FPF_SHOWN;
    play("s.");
    g->gun_set_clip_fraction(0.5f);
    ASSERT_TRUE(g->gun_reload(0));
    EXPECT_FALSE(zoomed()) << "reload";
    g->gun_set_state(GUN_IDLE, 0);
    play("s.");
    ASSERT_TRUE(zoomed());
    EXPECT_EQ(g->gun_holster(), 0);
    EXPECT_FALSE(zoomed()) << "holster";
    g->gun_set_state(GUN_IDLE, 0);
    play("s.");
    g->gun_set_state(GUN_PUT_AWAY, 0);
    g->gun_draw();
    EXPECT_FALSE(zoomed()) << "draw";
    g->gun_set_state(GUN_IDLE, 0);
    g->gun_set_clip_fraction(1.0f / 6.0f);
    play("s.");
    ASSERT_TRUE(zoomed());
    play("#.");
    EXPECT_EQ(g->gun_get_clip(), 0);
    EXPECT_FALSE(zoomed()) << "the shot that emptied the clip";
}

// K3: capture owner 1 is given back on leaving and when a zoomed gun is freed, in a match too.
TEST_F(SniperRifle, CaptureOwnerGivenBackOnLeaveAndFree)
{
    for (uint8_t match : {0, 1}) {
        hold(WT_SNIPER_RIFLE, 30, true);
        Local_player_entity = owner;
        Multiplayer_active = match;
        play("s.");
        EXPECT_TRUE(capture_held());
        play("s.");
        EXPECT_FALSE(capture_held()) << "left, match " << int(match);
        play("s.");
        EXPECT_TRUE(sniper_rifle_inspect(g).holds_capture);
        free_guns(owner);
        EXPECT_FALSE(capture_held()) << "freed zoomed, match " << int(match);
        Multiplayer_active = 0;
    }
}

// A held trigger fires every 2 s for a player and every 5 s for anyone else; a release during
// the wait fires nothing more and the gun is idle when the wait ends.
TEST_F(SniperRifle, TheRhythmByHolder)
{
    const struct {
        bool player;
        int32_t wait_frames;
    } rows[] = {{true, 200}, {false, 500}};
    for (const auto& r : rows) {
        hold(WT_SNIPER_RIFLE, 30, r.player);
        play(std::string(r.wait_frames * 2 + 1, '#').c_str());
        ASSERT_EQ(traced.size(), 3u) << r.player;
        EXPECT_EQ(traced[1] - traced[0], r.wait_frames);
        EXPECT_EQ(traced[2] - traced[1], r.wait_frames);
        free_guns(owner);
        if (Main_player != nullptr) player_delete(Main_player);
        Main_player = nullptr;
        traced.clear();
    }
    hold(WT_SNIPER_RIFLE, 30, true);
    play(std::string(50, '#').c_str());
    play(std::string(140, '.').c_str());
    EXPECT_EQ(g->state, GUN_FIRING) << "1.9 s: the wait still runs";
    EXPECT_FALSE(g->gun_reload(0)) << "no reload during the wait";
    EXPECT_FALSE(g->gun_begin_offhand_throw()) << "no off-hand throw during the wait";
    play(std::string(20, '.').c_str());
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(traced.size(), 1u);
    EXPECT_EQ(g->gun_get_clip(), 5);
}

// The casing of a first-person shot leaves 1.3 s later, also when the scope changes meanwhile.
TEST_F(SniperRifle, TheCasingLeaves1300MsAfterTheShot)
{
    hold(WT_SNIPER_RIFLE, 30, true);
    g->display_flags |= FPF_SHOWN;
    play("#.");
    EXPECT_TRUE(sniper_rifle_inspect(g).casing_pending);
    play("s.");
    play(std::string(126, '.').c_str());
    EXPECT_TRUE(sniper_rifle_inspect(g).casing_pending) << "1290 ms";
    play(".");
    EXPECT_FALSE(sniper_rifle_inspect(g).casing_pending) << "1300 ms";
}

// A player's unzoomed shot is exact; a zoomed one spreads at most drift x 0.25 degrees.
TEST_F(SniperRifle, AccuracyByScopeDrift)
{
    Show_bullet_rays = true;
    hold(WT_SNIPER_RIFLE, 30, true);
    play("#.");
    EXPECT_LT(last_ray_degrees(), 0.01f);
    play(std::string(200, '.').c_str());
    play("s.");
    float widest = 0.0f;
    for (int shot = 0; shot < 4; ++shot) {
        sniper_rifle_set_drift(g, 1.0f);
        play("#.");
        widest = std::max(widest, last_ray_degrees());
        EXPECT_LE(last_ray_degrees(), 0.26f) << shot;
        play(std::string(200, '.').c_str());
        if (g->gun_get_clip() == 0) break;
    }
    EXPECT_GT(widest, 0.0f) << "some drift shows in the shots";
}

// Turning moves the drift and the arcs (at most 0.1 a frame, snapping back at 1); the drift
// decays by (1 - 0.75 x frame time) and is 0 below 0.05; it stands still while paused.
TEST_F(SniperRifle, DriftFromTurningDecays)
{
    overlay_capture cap;
    hold(WT_SNIPER_RIFLE, 30, true);
    play("s.");
    auto turn = [&](float heading) {
        matrix_from_angles(&owner->eye_orientation, 0.0f, 0.0f, heading);
        fp()->gun_render_targeting();
    };
    turn(0.0f);
    float heading = 0.0f, last_arc = 0.0f;
    for (int i = 0; i < 15; ++i) {
        heading += 0.5f;
        turn(heading);
        const float arc = sniper_rifle_inspect(g).scope_arc;
        EXPECT_LE(std::fabs(arc - last_arc), 0.1001f + (arc == 0.0f ? 1.0f : 0.0f)) << i;
        EXPECT_LE(std::fabs(arc), 1.0f);
        last_arc = arc;
    }
    EXPECT_FLOAT_EQ(std::fabs(sniper_rifle_inspect(g).scope_drift), 1.0f * (1.0f - 0.0075f)) << "clamped, then decayed";
    float before = sniper_rifle_inspect(g).scope_drift;
    turn(heading);
    EXPECT_NEAR(sniper_rifle_inspect(g).scope_drift, before * (1.0f - 0.0075f), 1e-5f);
    for (int i = 0; i < 450; ++i) turn(heading);
    EXPECT_EQ(sniper_rifle_inspect(g).scope_drift, 0.0f);
}

// The overlay draws the mask in four mirrored quarters and fills the 4:3 sides in
// (0, 0, 0, 166); the six range labels go with a single view.
TEST_F(SniperRifle, OverlayMaskAndMargins)
{
    overlay_capture cap;
    hold(WT_SNIPER_RIFLE, 30, true);
    g->display_flags |= FPF_SHOWN;
    play("s.");
    Overlay() = overlay_record{};
    fp()->gun_render_targeting();
    const int32_t mask = bm_load("sniper_mask.tga");
    const auto quads = calls_of(mask);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_FALSE(quads[0].flip_x || quads[0].flip_y);
    EXPECT_TRUE(quads[3].flip_x && quads[3].flip_y);
    int32_t margins = 0;
    for (const auto& p : Overlay().polys)
        if (!p.textured && p.c.r == 0 && p.c.g == 0 && p.c.b == 0 && p.c.a == 166) ++margins;
    EXPECT_EQ(margins, 2);
    EXPECT_EQ(calls_of(bm_load("sniper_ticks.tga")).size(), 24u) << "12 ticks in each strip";
    Overlay() = overlay_record{};
    play("s.");
    fp()->gun_render_targeting();
    EXPECT_TRUE(calls_of(mask).empty()) << "nothing of the scope once left";
}

}  // namespace
