// The demo level as a player meets it: the demo's own start-up script names the level, so zq2
// goes from the legal screen into it; the real window is read back from outside. A misspelt
// level leaves the game on the main menu.
#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using e2e::clean_end;
using e2e::level_in_window;
using e2e::level_shown;
constexpr int START_MS = e2e::LEVEL_START_MS;
constexpr int END_MS = e2e::LEVEL_END_MS;

}  // namespace

TEST(LevelPlaysTest, TheDemoLevelShowsInTheWindowAndSigtermEndsItCleanly)
{
    e2e::game_folder folder("levelplays");
    ASSERT_TRUE(folder.ok()) << folder.kit_log();
    e2e::x_server server;
    ASSERT_TRUE(server.ok()) << server.log();
    e2e::game_run game = e2e::start_game_in_window(folder, server);
    ASSERT_TRUE(game.started());
    e2e::game_window window(server);
    ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, START_MS)) << game.err();

    e2e::picture shown;
    const bool shown_ok = window.wait_for(level_shown, START_MS, &shown);
    e2e::fs::path kept = e2e::fs::temp_directory_path() / "zq2_e2e_level_plays.ppm";
    shown.save_ppm(kept);
    ASSERT_TRUE(shown_ok) << shown.colours(0, 0, shown.width, shown.height) << " colours (kept in " << kept.string()
                          << ")\n"
                          << game.err();
    // The view keeps being drawn: once it has settled it is as rich.
    e2e::picture later;
    EXPECT_TRUE(window.wait_until_still(e2e::GAME_STATE_MS, &later));
    EXPECT_GE(later.colours(0, 0, later.width, later.height), 300);

    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_TRUE(clean_end(game)) << game.err();
}

// Holding the forward key walks the player into the hall: the upper view (ceiling and far wall)
// changes far more while walking than over 1.5 s of standing still.
TEST(LevelPlaysTest, HoldingForwardWalksThePlayerIntoTheHall)
{
    // The HUD off: its help box and countdown change the picture on their own.
    level_in_window level("levelwalk", "hud_off\r\nlevel demo\r\n");
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::picture before, idle;
    double standing = 1.0;
    ASSERT_TRUE(e2e::wait_still_second(level.window, 0, 0, 1.0, 0.5, 0.02, &before, &idle, &standing))
        << "the view moved while standing still: " << standing;
    const int w = idle.width, h = idle.height / 2;
    e2e::picture walked;
    level.window.hold_key_until(
        "w", [&](const e2e::picture& p) { return idle.differs(p, 0, 0, w, h, 24) > 0.10; }, e2e::GAME_STATE_MS,
        &walked);
    const double walking = idle.differs(walked, 0, 0, w, h, 24);
    walked.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_level_walked.ppm");
    EXPECT_GT(walking, 0.10) << "standing " << standing << ", walking " << walking;
    level.close();
}

// Moving the mouse to the right turns the player: the whole view swings, where standing still
// leaves it as it was.
TEST(LevelPlaysTest, MovingTheMouseTurnsTheView)
{
    // A still hall: nothing else moves the picture while the player stands.
    level_in_window level("levelturn", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "hud_off\r\nlevel demo\r\n");
        demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(level.open());
    // The door ahead opens a few seconds in (later on a busy machine), then the view holds.
    e2e::picture before, idle;
    double standing = 1.0;
    ASSERT_TRUE(e2e::wait_still_second(level.window, 0, 0, 1.0, 1.0, 0.02, &before, &idle, &standing))
        << "the view moved while standing still: " << standing;
    // Paced as a hand moves a mouse, so that no move is lost at the screen's edge.
    for (int step = 0; step < 20; ++step) {
        level.window.pointer_by(8, 0);
        e2e::pause_ms(30);
    }
    e2e::picture turned;
    level.window.wait_for_change(idle, 0, 0, idle.width, idle.height, 0.15, 24, e2e::GAME_STATE_MS, &turned);
    turned.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_level_turned.ppm");
    const double turning = idle.differs(turned, 0, 0, idle.width, idle.height, 24);
    EXPECT_GT(turning, 0.15) << "standing " << standing << ", turning " << turning;
    level.close();
}

TEST(LevelPlaysTest, AMisspeltLevelStaysOnTheMenu)
{
    e2e::edited_demo demo("levelnosuch");
    demo.set("gamestart.txt", "level nosuch\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = e2e::start_game(demo.folder, "run");
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(e2e::wait_for_err(game, "Error loading level", START_MS)) << game.err();
    // Still running on the main menu a while later, not stopped by a fatal error.
    e2e::pause_ms(1000);
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_TRUE(clean_end(game)) << game.err();
}

// A level that reads well but whose player cannot be made (the demo's player class renamed,
// so the spawn finds no class): the level is unloaded at once, nothing of it left for the close,
// and the game stays on the menu.
TEST(LevelPlaysTest, AFailedSpawnUnloadsTheLevelAndStaysOnTheMenu)
{
    e2e::edited_demo demo("levelnospawn");
    std::string table = e2e::read_file(demo.source / "tables" / "entity.tbl");
    const std::string name = "$Name: \"burke\"";
    const auto at = table.find(name);
    ASSERT_NE(at, std::string::npos);
    table.replace(at, name.size(), "$Name: \"nobody\"");
    demo.set("tables/entity.tbl", table);
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(e2e::wait_for_err(game, "Error loading level: demo.zql", START_MS)) << game.err();
    EXPECT_EQ(game.err().find("Failed to load level"), std::string::npos) << "the file itself was read";
    e2e::pause_ms(1000);  // still running a while later
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(END_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_TRUE(clean_end(game)) << game.err();
}
