// The bot-match set-up as a player meets it, from outside the real zq2 with a kit profile: BOT
// MATCH on the main menu, then Enter on the carousel's deathmatch, Tab to go on from the match
// settings, Right to the players list's continue line and Enter start a deathmatch on the demo's
// match level (its name heads message_log.txt).
// Disabled until the carousel and the match settings screen (states 28 and 29) and the persona
// table are in the build: until then BOT MATCH leads to a screen that draws nothing.
#include "front_end_window.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using e2e::keep;
using e2e::picture;

constexpr int BOT_MATCH_ROW = 1;

bool main_menu_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 6, false) && e2e::strips_of(p, false).chosen() == row;
}

// The set-up screens share the settings frame: their title slides in from the left, so a title
// that holds still over a drawn frame (the backdrop below the panels is the clock) is at rest.
bool title_still(const picture& a, const picture& b)
{
    return a.differs(b, 0, b.height * 5 / 100, b.width / 2, b.height / 10, 24) < 0.002;
}

struct match_run : e2e::front_end_run {
    match_run() : e2e::front_end_run("match_setup", std::string("message_log\r\n") + e2e::STRIP_COLOURS)
    {
        const e2e::fs::path profiles = demo.folder.game / "profiles", config = demo.folder.game / "config";
        e2e::fs::create_directories(profiles);
        e2e::fs::create_directories(config);
        kit_plr_options robin;
        robin.name = "robin";
        built = built && kit_write_file((profiles / "robin.plr").string(), kit_plr_seal(kit_plr_image(robin))) &&
                kit_write_file((config / "last_used_profile.dat").string(),
                               kit_last_used_profile(u"HARD DISK", u"robin"));
    }
    // A key on a set-up screen at rest, then the next one at rest.
    void press(const char* key, const char* kept)
    {
        picture shown = window.grab();
        window.tap(key);
        ASSERT_TRUE(window.wait_for_change(shown, 0, 0, shown.width, shown.height * 3 / 4, 0.002, 24,
                                           e2e::GAME_STATE_MS, &shown))
            << key << " changed nothing (kept in " << keep(shown, kept) << ")";
        ASSERT_TRUE(window.wait_settled([](const picture&) { return true; }, title_still, 0.45, 0.76, 0.1, 0.04,
                                        e2e::GAME_STATE_MS, &shown))
            << "no screen at rest after " << key << " (kept in " << keep(shown, kept) << ")";
    }
};

TEST(MatchSetupOutside, DISABLED_BotMatchEnterTabRightEnterStartsADeathmatchOnTheDemoMatchLevel)
{
    match_run run;
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(6, false, &shown)) << run.game.err();
    run.window.tap("Down");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, BOT_MATCH_ROW); },
                                    e2e::GAME_STATE_MS, &shown));
    ASSERT_NO_FATAL_FAILURE(run.press("Return", "zq2_e2e_match_carousel.ppm"));
    ASSERT_NO_FATAL_FAILURE(run.press("Return", "zq2_e2e_match_settings.ppm"));
    ASSERT_NO_FATAL_FAILURE(run.press("Tab", "zq2_e2e_match_players.ppm"));
    ASSERT_NO_FATAL_FAILURE(run.press("Right", "zq2_e2e_match_continue.ppm"));
    run.window.tap("Return");
    const e2e::fs::path log = run.demo.folder.game / "message_log.txt";
    EXPECT_TRUE(e2e::wait_until(
        [&] { return e2e::read_file(log).find("Log started for demo_mp.zql") != std::string::npos; },
        e2e::GAME_STATE_MS))
        << e2e::read_file(log);
    run.close();
}

} // namespace
