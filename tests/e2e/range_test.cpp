// The firing range as a player meets it, seen and heard from outside: the pistol fires one shot
// a press however long the trigger is held (one "Handgun Fire" tone in the
// mix, one change of the HUD counter), the next press fires again; "." opens the weapon strip at
// the top of the view with its own tone, and it closes by itself about three seconds later with
// another, or slides with its scroll tone and takes fire as the choice with its select tone. A
// guard holds its pistol in its hand. The automatic guns picked up are drawn in turn; a held machine
// pistol fires every round with its release after, a tap a third of a second; the heavy gun's loop
// runs while held.
#include "range_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

using namespace range;

namespace {

// The kit's tones for the rows these tests listen for (demo/weapons/*.txt).
constexpr double HANDGUN_FIRE_HZ = 1480.0;
constexpr double STRIP_ON_HZ = 2000.0;
constexpr double STRIP_OFF_HZ = 2200.0;
constexpr double STRIP_SELECT_HZ = 2400.0;
constexpr double STRIP_SCROLL_HZ = 3500.0;
constexpr double MP_FIRE_RIGHT_HZ = 324.0;
constexpr double MP_RELEASE_HZ = 379.0;
constexpr double HMG_LOOP_HZ = 545.0;
constexpr double HMG_RELEASE_HZ = 817.0;

}  // namespace

TEST(RangeE2E, AHeldTriggerFiresOnceAndTheNextPressAgain)
{
    range_run run("range_fire");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    // The level begins with the best gun carried, the launcher; "1" draws the pistol, whose
    // counter replaces the launcher's.
    const e2e::picture start = window.grab();
    const area c = counter(start);
    window.tap("1");
    e2e::picture armed;
    ASSERT_TRUE(window.wait_for_change(start, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &armed))
        << "the pistol's counter did not come";
    window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_armed.ppm");
    // Held at the lower right, at rest between shots: its blue-grey slide against the brown floor.
    EXPECT_GT(armed.count(armed.width * 5 / 8, armed.height * 3 / 4, armed.width * 3 / 8, armed.height / 4, blue_grey),
              400)
        << "no pistol in the view";

    // Held for two seconds: the counter changes and then holds still, and one shot is heard.
    const double first_from = run.heard_seconds();
    window.button(1, true);
    e2e::picture fired;
    const bool changed = window.wait_for_change(armed, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &fired);
    ASSERT_TRUE(run.hear_on(first_from, 2.0));
    e2e::picture held;
    window.wait_until_still(e2e::GAME_STATE_MS, &held);
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(first_from, 2.5));
    EXPECT_TRUE(changed) << "a shot did not change the counter";
    held.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_held.ppm");
    const e2e::picture after_first = window.grab();

    // A second press, after the release.
    const double second_from = run.heard_seconds();
    window.button(1, true);
    e2e::picture again;
    const bool changed_again =
        window.wait_for_change(after_first, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &again);
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(second_from, 1.5));
    EXPECT_TRUE(changed_again) << "the second press did not change the counter";
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> first = tone_starts(mix, HANDGUN_FIRE_HZ, first_from, second_from);
    const std::vector<double> second = tone_starts(mix, HANDGUN_FIRE_HZ, second_from, mix.seconds());
    EXPECT_EQ(first.size(), 1u) << "shots heard while the trigger was held";
    EXPECT_EQ(second.size(), 1u) << "shots heard for the second press";
}

TEST(RangeE2E, PeriodOpensTheStripWhichClosesByItselfAboutThreeSecondsLater)
{
    range_run run("range_strip");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    const e2e::picture before = window.grab();
    const area s = strip(before);
    const double from = run.heard_seconds();
    window.tap("period");
    e2e::picture open;
    const bool shown = window.wait_for_change(before, s.x, s.y, s.w, s.h, 0.01, 40, e2e::GAME_STATE_MS, &open);
    open.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_strip.ppm");
    EXPECT_TRUE(shown) << "no strip at the top of the view";
    // Gone again, with the view as it was.
    e2e::picture closed;
    const bool gone = window.wait_for([&](const e2e::picture& p) { return before.differs(p, s.x, s.y, s.w, s.h, 40) < 0.005; },
                                      e2e::GAME_STATE_MS, &closed);
    EXPECT_TRUE(gone) << "the strip did not close";
    ASSERT_TRUE(run.hear_on(from, 6.0));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> on = tone_starts(mix, STRIP_ON_HZ, from, mix.seconds());
    const std::vector<double> off = tone_starts(mix, STRIP_OFF_HZ, from, mix.seconds());
    ASSERT_EQ(on.size(), 1u) << "\"HUD Weapon Display On\" heard";
    ASSERT_EQ(off.size(), 1u) << "\"HUD Weapon Display Off\" heard";
    EXPECT_NEAR(off[0] - on[0], 3.0, 0.5) << "the strip's time open";
}

// The press that opens the strip also slides it to the next weapon (the launcher) with the scroll
// tone, then fire confirms it with the select tone: the strip closes, the launcher's counter
// replaces the pistol's, and the confirming press fires nothing. A second press would slide again
// once the first slide is done, back to the pistol, or be taken into the slide still running:
// which one depends only on how fast the machine is.
TEST(RangeE2E, TheStripSlidesWithItsToneAndFireConfirmsTheChoice)
{
    range_run run("range_confirm");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    const e2e::picture start = window.grab();
    const area c = counter(start), s = strip(start);
    window.tap("1");
    e2e::picture pistol;
    ASSERT_TRUE(window.wait_for_change(start, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &pistol));
    window.wait_until_still(e2e::GAME_STATE_MS, &pistol);
    const double from = run.heard_seconds();
    window.tap("period");
    e2e::picture open;
    ASSERT_TRUE(window.wait_for_change(pistol, s.x, s.y, s.w, s.h, 0.01, 40, e2e::GAME_STATE_MS, &open));
    window.wait_until_still(e2e::GAME_STATE_MS, &open);
    window.button(1, true);
    e2e::picture chosen;
    const bool changed = window.wait_for_change(pistol, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &chosen);
    window.button(1, false);
    EXPECT_TRUE(changed) << "the counter did not change to the launcher's";
    const bool closed = window.wait_for(
        [&](const e2e::picture& p) { return pistol.differs(p, s.x, s.y, s.w, s.h, 40) < 0.005; }, e2e::GAME_STATE_MS,
        &chosen);
    EXPECT_TRUE(closed) << "the strip stayed open";
    ASSERT_TRUE(run.hear_on(run.heard_seconds(), 1.0));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    EXPECT_EQ(tone_starts(mix, STRIP_ON_HZ, from, mix.seconds()).size(), 1u) << "\"HUD Weapon Display On\"";
    EXPECT_EQ(tone_starts(mix, STRIP_SCROLL_HZ, from, mix.seconds()).size(), 1u) << "\"HUD Weapon Display Scroll\"";
    EXPECT_EQ(tone_starts(mix, STRIP_SELECT_HZ, from, mix.seconds()).size(), 1u) << "\"HUD Weapon Display Select\"";
    EXPECT_TRUE(tone_starts(mix, HANDGUN_FIRE_HZ, from, mix.seconds()).empty()) << "the confirming press fired";
}

TEST(RangeE2E, AGuardHoldsItsPistolInItsHand)
{
    // A guard a few steps ahead of the start, left of the line of fire, and a dummy right of it,
    // of the same body with no gun; the view's own gun is hidden and the range's guns lying about
    // are taken away. The pistol's slide is the only blue-grey thing about either of them.
    range_run run("range_holder");
    std::string level = e2e::read_file(run.demo.source / "levels" / "range.txt");
    level = std::regex_replace(level, std::regex("\n(entity|item) [^\n]*"), "");
    level += "entity \"guard\" -0.9 1 4 heading 180 name armed gun glock band 30 0 ai 1\n"
             "entity \"dummy\" 0.9 1 4 heading 180 name bare\n";
    run.demo.set("levels/range.txt", level);
    run.demo.set("gamestart.txt", "hud_off\r\nhide_fpgun\r\nlevel range\r\n");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::picture seen;
    // The guard sees the player and draws its gun.
    const bool held = run.window.wait_for(
        [&](const e2e::picture& p) { return p.count(0, 0, p.width / 2, p.height, blue_grey) > 12; }, e2e::GAME_STATE_MS,
        &seen);
    seen.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_holder.ppm");
    EXPECT_TRUE(held) << "no pistol in the guard's hand: " << seen.count(0, 0, seen.width / 2, seen.height, blue_grey);
    EXPECT_LT(seen.count(seen.width / 2, 0, seen.width / 2, seen.height, blue_grey), 4) << "blue-grey about the dummy";
    // Frames later the pistol is still drawn, and so is everything else: drawing a carried gun
    // leaves the object pass's mesh queue as it found it.
    e2e::pause_ms(2000);
    const e2e::picture later = run.window.grab();
    later.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_range_holder_later.ppm");
    EXPECT_GT(later.count(0, 0, later.width / 2, later.height, blue_grey), 12) << "the held pistol went out";
    run.close();
}

// The automatic guns lie where the player starts, two machine pistols among them for the pair;
// the strip then steps to each carried gun in turn (open, one slide, fire to take it) through more
// turns than there are guns, and the game draws every one.
TEST(RangeE2E, EveryAutomaticGunPickedUpCanBeDrawnInTurn)
{
    range_run run("range_automatic_draw");
    std::string level = e2e::read_file(run.demo.source / "levels" / "range.txt");
    for (const char* item : {"weapon_mp", "weapon_mp", "weapon_nano_mp", "weapon_nano_mp", "weapon_hmg"})
        level += std::string("item \"") + item + "\" 0 0.1 0.3 heading 0\n";
    run.demo.set("levels/range.txt", level);
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    for (int turn = 0; turn < 8; ++turn) {
        const e2e::picture before = window.grab();
        const area s = strip(before);
        window.tap("period");
        e2e::picture open;
        ASSERT_TRUE(window.wait_for_change(before, s.x, s.y, s.w, s.h, 0.01, 40, e2e::GAME_STATE_MS, &open))
            << "turn " << turn << ": no strip; " << run.game.err();
        window.tap("period");
        window.wait_until_still(e2e::GAME_STATE_MS, &open);
        window.button(1, true);
        window.button(1, false);
        e2e::picture drawn;
        const bool closed = window.wait_for(
            [&](const e2e::picture& p) { return open.differs(p, s.x, s.y, s.w, s.h, 40) > 0.01; }, e2e::GAME_STATE_MS,
            &drawn);
        ASSERT_TRUE(closed) << "turn " << turn << ": the strip stayed; " << run.game.err();
        window.wait_until_still(e2e::GAME_STATE_MS, &drawn);
        drawn.save_ppm(e2e::fs::temp_directory_path() / ("zq2_e2e_range_draw_" + std::to_string(turn) + ".ppm"));
        ASSERT_TRUE(run.game.running()) << "turn " << turn << ": " << run.game.err();
    }
    run.close();
}


// Held, the machine pistol keeps firing: the counter changes again and again, a shot is heard
// every round, and "MP Release" follows the release. A tap still fires for a third of a second.
TEST(RangeE2E, AHeldMachinePistolKeepsFiringAndATapFiresAThirdOfASecond)
{
    range_run run("range_mp");
    lay_at_start(&run, "weapon_mp");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture armed = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    const area c = counter(armed);

    const double held_from = run.heard_seconds();
    window.button(1, true);
    int changes = 0;
    e2e::picture last = armed;
    for (int i = 0; i < 3; ++i) {
        e2e::picture next;
        if (window.wait_for_change(last, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &next)) ++changes;
        last = next;
    }
    ASSERT_TRUE(run.play_on(held_from, 1.5));
    const double released_at = run.heard_seconds();
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(released_at, 1.0));
    EXPECT_EQ(changes, 3) << "the counter stopped while the trigger was held";

    const double tap_from = run.heard_seconds();
    window.button(1, true);
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(tap_from, 1.5));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<double> held = tone_starts(mix, MP_FIRE_RIGHT_HZ, held_from, tap_from);
    const std::vector<double> held_release = tone_starts(mix, MP_RELEASE_HZ, held_from, tap_from);
    // A round every 150 ms of the game's time through a hold of 1.5 s or more.
    expect_held_fire(run, held, 0.15, held_from, released_at, "the held machine pistol");
    ASSERT_EQ(held_release.size(), 1u) << "\"MP Release\" after the hold";
    EXPECT_GT(held_release[0], held.back()) << "the release came before the last round";
    EXPECT_GT(held_release[0], released_at - 0.1) << "the release came while the trigger was held";

    const std::vector<double> tap = tone_starts(mix, MP_FIRE_RIGHT_HZ, tap_from, mix.seconds());
    const std::vector<double> tap_release = tone_starts(mix, MP_RELEASE_HZ, tap_from, mix.seconds());
    // Rounds land on frames and each re-arms the 150 ms timer: on a busy machine the third can fall
    // past the burst, whose length is checked below.
    ASSERT_GE(tap.size(), 2u) << "rounds heard for a tap";
    ASSERT_EQ(tap_release.size(), 1u) << "\"MP Release\" after the tap";
    EXPECT_GE(tap_release[0] - tap[0], 0.333 - 0.04) << "the tap's burst";
}

// The heavy machine gun's loop runs while the trigger is held and "HMG2 Release" follows it.
TEST(RangeE2E, TheHeavyMachineGunsLoopRunsWhileHeldAndItsReleaseFollows)
{
    range_run run("range_hmg");
    lay_at_start(&run, "weapon_hmg");
    ASSERT_NO_FATAL_FAILURE(run.open());
    e2e::game_window& window = run.window;
    e2e::picture armed = window.grab();
    window.wait_until_still(e2e::GAME_STATE_MS, &armed);
    const double from = run.heard_seconds();
    window.button(1, true);
    ASSERT_TRUE(run.hear_on(from, 1.5));
    const double released_at = run.heard_seconds();
    window.button(1, false);
    ASSERT_TRUE(run.hear_on(released_at, 1.5));
    run.close();

    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const std::vector<bool> loop = tone_windows(mix, HMG_LOOP_HZ, from + 0.2, released_at - 0.1);
    const long on = std::count(loop.begin(), loop.end(), true);
    EXPECT_GT(on, static_cast<long>(loop.size()) / 2) << "\"HMG2 Loop\" heard in " << on << " of " << loop.size();
    const std::vector<double> release = tone_starts(mix, HMG_RELEASE_HZ, from, mix.seconds());
    ASSERT_EQ(release.size(), 1u) << "\"HMG2 Release\"";
    EXPECT_GT(release[0], released_at - 0.1) << "the release came while the trigger was held";
}
