// The range's two-mode guns as a player meets them, heard from outside: the pair of pistols fires
// the right one on the primary and the left one on the secondary, one shot a press each, heard on
// their sides; a held assault rifle primary fires one three-round burst and its release note, the
// HUD counter then holding still, and a held secondary keeps firing until it is let go; the
// combined rifle's primary tap fires its rifle and ends in the release note, its secondary
// launches a grenade with its own sound.
#include "range_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace range;

namespace {

// The kit's tones for the rows these tests listen for (demo/weapons/*.txt).
constexpr double HANDGUN_FIRE_HZ = 1480.0;
constexpr double ASSAULT_FIRE_HZ = 5493.0;
constexpr double ASSAULT_RELEASE_HZ = 5723.0;
constexpr double NICW_FIRE_HZ = 5964.0;
constexpr double NICW_ALTFIRE_HZ = 6214.0;

// The tone's power in one channel of the mix between two times (Goertzel's filter).
double tone_power(const e2e::sound_track& mix, double hz, double from, double to, int channel)
{
    if (mix.rate <= 0 || channel >= mix.channels) return 0.0;
    const double w = 2.0 * 3.14159265358979 * hz / mix.rate;
    const size_t frames = mix.samples.size() / static_cast<size_t>(mix.channels);
    const size_t a = static_cast<size_t>(std::max(0.0, from) * mix.rate);
    const size_t b = std::min(frames, static_cast<size_t>(to * mix.rate));
    double s1 = 0, s2 = 0;
    for (size_t i = a; i < b; ++i) {
        const double s0 = mix.samples[i * mix.channels + channel] + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1, s1 = s0;
    }
    return s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
}

// The HUD's ammo boxes of a rifle, the clip's count left of the reserve's.
area rifle_counter(const e2e::picture& p) { return scaled(p, 340, 28, 160, 52); }

// Presses a mouse button (1 primary, 3 secondary) for held seconds of the mix, then waits for
// after seconds more: the mix times of the press and of the release.
struct pressed {
    double from, up;
};
pressed press(range_run* run, int button, double held, double after)
{
    const double from = run->heard_seconds();
    run->window.button(button, true);
    EXPECT_TRUE(run->play_on(from, held));
    const double up = run->heard_seconds();
    run->window.button(button, false);
    EXPECT_TRUE(run->hear_on(up, after));
    return {from, up};
}

}  // namespace

// Two pistols picked up make the pair: the primary fires the right pistol and the secondary the
// left, one "Handgun Fire" a press however long it is held, louder on the pistol's side.
TEST(RangeTwoModeE2E, ThePairFiresHandByHandHeardOnItsSides)
{
    range_run run("range_dual");
    lay_at_start(&run, "weapon_glock");
    lay_at_start(&run, "weapon_glock");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::picture armed = run.window.grab();
    run.window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_dual.ppm");
    const double right_from = press(&run, 1, 1.0, 0.5).from;
    const double left_from = press(&run, 3, 1.0, 0.5).from;
    const double end = run.heard_seconds();
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    ASSERT_EQ(mix.channels, 2);
    EXPECT_EQ(tone_starts(mix, HANDGUN_FIRE_HZ, right_from, left_from).size(), 1u) << "shots of the held primary";
    EXPECT_EQ(tone_starts(mix, HANDGUN_FIRE_HZ, left_from, end).size(), 1u) << "shots of the held secondary";
    const double right_l = tone_power(mix, HANDGUN_FIRE_HZ, right_from, left_from, 0);
    const double right_r = tone_power(mix, HANDGUN_FIRE_HZ, right_from, left_from, 1);
    const double left_l = tone_power(mix, HANDGUN_FIRE_HZ, left_from, end, 0);
    const double left_r = tone_power(mix, HANDGUN_FIRE_HZ, left_from, end, 1);
    EXPECT_GT(right_r, right_l * 1.5) << "the primary's shot is heard on the right";
    EXPECT_GT(left_l, left_r * 1.5) << "the secondary's shot is heard on the left";
}

// A held primary fires one burst: three "Assault Fire" rounds, then "Assault Release", and the
// HUD counter holds still for the rest of the hold. A held secondary fires until it is let go.
TEST(RangeTwoModeE2E, TheAssaultRifleFiresOneBurstAPressAndAutomaticWhileHeld)
{
    range_run run("range_assault");
    lay_at_start(&run, "weapon_assault");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture armed = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    const area c = rifle_counter(armed);

    const double burst_from = run.heard_seconds();
    window.button(1, true);
    e2e::picture fired;
    const bool changed = window.wait_for_change(armed, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &fired);
    ASSERT_TRUE(run.hear_on(burst_from, 1.0));
    e2e::picture settled = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &settled);
    e2e::picture later;
    const bool changed_later = window.wait_for_change(settled, c.x, c.y, c.w, c.h, 0.002, 40, 1500, &later);
    const double burst_up = run.heard_seconds();
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(burst_up, 0.5));
    EXPECT_TRUE(changed) << "the burst did not change the counter";
    EXPECT_FALSE(changed_later) << "the counter kept changing after the burst";

    const pressed automatic_press = press(&run, 3, 1.6, 1.0);
    const double auto_from = automatic_press.from, auto_up = automatic_press.up;
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> burst = tone_starts(mix, ASSAULT_FIRE_HZ, burst_from, auto_from);
    const std::vector<double> burst_release = tone_starts(mix, ASSAULT_RELEASE_HZ, burst_from, auto_from);
    ASSERT_EQ(burst_release.size(), 1u) << "\"Assault Release\" after the burst";
    // Rounds 150 ms apart in a burst of 400 ms: the third lands by 300 ms and up to two frames
    // more, so frames of 50 ms leave it to the burst's end.
    const double frame = run.longest_frame(burst_from, burst_release[0]);
    ASSERT_GE(burst.size(), 0.3 + 2 * frame < 0.4 - MIX_SLACK ? 3u : 2u)
        << "rounds heard for a held primary, frames up to " << frame << " s";
    ASSERT_LE(burst.size(), 3u) << "rounds heard for a held primary";
    expect_cadence(run, burst, 0.15, "the burst");
    EXPECT_GT(burst_release[0], burst.back()) << "the release came before the last round";
    EXPECT_LT(burst_release[0], burst_up) << "the burst's release waited for the control";

    const std::vector<double> automatic = tone_starts(mix, ASSAULT_FIRE_HZ, auto_from, mix.seconds());
    const std::vector<double> auto_release = tone_starts(mix, ASSAULT_RELEASE_HZ, auto_from, mix.seconds());
    expect_held_fire(run, automatic, 0.15, auto_from, auto_up, "the held secondary");
    ASSERT_EQ(auto_release.size(), 1u) << "\"Assault Release\" after the hold";
    EXPECT_GT(auto_release[0], auto_up - 0.1) << "the automatic fire ended while the control was held";
    EXPECT_GT(auto_release[0], automatic.back());
}

// The combined rifle: a primary tap plays "NICW Fire" for its burst and then "Assault Release";
// a secondary tap launches a grenade with "NICW AltFire", and the rifle stays quiet.
TEST(RangeTwoModeE2E, TheCombinedRiflesTwoWeaponsAreHeard)
{
    range_run run("range_oicw");
    lay_at_start(&run, "weapon_oicw");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::picture armed = run.window.grab();
    run.window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    const double rifle_from = press(&run, 1, 0.05, 1.0).from;
    const double launcher_from = press(&run, 3, 0.05, 1.5).from;
    e2e::picture after = run.window.grab();
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_oicw.ppm");
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> rifle = tone_starts(mix, NICW_FIRE_HZ, rifle_from, launcher_from);
    const std::vector<double> release = tone_starts(mix, ASSAULT_RELEASE_HZ, rifle_from, launcher_from);
    // Rounds land on frames and each re-arms the 150 ms timer, so on a busy machine the third may
    // fall past the 333 ms burst.
    ASSERT_GE(rifle.size(), 2u) << "rounds of a tap: its 333 ms burst";
    ASSERT_LE(rifle.size(), 3u) << "rounds of a tap: its 333 ms burst";
    ASSERT_EQ(release.size(), 1u) << "\"Assault Release\" after the tap";
    EXPECT_GT(release[0], rifle.back());
    EXPECT_EQ(tone_starts(mix, NICW_ALTFIRE_HZ, rifle_from, launcher_from).size(), 0u);
    EXPECT_EQ(tone_starts(mix, NICW_ALTFIRE_HZ, launcher_from, mix.seconds()).size(), 1u) << "\"NICW AltFire\"";
    EXPECT_TRUE(tone_starts(mix, NICW_FIRE_HZ, launcher_from, mix.seconds()).empty()) << "the rifle fired";
}
