// Timer, frame time and timestamps on an injected counter and sleep.
#include "core/timer.h"
#include "core/cfile.h"
#include "fs_fixture.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// Counts in units of 100 ns, so 10,000 ticks are a millisecond and 10 are a microsecond.
int64_t Fake_ticks;
int64_t Ticks_per_read;          // the counter's own advance on every read (0: frozen between steps)
std::vector<uint32_t> Sleeps;    // real sleeps; yields (0 ms) are only counted
int Yields;

// Steps first and then returns, so with a nonzero step two reads never give the same value.
int64_t fake_counter() { return Fake_ticks += Ticks_per_read; }
// Stands in for the system sleep. It moves the counter by exactly the time asked for, while a
// yield leaves the counter where it is.
void fake_sleep(uint32_t ms)
{
    if (ms == 0) {
        ++Yields;
        return;
    }
    Sleeps.push_back(ms);
    Fake_ticks += static_cast<int64_t>(ms) * 10'000;
}
uint64_t fake_cycles() { return static_cast<uint64_t>(Fake_ticks) * 300; }   // a 3 GHz processor

void advance_us(int64_t us) { Fake_ticks += us * 10; }

class TimerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // No sleep to a point is given here, so frames wait with fake_sleep; one test below
        // installs a source that has it.
        os_clock_source source = {fake_counter, nullptr, fake_cycles, fake_sleep};
        // The fake source has to be in place before timer_init, so that the timer starts from the
        // fake counter.
        os_clock_set_source(&source);
        Fake_ticks = 1'000'000'000;
        timer_init();
        timer_query_counter();
        frametime_reset();
        timestamp_reset_clocks();
        // The first update sets the defaults and measures from timer value 0.
        frametime_update();
        advance_us(20'000);
        // This 20 ms frame is an ordinary one, longer than the 8.33 ms floor, so each test starts
        // from a settled state. What it recorded in the sleep and yield counters is cleared next.
        frametime_update();
        Sleeps.clear();
        Yields = 0;
    }
    void TearDown() override
    {
        // The step is global, so a value left by one test would make the counter move by itself in
        // the next.
        Ticks_per_read = 0;
        os_clock_set_source(nullptr);
        frametime_reset();
        timestamp_reset_clocks();
    }
};

TEST_F(TimerTest, FastFrameSleepsOnceThenTakesTheMinimum)
{
    advance_us(2'000);
    frametime_update();
    ASSERT_EQ(Sleeps.size(), 1u);
    EXPECT_EQ(Sleeps[0], 6u);   // 8.33 ms - 2 ms, truncated
    // The sleep brings the frozen counter to 8 ms, still short of 8.33, so an exact match shows
    // that the frame time is raised to the minimum and not taken from the counter.
    EXPECT_EQ(Frametime, 1.0f / 120.0f);
    EXPECT_EQ(Frametime_unscaled, 1.0f / 120.0f);
}

// The sleep covers only whole milliseconds; the wait after it must carry every frame to the
// floor, however the work and the counter's own steps fall.
TEST_F(TimerTest, NoFrameEndsBeforeTheFloor)
{
    Ticks_per_read = 370;  // 37 us a read: polls land off the millisecond grid
    // The amounts run from no work up to 8,333 us, which is 83,330 ticks and three short of the
    // 83,333-tick floor.
    for (int64_t work_us : {0, 1, 999, 2'000, 2'345, 7'999, 8'300, 8'333}) {
        int64_t start = Fake_ticks;
        advance_us(work_us);
        frametime_update();
        // Reads Fake_ticks directly, because a call to fake_counter would itself move the time
        // being measured.
        EXPECT_GE(Fake_ticks - start, OS_COUNTER_FREQUENCY / 120) << work_us << " us of work";
        EXPECT_GE(Frametime_raw, Frametime_min) << work_us;
        EXPECT_LT(Frametime, 1.0f / 120.0f + 40e-6f) << work_us;  // within one poll of the floor
        EXPECT_LE(Sleeps.size(), 1u) << work_us;
        // Emptied for each frame, so the limit of one sleep applies to a single frame.
        Sleeps.clear();
    }
}

// With a sleep to a point, the frame sleeps once to just short of the floor and polls only
// the last fraction of a millisecond, however late in the frame the work ends; a moving counter
// is polled without yielding the core.
TEST_F(TimerTest, SleepsToAPointJustShortOfTheFloorThenPollsBriefly)
{
    // Static because a lambda used as a plain function pointer cannot capture a local variable. It
    // is cleared at once in case the test runs again in the same process.
    static std::vector<int64_t> points;
    points.clear();
    os_clock_source source = {fake_counter, nullptr, fake_cycles, fake_sleep, [](int64_t ticks) {
                                  points.push_back(ticks);
                                  // With 8.3 ms of work the requested point may already have
                                  // passed, and a sleep must not turn the counter back.
                                  if (ticks > Fake_ticks)
                                      Fake_ticks = ticks;
                              }};
    os_clock_set_source(&source);
    Ticks_per_read = 10;   // 1 us a read
    for (int64_t work_us : {0, 2'345, 7'999, 8'300}) {
        points.clear();
        Yields = 0;
        int64_t start = Fake_ticks;
        advance_us(work_us);
        frametime_update();
        ASSERT_EQ(points.size(), 1u) << work_us;
        int64_t floor = start + OS_COUNTER_FREQUENCY / 120;
        EXPECT_LT(points[0], floor) << work_us;
        // One 2,000th of the counter's frequency is 5,000 ticks, or half a millisecond.
        EXPECT_GT(points[0], floor - OS_COUNTER_FREQUENCY / 2'000) << work_us;   // within 0.5 ms
        EXPECT_GE(Frametime_raw, Frametime_min) << work_us;
        EXPECT_LT(Frametime_raw, Frametime_min + 5e-6f) << work_us;   // within a few polls of 1 us
        EXPECT_EQ(Yields, 0) << work_us;
        EXPECT_TRUE(Sleeps.empty());
    }
}

TEST_F(TimerTest, FrozenCounterEndsTheWait)
{
    advance_us(2'000);
    frametime_update();
    // The sleep ends at 8 ms and the last 0.33 ms can never pass on a counter that stands still.
    // The wait must notice this, yield and give up, or the frame would hang.
    EXPECT_GT(Yields, 0);
    EXPECT_EQ(Frametime, 1.0f / 120.0f);
}

TEST_F(TimerTest, StallIsCappedAndClocksAdvanceByTheCapOnly)
{
    int32_t game = timestamp_game_clock(), unscaled = timestamp_unscaled_clock();
    advance_us(2'000'000);
    frametime_update();
    // The two-second stall is cut to the 0.25 s maximum, while the raw time keeps the full 2 s.
    // The clocks follow the capped value, so timers do not jump ahead after a stall.
    EXPECT_EQ(Frametime, 0.25f);
    EXPECT_FLOAT_EQ(Frametime_raw, 2.0f);
    EXPECT_EQ(timestamp_game_clock() - game, 250);
    EXPECT_EQ(timestamp_unscaled_clock() - unscaled, 250);
    EXPECT_TRUE(Sleeps.empty());
}

TEST_F(TimerTest, TimeScaleDividesTheGameButNotTheUnscaledClock)
{
    // The scale is a divisor: 100 ms of real time at scale 2 becomes 50 ms for the game and
    // unpaused clocks, and the unscaled clock gets all 100.
    frametime_set_scale(2.0f);
    int32_t game = timestamp_game_clock(), unscaled = timestamp_unscaled_clock(), unpaused = timestamp_unpaused_clock();
    advance_us(100'000);
    frametime_update();
    EXPECT_FLOAT_EQ(Frametime, 0.05f);
    EXPECT_EQ(timestamp_game_clock() - game, 50);
    EXPECT_EQ(timestamp_unpaused_clock() - unpaused, 50);
    EXPECT_EQ(timestamp_unscaled_clock() - unscaled, 100);
}

TEST_F(TimerTest, NonPositiveOrVanishingScaleIsIgnored)
{
    frametime_set_scale(4.0f);
    // NaN fails every ordered comparison, so a plain test for "less than or equal to zero" would
    // let it through. 1e-30 is positive but would blow a frame up beyond use.
    for (float bad : {0.0f, -1.0f, NAN, 1e-30f})
        frametime_set_scale(bad);
    EXPECT_EQ(frametime_get_scale(), 4.0f);
    advance_us(100'000);
    frametime_update();
    EXPECT_FLOAT_EQ(Frametime, 0.025f);

    // Written directly, as a console variable would, a zero scale still keeps time finite
    // and the clocks from leaping.
    Time_scale = 0.0f;
    int32_t game = timestamp_game_clock();
    advance_us(100'000);
    frametime_update();
    EXPECT_TRUE(std::isfinite(Frametime));
    EXPECT_EQ(timestamp_game_clock() - game, 100);
    // The variable is global, so the zero is not left for later tests.
    Time_scale = 1.0f;
}

TEST_F(TimerTest, UnlimitedHugeFrameNeverStepsTheClocksBack)
{
    // Lifts the maximum frame time, which would otherwise cut this frame down before it could
    // trouble the clocks.
    frametime_unlimit();
    frametime_set_scale(0.001f);   // 1000 times faster: a 2 s frame is 2000 s of game time
    int32_t game = timestamp_game_clock();
    advance_us(1'000'000'000);     // 1000 s: 1,000,000 s scaled, beyond half the clock's wrap
    frametime_update();
    int32_t step = timestamp_game_clock() - game;
    EXPECT_GT(step, 0);
    // A step of half the wrap or more would read as a step backwards, so one update has to stay
    // below that.
    EXPECT_LT(step, TIMESTAMP_HALF);
    frametime_restore_limits();
}

TEST_F(TimerTest, FramesPerSecondCountsOnlyEarlierFrames)
{
    frametime_reset();
    frametime_update();
    // No frame has been measured since the reset, so there is nothing to average yet.
    EXPECT_EQ(Frames_per_second, 0.0f);
    // Twenty frames of 20 ms are more than the 16 the ring holds, so both the average and the
    // range come from these frames alone.
    for (int i = 0; i < 20; i++) {
        advance_us(20'000);
        frametime_update();
    }
    EXPECT_NEAR(Frames_per_second, 50.0f, 0.01f);
    float lo, hi;
    EXPECT_EQ(frametime_ring_min_max(&lo, &hi), 16);
    EXPECT_FLOAT_EQ(lo, 0.02f);
    EXPECT_FLOAT_EQ(hi, 0.02f);
}

TEST_F(TimerTest, FrozenFramesMeasureNothingAndTheFrozenTimeIsNotCounted)
{
    int32_t game = timestamp_game_clock();
    frametime_freeze();
    advance_us(100'000);
    // A frozen update returns 1 and leaves the game clock where it was.
    EXPECT_EQ(frametime_update(), 1);
    EXPECT_EQ(timestamp_game_clock(), game);
    frametime_unfreeze();
    advance_us(30'000);
    frametime_update();
    // The 100 ms spent frozen are dropped, and only the 30 ms after the unfreeze count.
    EXPECT_FLOAT_EQ(Frametime, 0.03f);
}

// The room-mark frame counter: every frame step and every extra view count once, frozen or
// not; the animation memory's clock is the same counter.
struct FrameCounter : TimerTest {};
TEST_F(FrameCounter, EachFrameAndEachExtraViewAdvanceIt)
{
    // Equal addresses show that the two names share one variable, so neither can fall behind the
    // other.
    EXPECT_EQ(&view_frame_count, &Render_frame_number);
    const int32_t start = Render_frame_number;
    advance_us(20'000);
    frametime_update();
    advance_us(20'000);
    frametime_update();
    EXPECT_EQ(Render_frame_number, start + 2);
    frametime_next_view();
    EXPECT_EQ(Render_frame_number, start + 3);
    EXPECT_EQ(view_frame_count, start + 3);
    frametime_freeze();
    frametime_update();
    frametime_unfreeze();
    EXPECT_EQ(Render_frame_number, start + 4) << "a frozen frame is drawn all the same";
}

TEST_F(TimerTest, PauseStopsGameTimeButNotTheClocks)
{
    int before = Game_time_ms;
    int32_t game = timestamp_game_clock();
    frametime_pause();
    advance_us(50'000);
    EXPECT_EQ(frametime_update(), 1);
    EXPECT_EQ(Game_time_ms, before);
    // Unlike a freeze, a pause lets the timestamp clocks go on by the full 50 ms; just
    // Game_time_ms stands still.
    EXPECT_EQ(timestamp_game_clock() - game, 50);
    // Undone here so that the pause does not carry over into other tests.
    frametime_unpause();
}

TEST_F(TimerTest, BackwardCounterStepAddsNothing)
{
    int before = timer_get(1'000'000);
    Fake_ticks -= 50'000'000;   // five seconds back
    EXPECT_EQ(timer_get(1'000'000), before);
    advance_us(1'000);
    // After a backward step the timer counts on from the new, lower reading. Waiting for the
    // counter to regain its old value would stop time for five seconds.
    EXPECT_EQ(timer_get(1'000'000) - before, 1'000);
}

TEST_F(TimerTest, DaysOfUptimeDoNotOverflow)
{
    uint32_t before = static_cast<uint32_t>(timer_get(1'000'000));
    // Thirty days are 2.592e12 us, or 2.592e13 ticks. Multiplying those ticks by 1,000,000 before
    // dividing would exceed an int64.
    const int64_t thirty_days_us = 30LL * 86'400 * 1'000'000;
    advance_us(thirty_days_us);
    uint32_t after = static_cast<uint32_t>(timer_get(1'000'000));
    // The result wraps in 32 bits, but the unsigned difference still equals the elapsed time
    // modulo 2^32.
    EXPECT_EQ(after - before, static_cast<uint32_t>(thirty_days_us));
}

TEST_F(TimerTest, InactiveTimeIsForgottenOnReactivation)
{
    int before = timer_get(1000);
    advance_us(60'000'000);
    // Takes the current reading as the new starting point, so the 60 s before it never reach the
    // timer.
    timer_query_counter();
    EXPECT_EQ(timer_get(1000), before);
}

TEST_F(TimerTest, LimitsOrderedAndRestored)
{
    // Passed in the wrong order on purpose; the smaller value must become the minimum.
    frametime_set_limits(0.5f, 0.01f);
    float lo, hi;
    frametime_get_limits(&lo, &hi);
    EXPECT_EQ(lo, 0.01f);
    EXPECT_EQ(hi, 0.5f);
    frametime_unlimit();
    frametime_get_limits(&lo, nullptr);
    EXPECT_EQ(lo, 0.00001f);
    // Brings back the limits set above, not the defaults.
    frametime_restore_limits();
    frametime_get_limits(&lo, &hi);
    EXPECT_EQ(lo, 0.01f);
    EXPECT_EQ(hi, 0.5f);
}

TEST(TimerFormatTest, HoursMinutesSeconds)
{
    struct Case { int seconds; const char* text; };
    // Hours appear from 3600 seconds on, and minutes are padded only then. 36061 is 10 hours and
    // 61 seconds, so "10:01:01"; a negative time shows as zero.
    for (Case c : {Case{0, "0:00"}, Case{59, "0:59"}, Case{61, "1:01"}, Case{3599, "59:59"}, Case{3600, "1:00:00"},
                   Case{36061, "10:01:01"}, Case{-5, "0:00"}}) {
        char out[16];
        timer_format_hms(c.seconds, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.seconds;
    }
}

class TimestampTest : public testing::Test {
protected:
    void TearDown() override { timestamp_reset_clocks(); Timestamp_rand = Saved_rand; }
    // Saved when the fixture object is built, before the test body can replace the function, and
    // put back in TearDown.
    int (*Saved_rand)() = Timestamp_rand;
};

TEST_F(TimestampTest, DeadlineAcrossTheWrapElapsesOnTime)
{
    // Starts the clock 1000 ms before it wraps, so a deadline 1000 ms ahead is stored as exactly
    // 0, a smaller number than the clock. A plain comparison would call it elapsed at once.
    timestamp_reset_clocks(TIMESTAMP_WRAP - 1000);
    timestamp ts;
    timestamp_set(ts, 1000);
    EXPECT_EQ(ts.value, 0);
    EXPECT_FALSE(timestamp_elapsed(ts));
    timestamp_advance_clocks(999, 999);
    EXPECT_FALSE(timestamp_elapsed(ts));
    EXPECT_EQ(timestamp_time_left(ts), 1);
    timestamp_advance_clocks(1, 1);
    EXPECT_EQ(timestamp_game_clock(), 0);
    // The deadline counts as elapsed on the very millisecond it names, not one later.
    EXPECT_TRUE(timestamp_elapsed(ts));
    EXPECT_EQ(timestamp_time_left(ts), 0);
    timestamp_advance_clocks(500, 500);
    EXPECT_EQ(timestamp_time_since(ts), 500);
}

TEST_F(TimestampTest, PastDeadlineBeforeTheWrapReadsAsPast)
{
    timestamp_reset_clocks(100);
    timestamp ts;
    timestamp_set(ts, -300);
    // 100 - 300 is -200, which is stored wrapped as the top of the clock less 200. It still reads
    // as 300 ms in the past, although the number is far above the clock.
    EXPECT_EQ(ts.value, TIMESTAMP_WRAP - 200);
    EXPECT_TRUE(timestamp_elapsed(ts));
    EXPECT_EQ(timestamp_time_left(ts), -300);
}

TEST_F(TimestampTest, UnsetTimestamp)
{
    timestamp ts;
    timestamp_unscaled tu;
    timestamp_unpaused tp;
    EXPECT_FALSE(timestamp_elapsed(ts));
    EXPECT_FALSE(timestamp_valid(ts));
    // An unset timestamp reports a whole wrap as its time left and never counts as elapsed, so it
    // behaves as a deadline that does not come.
    EXPECT_EQ(timestamp_time_left(ts), TIMESTAMP_WRAP);
    EXPECT_EQ(timestamp_unscaled_time_left(tu), TIMESTAMP_WRAP);
    EXPECT_FALSE(timestamp_unpaused_elapsed(tp));
    // A delay of 0 is already due, which sets it apart from an unset timestamp.
    timestamp_set(ts, 0);
    EXPECT_TRUE(timestamp_elapsed(ts));
    timestamp_clear(ts);
    EXPECT_EQ(ts.value, -1);
}

TEST_F(TimestampTest, FreezeStopsGameAndUnscaledClocksOnly)
{
    timestamp ts;
    timestamp_unscaled tu;
    timestamp_unpaused tp;
    timestamp_set(ts, 100);
    timestamp_unscaled_set(tu, 100);
    timestamp_unpaused_set(tp, 100);
    timestamp_freeze();
    timestamp_advance_clocks(150, 150);
    EXPECT_FALSE(timestamp_elapsed(ts));
    EXPECT_FALSE(timestamp_unscaled_elapsed(tu));
    EXPECT_EQ(timestamp_time_left(ts), 100);
    EXPECT_TRUE(timestamp_unpaused_elapsed(tp));
    timestamp_thaw();
    // Frozen time is not made up afterwards: the full 100 ms still have to pass after the thaw.
    timestamp_advance_clocks(100, 100);
    EXPECT_TRUE(timestamp_elapsed(ts));
    EXPECT_TRUE(timestamp_unscaled_elapsed(tu));
}

// A fixed source of random numbers, which makes the chosen delays predictable.
int seven() { return 7; }

TEST_F(TimestampTest, RandomDelayWithReversedOrEmptyRangeUsesTheMinimum)
{
    Timestamp_rand = seven;
    timestamp_reset_clocks(1000);
    struct Case { int min, max, delay; };
    // Reversed or empty ranges give the minimum, avoiding a remainder by zero or by a negative
    // span. From 500 to 510 the 7 is simply added, and from 10 to 12 it wraps to 1. The span from
    // INT_MIN to INT_MAX does not fit in an int.
    for (Case c : {Case{500, 100, 500}, Case{500, 499, 500}, Case{500, 500, 500}, Case{500, 510, 507}, Case{10, 12, 11},
                   Case{INT_MIN, INT_MAX, INT_MIN + 7}}) {
        timestamp ts;
        timestamp_set_random(ts, c.min, c.max);
        timestamp expect;
        // The expected value goes through timestamp_set too, so wrapping and limits apply equally
        // to both sides.
        timestamp_set(expect, c.delay);
        EXPECT_EQ(ts.value, expect.value) << c.min << " " << c.max;
    }
}

TEST_F(TimestampTest, HugeDelaysStayOnTheirSideOfTheClock)
{
    timestamp ts;
    timestamp_set(ts, INT_MAX);
    EXPECT_FALSE(timestamp_elapsed(ts));
    // The delay is cut to one below half the wrap; anything longer would fall on the past side and
    // read as elapsed.
    EXPECT_EQ(timestamp_time_left(ts), TIMESTAMP_HALF - 1);
    timestamp_set(ts, INT_MIN);
    EXPECT_TRUE(timestamp_elapsed(ts));
    // The same near the top of the clock, where the other comparison decides.
    timestamp_reset_clocks(TIMESTAMP_WRAP - 1);
    timestamp_set(ts, INT_MAX);
    EXPECT_FALSE(timestamp_elapsed(ts));
    timestamp_set(ts, INT_MIN);
    EXPECT_TRUE(timestamp_elapsed(ts));
}

}  // namespace

namespace {

// A saved timestamp keeps the time it had left, whatever the clock reads when it is loaded.
class TimestampFileTest : public fs_fixture {};

TEST_F(TimestampFileTest, SavedAsTimeLeftAndReadBackOnAnotherClock)
{
    timestamp_reset_clocks(5000);
    timestamp ts, unset;
    timestamp_unscaled tu;
    timestamp_set(ts, 750);
    timestamp_unscaled_set(tu, -20);
    cfile f;
    file_init(&f);
    ASSERT_GE(file_open(&f, "timestamps.bin", FILE_WRITE), 0);
    // The three are written without any marker, so they must be read back in the same order and
    // with the same types.
    timestamp_write(ts, &f);
    timestamp_unscaled_write(tu, &f);
    timestamp_write(unset, &f);
    ASSERT_EQ(file_close(&f), 0);

    // Loading near the top of the clock makes the 750 ms cross the wrap, so the restored value is
    // 650 while the time left is unchanged.
    timestamp_reset_clocks(TIMESTAMP_WRAP - 100);
    file_init(&f);
    ASSERT_GE(file_open(&f, "timestamps.bin", FILE_READ), 0);
    timestamp back, back_unset;
    timestamp_unscaled back_u;
    timestamp_read(back, &f);
    timestamp_unscaled_read(back_u, &f);
    timestamp_read(back_unset, &f);
    file_close(&f);
    EXPECT_EQ(timestamp_time_left(back), 750);
    EXPECT_EQ(timestamp_unscaled_time_left(back_u), -20);
    // An unset timestamp is saved as the whole wrap and comes back unset, not elapsed.
    EXPECT_FALSE(timestamp_valid(back_unset));
    // The clocks are global, so they are not left near the wrap for whatever runs next.
    timestamp_reset_clocks();
}

}  // namespace
