// The in-game frame's decisions: the simulation step's order, the countdown, the fog sources,
// the vision render mode and the frame-rate colour.
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"

#include "core/timer.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks one frame's decisions by setting globals, calling the gameplay functions directly and
// reading back the globals they leave behind. SetUp puts the countdown, fog and view player into a
// known state and fixes Frametime at 0.05 s, the step from which the expected clocks and scrolls
// follow. The object pool is open for the length of a test. Globals outside that set, such as
// texture scrolls, the static solid, detail options and the vision mode stack, are saved and put
// back by the tests that touch them.
struct InGameFrameTest : ::testing::Test {
    player nv{};

    void SetUp() override
    {
        obj_init();
        Level_countdown = 0.0f;
        Level_flags = 0;
        Fogme_on = false;
        Level_render_fog = true;
        Render_view_player = nullptr;
        Level_state.fog_far = 0.0f;
        Frametime = 0.05f;
    }
    void TearDown() override
    {
        // The view pointer may refer to nv or to a player local to a test; both end with the test,
        // so it is dropped here.
        Render_view_player = nullptr;
        obj_shutdown();
    }
};

// What the step does, seen in the state its modules leave: the clocks advance, the player's
// statistics take the level time, and the static renderer's scrolls move by the frame time.
TEST_F(InGameFrameTest, TheSimulationStepAdvancesTheClocksTheScrollsAndThePlayersTime)
{
    Gameplay_skip_draw = true;   // no view in a unit test
    player main{};
    Main_player = &main;
    // The two clocks start apart, so the expected 2.05 s of time played can come from Level_time
    // but not from Level_time_2, which ends at 0.05.
    Level_time = 2.0f;
    Level_time_2 = 0.0f;
    const texture_scroll_record saved = Texture_scrolls[FAST_SCROLL_BUILT_IN];
    const int32_t saved_count = Texture_scroll_file_count;
    // A count of one brings the record at FAST_SCROLL_BUILT_IN into use as the first one after the
    // built-in records.
    Texture_scroll_file_count = 1;
    // The first two values are the seconds a full pass takes in u and v: v moves by 0.05 / 2 =
    // 0.025 in this frame, u by 0.05 / 0.5 = 0.1.
    Texture_scrolls[FAST_SCROLL_BUILT_IN] = {0.5f, 2.0f, 0.9f, 0.0f};
    const texture_scroll_record built_in = Texture_scrolls[0];
    Texture_scrolls[0] = {0.0f, 1.0f, 0.0f, 0.0f};   // the first built-in record

    gameplay_simulate_frame();

    EXPECT_NEAR(Level_time, 2.05f, 1e-5f);
    EXPECT_NEAR(Level_time_2, 0.05f, 1e-5f);
    EXPECT_NEAR(main.level_stats.time_played, 2.05f, 1e-5f);
    const texture_scroll_record& r = Texture_scrolls[FAST_SCROLL_BUILT_IN];
    EXPECT_NEAR(r.u_offset, 0.0f, 1e-5f) << "0.9 + 0.05 / 0.5 wraps to 0";
    EXPECT_NEAR(r.v_offset, 0.025f, 1e-5f);
    EXPECT_NEAR(Texture_scrolls[0].v_offset, 0.05f, 1e-5f);

    // main is a local, so the global pointer must not outlive this function.
    Main_player = nullptr;
    Texture_scrolls[FAST_SCROLL_BUILT_IN] = saved;
    Texture_scroll_file_count = saved_count;
    Texture_scrolls[0] = built_in;
    Gameplay_skip_draw = false;
}

// Runs the pre-pass three times with reflective floors on, off and on again. The third pass is the
// telling one: the option is back, yet reflections must stay disabled.
TEST_F(InGameFrameTest, ThePrePassClearsTheDrawnMarksAndTurnsMirrorsOffForGoodWithoutReflectiveFloors)
{
    g_solid* solid = g_solid_alloc();
    const vector3 lo{0, 0, 0}, hi{4, 3, 4};
    g_room* room = g_room_alloc_box(solid, &lo, &hi);
    g_solid* saved = Level_state.static_solid;
    // The room is reached through Level_state, so the test's own solid stands in as the level's.
    Level_state.static_solid = solid;
    const uint32_t option = gr_detail_get(GR_DETAIL_REFLECTIVE_FLOORS);
    Disable_reflections = false;
    bool was_off = false;
    for (const uint32_t reflective : {1u, 0u, 1u}) {
        room->flags |= G_ROOM_DRAWN;  // drawn by the last view
        gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, reflective);
        gameplay_render_prepass();
        // Latches the expectation: false after the first pass, true after the second and still
        // true after the third.
        was_off = was_off || reflective == 0;
        EXPECT_FALSE(room->flags & G_ROOM_DRAWN);
        EXPECT_EQ(Disable_reflections, was_off) << "reflective floors " << reflective;
    }
    gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, option);
    Disable_reflections = false;
    // The level's solid is put back before the test's one is freed, so Level_state does not point
    // at freed memory.
    Level_state.static_solid = saved;
    g_solid_free(solid);
}

// Two steps of 0.05 s from 0.08: the first leaves 0.03, the second would reach -0.02 and is held
// at zero, which also sets the expired flag.
TEST_F(InGameFrameTest, TheCountdownStopsAtZeroAndMarksTheLevel)
{
    Gameplay_skip_draw = true;
    // SetUp does not reset Level_time, so the test measures the difference.
    const float before = Level_time;
    Level_countdown = 0.08f;
    gameplay_simulate_frame();
    EXPECT_NEAR(Level_countdown, 0.03f, 1e-5f);
    EXPECT_EQ(Level_flags & LEVEL_FLAG_COUNTDOWN_EXPIRED, 0u);
    gameplay_simulate_frame();
    EXPECT_EQ(Level_countdown, 0.0f);
    EXPECT_NE(Level_flags & LEVEL_FLAG_COUNTDOWN_EXPIRED, 0u);
    EXPECT_NEAR(Level_time - before, 0.1f, 1e-5f);
    Gameplay_skip_draw = false;
}

// Further down the table more sources apply at once, which shows the order: a request for no fog
// beats night vision, then comes fogme, then the level's own fog.
TEST_F(InGameFrameTest, FogTakesTheFirstSourceThatApplies)
{
    nv.flags = PF_PLAYER_NIGHT_VISION;
    player plain{};
    Level_state.fog_color[0] = 10, Level_state.fog_color[1] = 20, Level_state.fog_color[2] = 30;
    struct row {
        const char* what;
        player* view;
        bool fogme, level_fog_switch, fog_off;
        float level_far;
        bool on;
        int r, g, b;
        // Colour and range are compared in the rows with fog on; in the others these columns go
        // unread.
        float far;
    } rows[] = {
        {"nothing applies", &plain, false, true, false, 0.0f, false, 0, 0, 0, 275.0f},
        {"level fog", &plain, false, true, false, 120.0f, true, 10, 20, 30, 120.0f},
        {"level fog switched off", &plain, false, false, false, 120.0f, false, 0, 0, 0, 275.0f},
        {"fogme over the level", &plain, true, true, false, 120.0f, true, 92, 61, 27, 75.0f},
        {"night vision over fogme", &nv, true, true, false, 120.0f, true, 0, 200, 32, 48.0f},
        {"fog off asked for", &nv, true, true, true, 120.0f, false, 0, 0, 0, 275.0f},
    };
    for (const row& r : rows) {
        Render_view_player = r.view;
        Fogme_on = r.fogme;
        Level_render_fog = r.level_fog_switch;
        Level_state.fog_far = r.level_far;
        EXPECT_EQ(gameplay_setup_fog(false, r.fog_off, false, 1.0f), r.on) << r.what;
        EXPECT_EQ(gr_screen.fog_on != 0, r.on) << r.what;
        if (r.on) {
            EXPECT_EQ(int(gr_screen.fog_r), r.r) << r.what;
            EXPECT_EQ(int(gr_screen.fog_g), r.g) << r.what;
            EXPECT_EQ(int(gr_screen.fog_b), r.b) << r.what;
            EXPECT_EQ(gr_screen.fog_near, 0.0f) << r.what;
            EXPECT_EQ(gr_screen.fog_far, r.far) << r.what;
        }
    }
    // Scaled: the far clip by the scale, the fog range doubled.
    Render_view_player = &nv;
    // Night vision still wins here, so its range of 48 becomes 96.
    Fogme_on = false;
    ASSERT_TRUE(gameplay_setup_fog(false, false, true, 0.5f));
    EXPECT_EQ(gr_screen.fog_far, 96.0f);
}

TEST_F(InGameFrameTest, TheVisionModeFollowsNightVisionAndAnswersNoneWhenUnchanged)
{
    nv.flags = PF_PLAYER_NIGHT_VISION;
    // A start value that no call is expected to answer, so a call that leaves the mode unwritten
    // shows up.
    int32_t mode = 99;
    Render_view_player = &nv;
    // Paired with the pop at the end, which leaves the mode stack as the test found it.
    gr_vision_mode_push(0);   // the normal vision mode is current
    EXPECT_TRUE(gameplay_choose_render_mode(0, 1, &mode));
    EXPECT_EQ(mode, 2);
    EXPECT_TRUE(gameplay_choose_render_mode(0, 2, &mode));
    EXPECT_EQ(mode, 1);
    // A false result comes with mode -1, so a caller has to look at the result before using the
    // mode.
    EXPECT_FALSE(gameplay_choose_render_mode(1, 3, &mode));
    EXPECT_EQ(mode, -1);
    Render_view_player = nullptr;
    EXPECT_FALSE(gameplay_choose_render_mode(1, 1, &mode));   // no flash without sky lightning
    EXPECT_EQ(mode, -1);
    gr_vision_mode_pop();
}

// The limit itself counts as smooth: 58.9 fails and 59.0 passes.
TEST_F(InGameFrameTest, TheFrameRateIsGreenFrom59FramesASecond)
{
    EXPECT_FALSE(gameplay_framerate_is_smooth(58.9f));
    EXPECT_TRUE(gameplay_framerate_is_smooth(59.0f));
}

}  // namespace
