// The level lifecycle as the game flow runs it in this process, on the demo: what one level
// leaves behind is gone when the next is loaded.
#include "level_frame_fixture.h"

#include "world/level_region.h"
#include "core/console.h"
#include "models/static_mesh.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"

namespace {

using namespace e2e;

struct LevelLifecycleFlow : LevelFrameTest {
    LevelLifecycleFlow() : LevelFrameTest("lifecycleflow") {}

};

TEST_F(LevelLifecycleFlow, ALevelLoadedAgainHoldsItsRegionsAndLightsOnceAndResetsTheVehicleEntry)
{
    ASSERT_TRUE(level_set_next("demo.zql"));
    gameplay_load_level();
    ASSERT_TRUE(level_is_loaded());
    const int32_t climbs = Level_climb_region_count;
    const int32_t regions = Level_region_count;
    const int32_t lights = light_active_count();
    EXPECT_GE(climbs, 1) << "the store's ladder";
    // A light left over from what ran before, and a vehicle entry held from a ride.
    const vector3 at = {0, 2, 0};
    ASSERT_GE(light_create_point(-1, &at, 5.0f, 1.0f, 1, 1, 1, 0, 0, 0), 0);
    Main_player->vehicle_gun_param = 0.5f;

    gameplay_exit_level();
    EXPECT_EQ(Level_climb_region_count, 0);
    EXPECT_EQ(Level_region_count, 0);
    ASSERT_TRUE(level_set_next("demo.zql"));
    gameplay_load_level();
    ASSERT_TRUE(level_is_loaded());
    EXPECT_EQ(Level_climb_region_count, climbs);
    EXPECT_EQ(Level_region_count, regions);
    EXPECT_EQ(light_active_count(), lights);
    EXPECT_FLOAT_EQ(Main_player->vehicle_gun_param, -1.0f);
}

// The level command, run again and again through the game state it asks for, loads the demo
// afresh each time on the same share of arena 2 with arena 1 untouched after the first (which
// reads the loading screen's star meshes for the run), and the run's grenade model stays cached
// in arena 1 with its buffers through every load and unload.
TEST_F(LevelLifecycleFlow, TheLevelCommandLoadsTheDemoAgainAndAgainOnTheSameArenaShare)
{
    gamestate_cancel_pending();  // what an earlier test of this process left asked for
    proj_init();
    // The cache answers with the record the start-up read.
    k3d_mesh* grenade_mesh = k3d_load("tp-grenade-01.zqm", MEM_TYPE_ARENA_1, nullptr, 0, 0);
    ASSERT_NE(grenade_mesh, nullptr);
    EXPECT_TRUE(grenade_mesh->persistent);
    ASSERT_TRUE(mem_arena_contains(&Mem_arena_1, grenade_mesh->lods)) << "read into arena 1";
    const k3d_lod* grenade = grenade_mesh->lods;
    int32_t run_use = Mem_arena_1.used;
    int32_t level_use = -1;
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(console_execute("level demo"), 0);
        ASSERT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
        gamestate_process();  // the load state's frame: unload, then load
        ASSERT_TRUE(level_is_loaded());
        if (pass == 0) {
            level_use = Mem_arena_2.used;
            EXPECT_GE(Mem_arena_1.used, run_use);
            run_use = Mem_arena_1.used;
        }
        EXPECT_GT(level_use, 0) << "the demo's meshes and characters";
        EXPECT_EQ(Mem_arena_2.used, level_use);
        EXPECT_EQ(Mem_arena_1.used, run_use);
        gamestate_process();  // into the game, one frame
        EXPECT_EQ(gamestate_current(), GS_IN_GAME);
        EXPECT_EQ(k3d_load("tp-grenade-01.zqm", MEM_TYPE_ARENA_1, nullptr, 0, 0), grenade_mesh);
        EXPECT_EQ(grenade_mesh->lods, grenade);
        ASSERT_NE(grenade->geometry, nullptr);
        EXPECT_GE(grenade->geometry->vertex_buffer, 0) << "the run's mesh keeps its buffers";
    }
}

}  // namespace
