// The demo level through the game flow in this process, on a real device: the lifecycle reads
// demo.zql, spawns the player at its start and asks for state 12; the in-game frame then moves
// the player's entity. The controls are still to come, so the test gives the entity the push a
// held forward key will give and lets the frame's object step carry it.
#include "level_frame_fixture.h"

namespace {

using namespace e2e;

TEST_F(LevelFrameTest, TheDemoLevelLoadsWithThePlayerAtItsStartAndTheFrameMovesItsEntity)
{
    ASSERT_TRUE(level_set_next("demo.zql"));
    gameplay_load_level();
    EXPECT_EQ(gamestate_pending(), GS_IN_GAME);
    ASSERT_TRUE(level_is_loaded());
    EXPECT_TRUE(Gameplay_skip_draw);   // the first frame after the load draws nothing
    entity* e = Local_player_entity;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->owner, Main_player);
    const vector3 start = e->head.position;
    EXPECT_NEAR(start.z, -6.0f, 0.5f);
    EXPECT_GT(clutter_count(), 0);

    // Frames of state 12 with the entity pushed forward (its facing is +z).
    for (int i = 0; i < 60; ++i) {
        entity_external_velocity(e)->z = 3.0f;
        gr_d3d_begin_scene();
        gameplay_play_frame(0);
        gr_d3d_present();
    }
    EXPECT_FALSE(Gameplay_skip_draw);
    EXPECT_GT(e->head.position.z, start.z + 1.0f) << e->head.position.z;
    EXPECT_NEAR(e->head.position.x, start.x, 0.2f);
    EXPECT_GT(Level_time, 0.9f);
}

// A dead single player fades to black over 2 s; outside a playing state the picture then stays
// black (in play the game-over screen follows).
TEST_F(LevelFrameTest, ADeadPlayerFadesToBlackInTwoSeconds)
{
    ASSERT_TRUE(level_set_next("demo.zql"));
    gameplay_load_level();
    ASSERT_TRUE(level_is_loaded());
    entity* e = Local_player_entity;
    ASSERT_NE(e, nullptr);
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            gr_d3d_begin_scene();
            gameplay_play_frame(0);
            d3d8_test_capture_window(gr_d3d_device.device, true);
            gr_d3d_present();
        }
    };
    frames(2);
    const rgb alive = split(d3d8_test_read_window(gr_d3d_device.device, 320, 400));
    EXPECT_GT(alive.b, 60) << text(alive);   // the hall's blue floor
    EXPECT_EQ(Main_player->blackout_progress, 0.0f);
    e->entity_flags |= EF_DEAD;
    frames(61);   // the fade starts, then one second
    EXPECT_NEAR(Main_player->blackout_progress, 127.5f, 6.0f);
    frames(70);
    EXPECT_EQ(Main_player->blackout_progress, 255.0f);
    const rgb black = split(d3d8_test_read_window(gr_d3d_device.device, 320, 400));
    EXPECT_LT(black.r + black.g + black.b, 6) << text(black);
}

}  // namespace
