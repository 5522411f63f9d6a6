// The demo level's sequences seen from outside: walking down the corridor runs its cut-scene,
// which bars the view top and bottom and then gives the player the view back; the message log
// holds the level's header and the hint the level start shows. The guards are left out so that
// nothing stands in the way down the corridor.
#include "edited_demo.h"
#include "level_window.h"
#include "outside.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

bool black(int r, int g, int b) { return r < 12 && g < 12 && b < 12; }

// The share of black pixels in a band across the view, from the top at y for h rows.
double black_share(const e2e::picture& p, int y, int h)
{
    return double(p.count(0, y, p.width, h, black)) / double(p.width * h);
}

// Letterbox bars: the cut-scene frames a 16:9 picture in a taller window, black above and below,
// and the middle still shows the world.
bool barred(const e2e::picture& p)
{
    const int bar = (p.height - p.width * 9 / 16) / 2;
    if (bar < 8) return false;
    return black_share(p, 2, bar - 4) > 0.95 && black_share(p, p.height - bar + 2, bar - 4) > 0.95 &&
           black_share(p, p.height / 2 - 10, 20) < 0.5;
}

}  // namespace

TEST(LevelSequencesE2E, TheCorridorCutSceneBarsTheViewThenGivesItBack)
{
    e2e::level_in_window run("sequences", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "message_log\r\nlevel demo\r\n");
        demo.set("levels/demo.txt", e2e::without_guards(e2e::read_file(demo.source / "levels" / "demo.txt")));
    });
    ASSERT_NO_FATAL_FAILURE(run.open());
    const e2e::picture start = run.window.grab();
    EXPECT_FALSE(barred(start)) << "play begins without bars";
    // The corridor door opens 4 s in; then the way to the cut-scene's trigger is free.
    ASSERT_TRUE(e2e::wait_level_time(run.window, 50, e2e::GAME_STATE_MS)) << run.game.err();
    e2e::picture scene;
    const bool seen = run.window.hold_key_until("w", barred, e2e::GAME_STATE_MS, &scene);
    scene.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_cutscene.ppm");
    ASSERT_TRUE(seen) << "walking down the corridor brought no letterboxed cut-scene";
    e2e::picture after;
    EXPECT_TRUE(run.window.wait_for([](const e2e::picture& p) { return !barred(p); }, e2e::GAME_STATE_MS, &after))
        << "the cut-scene never gave the view back";
    after.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_cutscene_after.ppm");
    run.close();

    const std::string log = e2e::read_file(run.folder.game / "message_log.txt");
    EXPECT_NE(log.find("========== Log started for demo.zql"), std::string::npos) << log;
    EXPECT_NE(log.find("to shoot."), std::string::npos) << "the level start's hint is logged\n" << log;
}

// An Objective_Succeed event naming an objective that the level's objectives table lacks stops
// the program while the level loads, naming the objective.
TEST(LevelSequencesE2E, SucceedingAnObjectiveTheTableLacksStopsTheLoad)
{
    e2e::edited_demo demo("seq_noobjective");
    demo.set("levels/demo.txt", e2e::read_file(demo.source / "levels" / "demo.txt") +
                                    "event e_nobody Objective_Succeed 0 1 -6 str1 nobody int2 1 int3 1 int4 1\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.started());
    ASSERT_TRUE(game.wait(e2e::LEVEL_START_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1) << game.err();
    EXPECT_NE(game.err().find("nobody not in objectives .tbl file"), std::string::npos) << game.err();
}

// The store's exit, fired here by the level start, moves the player to the annex: the message
// log gets the second level's header after the first's.
TEST(LevelSequencesE2E, TheStoreExitMovesThePlayerToTheAnnex)
{
    e2e::level_in_window run("seq_exit", [](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "message_log\r\nlevel demo\r\n");
        demo.set("levels/demo.txt", e2e::read_file(demo.source / "levels" / "demo.txt") +
                                        "trigger t_leave sphere 0 1 -6 radius 1 flags level_start max 1 links e_exit\n");
        // The log writes a level's header with its first line: the annex shows a hint as it starts.
        demo.set("levels/demo2.txt", e2e::read_file(demo.source / "levels" / "demo2.txt") +
                                         "trigger t_hello sphere 0 1 -6 radius 1 flags level_start max 1 links e_hello\n"
                                         "event e_hello Hint 0 1 -6 int1 1 limit 1\n");
    });
    ASSERT_NO_FATAL_FAILURE(run.open());
    const e2e::fs::path log_path = run.folder.game / "message_log.txt";
    // Polled until the annex's header is written, or the time-out passes.
    std::string log;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(e2e::GAME_STATE_MS);
    while (std::chrono::steady_clock::now() < deadline) {
        log = e2e::read_file(log_path);
        if (log.find("Log started for demo2.zql") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const size_t first = log.find("Log started for demo.zql");
    const size_t second = log.find("Log started for demo2.zql");
    ASSERT_NE(second, std::string::npos) << "the annex never began\n" << log << run.game.err();
    EXPECT_LT(first, second) << log;
    run.close();
}
