// The HUD as a player sees it in the demo level, read back from the real window: the health panel
// at the bottom left, the ammo counter at the top right that firing and reloading change, the
// reticle in the middle; hud_off and set_hud_color from the start-up script, and the message log
// it fills. A pick-up text naming a token the HUD does not know stops the game with its name.
#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <regex>

#include "tools/kit/byte_writer.h"
#include "tools/kit/item_table_writer.h"

namespace {


// A rectangle of the 512 x 448 virtual screen in window pixels.
struct area {
    int x, y, w, h;
};
area scaled(const e2e::picture& p, int x, int y, int w, int h)
{
    return {x * p.width / 512, y * p.height / 448, w * p.width / 512, h * p.height / 448};
}
area panel(const e2e::picture& p) { return scaled(p, 16, 376, 112, 50); }
area counter(const e2e::picture& p) { return scaled(p, 400, 28, 100, 52); }
area middle(const e2e::picture& p) { return scaled(p, 246, 214, 20, 20); }

template <typename Test>
int count(const e2e::picture& p, const area& a, Test test)
{
    int n = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) {
            const uint32_t c = p.at(x, y);
            n += test(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF));
        }
    return n;
}
bool pale(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }
bool red(int r, int g, int b) { return r > 150 && g < 60 && b < 60; }
// The reticle: white, or red while the aim locks onto an enemy.
bool reticle(int r, int g, int b) { return pale(r, g, b) || (r > 200 && g < 100 && b < 100); }

}  // namespace

TEST(HudDisplayE2E, PanelCounterAndReticleShowFiringMovesTheCounterAndTheLogFills)
{
    // A still hall: the window stays whole, so no shards fall across the counter.
    e2e::level_in_window run("hud", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "message_log\r\nlevel demo\r\n");
        // The start's hint would hold the help box before the health kit's message.
        demo.set("levels/demo.txt",
                 e2e::without_start_hint(e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt"))));
    });
    ASSERT_NO_FATAL_FAILURE(run.open());
    const e2e::picture start = run.window.grab();
    EXPECT_GT(count(start, counter(start), pale), 40) << "the level begins with a gun in hand and its counter";
    run.window.tap("1");
    // The pistol's counter in place of the launcher's, once the draw has settled.
    e2e::picture armed;
    const area held = counter(start);
    EXPECT_TRUE(run.window.wait_for_change(start, held.x, held.y, held.w, held.h, 0.002, 40, e2e::GAME_STATE_MS,
                                           &armed))
        << "the pistol's counter did not come";
    // The first change is the launcher's counter going; the draw and the pistol's counter take a
    // while of the level's clock, which a busy machine stretches.
    EXPECT_TRUE(e2e::wait_level_time(run.window, 15, e2e::GAME_STATE_MS)) << "the mission timer does not run";
    EXPECT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &armed));
    armed.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_hud_armed.ppm");
    EXPECT_GT(count(armed, panel(armed), pale), 150) << "the health panel's frame at the bottom left";
    EXPECT_GT(count(armed, counter(armed), pale), 40) << "the ammo counter at the top right";
    EXPECT_GT(count(armed, middle(armed), reticle), 8) << "the reticle";

    // Held until the counter changes.
    const area c = counter(armed);
    e2e::picture fired;
    run.window.button(1, true);
    run.window.wait_for_change(armed, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &fired);
    run.window.button(1, false);
    fired.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_hud_fired.ppm");
    // A round out of the clip changes a digit and takes a round from the column.
    EXPECT_GT(armed.differs(fired, c.x, c.y, c.w, c.h, 40), 0.002) << "a shot changes the counter";
    // A gun still in its shot refuses a reload (with a beep): the tap waits a second of the
    // level's clock.
    EXPECT_TRUE(e2e::wait_level_time(run.window, 10, e2e::GAME_STATE_MS)) << "the mission timer does not run";
    fired = run.window.grab();
    run.window.tap("r");
    e2e::picture reloaded;
    run.window.wait_for_change(fired, c.x, c.y, c.w, c.h, 0.002, 40, e2e::GAME_STATE_MS, &reloaded);
    reloaded.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_hud_reloaded.ppm");
    EXPECT_GT(fired.differs(reloaded, c.x, c.y, c.w, c.h, 40), 0.002) << "a reload changes it back";
    run.close();

    const std::string log = e2e::read_file(run.folder.game / "message_log.txt");
    const std::string rule(56, '=');
    EXPECT_EQ(log.rfind(rule + "\r\n========== Log started for demo.zql\r\n" + rule + "\r\n", 0), 0u) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(\r\n\[ 0m  \d\.\ds\] Press the \S+ key to heal\.\r\n)")))
        << log;
}

TEST(HudDisplayE2E, HudOffHidesItAndARedTintTurnsThePanelRed)
{
    e2e::level_in_window off("hudoff", "hud_off\r\nlevel demo\r\n");
    e2e::level_in_window tinted("hudred", "set_hud_color 255 0 0\r\nlevel demo\r\n");
    ASSERT_NO_FATAL_FAILURE(off.open());
    ASSERT_NO_FATAL_FAILURE(tinted.open());
    const e2e::picture hidden = off.window.grab();
    const e2e::picture red_panel = tinted.window.grab();
    hidden.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_hud_off.ppm");
    red_panel.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_hud_red.ppm");
    EXPECT_LT(count(hidden, panel(hidden), pale), 10) << "no panel with hud_off";
    EXPECT_LT(count(hidden, middle(hidden), reticle), 3) << "no reticle with hud_off";
    EXPECT_LT(count(red_panel, panel(red_panel), pale), 10) << "nothing of the panel stays white";
    EXPECT_GT(count(red_panel, panel(red_panel), red), 150) << "the panel in the red tint";
    EXPECT_LT(count(hidden, panel(hidden), red), 20);
    off.close();
    tinted.close();
}

TEST(HudDisplayE2E, ALowerCaseTokenInAPickUpTextStopsTheGameNamingIt)
{
    std::vector<kit_item_type> types = kit_demo_item_types();
    for (kit_item_type& t : types)
        if (t.pickup_single == "$USE$ to heal.") t.pickup_single = "$use$ to heal.";
    e2e::edited_demo demo("hud_token");
    demo.set("tables/items.tbl", kit_crlf(kit_items_table_text(types)));
    demo.set("gamestart.txt", "level demo\r\n");
    // The health kit's message comes first only without the start's hint.
    demo.set("levels/demo.txt", e2e::without_start_hint(e2e::read_file(demo.source / "levels" / "demo.txt")));
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(60000)) << game.err();
    EXPECT_EQ(game.exit_code(), 1) << game.err();
    EXPECT_NE(game.err().find("Invalid special token! use"), std::string::npos) << game.err();
}
