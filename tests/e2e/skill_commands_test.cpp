// zq2 on the kit-built demo: asking gamestart.txt for help on the two skill-scale commands
// prints both usage lines, the damage one under its short name as players know it.
#include "edited_demo.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int RUN_MS = e2e::GAME_STATE_MS;  // sanitizers and a busy machine make the start slow

TEST(SkillCommandsTest, HelpPrintsBothUsageTexts)
{
    e2e::edited_demo demo("skill");
    demo.set("gamestart.txt",
             "help ai_skill_level_spread_scale\r\nhelp ai_skill_level_player_damage_scale\r\n"
             "ai_skill_level_spread_scale 1,2,3\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string err = game.err();
    const size_t spread = err.find("Usage: ai_skill_level_spread_scale <easy value>,<medium value>,<hard value>\n");
    EXPECT_NE(spread, std::string::npos) << err;
    EXPECT_NE(err.find("Usage: ai_skill_level_damage_scale <easy value>,<medium value>,<hard value>\n", spread),
              std::string::npos)
        << err;
}

}  // namespace
