// The game statistics screen as a player meets it, from outside the real zq2: with a named kit
// profile restored at the main menu, a bot match started from the debug menu, Escape, END GAME
// and Yes show GAME STATS with the participant's column, and Enter, Enter saves the profile with
// the match added to its multiplayer totals. Bots may or may not join the match.
#include "debug_menu_probe.h"
#include "front_end_window.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using e2e::keep;
using e2e::picture;
using e2e::popup_star_column;

struct virtual_screen {
    double sx, sy;
    explicit virtual_screen(const picture& p) : sx(p.width / 512.0), sy(p.height / 448.0) {}
    int x(double v) const { return int(v * sx); }
    int y(double v) const { return int(v * sy); }
};

// Letters in the menus' selected-text colour (150, 143, 100) or brighter, in a virtual rectangle.
int text_pixels(const picture& p, int x, int y, int w, int h)
{
    const virtual_screen v(p);
    return p.count(v.x(x), v.y(y), v.x(w), v.y(h),
                   [](int r, int g, int b) { return r > 100 && g > 90 && b < r - 15 && b < g; });
}

// The table's labels ("kills" ... "score") on their panel, the title above, and the first
// column's name and values.
bool game_stats_shown(const picture& p)
{
    return text_pixels(p, 20, 121, 80, 100) > 60 && text_pixels(p, 18, 28, 120, 30) > 60 &&
           text_pixels(p, 130, 120, 54, 100) > 10;
}

// The letterbox of the pause menu: the top band black edge to edge, the bottom one left of its
// button bar.
bool bars_in(const picture& p)
{
    const int band = p.height / 8;
    return p.mean(0, 0, p.width, band).brightest() < 2.0 &&
           p.mean(0, p.height - band, p.width / 2, band).brightest() < 2.0;
}

constexpr uint32_t KILLS_WORD = 1, MATCHES_WORD = 18, MATCHES_WON_WORD = 19;

}  // namespace

TEST(GameStatsOutside, EndGameShowsTheStatsAndSavingAddsTheMatchToTheProfile)
{
    e2e::front_end_run run("game_stats", std::string(e2e::STRIP_COLOURS) + "debug_menu_key 1\r\n",
                           [](const e2e::edited_demo& demo) {
                               const e2e::fs::path path = demo.source / "tables" / "debug_menu.tbl";
                               std::string menu = e2e::read_file(path);
                               const std::string top = "$Menu: \"Debug\"\n";
                               const size_t at = menu.find(top);
                               ASSERT_NE(at, std::string::npos);
                               menu.insert(at + top.size(), "$Item: \"Bot match\"\n  \"multilevel demo_mp,dm,1,5\"\n");
                               std::ofstream(path, std::ios::binary) << menu;
                           });
    const e2e::fs::path profiles = run.demo.folder.game / "profiles", config = run.demo.folder.game / "config";
    e2e::fs::create_directories(profiles);
    e2e::fs::create_directories(config);
    kit_plr_options robin;
    robin.name = "robin";
    robin.match_totals = {{KILLS_WORD, 40}, {MATCHES_WORD, 2}, {MATCHES_WON_WORD, 1}};
    const std::vector<uint8_t> file = kit_plr_file(robin);
    ASSERT_TRUE(kit_write_file((profiles / "robin.plr").string(), file));
    ASSERT_TRUE(kit_write_file((config / "last_used_profile.dat").string(), kit_last_used_profile(u"HARD DISK", u"robin")));
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(6, false, &shown)) << run.game.err();

    // The debug menu's first line starts the match.
    e2e::debug_menu_press(run.window, "F11");
    ASSERT_TRUE(run.window.wait_for(e2e::debug_menu_shown, e2e::GAME_STATE_MS, &shown)) << run.game.err();
    e2e::debug_menu_press(run.window, "Return");
    ASSERT_TRUE(run.window.wait_for(e2e::loading_picture_shown, e2e::LEVEL_START_MS, &shown)) << run.game.err();
    ASSERT_TRUE(run.window.wait_for(
                    [](const picture& p) { return !e2e::loading_picture_shown(p) && p.colours(0, 0, p.width, p.height) > 60; },
                    e2e::LEVEL_START_MS, &shown))
        << "no match (kept in " << keep(shown, "zq2_e2e_game_stats_match.ppm") << ")";
    run.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);

    // Escape, END GAME (the third row), Yes.
    run.window.tap("Escape");
    ASSERT_TRUE(run.window.wait_for(bars_in, e2e::GAME_STATE_MS, &shown))
        << "no pause menu (kept in " << keep(shown, "zq2_e2e_game_stats_pause.ppm") << ")";
    // The rows slide in after the bars; keys count once they rest.
    run.window.wait_until_still(e2e::GAME_STATE_MS, &shown);
    for (int row : {1, 2}) {
        run.window.tap("Down");
        ASSERT_TRUE(run.window.wait_for([&](const picture& p) { return e2e::strips_of(p, false).chosen() == row; },
                                        e2e::GAME_STATE_MS, &shown))
            << "row " << row << " (kept in " << keep(shown, "zq2_e2e_game_stats_rows.ppm") << ")";
    }
    run.window.tap("Return");
    ASSERT_TRUE(run.popup_ready(&shown)) << "END GAME asked nothing (kept in " << keep(shown, "zq2_e2e_game_stats_end.ppm") << ")";
    const int no = popup_star_column(shown);
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int at = popup_star_column(p);
            return at >= 0 && at < no;
        },
        e2e::GAME_STATE_MS, &shown));
    run.window.tap("Return");
    ASSERT_TRUE(run.steady(game_stats_shown, &shown, e2e::LEVEL_START_MS))
        << "no GAME STATS (kept in " << keep(shown, "zq2_e2e_game_stats.ppm") << ")";

    // SAVE is chosen first: Enter asks where, Enter saves there.
    run.window.tap("Return");
    ASSERT_TRUE(run.popup_ready(&shown)) << "no save question (kept in " << keep(shown, "zq2_e2e_game_stats_ask.ppm") << ")";
    run.window.tap("Return");
    uint32_t words[KIT_PLR_MATCH_WORDS] = {};
    std::string after;
    const bool saved = e2e::wait_until(
        [&] {
            after = e2e::read_file(profiles / "robin.plr");
            return kit_plr_read_match_totals(std::vector<uint8_t>(after.begin(), after.end()), words) &&
                   words[MATCHES_WORD] == 3;
        },
        e2e::GAME_STATE_MS);
    EXPECT_TRUE(saved) << "matches " << words[MATCHES_WORD] << " (kept in "
                       << keep(run.window.grab(), "zq2_e2e_game_stats_saved.ppm") << ")";
    EXPECT_GE(words[KILLS_WORD], 40u);
    EXPECT_GE(words[MATCHES_WON_WORD], 1u);
    EXPECT_LE(words[MATCHES_WON_WORD], 2u);
    kit_plr_info info;
    ASSERT_TRUE(kit_plr_read(std::vector<uint8_t>(after.begin(), after.end()), &info));
    EXPECT_TRUE(kit_plr_valid(info));
    EXPECT_EQ(info.name, "robin");
    run.close();
}
