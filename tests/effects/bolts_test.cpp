// Lightning bolts: strikes start at most one arc and always re-arm, fixed offsets neither drift nor
// jitter, the switch lets live arcs finish, a missing end object stops strikes, bolts of undrawn
// rooms wait, the pause keeps the points, one inner point sits at t = 1/3, and the points per arc
// of a file are clamped; the level emitter's fields map onto the bolt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/timer.h"
#include "effects/bolt.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "world/level_scripting.h"
#include "world/room.h"

namespace {

// Both the triangle hook and the line hook add to this count, so a test that measures one render
// sets it back to zero just before it.
int Pieces = 0;
// Filled by the triangle hook alone, in call order. Lines are counted but leave no colour here.
std::vector<uint32_t> Piece_colours;

// Inside the tests the plain name Bolts means this fixture, which is why the level's own array of
// bolts is written ::Bolts there.
struct Bolts : ::testing::Test {
    void SetUp() override
    {
        Bolts_enabled = true;
        // Matches the 50 ms by which the tests advance the clocks, so arc lives, which fall by
        // Frametime, and strike timers run at the same pace.
        Frametime = 0.05f;
        timestamp_reset_clocks();
        // Taken before the hooks are replaced. TearDown puts the saved set back, or later tests in
        // the same program would go on drawing into these recorders.
        saved = Gr_3d_outputs;
        saved_renderer = gr_screen.renderer;
        gr_screen.renderer = GR_RENDERER_D3D;
        Pieces = 0;
        Piece_colours.clear();
        Gr_3d_outputs.batch_begin = [](uint32_t, int32_t, int32_t) { return true; };
        // The hooks capture nothing, so what they record lives in the globals above and not in the
        // fixture.
        Gr_3d_outputs.batch_add_indexed = [](const vector3*, const float*, const float*, uint32_t c) {
            ++Pieces;
            Piece_colours.push_back(c);
        };
        Gr_3d_outputs.batch_add_lines = [](const vector3*, const vector3*, uint32_t) { ++Pieces; };
        Gr_3d_outputs.batch_end = [] {};
    }
    void TearDown() override
    {
        Gr_3d_outputs = saved;
        gr_screen.renderer = saved_renderer;
        bolts_level_unload();
        Bolts_enabled = true;
    }

    // Minimum and maximum are equal for both interval and life, which leaves nothing to chance in
    // the timing. The start jitter has length 1 and the end jitter length 2, the numbers that the
    // offset and drift checks rest on.
    static bolt_description arc_description(float interval, float life, int32_t flags = 0, int32_t points = 5)
    {
        bolt_description d{};
        d.start_point = {0, 3, 0};
        d.end_point = {0, 0, 0};
        d.start_jitter = {1, 0, 0};
        d.end_jitter = {0, 0, 2};
        d.width = 0.2f;
        d.interval_min = d.interval_max = interval;
        d.life_min = d.life_max = life;
        d.points_per_arc = points;
        d.flags = flags;
        d.bitmap = 3;
        d.colour = {200, 100, 50, 255};
        return d;
    }
    static int live_arcs(const bolt& b)
    {
        int n = 0;
        for (const bolt_arc& a : b.arcs) n += a.life > 0.0f;
        return n;
    }

    // Zeroed for every test, because gtest builds a new fixture object each time.
    bolt b{};
    gr_3d_outputs saved;
    int32_t saved_renderer = 0;
};

TEST_F(Bolts, EachStrikeStartsOneArcAndAFullSetStartsNoneButReArms)
{
    // A life of 10 s keeps arcs from ending during the test, and the flag makes the construction
    // itself strike once.
    bolt_description d = arc_description(0.5f, 10.0f, BOLT_FLAG_STRIKE_AT_ONCE);
    bolt_construct(&b, -1, -1, &d, true);
    EXPECT_EQ(live_arcs(b), 1);
    // One arc from the construction and three from these strikes fill all four places.
    for (int k = 0; k < 3; ++k) bolt_strike(&b);
    EXPECT_EQ(live_arcs(b), 4);
    // Cleared first, so a valid timer afterwards can only come from the fifth strike, the one that
    // finds no free arc.
    timestamp_clear(b.strike_timer);
    const float lives[4] = {b.arcs[0].life, b.arcs[1].life, b.arcs[2].life, b.arcs[3].life};
    bolt_strike(&b);
    EXPECT_TRUE(timestamp_valid(b.strike_timer));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(b.arcs[k].life, lives[k]);
    // Intervals longer than lives: the timer lets one arc live at a time.
    bolt quick{};
    // No strike at once here, so the first arc waits for the timer. At 50 ms a frame an arc lives
    // about 6 frames and strikes come about 10 frames apart.
    bolt_description q = arc_description(0.5f, 0.3f);
    bolt_construct(&quick, -1, -1, &q, true);
    EXPECT_EQ(live_arcs(quick), 0);
    int most = 0;
    for (int frame = 0; frame < 100; ++frame) {
        timestamp_advance_clocks(50, 50);
        bolt_frame(&quick);
        most = std::max(most, live_arcs(quick));
    }
    // Exactly 1 shows two things: the timer did strike within the 5 s, and two arcs never
    // overlapped.
    EXPECT_EQ(most, 1);
}

TEST_F(Bolts, FixedEndsLeaveAlongTheirJitterVectorsWithoutDrift)
{
    bolt_description d = arc_description(1.0f, 1.0f, BOLT_FLAG_FIXED_START | BOLT_FLAG_FIXED_END);
    bolt_construct(&b, -1, -1, &d, true);
    bolt_strike(&b);
    const bolt_arc& a = b.arcs[0];
    EXPECT_EQ(a.start_offset.x, 1.0f);
    EXPECT_EQ(a.end_offset.z, 2.0f);
    EXPECT_EQ(vector_length(&a.start_drift), 0.0f);
    EXPECT_EQ(vector_length(&a.end_drift), 0.0f);
    // The frame works out the control points from ends and offsets: start (0,3,0) + (1,0,0) gives
    // (1,3,0), and end (0,0,0) + (0,0,2) gives z = 2.
    bolt_frame(&b);
    EXPECT_FLOAT_EQ(a.control[0].x, 1.0f);
    EXPECT_FLOAT_EQ(a.control[0].y, 3.0f);
    EXPECT_FLOAT_EQ(a.control[1].z, 2.0f);
    // Free ends throw their offsets within the jitter length and drift at half to all of it.
    bolt loose{};
    bolt_description l = arc_description(1.0f, 1.0f);
    bolt_construct(&loose, -1, -1, &l, true);
    bolt_strike(&loose);
    const bolt_arc& f = loose.arcs[0];
    // The start jitter has length 1, which bounds the offset. The end jitter has length 2, so its
    // drift lies between 1 and 2; the odd decimals allow for rounding.
    EXPECT_LE(vector_length(&f.start_offset), 1.0001f);
    EXPECT_GE(vector_length(&f.end_drift), 0.9999f);
    EXPECT_LE(vector_length(&f.end_drift), 2.0001f);
}

TEST_F(Bolts, SwitchedOffLiveArcsFinishAndNoNewOnesStart)
{
    // The life of 0.2 s is used up in about four frames, while an interval of 0.05 s would bring a
    // new strike nearly every frame if the switch were on.
    bolt_description d = arc_description(0.05f, 0.2f, BOLT_FLAG_STRIKE_AT_ONCE);
    bolt_construct(&b, -1, -1, &d, true);
    ASSERT_EQ(live_arcs(b), 1);
    Bolts_enabled = false;
    for (int frame = 0; frame < 10; ++frame) {
        timestamp_advance_clocks(50, 50);
        bolt_frame(&b);
    }
    EXPECT_EQ(live_arcs(b), 0);
    // An end object that does not exist stops strikes too.
    Bolts_enabled = true;
    bolt lonely{};
    // No object has this uid, whereas -1 means that no object is asked for. The description still
    // says to strike at once, so the construction's own strike is covered too.
    bolt_construct(&lonely, -1, 123456, &d, true);
    EXPECT_EQ(live_arcs(lonely), 0);
    bolt_strike(&lonely);
    EXPECT_EQ(live_arcs(lonely), 0);
}

TEST_F(Bolts, BoltsInRoomsNotDrawnThisFrameWait)
{
    g_room room{};
    bolt_description d = arc_description(1.0f, 1.0f, BOLT_FLAG_STRIKE_AT_ONCE);
    Level_bolt_emitter_count = 1;
    bolt_construct(&::Bolts[0], -1, -1, &d, true);
    ::Bolts[0].room = &room;
    const float life = ::Bolts[0].arcs[0].life;
    // A stamp one frame behind marks the room as not drawn now, so the arc's life must stay
    // exactly as it was.
    room.frame_stamp = Render_frame_number - 1;
    bolt_frame_all();
    EXPECT_EQ(::Bolts[0].arcs[0].life, life);
    room.frame_stamp = Render_frame_number;
    bolt_frame_all();
    EXPECT_FLOAT_EQ(::Bolts[0].arcs[0].life, life - Frametime);
    // The bolt still points at the local room, so the count goes back to zero before that room
    // goes out of scope.
    Level_bolt_emitter_count = 0;
}

TEST_F(Bolts, OneInnerPointSitsAtAThirdAndThePauseKeepsThePoints)
{
    bolt_description d = arc_description(1.0f, 1.0f, BOLT_FLAG_STRIKE_AT_ONCE | 0x18, 2);
    d.point_jitter = 0.0f;
    d.start_jitter = d.end_jitter = {0, 0, 0};
    bolt_construct(&b, -1, -1, &d, true);
    bolt_frame(&b);
    const vector3 eye = {5, 1, 0};
    bolt_render(&b, &eye);
    // Two points per arc leave one inner point. At t = 1/3 the two controls at the start weigh
    // 8/27 + 12/27 = 20/27 and those at the end have y 0, which gives 3 x 20/27 = 20/9.
    ASSERT_EQ(b.arcs[0].point_count, 1);
    // The inner control points sit on the ends (no jitter): at t = 1/3 the curve is at y 3 x 20/27.
    EXPECT_NEAR(b.arcs[0].points[0].y, 20.0f / 9.0f, 1e-5f);
    EXPECT_EQ(Pieces, 4);  // two pieces, two triangles each
    // Jitter is switched on just before the pause, so a point worked out afresh while paused would
    // leave 20/9.
    b.point_jitter = 0.5f;
    gameplay_pause(0);
    Pieces = 0;
    Piece_colours.clear();
    bolt_render(&b, &eye);
    gameplay_unpause(true);
    EXPECT_NEAR(b.arcs[0].points[0].y, 20.0f / 9.0f, 1e-5f);
    // Checked before indexing. The packed colour holds alpha, blue, green and red from the high
    // byte down: FF, 19 (25), 32 (50), 64 (100).
    ASSERT_EQ(Piece_colours.size(), 4u);
    // Brightness 0.5 while paused: 200 -> 100, 100 -> 50, 50 -> 25, alpha kept.
    EXPECT_EQ(Piece_colours[0], 0xFF193264u);
}

TEST_F(Bolts, PointsPerArcAreClampedToTheStorage)
{
    // The inner count is the points less one, held between 0 and 128: 12 gives 11, 129 gives 128,
    // 200 is cut to 128, and 0 or -7 gives 0.
    struct clamp_case {
        int32_t points;
        int32_t inner;
    } cases[] = {{0, 0}, {-7, 0}, {1, 0}, {12, 11}, {129, 128}, {200, 128}};
    for (const clamp_case& c : cases) {
        bolt_description d = arc_description(1.0f, 1.0f, 0, c.points);
        bolt_construct(&b, -1, -1, &d, true);
        // Looks at the last of the four arcs before any strike, so the construction must have set
        // the count on it already.
        EXPECT_EQ(b.arcs[3].point_count, c.inner) << c.points;
    }
}

TEST_F(Bolts, TheLevelEmitterBecomesItsBolt)
{
    // An empty list makes the copied emitter take place 0, which is where the checks look.
    Level_bolt_emitter_count = 0;
    level_bolt_emitter e{};
    e.uid = 77;
    e.target_uid = -1;
    e.position = {1, 2, 3};
    e.direction = {0, -2, 0};
    e.values[0] = 0.3f;
    e.values[1] = 0.1f;
    e.values[2] = 0.5f;
    e.value_4 = 9;
    e.range_1[0] = 0.2f, e.range_1[1] = 0.6f;
    e.range_2[0] = 0.1f, e.range_2[1] = 0.4f;
    e.value_5 = BOLT_FLAG_ADDITIVE;
    e.on = true;
    ASSERT_TRUE(level_copy_bolt_emitter(&e));
    // With a target uid of -1 the end comes from the direction: y is 2 - 2 = 0.
    bolt_emitter_retarget(&Level_bolt_emitters[0]);
    const bolt& made = ::Bolts[0];
    EXPECT_TRUE(made.constructed);
    EXPECT_TRUE(made.enabled);
    EXPECT_EQ(made.uid, 77);
    EXPECT_FLOAT_EQ(made.end_point.y, 0.0f);  // position + direction in world space
    EXPECT_FLOAT_EQ(made.width, 0.3f);
    EXPECT_FLOAT_EQ(made.point_jitter, 0.1f);
    EXPECT_FLOAT_EQ(made.start_jitter_length, 0.5f);
    // The start jitter stands at right angles to the direction, and its length comes from
    // values[2].
    EXPECT_FLOAT_EQ(vector_dot(&made.start_jitter, &e.direction), 0.0f);
    EXPECT_EQ(made.arcs[0].point_count, 8);
    EXPECT_FLOAT_EQ(made.interval_max, 0.6f);
    EXPECT_FLOAT_EQ(made.life_min, 0.1f);
    EXPECT_EQ(made.bitmap, -1);  // no bitmap named: plain lines
    EXPECT_EQ(bolt_of_emitter(&Level_bolt_emitters[0]), &::Bolts[0]);
    Level_bolt_emitter_count = 0;
}

TEST(BoltSegments, TheStripWidensAcrossTheEyeAndZeroVectorsFallBack)
{
    // The eye looks along z and the strip runs along y, so its width of 2 spreads along x, 1 to
    // each side.
    const vector3 eye = {0, 0, -10}, point = {0, 0, 0}, along = {0, 1, 0};
    vector3 a, b;
    bolt_segment_build(&eye, &a, &b, &along, &point, 2.0f);
    EXPECT_NEAR(std::fabs(a.x), 1.0f, 1e-6f);
    EXPECT_NEAR(a.x, -b.x, 1e-6f);
    const vector3 none = {0, 0, 0};
    // Eye and point coincide and the direction is zero, so there is no sideways vector to work
    // out; the result must still be finite numbers.
    bolt_segment_build(&point, &a, &b, &none, &point, 2.0f);
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z));
}

}  // namespace
