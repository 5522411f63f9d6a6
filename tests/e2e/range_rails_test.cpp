// The railgun in the firing range, seen and heard from outside: drawn, its loop sounds; one shot
// ("Rail Fire") passes the end wall and kills the dummy in the closet behind it ("Dummy Death"),
// where three pistol shots at the wall leave it standing; the second button opens the scope,
// which tints the view blue, and closes it again.
#include "range_run.h"

#include <gtest/gtest.h>

using namespace range;

namespace {

// The kit's tones for the rows these tests listen for (demo/weapons/railgun.txt, the sound kit).
constexpr double RAIL_FIRE_HZ = 6747.0;
constexpr double RAIL_LOOP_HZ = 7031.0;
constexpr double HANDGUN_FIRE_HZ = 1480.0;
constexpr double DUMMY_DEATH_HZ = 480.0;
constexpr double DUMMY_DEATH_S = 0.4;  // the sound's length

// The scope's tint: blue-green over the whole view. The rings: bright on it.
bool tinted(int r, int g, int b) { return b > r + 25 && g > r + 10; }
bool bright(int r, int g, int b) { return r > 95 && g > 120 && b > 120; }

}  // namespace

TEST(RangeRailsE2E, OneRailShotKillsTheDummyBehindTheEndWall)
{
    range_run run("range_rail_shot");
    lay_at_start(&run, "weapon_railgun");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture armed = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_rail_armed.ppm");
    const double from = run.heard_seconds();
    window.button(1, true);
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(from, 2.5));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_FALSE(tone_starts(mix, RAIL_LOOP_HZ, 0.0, from + 0.05).empty()) << "\"Rail Loop\" while the rail was drawn";
    const std::vector<double> shots = tone_starts(mix, RAIL_FIRE_HZ, from, mix.seconds());
    ASSERT_EQ(shots.size(), 1u) << "\"Rail Fire\" for one press";
    const std::vector<double> deaths = tone_starts(mix, DUMMY_DEATH_HZ, from, mix.seconds(), DUMMY_DEATH_S);
    ASSERT_EQ(deaths.size(), 1u) << "\"Dummy Death\": the dummy behind the end wall";
    EXPECT_GE(deaths[0], shots[0] - 0.05) << "the dummy died before the shot";
}

TEST(RangeRailsE2E, ThreePistolShotsAtTheEndWallLeaveTheDummyStanding)
{
    range_run run("range_rail_pistol");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    const e2e::picture start = window.grab();
    const area c = counter(start);
    window.tap("1");
    e2e::picture armed;
    ASSERT_TRUE(window.wait_for_change(start, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &armed))
        << "the pistol's counter did not come";
    // The counter's first change is the launcher's going; the pistol is drawn in the game's second
    // after it, and a view still on a busy machine may still be drawing it.
    ASSERT_TRUE(run.clock.wait(e2e::game_clock::now(), 1.5));
    const double from = run.heard_seconds();
    for (int shot = 0; shot < 3; ++shot) {
        const double at = run.heard_seconds();
        window.button(1, true);
        window.button(1, false);
        ASSERT_TRUE(run.play_on(at, 0.5));
    }
    ASSERT_TRUE(run.hear_on(run.heard_seconds(), 1.0));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_EQ(tone_starts(mix, HANDGUN_FIRE_HZ, from, mix.seconds()).size(), 3u) << "pistol shots heard";
    EXPECT_TRUE(tone_starts(mix, DUMMY_DEATH_HZ, from, mix.seconds()).empty()) << "the wall let a pistol round through";
}

TEST(RangeRailsE2E, TheScopeTintsTheViewAndClosesAgain)
{
    range_run run("range_rail_scope");
    lay_at_start(&run, "weapon_railgun");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture plain = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &plain);
    const int w = plain.width, h = plain.height;
    // The middle of the view, clear of the mask's corners.
    const auto middle_tinted = [&](const e2e::picture& p) { return p.count(w / 3, h / 3, w / 3, h / 3, tinted); };
    const int before = middle_tinted(plain);
    window.button(3, true);
    window.button(3, false);
    e2e::picture scoped;
    const bool opened = window.wait_for([&](const e2e::picture& p) { return middle_tinted(p) > w * h / 18; },
                                        e2e::GAME_STATE_MS, &scoped);
    scoped.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_rail_scope.ppm");
    EXPECT_TRUE(opened) << "no blue tint: " << middle_tinted(scoped) << " of " << w * h / 9 << ", before "
                        << before;
    EXPECT_LT(before, w * h / 90) << "the range itself is tinted";
    // The dummy in the closet, straight ahead behind the end wall, shows as rings about the
    // centre once they have grown (the reticle alone is a few dozen pixels).
    const auto ring_pixels = [&](const e2e::picture& p) { return p.count(w / 2 - 60, h / 2 - 60, 120, 120, bright); };
    e2e::picture rings;
    const bool ringed = window.wait_for([&](const e2e::picture& p) { return ring_pixels(p) > 200; }, e2e::GAME_STATE_MS,
                                        &rings);
    rings.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_rail_rings.ppm");
    EXPECT_TRUE(ringed) << "no rings through the end wall: " << ring_pixels(rings);
    window.button(3, true);
    window.button(3, false);
    e2e::picture closed;
    EXPECT_TRUE(window.wait_for([&](const e2e::picture& p) { return middle_tinted(p) < w * h / 90; },
                                e2e::GAME_STATE_MS, &closed))
        << "the scope did not close";
    run.close();
}
