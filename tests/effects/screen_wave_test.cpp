// Screen waves: a timed wave's fades on the game clock, the 16 slots, moves of ended waves, the
// uncapped count and the capture-texture hold it drives, and the wobbled texture corners.
#include "core/timer.h"
#include "effects/screen_waves.h"
#include "graphics/gr_d3d_texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Reads the capture texture's owner list from the graphics layer instead of the wave count, so the
// tests can see the hold and the count disagree.
bool wave_holds_capture()
{
    int32_t owners[8];
    const int32_t n = gr_screen_texture_owners(owners);
    for (int32_t i = 0; i < n; ++i)
        if (owners[i] == SCREENWAVE_CAPTURE_OWNER) return true;
    return false;
}

struct ScreenWave : ::testing::Test {
    // Read when the fixture is constructed, before SetUp puts its own value in, so TearDown can
    // give the global frame time back.
    float saved = Frametime;

    void SetUp() override
    {
        timestamp_reset_clocks();
        screenwave_clear_all();
        // A fixed tenth of a second per frame, so a phase moves by 0.1 times its speed.
        Frametime = 0.1f;
    }
    // The count back to 0 with no wave active and no hold, as at start-up.
    void TearDown() override
    {
        Frametime = saved;
        // The loop has no step: it ends because a stop lowers the count even when the slot's wave
        // has already ended, as after the timed test, which leaves a count of 1.
        for (int32_t slot = 0; screenwave_count() > 0;) screenwave_stop(&slot);
        // Only starts raise a negative count, one at a time, so -16 takes sixteen rounds. Clearing
        // in each round keeps a slot free however far below zero the count lies.
        while (screenwave_count() < 0) {
            screenwave_start(0, 0, 1, 1, 1.0f, 0.0f, false);
            screenwave_clear_all();
        }
        screenwave_clear_all();
        // The starts above can take the hold again, so it is released last.
        gr_screen_texture_release(SCREENWAVE_CAPTURE_OWNER);
    }
};

// The wave lives 2 s with 0.5 s fades and a full alpha of 224. At 250 ms half the fade has passed,
// giving 112; at 1900 ms 100 of 500 ms remain, giving 224 x 0.2 = 44.8.
TEST_F(ScreenWave, ATimedWaveFadesInHoldsFadesOutAndEndsWithItsLife)
{
    const int32_t slot = screenwave_start(100, 50, 64, 48, 2.0f, 0.5f, true);
    ASSERT_EQ(slot, 0);
    const screen_wave* w = screenwave_slot(slot);
    const struct {
        int32_t at_ms;
        int32_t alpha;  // -1: ended
    } steps[] = {{0, 0}, {250, 112}, {500, 224}, {1000, 224}, {1500, 224}, {1750, 112}, {1900, 44}, {2000, -1}};
    int32_t now = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.at_ms);
        // The table holds absolute times, so both clocks move by the difference from the step
        // before.
        timestamp_advance_clocks(s.at_ms - now, s.at_ms - now);
        now = s.at_ms;
        screenwave_frame();
        if (s.alpha < 0) {
            EXPECT_FALSE(w->flags & SCREENWAVE_ACTIVE);
        } else {
            ASSERT_TRUE(w->flags & SCREENWAVE_ACTIVE);
            EXPECT_NEAR(w->alpha, s.alpha, 1);
        }
    }
    EXPECT_EQ(screenwave_count(), 1) << "a wave that ends by itself leaves the count";
    EXPECT_TRUE(screenwave_any_active());
}

TEST_F(ScreenWave, SixteenSlotsAndAMoveOfAnEndedWaveForgetsItsSlot)
{
    // Slots are handed out in order, and only the wave in slot 3 is started untimed.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(screenwave_start(0, 0, 640, 480, 1.0f, 0.1f, i != 3), i);
    // A start with no free slot returns -1 and leaves the count at 16.
    EXPECT_EQ(screenwave_start(0, 0, 640, 480, 1.0f, 0.1f, true), -1);
    EXPECT_EQ(screenwave_count(), 16);
    EXPECT_TRUE(screenwave_slot(3)->flags & SCREENWAVE_UNTIMED);

    // Exactly the 1 s life of the timed waves, so the next frame ends them all but slot 3.
    timestamp_advance_clocks(1000, 1000);
    screenwave_frame();
    int32_t timed = 0, untimed = 3;
    screenwave_move(&timed, 10, 20, 30, 40);
    EXPECT_EQ(timed, -1);
    // A handle that is already -1 must be accepted and stay -1.
    screenwave_move(&timed, 10, 20, 30, 40);
    EXPECT_EQ(timed, -1);
    screenwave_move(&untimed, 10, 20, 30, 40);
    EXPECT_EQ(untimed, 3);
    const screen_wave* w = screenwave_slot(3);
    EXPECT_EQ(w->left, 10);
    EXPECT_EQ(w->width, 30) << "moves are not scaled";
}

TEST_F(ScreenWave, StoppingAllWithNoneActiveLowersTheCountBySixteenAndTheNextStartTakesTheHoldAgain)
{
    ASSERT_EQ(screenwave_count(), 0);
    screenwave_stop_all();
    EXPECT_EQ(screenwave_count(), -16);
    EXPECT_FALSE(wave_holds_capture());
    EXPECT_FALSE(screenwave_any_active());
    const int32_t slot = screenwave_start(0, 0, 64, 64, 1.0f, 0.0f, false);
    EXPECT_EQ(screenwave_count(), -15);
    // The count is still negative here, so the hold cannot depend on a count above zero.
    EXPECT_TRUE(wave_holds_capture()) << "its wave is drawn";
    EXPECT_TRUE(screenwave_slot(slot)->flags & SCREENWAVE_ACTIVE);
    screenwave_stop_all();
    EXPECT_FALSE(wave_holds_capture());
}

TEST_F(ScreenWave, TheRingsWobbleWithinTheirAmplitudesAndAreCappedAtOne)
{
    screen_wave w{};
    w.left = 100;
    w.top = 60;
    w.width = 80;
    w.height = 40;
    w.alpha = 200;
    // The sine of half pi is 1, so each wobble stands at its full amplitude.
    for (int i = 0; i < SCREENWAVE_PAIRS; ++i) w.phase_u[i] = w.phase_v[i] = 1.5707964f;
    const float saved_u = Screenwave_amplitude_u;
    Screenwave_amplitude_u = 0.6f;
    screenwave_vertex v[SCREENWAVE_VERTICES];
    // The patch covers u 0.1 to 0.3 and v 0.2 to 0.4, so a local coordinate of 1 lands on 0.3 or
    // 0.4.
    screenwave_build_vertices(&w, 0.1f, 0.2f, 0.3f, 0.4f, v);
    Screenwave_amplitude_u = saved_u;
    // Outer vertex 0 lies at angle 0: u 1 + 0.6 is capped at 1, the patch's right edge.
    EXPECT_FLOAT_EQ(v[0].x, 180.0f);
    EXPECT_FLOAT_EQ(v[0].u, 0.3f);
    EXPECT_NEAR(v[0].v, 0.2f + 0.2f * (0.5f + 0.0025f), 1e-6f);
    // The outer ring has alpha 0, which lets the patch fade out at its rim; the inner ring carries
    // the wave's 200, or 0xC8.
    EXPECT_EQ(v[0].color, 0x00FFFFFFu);
    // Inner vertex 4 lies at angle pi: 0.5 - 0.1666665 + 0.6.
    EXPECT_NEAR(v[12].x, 140.0f - 40.0f * 0.333333f, 1e-3f);
    EXPECT_NEAR(v[12].u, 0.1f + 0.2f * (0.5f - 0.1666665f + 0.6f), 1e-5f);
    EXPECT_EQ(v[12].color, 0xC8FFFFFFu);
    // The centre does not move.
    EXPECT_FLOAT_EQ(v[16].x, 140.0f);
    EXPECT_FLOAT_EQ(v[16].y, 80.0f);
    EXPECT_FLOAT_EQ(v[16].u, 0.2f);
    EXPECT_FLOAT_EQ(v[16].v, 0.3f);
}

TEST_F(ScreenWave, PhasesAdvanceByTheirSpeedsAndWrapWithANewSpeedInItsRange)
{
    const int32_t slot = screenwave_start(0, 0, 64, 64, 1.0f, 0.0f, false);
    // The accessor is read-only, but the test has to plant phases and speeds in the live slot.
    screen_wave* w = const_cast<screen_wave*>(screenwave_slot(slot));
    for (int i = 0; i < SCREENWAVE_PAIRS; ++i) {
        EXPECT_GE(w->speed_u[i], Screenwave_speed_u_min);
        EXPECT_LE(w->speed_u[i], Screenwave_speed_u_max);
        EXPECT_GE(w->phase_v[i], 0.0f);
        EXPECT_LT(w->phase_v[i], 6.2831855f);
    }
    w->phase_u[0] = 6.2f;
    w->speed_u[0] = 1.0f;
    w->phase_v[0] = 1.0f;
    const float speed_v = w->speed_v[0];
    screenwave_frame();
    // 6.2 + 0.1 x 1 passes two pi, so one full turn is taken off and about 0.017 remains.
    EXPECT_NEAR(w->phase_u[0], 6.3f - 6.2831855f, 1e-5f);
    EXPECT_GE(w->speed_u[0], Screenwave_speed_u_min) << "drawn again from its range";
    EXPECT_NEAR(w->phase_v[0], 1.0f + 0.1f * speed_v, 1e-5f);
    // A phase that did not wrap keeps its speed; u and v of the same pair wrap independently.
    EXPECT_FLOAT_EQ(w->speed_v[0], speed_v);
}

}  // namespace
