// The level lifecycle as the game flow runs it in this process, on the demo: what one level
// leaves behind is gone when the next is loaded.
#include "level_frame_fixture.h"

#include "world/level_region.h"
#include "player_weapons/player.h"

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

}  // namespace
