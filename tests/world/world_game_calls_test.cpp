#include <gtest/gtest.h>

#include "world/world_game_calls.h"

namespace {

int32_t Seen_flash = -1, Seen_kind = -1;

bool fake_choose(int32_t allow_flash, int32_t pass_kind, int32_t* mode) {
    Seen_flash = allow_flash;
    Seen_kind = pass_kind;
    *mode = 2;
    return pass_kind == 1;
}

// The level passes must draw in the current vision mode when no game is installed, and pass
// the game's answer through unchanged when one is.
TEST(WorldGameCalls, ChooseRenderModeIsSafeUnsetAndForwardsWhenSet) {
    const world_game_calls saved = World_game_calls;
    World_game_calls.choose_render_mode = nullptr;
    int32_t mode = -1;
    EXPECT_FALSE(world_choose_render_mode(1, 1, &mode));
    EXPECT_EQ(mode, -1);

    World_game_calls.choose_render_mode = fake_choose;
    EXPECT_TRUE(world_choose_render_mode(1, 1, &mode));
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(Seen_flash, 1);
    EXPECT_EQ(Seen_kind, 1);
    EXPECT_FALSE(world_choose_render_mode(0, 3, &mode));
    EXPECT_EQ(Seen_flash, 0);
    World_game_calls = saved;
}

}  // namespace
