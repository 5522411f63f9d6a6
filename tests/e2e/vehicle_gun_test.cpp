// The ground turret behind the demo's start as a player meets it: the use key seats the player at
// its four barrels, whose model then fills the bottom of the view; the mouse turns the aim, and
// holding the fire button works the barrels and their flashes. The real window is read back from
// outside and driven with keys and the mouse.
#include "edited_demo.h"
#include "level_window.h"

using e2e::pause_ms;

TEST(VehicleGunE2E, TheUseKeySeatsThePlayerAtTheGroundTurretWhichAimsAndFires)
{
    // The guards unarmed: a hit kicks the view.
    e2e::level_in_window level("turret", [](const e2e::edited_demo& demo) {
        demo.set("levels/demo.txt", e2e::unarmed_guards(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = window.grab();
    // The barrels sit below the middle of the view.
    const int x = before.width / 4, y = before.height * 5 / 8, w = before.width / 2, h = before.height - y;
    // The use key at the start, held for a few frames of a loaded machine: the trigger beside the
    // post seats the player on it.
    e2e::picture seated;
    const bool shown = window.hold_key_until(
        "e", [&](const e2e::picture& p) { return before.differs(p, x, y, w, h, 24) > 0.2; }, e2e::GAME_STATE_MS,
        &seated);
    seated.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_turret_seated.ppm");
    ASSERT_TRUE(shown) << "no turret below the view";
    e2e::picture rest;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &rest));
    // Seated and still for three tenths of the level's time: the view must stay.
    EXPECT_TRUE(e2e::wait_level_time(window, 3, e2e::GAME_STATE_MS)) << "the mission timer does not run";
    const e2e::picture seated_later = window.grab();
    const double still = rest.differs(seated_later, x, y, w, h, 24);
    EXPECT_LT(still, 0.05) << "the seated view moved by itself";
    // Holding the fire button: the barrels kick and flash.
    window.button(1, true);
    e2e::picture firing;
    window.wait_for([&](const e2e::picture& p) { return seated_later.differs(p, x, y, w, h, 24) > still + 0.01; },
                    e2e::GAME_STATE_MS, &firing);
    window.button(1, false);
    const double fired = firing.empty() ? 0.0 : seated_later.differs(firing, x, y, w, h, 24);
    if (!firing.empty()) firing.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_turret_firing.ppm");
    EXPECT_GT(fired, still + 0.01) << "firing changed nothing at the barrels";
    // The mouse turns the aim: the hall swings past.
    e2e::picture rested;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &rested));
    // Paced as a hand moves a mouse.
    for (int i = 0; i < 10; ++i) {
        window.pointer_by(40, 0);
        pause_ms(30);
    }
    e2e::picture turned;
    window.wait_for_change(rested, 0, 0, rested.width, rested.height / 2, 0.1, 24, e2e::GAME_STATE_MS, &turned);
    turned.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_turret_turned.ppm");
    EXPECT_GT(rested.differs(turned, 0, 0, rested.width, rested.height / 2, 24), 0.1) << "the aim did not turn";

    level.close();
}

TEST(VehicleGunE2E, HoldingTheSecondButtonAtTheTurretZoomsTheView)
{
    e2e::level_in_window level("turretzoom", [](const e2e::edited_demo& demo) {
        demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture before = window.grab();
    const int w = before.width, h = before.height;
    window.key("e", true);
    pause_ms(400);
    window.key("e", false);
    e2e::picture seated;
    ASSERT_TRUE(window.wait_for(
        [&](const e2e::picture& p) { return before.differs(p, w / 4, h * 5 / 8, w / 2, h * 3 / 8, 24) > 0.2; }, 20000,
        &seated))
        << "not seated at the turret";
    pause_ms(1500);
    const e2e::picture wide = window.grab();
    // The second button zooms in while held; the hall ahead grows to fill the view.
    window.button(3, true);
    pause_ms(1500);
    const e2e::picture zoomed = window.grab();
    window.button(3, false);
    wide.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_turret_wide.ppm");
    zoomed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_turret_zoomed.ppm");
    EXPECT_GT(wide.differs(zoomed, 0, 0, w, h / 2, 24), 0.3) << "the view did not narrow";
    level.close();
}
