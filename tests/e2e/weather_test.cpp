// Weather from outside: the annex's yard rains (its Rain event makes the follow-me rain as the
// level is read), so a game folder without "rain_followme.zqe" stops as the level loads, with the
// file named and status 1.
#include "edited_demo.h"

#include <gtest/gtest.h>

namespace {

constexpr int RUN_MS = 150000;

}  // namespace

TEST(WeatherOutside, ARainyLevelWithoutItsRainEffectStops)
{
    e2e::edited_demo dry("norain");
    e2e::fs::remove(dry.source / "effects" / "rain_followme.txt");
    dry.set("gamestart.txt", "level demo2\r\n");
    ASSERT_TRUE(dry.build()) << e2e::read_file(dry.folder.root / "kit.log");
    e2e::game_run game = dry.run();
    ASSERT_TRUE(game.wait(RUN_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1);
    EXPECT_NE(game.err().find("Couldn't create VFX: rain_followme.zqe\nMake sure file exists."), std::string::npos)
        << game.err();
}
