// Weather from outside: the annex's yard rains (its Rain event makes the follow-me rain as the
// level is read), so a game folder without "rain_followme.zqe" stops as the level loads, with the
// file named and status 1; and a player in the yard sees the drops fall past the eyes, as thin
// bright streaks over the walls, which a yard without its Rain event does not show.
#include "edited_demo.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

constexpr int RUN_MS = 150000;

// Pixels of the walls above the horizon, clear of the HUD, that stand out brighter in every
// channel than the pixels three columns to each side: the thin upright streaks of falling drops.
int streak_pixels(const e2e::picture& p)
{
    int n = 0;
    for (int y = p.height * 15 / 100; y < p.height * 45 / 100; ++y)
        for (int x = p.width * 5 / 100 + 3; x < p.width * 65 / 100; ++x) {
            const uint32_t c = p.at(x, y), a = p.at(x - 3, y), b = p.at(x + 3, y);
            bool brighter = true;
            for (int shift : {16, 8, 0}) {
                const int v = int(c >> shift & 0xFF);
                brighter = brighter && v > int(a >> shift & 0xFF) + 25 && v > int(b >> shift & 0xFF) + 25;
            }
            n += brighter;
        }
    return n;
}

// The most streaks of a few read-backs in the middle of the yard, looking north; with_rain false
// takes the Rain event and its trigger out of the level.
int yard_streaks(const char* name, bool with_rain)
{
    e2e::level_in_window level(name, [&](const e2e::edited_demo& demo) {
        demo.set("gamestart.txt", "level demo2\n");
        std::string text = e2e::read_file(demo.source / "levels" / "demo2.txt");
        text = std::regex_replace(text, std::regex("\nstart [^\n]*"), "\nstart 0 0.1 13 heading 0");
        if (!with_rain) text = std::regex_replace(text, std::regex("\n(event e_rain|trigger t_rain) [^\n]*"), "");
        demo.set("levels/demo2.txt", text);
    });
    level.open();
    if (::testing::Test::HasFatalFailure()) return -1;
    e2e::picture p = level.window.grab();
    int most = streak_pixels(p);
    for (int look = 1; look < 4; ++look) {
        // Falling rain changes the view from one frame to the next; a dry yard holds still, and
        // its look is taken at the time-out.
        const e2e::picture before = p;
        level.window.wait_for_change(before, 0, 0, before.width, before.height, 0.0005, 8, 2000, &p);
        most = std::max(most, streak_pixels(p));
    }
    if (const char* dir = std::getenv("ZQ2_E2E_PICTURES")) p.save_ppm(e2e::fs::path(dir) / (std::string(name) + ".ppm"));
    level.close();
    return most;
}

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

TEST(WeatherOutside, TheFollowMeRainFallsPastThePlayersEyes)
{
    const int wet = yard_streaks("yardwet", true);
    const int dry = yard_streaks("yarddry", false);
    ASSERT_GE(wet, 0);
    ASSERT_GE(dry, 0);
    EXPECT_GT(wet, 250) << "the drops do not show";
    EXPECT_GT(wet, dry * 4) << wet << " against " << dry;
}
