// The bot match set-up as a player meets it, from outside the real zq2 with a kit profile: BOT
// MATCH on the main menu shows the game-type carousel, Left and Right turn it, Enter opens that
// type's settings with the level's picture, and Right on the level row shows the next level;
// Enter, Tab, Right, Enter from the carousel starts a deathmatch on the demo's match level.
#include "front_end_window.h"
#include "settings_screens.h"
#include "game_cursor.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_menu.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

namespace {

using e2e::keep;
using e2e::picture;

constexpr int BOT_MATCH_ROW = 1;  // of the main menu's six buttons

// The mean colour of a rectangle of the 512 x 448 menu screen.
picture::rgb menu_mean(const picture& p, int x, int y, int w, int h)
{
    return p.mean(x * p.width / 512, y * p.height / 448, w * p.width / 512, h * p.height / 448);
}
// A drawn colour as the window shows it, through the default gamma of 1.5.
double shown_as(double v) { return 255.0 * std::pow(v / 255.0, 1.0 / 1.5); }
bool near(const picture::rgb& c, double r, double g, double b, double tolerance = 16)
{
    return std::fabs(c.r - shown_as(r)) <= tolerance && std::fabs(c.g - shown_as(g)) <= tolerance &&
           std::fabs(c.b - shown_as(b)) <= tolerance;
}
// The carousel's middle picture is the game type's own: its colour, shaded as the kit draws it
// (a plain area of the picture is the colour at 200 of 255).
bool carousel_shows(const picture& p, int type)
{
    const uint8_t* rgb = Kit_game_type_rgb[type];
    return near(menu_mean(p, 216, 156, 100, 30), rgb[0] * 200 / 255.0, rgb[1] * 200 / 255.0, rgb[2] * 200 / 255.0);
}
// The settings' level picture: the middle of the level's floor plan (its colour at 150 of 255).
bool level_picture_shows(const picture& p, double r, double g, double b)
{
    return near(menu_mean(p, 376, 140, 40, 30), r * 150 / 255, g * 150 / 255, b * 150 / 255);
}
bool main_menu_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 6, false) && e2e::strips_of(p, false).chosen() == row;
}

struct bot_match_run : e2e::front_end_run {
    explicit bot_match_run(const char* name, const char* script = "",
                           const std::function<void(const e2e::edited_demo&)>& edit = nullptr)
        : e2e::front_end_run(name, std::string(e2e::STRIP_COLOURS) + script, edit)
    {
        const e2e::fs::path profiles = demo.folder.game / "profiles", config = demo.folder.game / "config";
        e2e::fs::create_directories(profiles);
        e2e::fs::create_directories(config);
        kit_plr_options robin;
        robin.name = "robin";
        EXPECT_TRUE(kit_write_file((profiles / "robin.plr").string(), kit_plr_file(robin)));
        EXPECT_TRUE(kit_write_file((config / "last_used_profile.dat").string(),
                                   kit_last_used_profile(u"HARD DISK", u"robin")));
    }
    // Waits for the picture to hold in two read-backs a frame apart (the screens take input
    // only at rest).
    template <typename Check>
    bool shows(Check check, picture* shown)
    {
        return steady(check, shown);
    }
    // From the start to the carousel at rest on deathmatch.
    void to_carousel()
    {
        picture shown;
        ASSERT_TRUE(menu_ready(6, false, &shown)) << game.err();
        window.tap("Down");
        ASSERT_TRUE(window.wait_for([](const picture& p) { return main_menu_at(p, BOT_MATCH_ROW); },
                                    e2e::GAME_STATE_MS, &shown));
        window.tap("Return");
        ASSERT_TRUE(shows([](const picture& p) { return carousel_shows(p, 0); }, &shown))
            << "no deathmatch picture (kept in " << keep(shown, "zq2_e2e_bot_match_carousel.ppm") << ")";
    }
};

TEST(BotMatchOutside, TheCarouselTurnsAndEnterShowsTheSettingsWithTheLevelPicture)
{
    bot_match_run run("botmatch_carousel");
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.to_carousel());
    picture shown;
    run.window.tap("Right");
    EXPECT_TRUE(run.shows([](const picture& p) { return carousel_shows(p, 1); }, &shown))
        << "right shows team deathmatch (kept in " << keep(shown, "zq2_e2e_bot_match_right.ppm") << ")";
    run.keys({"Left", "Left"});
    EXPECT_TRUE(run.shows([](const picture& p) { return carousel_shows(p, 7); }, &shown))
        << "left from deathmatch shows team arena (kept in " << keep(shown, "zq2_e2e_bot_match_left.ppm") << ")";
    run.window.tap("Right");
    ASSERT_TRUE(run.shows([](const picture& p) { return carousel_shows(p, 0); }, &shown));

    run.window.tap("Return");
    ASSERT_TRUE(run.shows([](const picture& p) { return level_picture_shows(p, 200, 160, 70); }, &shown))
        << "no demo match picture (kept in " << keep(shown, "zq2_e2e_bot_match_settings.ppm") << ")";
    EXPECT_FALSE(carousel_shows(shown, 0));
    // Up twice from the weapon row wraps past Continue to the level; Right shows the next level.
    run.keys({"Up", "Up", "Right"});
    EXPECT_TRUE(run.shows([](const picture& p) { return level_picture_shows(p, 220, 90, 30); }, &shown))
        << "no hazard picture (kept in " << keep(shown, "zq2_e2e_bot_match_next_level.ppm") << ")";
    // Back returns to the carousel, still on deathmatch.
    run.window.tap("Escape");
    ASSERT_TRUE(run.shows([](const picture& p) { return carousel_shows(p, 0); }, &shown))
        << "back shows the carousel (kept in " << keep(shown, "zq2_e2e_bot_match_back.ppm") << ")";
    // A click on the right arrow (478, 200, 32 x 32) turns it too.
    ASSERT_TRUE(e2e::point_at(run.window, 494 * shown.width / 512, 216 * shown.height / 448, &shown))
        << "the game's cursor did not follow the mouse";
    run.window.button(1, true);
    ASSERT_TRUE(run.next_frame(&shown));
    run.window.button(1, false);
    EXPECT_TRUE(run.shows([](const picture& p) { return carousel_shows(p, 1); }, &shown))
        << "the arrow shows team deathmatch (kept in " << keep(shown, "zq2_e2e_bot_match_arrow.ppm") << ")";
    run.close();
}

// Tab continues to the team list, Right and Enter go on through it into the match.
void enter_tab_right_enter_starts_a_deathmatch(bot_match_run& run)
{
    ASSERT_NO_FATAL_FAILURE(run.start());
    ASSERT_NO_FATAL_FAILURE(run.to_carousel());
    picture shown;
    run.window.tap("Return");
    ASSERT_TRUE(run.shows([](const picture& p) { return level_picture_shows(p, 200, 160, 70); }, &shown))
        << "no settings (kept in " << keep(shown, "zq2_e2e_bot_match_start_settings.ppm") << ")";
    run.window.tap("Tab");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return !level_picture_shows(p, 200, 160, 70); },
                                    e2e::GAME_STATE_MS, &shown));
    // Team selection takes input once its "Continue" (right-aligned at 506, 417) stands still.
    ASSERT_TRUE(e2e::settings_ready(run, &shown))
        << "no team selection at rest (kept in " << keep(shown, "zq2_e2e_bot_match_teams.ppm") << ")";
    run.keys({"Right", "Return"});
    const e2e::fs::path log = run.demo.folder.game / "message_log.txt";
    const std::string header = "========== Log started for demo_mp.zql";
    std::string text;
    // The log's header comes with the level's first message. The player walks once the match
    // shows, so that a pickup or a bot's fire gives one soon; the read-backs only pace the look.
    bool walking = false;
    run.window.wait_for(
        [&](const picture& p) {
            text = e2e::read_file(log);
            if (!walking && e2e::level_shown(p)) {
                run.window.key("w", true);
                walking = true;
            }
            return text.find(header) != std::string::npos;
        },
        e2e::LEVEL_START_MS, &shown);
    if (walking) run.window.key("w", false);
    EXPECT_NE(text.find(header), std::string::npos)
        << "no match on demo_mp (kept in " << keep(shown, "zq2_e2e_bot_match_start.ppm") << ")\n"
        << run.game.err();
    run.close();
}

TEST(BotMatchOutside, EnterTabRightEnterStartsADeathmatchOnTheDemosMatchLevel)
{
    bot_match_run run("botmatch_start", "message_log\r\n");
    enter_tab_right_enter_starts_a_deathmatch(run);
}

// With fewer personas than bot slots the slots take them again.
TEST(BotMatchOutside, TwoPersonasStillFillTheBotsOfADeathmatch)
{
    bot_match_run run("botmatch_two", "message_log\r\n", [](const e2e::edited_demo& demo) {
        std::string table = e2e::read_file(demo.source / "tables" / "bot_personas.tbl");
        const size_t third = table.find("$Name:", table.find("$Name:", table.find("$Name:") + 1) + 1);
        ASSERT_NE(third, std::string::npos) << "the demo's table has fewer than three personas";
        demo.set("tables/bot_personas.tbl", table.substr(0, third) + "#End\r\n");
    });
    enter_tab_right_enter_starts_a_deathmatch(run);
}

}  // namespace
