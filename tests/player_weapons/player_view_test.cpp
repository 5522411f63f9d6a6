// View layouts and the overlay pass, drawn through a recording painter.
#include <cmath>
#include <vector>

#include "graphics/gr_d3d_view.h"
#include "player_weapons/player_view.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Checks two stages of a player's view: the viewport and field of view that a layout number gives
// for a screen size, and the overlays drawn on top of that viewport. The layout tests set the
// screen size or field-of-view override, apply a layout and read the player's fields back. The
// overlay tests replace the painter's functions with ones that append to one shared list, then
// render and compare the recorded draws with expected rectangles, colors and modes. That list
// keeps growing from render to render, so a test that renders again has to clear it first.
struct layout_case {
    int32_t layout;
    int32_t width, height;
    int32_t x, y, w, h;
    float fov;
};

struct ViewLayout : player_fixture, ::testing::WithParamInterface<layout_case> {};

TEST_P(ViewLayout, ViewportAndFieldOfView)
{
    const layout_case& c = GetParam();
    // The screen size is set before the layout is applied, because the expected rectangles are
    // fractions of it.
    gr_screen.width = c.width;
    gr_screen.height = c.height;
    player* p = player_create(true);
    player_set_view_layout(p, c.layout);
    EXPECT_EQ(p->view_x, c.x);
    EXPECT_EQ(p->view_y, c.y);
    EXPECT_EQ(p->view_w, c.w);
    EXPECT_EQ(p->view_h, c.h);
    EXPECT_FLOAT_EQ(p->fov, c.fov);
    EXPECT_EQ(p->view_layout, c.layout);
}

// The 641 by 481 rows pin the rounding. Halves truncate, so 481 / 2 gives 240 and layout 3 covers
// rows 240 to 479. Layout 1 takes what is left between two bars of 60 rows, 481 - 120 = 361, where
// three quarters of 481 would truncate to 360.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ViewLayout,
    ::testing::Values(layout_case{0, 640, 480, 0, 0, 640, 480, 90}, layout_case{1, 640, 480, 0, 60, 640, 360, 115},
                      layout_case{2, 640, 480, 0, 0, 640, 240, 120}, layout_case{3, 640, 480, 0, 240, 640, 240, 120},
                      layout_case{4, 640, 480, 0, 0, 320, 240, 90}, layout_case{5, 640, 480, 320, 0, 320, 240, 90},
                      layout_case{6, 640, 480, 0, 240, 320, 240, 90}, layout_case{7, 640, 480, 320, 240, 320, 240, 90},
                      layout_case{0, 641, 481, 0, 0, 641, 481, 90}, layout_case{1, 641, 481, 0, 60, 641, 361, 115},
                      layout_case{2, 641, 481, 0, 0, 641, 240, 120}, layout_case{3, 641, 481, 0, 240, 641, 240, 120},
                      layout_case{5, 641, 481, 320, 0, 320, 240, 90}, layout_case{7, 641, 481, 320, 240, 320, 240, 90}));

// Layout 9 has no viewport of its own: the number is stored while the rectangle and the 90 degrees
// of layout 4 remain.
TEST_F(player_fixture, OtherLayoutsOnlyStoreTheNumberAndTheConfiguredFovWins)
{
    player* p = player_create(true);
    player_set_view_layout(p, 4);
    player_set_view_layout(p, 9);
    EXPECT_EQ(p->view_layout, 9);
    EXPECT_EQ(p->view_w, 320) << "the viewport of layout 4 stays";
    EXPECT_FLOAT_EQ(p->fov, 90.0f);
    // With the override on, 160 replaces the 120 of layout 2 and also the 70 passed straight to
    // player_set_viewport, while the rectangle is still taken from the arguments.
    Gr_override_fov_on = 1;
    Gr_override_fov = 160.0f;
    player_set_view_layout(p, 2);
    EXPECT_FLOAT_EQ(p->fov, 160.0f);
    player_set_viewport(p, 1, 2, 3, 4, 70.0f);
    EXPECT_FLOAT_EQ(p->fov, 160.0f);
    EXPECT_EQ(p->view_h, 4);
}

// What the overlay pass drew, in order.
struct draw {
    char kind;  // 'f' fill, 't' tiled, 'c' captured screen, 's' capture start, 'x' capture stop
    int32_t x, y, w, h;
    float u, v;
    color c;
    gr_mode mode;
    int32_t alpha;
};
// The painter lambdas capture nothing, so they can reach the record only through a variable at
// namespace scope.
std::vector<draw> Draws;

struct PlayerOverlay : player_fixture {
    player* p = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        Draws.clear();
        // The recorders fill the fields in the order of draw. The tiled one drops its first
        // argument, and the captured screen keeps only its alpha, so tests cannot check a
        // rectangle for it.
        Player_overlay_painter = {
            [](int32_t x, int32_t y, int32_t w, int32_t h, color c, gr_mode m) {
                Draws.push_back({'f', x, y, w, h, 0, 0, c, m, 0});
            },
            [](int32_t, int32_t x, int32_t y, int32_t w, int32_t h, float u, float v, color c, gr_mode m) {
                Draws.push_back({'t', x, y, w, h, u, v, c, m, 0});
            },
            [](int32_t alpha) { Draws.push_back({'c', 0, 0, 0, 0, 0, 0, {}, 0, alpha}); },
            [] { Draws.push_back({'s', 0, 0, 0, 0, 0, 0, {}, 0, 0}); },
            [] { Draws.push_back({'x', 0, 0, 0, 0, 0, 0, {}, 0, 0}); },
        };
        // Large enough for the 640 by 480 view to be captured; EmpDisruption lowers it to 256 to
        // get the path without a capture.
        gr_screen.max_texture_width = gr_screen.max_texture_height = 2048;
        Gr_screen_overlay_on = 0;
        p = player_create(true);
        // The offset of 100, 50 makes a draw that forgets the viewport's origin show up as a wrong
        // position.
        player_set_viewport(p, 100, 50, 640, 480, 90.0f);
    }
    void TearDown() override
    {
        // The painter is global, so the default goes back before the next test can draw into this
        // record.
        Player_overlay_painter = PLAYER_OVERLAY_PAINTER_DEFAULT;
        player_fixture::TearDown();
    }
    // Keeps the drawing order within one kind, but an index into the result says nothing about the
    // order between kinds.
    static std::vector<draw> of(char kind)
    {
        std::vector<draw> out;
        for (const draw& d : Draws)
            if (d.kind == kind) out.push_back(d);
        return out;
    }
};

bool same(color a, color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST_F(PlayerOverlay, NightVisionFillsTilesScansSpeckleAndOverlaysTheCapture)
{
    player_night_vision_on(p);
    EXPECT_TRUE(player_night_vision_is_on(p));
    EXPECT_EQ(Night_vision_active, 1);
    // The phase moves 256 pixels a second, so half a second brings it to 128.
    Frametime = 0.5f;
    player_render_overlays(p);
    EXPECT_FLOAT_EQ(p->night_vision_phase, 128.0f);
    const std::vector<draw> fills = of('f');
    // Two full-view fills, three scan lines and four speckles; the indices used below rely on this
    // order.
    ASSERT_EQ(fills.size(), 2u + 3u + 4u);
    // Two full-view fills: the screen loses red and blue, then gains green.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fills[i].x, 100);
        EXPECT_EQ(fills[i].y, 50);
        EXPECT_EQ(fills[i].w, 640);
        EXPECT_EQ(fills[i].h, 480);
    }
    EXPECT_TRUE(same(fills[0].c, {80, 0, 80, 255}));
    EXPECT_EQ(fills[0].mode, PLAYER_MODE_FILL_SUBTRACT);
    EXPECT_TRUE(same(fills[1].c, {0, 24, 0, 255}));
    EXPECT_EQ(fills[1].mode, PLAYER_MODE_FILL_ADD);
    EXPECT_NE(fills[0].mode, fills[1].mode) << "each fill in its own render mode";
    // The scan lines: 2 pixels high at phase - 2, phase and phase + 2.
    const int32_t ys[3] = {126, 128, 130};
    const color cs[3] = {{0, 16, 0, 255}, {0, 32, 0, 255}, {0, 16, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fills[2 + i].y, 50 + ys[i]);
        EXPECT_EQ(fills[2 + i].h, 2);
        EXPECT_EQ(fills[2 + i].w, 640);
        EXPECT_TRUE(same(fills[2 + i].c, cs[i]));
    }
    // The speckles are checked by range rather than by exact place: x from 100 to 739 and y from
    // 50 to 529, the view's own pixels.
    for (int i = 5; i < 9; ++i) {
        EXPECT_EQ(fills[i].w, 2);
        EXPECT_EQ(fills[i].h, 1);
        EXPECT_TRUE(same(fills[i].c, {255, 255, 255, 255}));
        EXPECT_GE(fills[i].x, 100);
        EXPECT_LT(fills[i].x, 740);
        EXPECT_GE(fills[i].y, 50);
        EXPECT_LT(fills[i].y, 530);
    }
    const std::vector<draw> tiles = of('t');
    ASSERT_EQ(tiles.size(), 1u);
    // One tile for every 16 pixels: 640 / 16 = 40 across and 480 / 16 = 30 down.
    EXPECT_FLOAT_EQ(tiles[0].u, 40.0f);
    EXPECT_FLOAT_EQ(tiles[0].v, 30.0f);
    EXPECT_TRUE(same(tiles[0].c, {0, 255, 0, 25}));
    const std::vector<draw> captures = of('c');
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].alpha, 128);
    EXPECT_EQ(of('s').size(), 1u) << "the capture is acquired for the next frame";
}

TEST_F(PlayerOverlay, ThePhaseWrapsAtTheViewHeightAndTheTilingFollowsTheViewSize)
{
    player_set_viewport(p, 0, 0, 641, 481, 90.0f);
    p->flags |= PF_PLAYER_NIGHT_VISION;
    p->night_vision_phase = 470.0f;
    Frametime = 0.1f;
    player_render_overlays(p);
    // 0.1 s adds 25.6, and 495.6 passes the height of 481, so the phase becomes 14.6 instead of
    // returning to zero.
    EXPECT_NEAR(p->night_vision_phase, 470.0f + 25.6f - 481.0f, 1e-3);
    const std::vector<draw> fills = of('f');
    ASSERT_GE(fills.size(), 5u);
    // Index 3 is the middle scan line, the one drawn at the phase itself; the view starts at row
    // 0, so 14.6 gives 14.
    EXPECT_EQ(fills[3].y, 14) << "truncated to whole pixels";
    const std::vector<draw> tiles = of('t');
    ASSERT_EQ(tiles.size(), 1u);
    // 641 / 16 and 481 / 16 lose their fractions, so the odd size has the same tiling as 640 by
    // 480.
    EXPECT_FLOAT_EQ(tiles[0].u, 40.0f);
    EXPECT_FLOAT_EQ(tiles[0].v, 30.0f);
}

TEST_F(PlayerOverlay, EmpDisruption)
{
    // Night vision under EMP: the capture at 180.
    p->flags |= PF_PLAYER_NIGHT_VISION;
    timestamp_set(p->emp_time, 3000);
    player_render_overlays(p);
    ASSERT_EQ(of('c').size(), 1u);
    EXPECT_EQ(of('c')[0].alpha, 180);

    // EMP alone: a blue tint and the capture at 180.
    Draws.clear();
    p->flags &= ~PF_PLAYER_NIGHT_VISION;
    player_render_overlays(p);
    ASSERT_EQ(of('f').size(), 1u);
    EXPECT_TRUE(same(of('f')[0].c, {0, 0, 128, 64}));
    ASSERT_EQ(of('c').size(), 1u);
    EXPECT_EQ(of('c')[0].alpha, 180);

    // Without a screen capture the view wobbles while more than a second remains.
    Draws.clear();
    // A limit of 256 is smaller than the view, which rules out the capture and leaves the wobble
    // as the effect.
    gr_screen.max_texture_width = 256;
    Level_time = 0.2f;
    player_render_overlays(p);
    EXPECT_TRUE(of('f').empty());
    // The swing is 16 degrees around 90 and its angle is eight times the level time: 0.2 * 8 =
    // 1.6.
    EXPECT_NEAR(p->fov, 90.0f + 16.0f * std::sin(1.6f), 1e-4);
    // Of the 3000 set above 500 remain, less than a second, so the field of view must return to
    // exactly 90.
    advance(2500);
    player_render_overlays(p);
    EXPECT_FLOAT_EQ(p->fov, 90.0f);
}

TEST_F(PlayerOverlay, TheCaptureIsReleasedWhenNothingNeedsIt)
{
    Gr_screen_overlay_on = 1;
    player_render_overlays(p);
    EXPECT_TRUE(of('f').empty());
    EXPECT_EQ(of('x').size(), 1u);
    Draws.clear();
    Multiplayer_active = 1;
    player_render_overlays(p);
    EXPECT_TRUE(Draws.empty()) << "multiplayer leaves the capture alone";
}

TEST_F(PlayerOverlay, MultiplayerPowerupTints)
{
    Multiplayer_active = 1;
    entity* mine = body({0, 0, 0});
    entity* theirs = body({5, 0, 0});
    // The handles tie the two players to their bodies, which is where the powerups are started.
    p->entity_handle = mine->head.handle;
    player* other = player_create(true);
    other->entity_handle = theirs->head.handle;
    entity_start_powerup(mine, 2);
    player_render_overlays(p);
    ASSERT_EQ(of('f').size(), 1u);
    EXPECT_TRUE(same(of('f')[0].c, {0, 64, 0, 64}));
    Draws.clear();
    // Both powerups now run, yet one fill is expected: the tints replace each other and do not add
    // up.
    entity_start_powerup(theirs, 3);
    player_render_overlays(p);
    ASSERT_EQ(of('f').size(), 1u);
    EXPECT_TRUE(same(of('f')[0].c, {0, 0, 64, 64})) << "a rival's powerup comes first";
}

}  // namespace
