// Guards as a player meets them in copies of the demo levels: one standing out of sight in the
// store hears the player's pistol shot through the walls and comes up the corridor into view;
// one blown apart by a shell of the yard's tank leaves pink chunks of itself on the floor; one
// shot on a dais drops its pistol on the dais, not into it. The real window is read back from
// outside and driven with keys and the mouse.
#include "edited_demo.h"
#include "level_window.h"

#include <regex>

using e2e::pause_ms;

namespace {

// Pixels of a rectangle in the gib chunks' raw pink: green over red between 0.4 and 0.7 and blue
// about as strong as green, and bright: neither blood on the floor, nor skin or uniform.
int flesh_pixels(const e2e::picture& p, int x0, int y0, int w, int h)
{
    return p.count(x0, y0, w, h, [](double r, double g, double b) {
        return r >= 100 && g > 0.4 * r && g < 0.7 * r && b > 0.85 * g && b < 1.15 * g;
    });
}

}  // namespace

TEST(HeardShotE2E, AGuardOutOfSightHearsTheShotAndComesIntoView)
{
    e2e::level_in_window level("heardshot", [](const e2e::edited_demo& demo) {
        // Nothing else that moves by itself: no desk fan, steam vent or falling rocks.
        std::string text = e2e::without_guards(e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
        // In the store's west corner: the store wall hides it from the start and the start from it.
        text += "entity \"guard\" -4 1 23 heading 180 name listener gun glock band 30 10 ai 1\n";
        demo.set("levels/demo.txt", text);
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    window.tap("1");  // the pistol
    // The corridor door ahead has swung open: six seconds of the game's own time.
    ASSERT_TRUE(e2e::wait_level_time(window, 60, 120000)) << "the level's clock stood still";
    const e2e::picture before = window.grab();
    const int w = before.width, h = before.height;
    // The corridor's far end through the open door ahead: where a guard coming up it shows.
    const int x = w * 44 / 100, y = h * 43 / 100, rw = w * 12 / 100, rh = h * 13 / 100;
    // Unheard, nobody comes.
    ASSERT_TRUE(e2e::wait_level_time(window, 50, 120000)) << "the level's clock stood still";
    const e2e::picture quiet = window.grab();
    EXPECT_LT(before.differs(quiet, x, y, rw, rh, 24), 0.01) << "something came without a shot";
    // One shot, aimed high at the hall's north wall beside the door.
    for (int i = 0; i < 5; ++i) {
        window.pointer_by(-30, -30);
        pause_ms(30);
    }
    pause_ms(300);
    window.button(1, true);
    pause_ms(120);
    window.button(1, false);
    pause_ms(300);
    for (int i = 0; i < 5; ++i) {
        window.pointer_by(30, 30);
        pause_ms(30);
    }
    pause_ms(500);
    const e2e::picture aimed_back = window.grab();
    e2e::picture came;
    const bool seen = window.wait_for(
        [&](const e2e::picture& p) { return aimed_back.differs(p, x, y, rw, rh, 24) > 0.02; }, 40000, &came);
    came.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_heard_shot_came.ppm");
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_heard_shot_before.ppm");
    EXPECT_TRUE(seen) << "the store's guard never came into view: " << aimed_back.differs(came, x, y, rw, rh, 24);
    level.close();
}

TEST(BlastGibsE2E, AGuardHitByTheTankCannonLeavesChunksOnTheFloor)
{
    // In the vehicle yard with nobody else about.
    e2e::level_in_window level("gibs", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "level yard\r\n");
        std::string yard = std::regex_replace(e2e::read_file(demo.source / "levels" / "yard.txt"),
                                              std::regex("\nentity [^\n]*"), "");
        yard = std::regex_replace(yard, std::regex("pitch=-10,20"), "pitch=0,20");
        yard = std::regex_replace(yard, std::regex("\nstart [^\n]*"), "\nstart -4.5 0.1 -13.5 heading 0");
        // The cannon sits left of the seat: two guards stand across the shell's way.
        yard += "entity \"guard\" -5.9 1 -5 heading 180 name target_1 ai 0\n";
        yard += "entity \"guard\" -6.7 1 -3.5 heading 180 name target_2 ai 0\n";
        demo.set("levels/yard.txt", yard);
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    window.key("e", true);
    pause_ms(400);
    window.key("e", false);
    pause_ms(3000);  // seated, the cannon loaded
    const e2e::picture before = window.grab();
    const int w = before.width, h = before.height;
    const int before_flesh = flesh_pixels(before, 0, h / 3, w, h * 2 / 3);
    // The second button fires the cannon; the chunks fly, fall and roll for a few seconds.
    window.button(3, true);
    pause_ms(300);
    window.button(3, false);
    int most = 0;
    e2e::picture flying;
    for (int i = 0; i < 30; ++i) {
        pause_ms(100);
        e2e::picture p = window.grab();
        const int n = flesh_pixels(p, 0, h / 3, w, h * 2 / 3);
        if (n > most || flying.empty()) {
            most = n;
            flying = std::move(p);
        }
    }
    before.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_gibs_before.ppm");
    flying.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_gibs_after.ppm");
    EXPECT_GT(most - before_flesh, 40) << "no chunks: " << before_flesh << " then at most " << most;
    level.close();
}

namespace {

// Pixels of a rectangle in the dropped pistol's gun-metal grey: a touch of blue over red and green,
// unlike the blue floor, the yellow dais, the olive uniform and the skin.
int gun_metal_pixels(const e2e::picture& p, int x0, int y0, int w, int h)
{
    return p.count(x0, y0, w, h, [](int r, int g, int b) { return r >= 35 && b >= r + 4 && b >= g && b - r < 40; });
}

// Pixels of the reticle at the middle of the view in the enemy lock's coral red (a foe alive under
// it) or in its plain white.
int reticle_pixels(const e2e::picture& p, bool enemy_red)
{
    return p.count(p.width / 2 - 12, p.height / 2 - 12, 25, 25, [enemy_red](int r, int g, int b) {
        return enemy_red ? r >= 230 && g < 150 && b < 130 : r >= 230 && g >= 230 && b >= 230;
    });
}

}  // namespace

TEST(DroppedGunE2E, AGuardShotDownOnADaisDropsItsPistolOntoTheDais)
{
    e2e::level_in_window level("droppedgun", [](const e2e::edited_demo& demo) {
        std::string text = e2e::without_guards(e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
        text = std::regex_replace(text, std::regex("\nitem [^\n]*"), "");
        // A yellow dais ahead of the start, and an inactive guard with a pistol standing on it.
        text += "block hall dais -1.5 0 -3.5 1.5 0.6 -1 tex=slab\n";
        text += "entity \"guard\" 0 1.55 -2.2 heading 180 name on_dais gun glock ai 0\n";
        demo.set("levels/demo.txt", text);
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    // The corridor door behind the guard has swung open.
    ASSERT_TRUE(e2e::wait_level_time(window, 50, 120000)) << "the level's clock stood still";
    const e2e::picture alive = window.grab();
    const int w = alive.width, h = alive.height;
    // The dais top about the guard's feet, left of the player's gun.
    const int x = w / 4, y = h * 55 / 100, rw = w * 3 / 10, rh = h * 17 / 100;
    // The pistol ("1"; the launcher carried at the start would blow the gun off the dais) fires
    // a shot a press until the guard falls and the reticle's lock lets go.
    window.tap("1");
    pause_ms(1500);
    for (int i = 0; i < 40 && reticle_pixels(window.grab(), true) >= 4; ++i) {
        window.button(1, true);
        pause_ms(60);
        window.button(1, false);
        pause_ms(300);
    }
    EXPECT_TRUE(e2e::wait_level_time(window, 30, 90000)) << "the level's clock stood still";  // the fall and the drop
    const e2e::picture fallen = window.grab();
    alive.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_dropped_alive.ppm");
    fallen.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_dropped_fallen.ppm");
    // The reticle locks on the guard in red while it lives and turns white once it is dead.
    ASSERT_GT(reticle_pixels(alive, true), 8) << "the reticle did not lock on the guard";
    ASSERT_LT(reticle_pixels(fallen, true), 4) << "the guard did not fall: the reticle still locks on it";
    ASSERT_GT(reticle_pixels(fallen, false), 8) << "no reticle over the fallen guard";
    EXPECT_GT(gun_metal_pixels(fallen, x, y, rw, rh), 30) << "no pistol lies on the dais";
    level.close();
}
