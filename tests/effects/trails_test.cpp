// Trails: the table, the spacing of the particles a moving head drops, the first step, the
// release of stopped trails, the fade and the pool's limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/timer.h"
#include "effects/trails.h"
#include "graphics/gr_detail.h"

namespace {

// Steps particle trails by hand and checks their bookkeeping. Before each test the fixture loads
// this two-type table, empties the pool, switches trails on and sets a short frame time. A test
// starts a trail by type index, keeps the returned slot number, moves the head and calls
// trail_frame, which emits, ages and releases. Results are read from the global trail array and
// from the segments linked behind each trail. Pool, table and Frametime are shared globals, so
// each test depends on that setup.
const char* const Table =
    "#Trails\n"
    "$Name: \"smoke\"\n$Bitmap: \"glograd.tga\"\n$Radius: 0.2\n$Particle Lifetime: 0.5\n"
    "$Particles Per Meter: 4\n$Additive: false\n"
    "$Name: \"None\"\n$Bitmap: \"glograd.tga\"\n$Radius: 0.1\n$Particle Lifetime: 0.5\n"
    "$Particles Per Meter: 0\n$Additive: true\n"
    "#End\n";

// The fixture shares its name with the global trail array, so the tests must write ::Trails to
// reach the array.
struct Trails : ::testing::Test {
    void SetUp() override
    {
        trail_tbl_load_text(Table);
        trail_pool_init();
        gr_detail_set(GR_DETAIL_PARTICLE_TRAILS, 1);
        // At 0.01 s a frame, a particle with the table's 0.5 s lifetime outlasts the few frames a
        // test runs, unless the test raises this.
        Frametime = 0.01f;
    }
    void TearDown() override { trail_pool_init(); }

    // Follows the trail_next links from first_segment. The walk is bounded by segment_count, so it
    // needs no end mark and returns an empty list for a trail without particles.
    static std::vector<vector3> particles(int32_t slot)
    {
        std::vector<vector3> out;
        const trail& t = ::Trails[slot];
        int32_t i = t.first_segment;
        for (int32_t k = 0; k < t.segment_count; ++k, i = Trail_segments[i].trail_next)
            out.push_back(Trail_segments[i].position);
        return out;
    }
    // Setting the position only places the head; the particles appear in the trail_frame that
    // follows, which also steps the other running trails.
    static void move_to(int32_t slot, float x)
    {
        const vector3 at = {x, 1, 0};
        trail_set_position(slot, &at);
        trail_frame();
    }
};

TEST_F(Trails, TheTableKeepsEightTypesAndFindsThemInAnyCase)
{
    EXPECT_EQ(Trail_type_count, 2);
    EXPECT_EQ(trail_type_find("SMOKE"), 0);
    EXPECT_EQ(trail_type_find("none"), 1);
    EXPECT_EQ(trail_type_find("fire"), -1);
    EXPECT_TRUE(Trail_types[1].additive);
    std::string many = "#Trails\n";
    for (int i = 0; i < 10; ++i)
        many += "$Name: \"t" + std::to_string(i) +
                "\"\n$Bitmap: \"x.tga\"\n$Radius: 1\n$Particle Lifetime: 1\n$Particles Per Meter: 1\n$Additive: no\n";
    trail_tbl_load_text((many + "#End\n").c_str());
    // Ten types were offered and t0 to t7 kept. Finding t7 at index 7 also shows that a load
    // replaces the earlier table instead of adding to it.
    EXPECT_EQ(Trail_type_count, TRAIL_TYPE_MAX);
    EXPECT_EQ(trail_type_find("t7"), 7);
    EXPECT_EQ(trail_type_find("t8"), -1);
}

TEST_F(Trails, AMovingHeadDropsParticlesEvenlyAndCarriesTheRest)
{
    // Four particles per metre means one per 0.25. At 0.1 a frame the head has covered 0.4, 0.8,
    // 1.2, 1.6, 2.0, 2.4 and 2.8 spacings, and the running totals 0, 1, 1, 2, 2, 2, 3 are these
    // rounded to the nearest, so the remainder has to carry over between frames.
    const struct {
        float per_frame;
        std::vector<int32_t> emitted;  // particles added by each later frame
    } rows[] = {{1.0f, {4, 4, 4}}, {0.1f, {0, 1, 0, 1, 0, 0, 1}}, {0.5f, {2, 2}}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.per_frame);
        trail_pool_init();
        const vector3 start = {0, 1, 0};
        const int32_t slot = trail_start(0, &start);
        ASSERT_EQ(slot, 0);
        trail_frame();
        // The first step drops one particle at the head, wherever it is.
        ASSERT_EQ(::Trails[slot].segment_count, 1);
        EXPECT_FLOAT_EQ(particles(slot)[0].x, 0.0f);
        float x = 0.0f;
        for (int32_t n : r.emitted) {
            // The difference equals the emission only because nothing dies meanwhile: the longest
            // row lasts 8 frames, or 0.08 s.
            const int32_t before = ::Trails[slot].segment_count;
            x += r.per_frame;
            move_to(slot, x);
            EXPECT_EQ(::Trails[slot].segment_count - before, n) << "at " << x;
        }
        // Every particle after the first lies on the quarter-metre grid from the start.
        for (const vector3& p : particles(slot)) EXPECT_NEAR(std::fmod(p.x + 1e-4f, 0.25f), 0.0f, 1e-3f) << p.x;
    }
}

TEST_F(Trails, AStoppedTrailDrawsOnUntilItsLastParticleDiesThenFreesItsSlot)
{
    const vector3 at = {0, 1, 0};
    const int32_t slot = trail_start(0, &at);
    trail_frame();
    move_to(slot, 1.0f);
    trail_stop(slot);
    // Two frames of 0.3 s straddle the 0.5 s lifetime: after the first the 1 + 4 particles are
    // still alive, after the second they are all past it, and that same frame frees the slot.
    Frametime = 0.3f;
    trail_frame();
    EXPECT_EQ(::Trails[slot].flags & TRAIL_IN_USE, TRAIL_IN_USE);
    EXPECT_EQ(::Trails[slot].segment_count, 5) << "no emission after the stop, nothing aged out yet";
    trail_frame();
    EXPECT_EQ(::Trails[slot].flags, 0u);
    EXPECT_EQ(trail_running_count(), 0);
    EXPECT_EQ(trail_free_segment_count(), TRAIL_SEGMENT_MAX);
    EXPECT_EQ(trail_start(0, &at), slot) << "the slot is free for reuse";
}

TEST_F(Trails, AlphaFadesFromFullToNothingOverTheLifetime)
{
    EXPECT_EQ(trail_particle_alpha(0.0f, 0.5f), 255);
    // Half the lifetime leaves 255 x 0.5 = 127.5, which comes out as 128.
    EXPECT_EQ(trail_particle_alpha(0.25f, 0.5f), 128);
    EXPECT_LT(trail_particle_alpha(0.5f, 0.5f), 1) << "skipped at the lifetime";
    // A lifetime of 0 counts as already over, whatever the age.
    EXPECT_LT(trail_particle_alpha(0.1f, 0.0f), 1);
}

TEST_F(Trails, StartIsRefusedWhenSwitchedOffOrFull)
{
    const vector3 at = {0, 0, 0};
    gr_detail_set(GR_DETAIL_PARTICLE_TRAILS, 0);
    EXPECT_EQ(trail_start(0, &at), -1);
    trail_set_position(-1, &at);  // what a caller holding -1 does later: nothing
    trail_stop(-1);
    gr_detail_set(GR_DETAIL_PARTICLE_TRAILS, 1);
    // Slots are handed out in order from 0, which also shows that the refused start above took
    // none.
    for (int32_t i = 0; i < TRAIL_MAX; ++i) EXPECT_EQ(trail_start(0, &at), i);
    EXPECT_EQ(trail_start(0, &at), -1);
    EXPECT_EQ(trail_start(5, &at), -1) << "no such type";
}

TEST_F(Trails, SpacingZeroAndATeleportingHeadStayBounded)
{
    const vector3 at = {0, 1, 0};
    const int32_t flat = trail_start(1, &at);
    trail_frame();
    move_to(flat, 50.0f);
    EXPECT_EQ(::Trails[flat].segment_count, 1) << "a type with no spacing emits only its first particle";
    const int32_t far = trail_start(0, &at);
    trail_frame();
    move_to(far, 1e6f);
    EXPECT_EQ(trail_free_segment_count(), 0);
    // A jump of a million units at four per metre asks for about four million particles. Emission
    // ends when the pool is empty, and the one segment missing here is held by the other trail.
    EXPECT_EQ(::Trails[far].segment_count, TRAIL_SEGMENT_MAX - 1);
}

TEST_F(Trails, ADryPoolNeverFreesARunningTrailsSlot)
{
    const vector3 at = {0, 1, 0};
    const int32_t hog = trail_start(0, &at);
    trail_frame();
    move_to(hog, 1e6f);  // takes every particle
    // A start needs a free slot but no free particle, so it succeeds on an empty pool.
    const int32_t starved = trail_start(0, &at);
    trail_frame();
    EXPECT_EQ(::Trails[starved].segment_count, 0);
    EXPECT_EQ(::Trails[starved].flags & TRAIL_IN_USE, TRAIL_IN_USE) << "its owner still holds the number";
    trail_stop(starved);
    // The stop alone is not what the test checks: the slot is seen free after the next frame.
    trail_frame();
    EXPECT_EQ(::Trails[starved].flags, 0u) << "once stopped, an empty trail lets go";
}

}  // namespace
