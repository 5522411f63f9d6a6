// A mech as a player meets it: parked ahead of the start in a copy of the demo level, the use key
// climbs in through a short blackout, the cockpit then frames the view, and both arms fire from
// it. The real window is read back from outside and driven with keys and the mouse.
#include "edited_demo.h"
#include "level_window.h"

#include <regex>


TEST(MechBoardTest, TheUseKeyClimbsInAndTheCockpitFramesTheView)
{
    e2e::edited_demo demo("mechboard");
    std::string level = e2e::read_file(demo.source / "levels" / "demo.txt");
    // Straight ahead of the start, facing it; the health kit there is taken away.
    level = std::regex_replace(level, std::regex("\nitem \"inven_HealthKit\"[^\n]*"), "");
    level += "entity \"mech\" 0 1.6 -3.4 heading 180 name parked_mech ai 0\n";
    demo.set("levels/demo.txt", level);
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");

    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=0", 1);
    e2e::game_run game = e2e::start_game_in_window(demo.folder, server);
    ASSERT_TRUE(game.started());
    e2e::game_window window(server);
    e2e::picture shown;
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
    ASSERT_TRUE(window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &shown)) << game.err();
    e2e::picture outside;
    ASSERT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &outside)) << game.err();
    outside.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_mech_outside.ppm");

    // Climbing in: black for a moment, then the cockpit.
    window.tap("e");
    const int w = outside.width, h = outside.height;
    e2e::picture inside;
    window.wait_for_change(outside, 0, h - h / 5, w, h / 5, 0.3, 30, e2e::GAME_STATE_MS, &inside);
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &inside));
    inside.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_mech_inside.ppm");
    ASSERT_TRUE(game.running()) << game.err();
    // The dashboard fills the bottom of the view.
    EXPECT_GT(outside.differs(inside, 0, h - h / 5, w, h / 5, 30), 0.3) << "no cockpit below the view\n" << game.err();

    // Both arms: the trigger buttons spin the barrels up and fire.
    window.button(1, true);
    window.button(3, true);
    e2e::picture firing;
    window.wait_for_change(inside, w / 2 - w / 16, h / 2 - h / 16, w / 8, h / 8, 0.01, 30, e2e::GAME_STATE_MS, &firing);
    window.button(1, false);
    window.button(3, false);
    firing.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_mech_firing.ppm");
    // The bullets mark the wall straight ahead.
    EXPECT_GT(inside.differs(firing, w / 2 - w / 16, h / 2 - h / 16, w / 8, h / 8, 30), 0.01) << "no mark ahead";
    ASSERT_TRUE(game.running()) << game.err();

    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(e2e::LEVEL_END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_TRUE(e2e::clean_end(game)) << game.err();
}
