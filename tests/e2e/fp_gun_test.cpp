// The first-person gun as a player meets it in the demo level: the level begins with the best gun
// the player carries (the grenade launcher) drawn at the lower right of the view, the number keys
// change the gun held there, and firing the pistol kicks it back. The real window is read back from outside and driven with keys and the mouse.
#include "edited_demo.h"
#include "level_window.h"

TEST(FpGunTest, TheDrawnPistolShowsAndFiringKicksIt)
{
    // The HUD off and a still hall: a guard's hit lights a damage indicator at the right edge,
    // where the gun is held, and falling shards of the window would cross it.
    e2e::level_in_window level("fpgun", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "hud_off\r\nlevel demo\r\n");
        demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const e2e::picture start = window.grab();
    // The gun is held at the lower right, below the spinning fan.
    const int x = start.width * 5 / 8, y = start.height * 5 / 8, w = start.width - x, h = start.height - y;
    // "1" chooses the pistol, "7" the launcher again, "1" the pistol. The held gun's idle sway
    // alone changes about 6 % of the corner; a change of gun, 20 %. A loaded machine may take a
    // while over the switch.
    const auto choose = [&](const char* key, const e2e::picture& from) {
        window.tap(key);
        e2e::picture now;
        const bool changed = window.wait_for(
            [&](const e2e::picture& p) { return from.differs(p, x, y, w, h, 24) > 0.12; }, e2e::GAME_STATE_MS, &now);
        // The draw settles.
        return changed && window.wait_until_still(e2e::GAME_STATE_MS, &now) ? now : e2e::picture{};
    };
    const e2e::picture pistol = choose("1", start);
    ASSERT_FALSE(pistol.empty()) << "the pistol did not replace the gun held at the start";
    const e2e::picture launcher = choose("7", pistol);
    ASSERT_FALSE(launcher.empty()) << "the launcher did not replace the pistol";
    const e2e::picture armed = choose("1", launcher);
    ASSERT_FALSE(armed.empty()) << "the pistol did not come back";
    start.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_start.ppm");
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_armed.ppm");
    // A shot: the recoil lifts the gun for a quarter second; read-backs while the button is held
    // catch it.
    window.button(1, true);
    e2e::picture fired;
    window.wait_for([&](const e2e::picture& p) { return armed.differs(p, x, y, w, h, 24) > 0.01; },
                    e2e::GAME_STATE_MS, &fired);
    window.button(1, false);
    const double kicked = fired.empty() ? 0.0 : armed.differs(fired, x, y, w, h, 24);
    if (!fired.empty()) fired.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_fpgun_fired.ppm");
    EXPECT_GT(kicked, 0.01) << "firing changed nothing where the gun is held";

    level.close();
}
