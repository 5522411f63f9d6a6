// The bullet guns in the firing range, seen and heard from outside: the sniper rifle's scope
// darkens the sides of the view and a second press gives the view back; a held sniper trigger
// fires every two seconds; the shotgun's shells go every 0.3 s and a phosphor shell once a
// press; the silenced SMG's tail follows the release; the needle gun fires once a press; and
// every one of them can be drawn in turn.
#include "range_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace range;

namespace {

// The kit's tones for the rows these tests listen for (demo/weapons/*.txt).
constexpr double SNIPER_FIRE_HZ = 4471.0;
constexpr double NEEDLE_FIRE_HZ = 4659.0;
constexpr double SMG_RELEASE_HZ = 4855.0;
constexpr double SHOTGUN_FIRE_1_HZ = 5059.0;
constexpr double SHOTGUN_FIRE_2_HZ = 5271.0;

// The mean brightness of a band down the left side of the view, between the HUD rows.
double left_side_brightness(const e2e::picture& p)
{
    const e2e::picture::rgb m = p.mean(2, p.height / 4, p.width / 16, p.height / 2);
    return (m.r + m.g + m.b) / 3.0;
}

// The level with the gun lying at the start, opened, and the gun drawn and still.
void open_with(range_run* run, const char* item, e2e::picture* armed)
{
    lay_at_start(run, item);
    ASSERT_NO_FATAL_FAILURE(run->open());
    *armed = run->window.grab();
    run->window.wait_until_still(e2e::GAME_STATE_MS, armed);
}

// Holds a button for the seconds of the mix given, then lets it go and hears `after` more.
// Holds a button for seconds of the game's time, and lets the mix run on after the release; up is
// the mix's time at the release. The hold waits on the game's clock alone: a mix that falls behind
// on a busy machine would stretch a hold timed by it past the gun's next round.
void hold_button(range_run* run, int button, double seconds, double after, double* up = nullptr)
{
    const double from = run->heard_seconds();
    run->window.button(button, true);
    ASSERT_TRUE(run->clock.wait(run->mix_start + from, seconds));
    const double released = run->heard_seconds();
    run->window.button(button, false);
    if (up) *up = released;
    ASSERT_TRUE(run->hear_on(released, after));
}

}  // namespace

TEST(RangeBulletGunsE2E, TheSniperScopeDarkensTheSidesAndASecondPressGivesTheViewBack)
{
    range_run run("range_sniper_scope");
    e2e::picture armed;
    ASSERT_NO_FATAL_FAILURE(open_with(&run, "weapon_sniper_rifle", &armed));
    e2e::game_window& window = run.window;
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_sniper_armed.ppm");
    const double open_sides = left_side_brightness(armed);
    ASSERT_GT(open_sides, 20.0) << "the range's wall is not lit at the side";

    window.button(3, true);
    window.button(3, false);
    e2e::picture zoomed;
    const bool dark = window.wait_for([&](const e2e::picture& p) { return left_side_brightness(p) < open_sides * 0.6; },
                                      e2e::GAME_STATE_MS, &zoomed);
    zoomed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_sniper_zoomed.ppm");
    ASSERT_TRUE(dark) << "the side margins did not darken: " << left_side_brightness(zoomed) << " against "
                      << open_sides << "; " << run.game.err();

    window.button(3, true);
    window.button(3, false);
    e2e::picture back;
    const bool restored = window.wait_for(
        [&](const e2e::picture& p) { return std::abs(left_side_brightness(p) - open_sides) < open_sides * 0.1; },
        e2e::GAME_STATE_MS, &back);
    back.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_sniper_back.ppm");
    EXPECT_TRUE(restored) << "the view did not come back: " << left_side_brightness(back);
    run.close();
}

TEST(RangeBulletGunsE2E, AHeldSniperTriggerFiresTwiceTwoSecondsApart)
{
    range_run run("range_sniper_fire");
    e2e::picture armed;
    ASSERT_NO_FATAL_FAILURE(open_with(&run, "weapon_sniper_rifle", &armed));
    const double from = run.heard_seconds();
    double up = 0;
    ASSERT_NO_FATAL_FAILURE(hold_button(&run, 1, 3.0, 0.5, &up));
    run.close();
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> shots = tone_starts(mix, SNIPER_FIRE_HZ, from, mix.seconds());
    ASSERT_EQ(shots.size(), 2u) << "\"Sniper Fire\" heard through a hold of " << run.played(from, up)
                                << " s of the game's time";
    expect_cadence(run, shots, 2.0, "\"Sniper Fire\"");
}

TEST(RangeBulletGunsE2E, TheShotgunsShellsEveryThirdOfASecondAndAPhosphorShellOnce)
{
    range_run run("range_shotgun");
    e2e::picture armed;
    ASSERT_NO_FATAL_FAILURE(open_with(&run, "weapon_shotgun", &armed));
    // A shell every 300 ms through a second's hold; one phosphor shell through half a second's,
    // under its 1400 ms rhythm.
    const double primary_from = run.heard_seconds();
    double primary_up = 0;
    ASSERT_NO_FATAL_FAILURE(hold_button(&run, 1, 1.0, 0.6, &primary_up));
    const double secondary_from = run.heard_seconds();
    double secondary_up = 0;
    ASSERT_NO_FATAL_FAILURE(hold_button(&run, 3, 0.5, 0.6, &secondary_up));
    run.close();
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> shells = tone_starts(mix, SHOTGUN_FIRE_2_HZ, primary_from, secondary_from);
    expect_held_fire(run, shells, 0.3, primary_from, primary_up, "\"Shotgun Fire 2\"");
    EXPECT_TRUE(tone_starts(mix, SHOTGUN_FIRE_1_HZ, primary_from, secondary_from).empty()) << "no phosphor shell";
    const std::vector<double> phosphor = tone_starts(mix, SHOTGUN_FIRE_1_HZ, secondary_from, mix.seconds());
    EXPECT_EQ(phosphor.size(), 1u) << "\"Shotgun Fire 1\" through a hold of " << run.played(secondary_from, secondary_up)
                                   << " s of the game's time";
}

TEST(RangeBulletGunsE2E, TheSilencedSmgsTailFollowsTheRelease)
{
    range_run run("range_smg");
    e2e::picture armed;
    ASSERT_NO_FATAL_FAILURE(open_with(&run, "weapon_silenced_smg", &armed));
    const double from = run.heard_seconds();
    run.window.button(1, true);
    ASSERT_TRUE(run.hear_on(from, 1.0));
    const double released = run.heard_seconds();
    run.window.button(1, false);
    ASSERT_TRUE(run.hear_on(released, 1.0));
    run.close();
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_TRUE(tone_starts(mix, SMG_RELEASE_HZ, from, released - 0.1).empty()) << "a tail while firing";
    const std::vector<double> tail = tone_starts(mix, SMG_RELEASE_HZ, from, mix.seconds());
    ASSERT_EQ(tail.size(), 1u) << "\"SMG Release\"";
    EXPECT_GT(tail[0], released - 0.1);
}

TEST(RangeBulletGunsE2E, TheNeedleGunFiresOnceAPress)
{
    range_run run("range_needle");
    e2e::picture armed;
    ASSERT_NO_FATAL_FAILURE(open_with(&run, "weapon_needle_gun", &armed));
    const double first_from = run.heard_seconds();
    ASSERT_NO_FATAL_FAILURE(hold_button(&run, 1, 1.5, 0.3));
    const double second_from = run.heard_seconds();
    ASSERT_NO_FATAL_FAILURE(hold_button(&run, 1, 0.5, 0.5));
    run.close();
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_EQ(tone_starts(mix, NEEDLE_FIRE_HZ, first_from, second_from).size(), 1u) << "a held trigger";
    EXPECT_EQ(tone_starts(mix, NEEDLE_FIRE_HZ, second_from, mix.seconds()).size(), 1u) << "the next press";
}

// All four lie at the start; the strip steps to each carried gun in turn, more turns than there
// are guns, and the game draws every one (a gun without its first-person files would stop it).
TEST(RangeBulletGunsE2E, EveryBulletGunPickedUpCanBeDrawnInTurn)
{
    range_run run("range_bullet_draw");
    std::string level = e2e::read_file(run.demo.source / "levels" / "range.txt");
    for (const char* item : {"weapon_sniper_rifle", "weapon_needle_gun", "weapon_silenced_smg", "weapon_shotgun"})
        level += std::string("item \"") + item + "\" 0 0.1 0.3 heading 0\n";
    run.demo.set("levels/range.txt", level);
    ASSERT_NO_FATAL_FAILURE(run.open());
    ASSERT_NO_FATAL_FAILURE(draw_each_in_turn(&run, 7, "range_bullet"));
    run.close();
}
