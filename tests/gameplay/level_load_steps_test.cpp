// The game flow's steps inside the level reader: the countdown and the level clocks start afresh
// with every level read, a screen fade runs on only across a transition, an expiry of the last
// level is forgotten, and a header the reader refuses forgets the level name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/level_file.h"

namespace {

bool no_frame(int) { return false; }

struct LevelLoadSteps : ::testing::Test {
    level_file_hooks saved = Level_file_hooks;
    std::vector<uint8_t> level;

    void SetUp() override
    {
        level_install_reader_hooks();
        std::string error;
        ASSERT_TRUE(kit_level_compile("texture wall \"rck_wall01.tga\"\nroom hall -4 0 -4 4 3 4 walls=wall\n", &level,
                                      &error))
            << error;
    }
    void TearDown() override
    {
        level_unload_for_test();
        Level_file_hooks = saved;
        Level_countdown = Level_time = Level_time_2 = 0.0f;
        Level_screen_fade = level_screen_fade{};
        Level_flags = 0;
        for (int s : {int{GS_MAIN_MENU}, 8, int{GS_LEVEL_EXIT}, int{GS_LEVEL_SAVE}, int{GS_LEVEL_LOADING}})
            gamestate_set_handlers(s, nullptr);
        gamestate_reset();
    }
    static void enter(int state)
    {
        static const gamestate_handlers quiet = {nullptr, nullptr, no_frame};
        gamestate_set_handlers(state, &quiet);
        gamestate_set(state, true);
        gamestate_process();
    }
};

TEST_F(LevelLoadSteps, TheNextLevelStartsItsCountdownAndClocksAfreshAndKeepsAFadeOnlyBetweenLevels)
{
    const struct {
        int state;
        bool fade_kept;
    } cases[] = {
        {GS_MAIN_MENU, false}, {8, true}, {GS_LEVEL_EXIT, true}, {GS_LEVEL_SAVE, true}, {GS_LEVEL_LOADING, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        enter(c.state);
        ASSERT_EQ(gamestate_current(), c.state);
        Level_countdown = 42.0f;  // left running when the last level ended
        Level_time = Level_time_2 = 300.0f;
        Level_screen_fade = {0.5f, 0.25f};
        Level_flags = LEVEL_FLAG_COUNTDOWN_EXPIRED;
        ASSERT_EQ(level_load_memory(level, "next.zql"), 0);
        EXPECT_EQ(Level_countdown, 0.0f);
        EXPECT_EQ(Level_time, 0.0f);
        EXPECT_EQ(Level_time_2, 0.0f);
        EXPECT_EQ(Level_flags & LEVEL_FLAG_COUNTDOWN_EXPIRED, 0u);
        EXPECT_EQ(Level_screen_fade.rate, c.fade_kept ? 0.5f : 0.0f);
        EXPECT_EQ(Level_screen_fade.value, c.fade_kept ? 0.25f : 0.0f);
        level_unload_for_test();
    }
}

TEST_F(LevelLoadSteps, AHeaderTheReaderRefusesForgetsTheLevelName)
{
    std::vector<uint8_t> bad = level;
    bad[0] ^= 0xFF;  // the magic
    ASSERT_EQ(level_load_memory(level, "first.zql"), 0);
    EXPECT_STREQ(Level_file_name, "first.zql");
    level_unload_for_test();
    EXPECT_EQ(level_load_memory(bad, "broken.zql"), -1);
    EXPECT_STREQ(Level_file_name, "");
}

}  // namespace
