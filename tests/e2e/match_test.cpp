// zq2 starting a split-screen match from its start-up script, seen in its window: two stacked
// views split by a band in the two team colours (grey outside team games); on the lava level the
// dead player's view darkens under the scoreboard with the respawn prompt; the command list names
// the match commands; bots kill idle split-screen players.
#include "level_window.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using e2e::picture;

bool reddish(int r, int g, int b) { return r > 2 * b && r > g + 20; }
bool bluish(int r, int g, int b) { return b > 2 * r && b > g + 20; }
bool grey(int r, int g, int b) { return std::abs(r - g) < 10 && std::abs(g - b) < 10; }

// Rows of the screen's middle band (in the game's 480-line screen the band lies on 238-241) whose
// pixels across the width mostly satisfy match.
template <typename Match>
int band_rows(const picture& p, Match match)
{
    int rows = 0;
    for (int y = p.height / 2 - 6; y < p.height / 2 + 6; ++y)
        rows += p.count(0, y, p.width, 1, match) * 10 > p.width * 9;
    return rows;
}

// Two views, one above the other: each half shows the level (many colours), the band between.
bool two_views(const picture& p)
{
    return p.colours(0, 0, p.width, p.height / 2 - 8) > 40 && p.colours(0, p.height / 2 + 8, p.width, p.height / 2 - 8) > 40;
}

// The scoreboard's background bitmap is one flat magenta in the kit's match package.
int scoreboard_pixels(const picture& p)
{
    return p.count(p.width / 4, p.height / 4, p.width / 2, p.height / 2,
                   [](int r, int g, int b) { return r > 100 && b > 100 && g < r / 2 && g < b / 2; });
}

// The lava of the pool in view: bright orange.
int lava_pixels(const picture& p)
{
    return p.count(0, p.height / 2, p.width, p.height / 2,
                   [](int r, int g, int b) { return r > 150 && g > 50 && g < r * 3 / 4 && b < g; });
}

// The prompt's grey letters in the lower part of the view (y 400 of 480).
int prompt_pixels(const picture& p)
{
    return p.count(p.width * 35 / 100, p.height * 83 / 100, p.width * 30 / 100, p.height * 6 / 100,
                   [](int r, int g, int b) { return r > 120 && grey(r, g, b); });
}

constexpr int MATCH_MS = 90000;
// Bots have to find an idle player first.
constexpr int BOT_KILL_MS = e2e::SLOW_STATE_MS;

// The scoreboard over one of two stacked views (0 the upper), in the middle of that view.
int half_scoreboard_pixels(const picture& p, int half)
{
    const int h = p.height / 2, y = half * h;
    return p.count(p.width / 4, y + h / 8, p.width / 2, h * 3 / 4,
                   [](int r, int g, int b) { return r > 100 && b > 100 && g < r / 2 && g < b / 2; });
}


}  // namespace

TEST(Match, TeamDeathmatchShowsTwoViewsSplitByTheTeamColours)
{
    e2e::level_in_window m("matchtdm", "multilevel demo_mp,tdm,2,0\r\n");
    picture shown;
    m.open_match(&shown);
    const bool split = m.window.wait_for(
        [](const picture& p) { return two_views(p) && band_rows(p, reddish) >= 1 && band_rows(p, bluish) >= 1; },
        MATCH_MS, &shown);
    if (!split) shown.save_ppm(m.folder.root / "tdm.ppm");
    EXPECT_TRUE(split) << m.game.err();
    // Red above blue: player 0 is red and has the upper view.
    int red_row = -1, blue_row = -1;
    for (int y = shown.height / 2 - 6; y < shown.height / 2 + 6; ++y) {
        if (red_row < 0 && shown.count(0, y, shown.width, 1, reddish) * 10 > shown.width * 9) red_row = y;
        if (blue_row < 0 && shown.count(0, y, shown.width, 1, bluish) * 10 > shown.width * 9) blue_row = y;
    }
    EXPECT_LT(red_row, blue_row);
    m.close();
}

TEST(Match, DeathmatchSplitsItsViewsWithGrey)
{
    e2e::level_in_window m("matchdm", "multilevel demo_mp,dm,2,0\r\n");
    picture shown;
    m.open_match(&shown);
    const bool split = m.window.wait_for(
        [](const picture& p) {
            return two_views(p) && band_rows(p, reddish) == 0 && band_rows(p, bluish) == 0 &&
                   band_rows(p, [](int r, int g, int b) { return grey(r, g, b) && r > 40 && r < 150; }) >= 2;
        },
        MATCH_MS, &shown);
    if (!split) shown.save_ppm(m.folder.root / "dm.ppm");
    EXPECT_TRUE(split) << m.game.err();
    m.close();
}

// Three bots hunt two idle players: a kill darkens that player's view under the scoreboard, and
// when the first player is the one killed his fire (the mouse) brings him back.
TEST(Match, BotsKillTheIdlePlayersAndFireBringsTheFirstBack)
{
    e2e::level_in_window m("matchbots", "multilevel demo_mp,dm,2,3\r\n");
    picture shown;
    m.open_match(&shown);
    ASSERT_TRUE(m.window.wait_for(
        [](const picture& p) {
            return two_views(p) && half_scoreboard_pixels(p, 0) == 0 && half_scoreboard_pixels(p, 1) == 0 &&
                   band_rows(p, [](int r, int g, int b) { return grey(r, g, b) && r > 40 && r < 150; }) >= 2;
        },
        MATCH_MS, &shown))
        << m.game.err();
    const bool killed = m.window.wait_for(
        [](const picture& p) { return half_scoreboard_pixels(p, 0) > 500 || half_scoreboard_pixels(p, 1) > 500; },
        BOT_KILL_MS, &shown);
    shown.save_ppm(m.folder.root / "bots_kill.ppm");
    ASSERT_TRUE(killed) << "no bot killed a player\n" << m.game.err();
    if (half_scoreboard_pixels(shown, 0) > 500) {
        // Fire is taken once the prompt shows, a second on: pressed at every look until the board goes.
        EXPECT_TRUE(m.window.wait_for(
            [&](const picture& p) {
                if (half_scoreboard_pixels(p, 0) == 0) return true;
                m.window.button(1, true);
                m.window.button(1, false);
                return false;
            },
            MATCH_MS, &shown))
            << m.game.err();
    }
    m.close();
}

TEST(Match, ADeadPlayerSeesTheScoreboardAndTheRespawnPrompt)
{
    e2e::level_in_window m("matchhazard", "multilevel mp_hazard,dm,1,0\r\n");
    picture shown;
    m.open_match(&shown);
    // Alive in the pool: the lava in view, no scoreboard.
    ASSERT_TRUE(m.window.wait_for([](const picture& p) { return lava_pixels(p) > p.width * p.height / 20; }, MATCH_MS,
                                  &shown))
        << m.game.err();
    EXPECT_EQ(scoreboard_pixels(shown), 0);
    const int alive_lava = lava_pixels(shown);
    // Dead: the view darkens under the scoreboard, and after a second the prompt shows.
    const bool dead = m.window.wait_for(
        [&](const picture& p) {
            return scoreboard_pixels(p) > 500 && lava_pixels(p) * 2 < alive_lava && prompt_pixels(p) > 20;
        },
        MATCH_MS, &shown);
    if (!dead) shown.save_ppm(m.folder.root / "dead.ppm");
    ASSERT_TRUE(dead) << m.game.err();
    // Fire brings the player back over the lava, and the lava kills it again.
    m.window.button(1, true);
    m.window.button(1, false);
    EXPECT_TRUE(m.window.wait_for([](const picture& p) { return scoreboard_pixels(p) == 0; }, MATCH_MS, &shown))
        << m.game.err();
    EXPECT_TRUE(m.window.wait_for([&](const picture& p) { return scoreboard_pixels(p) > 500 && prompt_pixels(p) > 20; },
                                  MATCH_MS, &shown))
        << m.game.err();
    m.close();
}

TEST(Match, TheCommandListNamesTheMatchCommands)
{
    e2e::edited_demo demo("matchcommands");
    demo.set("gamestart.txt", "help multilevel\r\nprint_to_file\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_NE(game.err().find("Usage: multilevel <level name>,<gametype>,<players = 1>,<bots = 5> \n"), std::string::npos)
        << game.err();
    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    for (const char* line : {"multilevel - Start a multiplayer game in specified level\r\n",
                             "ss - Start a splitscreen game in mk_cube.zql\r\n",
                             "ss_bot_test - Start a splitscreen game in mk_circuits3.zql\r\n",
                             "debug_kill_matrix - Toggles Debug_kill_matrix\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << list;
}
