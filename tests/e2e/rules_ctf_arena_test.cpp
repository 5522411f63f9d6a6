// zq2 playing capture the flag and arena from its start-up script, seen and driven from outside:
// on the flag run a red player holding forward takes the amplifier, steals the blue flag and
// captures it at his own base, as its message log tells; a lone arena player wins each round at
// once, so the intermission band shows between rounds, where a deathmatch shows none; two-player
// matches of both types run and close cleanly; the flag commands run before any level.
#include "level_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using e2e::picture;

constexpr int MATCH_MS = 90000;

struct match_window : e2e::level_in_window {
    explicit match_window(const char* name, const std::string& script) : level_in_window(name, script) {}
    void open_match(picture* shown)
    {
        ASSERT_TRUE(built && folder.ok()) << folder.kit_log();
        ASSERT_TRUE(server.ok()) << server.log();
        game = e2e::start_game_in_window(folder, server);
        ASSERT_TRUE(game.started());
        ASSERT_TRUE(window.find(game.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << game.err();
        ASSERT_TRUE(window.wait_for(
                        [](const picture& p) { return !e2e::loading_picture_shown(p) && p.colours(0, 0, p.width, p.height) > 60; },
                        e2e::LEVEL_START_MS, shown))
            << game.err();
    }
    bool logged(const char* text) const
    {
        return e2e::read_file(folder.game / "message_log.txt").find(text) != std::string::npos;
    }
};

// The intermission band: a dark strip across the whole width at mid-height (black at alpha 192
// over the level), with the menu's selected-text colour (150, 143, 100) in it.
int dark_band_rows(const picture& p)
{
    int rows = 0;
    for (int y = p.height * 2 / 5; y < p.height * 3 / 5; ++y)
        rows += p.count(0, y, p.width, 1, [](int r, int g, int b) { return r < 45 && g < 45 && b < 45; }) * 10 > p.width * 8;
    return rows;
}
int band_text_pixels(const picture& p)
{
    return p.count(0, p.height * 2 / 5, p.width, p.height / 5, [](int r, int g, int b) {
        return r > 110 && r < 215 && g * 10 > r * 8 && g < r && b * 100 > r * 55 && b * 100 < r * 85;
    });
}
bool band_shown(const picture& p) { return dark_band_rows(p) >= 8 && band_text_pixels(p) > 40; }

// Rows of the separator between two stacked views (at the screen's middle) that match across
// nearly the whole width.
template <typename Match>
int separator_rows(const picture& p, Match match)
{
    int rows = 0;
    for (int y = p.height / 2 - 6; y < p.height / 2 + 6; ++y) rows += p.count(0, y, p.width, 1, match) * 10 > p.width * 9;
    return rows;
}

}  // namespace

TEST(RulesCtfArena, HoldingForwardOnTheFlagRunCapturesTheBlueFlag)
{
    match_window m("ctfrun", "message_log\r\nmultilevel mp_ctfrun,ctf,1,0\r\n");
    picture shown;
    ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
    // The blue flag's cloth stands in view down the corridor.
    const bool flag_ahead = m.window.wait_for(
        [](const picture& p) {
            return p.count(0, 0, p.width, p.height, [](int r, int g, int b) { return b > 150 && b > 2 * g && b > 3 * r; }) > 300;
        },
        MATCH_MS, &shown);
    shown.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_ctfrun_start.ppm");
    EXPECT_TRUE(flag_ahead);
    m.window.key("w", true);
    const bool captured = e2e::wait_until([&] { return m.logged("You captured the blue flag!"); }, MATCH_MS);
    m.window.key("w", false);
    EXPECT_TRUE(captured) << e2e::read_file(m.folder.game / "message_log.txt") << m.game.err();
    EXPECT_TRUE(m.logged("Damage Amplifier!!")) << e2e::read_file(m.folder.game / "message_log.txt");
    m.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    shown.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_ctfrun.ppm");
    m.close();
}

TEST(RulesCtfArena, ArenaShowsTheIntermissionBandADeathmatchDoesNot)
{
    {
        match_window m("arenaband", "multilevel demo_mp,a,1,0\r\n");
        picture shown;
        ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
        const bool band = m.window.wait_for(band_shown, MATCH_MS, &shown);
        shown.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_arena_band.ppm");
        EXPECT_TRUE(band) << dark_band_rows(shown) << " rows, " << band_text_pixels(shown) << " text pixels";
        m.close();
    }
    {
        match_window m("dmband", "multilevel demo_mp,dm,1,0\r\n");
        picture shown;
        ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
        // Some seconds of play, each picture without the band.
        int frames = 0;
        bool any_band = false;
        m.window.wait_for(
            [&](const picture& p) {
                any_band = any_band || band_shown(p);
                return ++frames >= 20;
            },
            MATCH_MS, &shown);
        shown.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_dm_band.ppm");
        EXPECT_FALSE(any_band);
        m.close();
    }
}

TEST(RulesCtfArena, TwoPlayerFlagAndArenaMatchesRunAndCloseCleanly)
{
    for (const char* type : {"ctf", "a"}) {
        match_window m(type[0] == 'c' ? "ctftwo" : "arenatwo", std::string("multilevel demo_mp,") + type + ",2,0\r\n");
        picture shown;
        ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
        // Both views show the level, split by the team colours in the flag game and grey in arena.
        const bool team = type[0] == 'c';
        EXPECT_TRUE(m.window.wait_for(
            [&](const picture& p) {
                const bool views = p.colours(0, 0, p.width, p.height / 2 - 8) > 40 &&
                                   p.colours(0, p.height / 2 + 8, p.width, p.height / 2 - 8) > 40;
                const int red = separator_rows(p, [](int r, int g, int b) { return r > 2 * b && r > g + 20; });
                const int blue = separator_rows(p, [](int r, int g, int b) { return b > 2 * r && b > g + 20; });
                const int grey = separator_rows(p, [](int r, int g, int b) {
                    return std::abs(r - g) < 10 && std::abs(g - b) < 10 && r > 40 && r < 150;
                });
                return views && (team ? red >= 1 && blue >= 1 : red == 0 && blue == 0 && grey >= 2);
            },
            MATCH_MS, &shown))
            << type;
        shown.save_ppm(e2e::fs::temp_directory_path() / (std::string("zq2_e2e_two_") + type + ".ppm"));
        m.close();
    }
}

TEST(RulesCtfArena, TheFlagCommandsRunWithNoLevel)
{
    e2e::edited_demo demo("flagcommands");
    demo.set("gamestart.txt", "hide_red_flag\r\nhide_blue_flag\r\nwarp_red_flag\r\nwarp_blue_flag\r\nprint_to_file\r\nquit\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    const std::string list = e2e::read_file(demo.folder.game / "console_commands.txt");
    for (const char* line : {"hide_red_flag - Toggle hiding the red flag\r\n", "hide_blue_flag - Toggle hiding the blue flag\r\n",
                             "warp_red_flag - Warp red flag to cam pos\r\n", "warp_blue_flag - Warp blue flag to cam pos\r\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << list;
}
