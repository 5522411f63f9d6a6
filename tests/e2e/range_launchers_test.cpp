// The launchers in the firing range, seen and heard from outside: the grenade launcher the player
// starts with launches again every 1.4 s while the primary is held, its counter going down and
// the flying grenade's loop heard from the first; the secondary launches the slow grenade with its
// own sound. The stinger's primary alone fires a rocket and locks nothing; its secondary scans and
// locks onto a dummy ("lock scan", then "lock on").
#include "range_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace range;

namespace {

// The kit's tones for the rows these tests listen for (demo/weapons/*.txt).
constexpr double GRENADE_ALT_LAUNCH_HZ = 3640.0;
constexpr double PROJECTILE_LOOP_HZ = 3793.0;
constexpr double ROCKET_LAUNCH_HZ = 3952.0;
constexpr double LOCK_SCAN_HZ = 4118.0;
constexpr double LOCK_ON_HZ = 4291.0;

// Waits for the view to settle and returns it.
e2e::picture settled(e2e::game_window& window)
{
    e2e::picture p = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &p);
    return p;
}

}  // namespace

TEST(RangeLaunchersE2E, AHeldLauncherLaunchesEvery1400MsAndTheSecondaryHasItsOwnSound)
{
    range_run run("range_launcher");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture armed = settled(window);
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_launcher.ppm");
    // The launcher's clip count sits left of the shared counter area, in the same box.
    const area c = scaled(armed, 330, 28, 170, 52);

    // Held for 3.3 s of the game's time: launches at 0, 1.4 and 2.8 s; the counter shows the clip
    // gone down.
    const double held_from = run.heard_seconds();
    window.button(1, true);
    ASSERT_TRUE(run.play_on(held_from, 3.3));
    window.button(1, false);
    const double released_at = run.heard_seconds();
    ASSERT_TRUE(run.hear_on(released_at, 2.0));
    const e2e::picture after = settled(window);
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_launcher_after.ppm");
    EXPECT_GT(armed.differs(after, c.x, c.y, c.w, c.h, 40), 0.002) << "the counter did not go down";

    // The secondary: the slow grenade.
    const double alt_from = run.heard_seconds();
    window.key("Alt_L", true);
    ASSERT_TRUE(run.hear_on(alt_from, 0.3));
    window.key("Alt_L", false);
    ASSERT_TRUE(run.hear_on(alt_from, 2.0));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    // A blast over a flying grenade's loop can break it in two; launches are over a second apart.
    const std::vector<double> loops = tone_starts(mix, PROJECTILE_LOOP_HZ, held_from, alt_from, 0.5);
    std::string heard;
    for (double t : loops) heard += " " + std::to_string(t - held_from);
    ASSERT_EQ(loops.size(), 3u) << "fast grenades heard while the trigger was held:" << heard;
    expect_cadence(run, loops, 1.4, "fast grenades");
    EXPECT_TRUE(tone_starts(mix, GRENADE_ALT_LAUNCH_HZ, held_from, alt_from).empty())
        << "the primary played the secondary's sound";
    const std::vector<double> alt = tone_starts(mix, GRENADE_ALT_LAUNCH_HZ, alt_from, mix.seconds());
    EXPECT_EQ(alt.size(), 1u) << "\"Grenade Alt Launch\" for the secondary";
    EXPECT_TRUE(tone_starts(mix, PROJECTILE_LOOP_HZ, alt_from, mix.seconds()).empty())
        << "the slow grenade carries no loop";
}

TEST(RangeLaunchersE2E, TheStingersPrimaryAloneLocksNothingItsSecondaryLocksADummy)
{
    range_run run("range_stinger");
    lay_at_start(&run, "weapon_stinger");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    settled(window).save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_stinger.ppm");

    const double fire_from = run.heard_seconds();
    window.button(1, true);
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(fire_from, 2.5));

    const double scan_from = run.heard_seconds();
    window.tap("Alt_L");
    ASSERT_TRUE(run.hear_on(scan_from, 2.0));
    settled(window).save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_stinger_locked.ppm");
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_EQ(tone_starts(mix, ROCKET_LAUNCH_HZ, fire_from, scan_from).size(), 1u) << "\"Rocket Launch\"";
    EXPECT_TRUE(tone_starts(mix, LOCK_ON_HZ, fire_from, scan_from).empty()) << "a lock without a scan";
    EXPECT_TRUE(tone_starts(mix, LOCK_SCAN_HZ, fire_from, scan_from).empty());
    const std::vector<double> scan = tone_starts(mix, LOCK_SCAN_HZ, scan_from, mix.seconds());
    const std::vector<double> on = tone_starts(mix, LOCK_ON_HZ, scan_from, mix.seconds());
    ASSERT_FALSE(scan.empty()) << "\"lock scan\"";
    ASSERT_EQ(on.size(), 1u) << "\"lock on\"";
    EXPECT_GT(on[0], scan[0] + 0.2) << "the lock came before its delay";
}

// The anti-personnel launcher's primary fires a volley of five grenades and its secondary one of
// five satchels: the clip of 15 shows 10, then 5.
TEST(RangeLaunchersE2E, TheAntiPersonnelLauncherFiresVolleysOfFive)
{
    range_run run("range_anti_personnel");
    lay_at_start(&run, "weapon_anti_personnel");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    const e2e::picture armed = settled(window);
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_anti_personnel.ppm");
    const area c = scaled(armed, 330, 28, 170, 52);
    const struct {
        const char* what;
        bool mouse;
    } volleys[] = {{"grenades", true}, {"satchels", false}};
    e2e::picture before = armed;
    for (const auto& v : volleys) {
        const double from = run.heard_seconds();
        if (v.mouse) window.button(1, true);
        else window.key("Alt_L", true);
        ASSERT_TRUE(run.hear_on(from, 0.3));
        if (v.mouse) window.button(1, false);
        else window.key("Alt_L", false);
        ASSERT_TRUE(run.hear_on(from, 2.0));
        const e2e::picture after = settled(window);
        after.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_range_ap_") + v.what + ".ppm"));
        EXPECT_GT(before.differs(after, c.x, c.y, c.w, c.h, 40), 0.002) << "the counter did not change: " << v.what;
        before = after;
    }
    run.close();
}
