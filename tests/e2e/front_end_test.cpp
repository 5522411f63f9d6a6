// The front end as a player meets it, from outside the real zq2: after the legal screen the main
// menu shows its backdrop between black bars with the menu music, Down and a hovered mouse move
// the selection, a level loads behind the loading screen, and `endgame` scrolls the ending until
// accept leaves it; Back asks to quit, New Game asks about the missing profile, and dying offers
// the game-over popup. A key is pressed only once the screen that takes it is at rest.
#include "debug_menu_probe.h"
#include "front_end_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

namespace {

using e2e::keep;
using e2e::MENU_MS;
using e2e::picture;
using e2e::popup_star_column;
using e2e::STRIP_COLOURS;

bool black(const picture::rgb& c) { return c.brightest() < 8; }

// The menu's bars: black bands over the top and bottom sixth, the backdrop lit between them.
bool menu_between_bars(const picture& p)
{
    const int band = p.height * 60 / 448;  // inside the 70-pixel bars of the 448-high screen
    const int left = p.width / 2;          // the logo sits in the bottom bar's middle
    return black(p.mean(0, 0, p.width, band)) && black(p.mean(0, p.height - band, p.width / 4, band)) &&
           p.mean(0, p.height * 120 / 448, left, p.height * 200 / 448).brightest() > 40;
}

// The six buttons of the main menu, one of them selected.
bool six_strips(const picture& p) { return e2e::strips_shown(p, 6, false); }
e2e::strip_column strips(const picture& p) { return e2e::strips_of(p, false); }

struct front_end_run : e2e::front_end_run {
    using e2e::front_end_run::front_end_run;
    bool menu_ready(picture* shown) { return e2e::front_end_run::menu_ready(6, false, shown); }
};

TEST(FrontEndOutside, TheMenuOpensBetweenBlackBarsWithItsMusic)
{
    front_end_run run("menu_bars", STRIP_COLOURS);
    run.start();
    picture shown;
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return menu_between_bars(p) && six_strips(p); }, MENU_MS,
                                    &shown))
        << run.game.err();
    const double menu_from = e2e::sound_track::read(run.capture.file).seconds();
    // The music starts with the menu: the demo's track is a slow arpeggio from 220 to 440 Hz.
    ASSERT_TRUE(e2e::wait_until(
        [&] { return e2e::sound_track::read(run.capture.file).seconds() > menu_from + 3.0; }, e2e::GAME_STATE_MS));
    const e2e::sound_track mix = e2e::sound_track::read(run.capture.file);
    const double start = mix.first_sound(0.02, 0.05, menu_from - 1.0 > 0 ? menu_from - 1.0 : 0);
    ASSERT_GE(start, 0.0) << "no music after the menu showed";
    const double tone = mix.tone_frequency(start, mix.seconds(), 0.02);
    EXPECT_GT(tone, 200.0);
    EXPECT_LT(tone, 470.0);
    // The first button is the one selected, and the backdrop moves on its own.
    EXPECT_EQ(strips(shown).chosen(), 0);
    EXPECT_TRUE(run.window.wait_for_change(shown, 0, shown.height / 4, shown.width / 2, shown.height / 2, 0.2, 10,
                                           e2e::GAME_STATE_MS, &shown));
    run.close();
}

TEST(FrontEndOutside, DownAndAHoveredMouseMoveTheSelection)
{
    front_end_run run("menu_select", STRIP_COLOURS);
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(&shown)) << run.game.err();
    ASSERT_TRUE(menu_between_bars(shown));
    ASSERT_EQ(strips(shown).chosen(), 0);
    run.window.tap("Down");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return six_strips(p) && strips(p).chosen() == 1; },
                                    e2e::GAME_STATE_MS, &shown))
        << "Down did not select the second button";
    // The game moves its own cursor by the mouse's motion: pushed to the bottom right corner (the
    // bottom bar, under no button) and then up a step a frame, it reaches the last button first.
    for (int i = 0; i < 10; ++i) run.window.pointer_by(200, 200);
    ASSERT_TRUE(run.next_frame(&shown));
    bool hovered = false;
    for (int step = 0; step < 120 && !hovered; ++step) {
        run.window.pointer_by(0, -4);
        ASSERT_TRUE(run.next_frame(&shown) && run.next_frame(&shown));
        hovered = six_strips(shown) && strips(shown).chosen() != 1;
    }
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return six_strips(p) && strips(p).chosen() == 5; },
                                    e2e::GAME_STATE_MS, &shown))
        << "the hovered button was not selected";
    run.window.tap("Up");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return six_strips(p) && strips(p).chosen() == 4; },
                                    e2e::GAME_STATE_MS, &shown));
    run.close();
}

TEST(FrontEndOutside, ALevelLoadsBehindTheLoadingScreen)
{
    front_end_run run("loading", "level demo\r\n");
    run.start();
    picture shown;
    ASSERT_TRUE(run.window.wait_for(e2e::loading_picture_shown, MENU_MS, &shown)) << run.game.err();
    EXPECT_TRUE(run.window.wait_for(e2e::level_shown, MENU_MS, &shown)) << run.game.err();
    run.close();
}

// The first row of the window crossing the ending's white text (a row of a dozen white pixels or
// more, which the game's small cursor never makes); -1 when none.
int first_text_row(const picture& p)
{
    for (int y = 0; y < p.height; ++y) {
        int white = 0;
        for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
            const uint32_t c = p.at(x, y);
            white += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200;
        }
        if (white >= 12) return y;
    }
    return -1;
}

TEST(FrontEndOutside, TheEndgameTextScrollsUpUntilAcceptLeavesIt)
{
    front_end_run run("endgame", "endgame\r\n");
    run.start();
    picture first;
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return first_text_row(p) > 0; }, MENU_MS, &first))
        << run.game.err();
    const int top = first_text_row(first);
    picture later;
    EXPECT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int row = first_text_row(p);
            return row >= 0 && row < top - 10;
        },
        e2e::GAME_STATE_MS, &later))
        << "the text stayed at row " << top;
    run.window.tap("Return");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return first_text_row(p) < 0; }, e2e::GAME_STATE_MS,
                                    &later))
        << "accept did not leave the ending (kept in " << keep(later, "zq2_e2e_endgame_left.ppm") << ")";
    run.close();
}

TEST(FrontEndOutside, BackAsksToQuitAndNoKeepsTheGame)
{
    front_end_run run("menu_quit", STRIP_COLOURS);
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(&shown)) << run.game.err();
    run.window.tap("Escape");
    ASSERT_TRUE(run.popup_ready(&shown)) << "Back asked nothing (kept in " << keep(shown, "zq2_e2e_quit.ppm") << ")";
    run.window.tap("n");
    EXPECT_TRUE(run.window.wait_for(six_strips, e2e::GAME_STATE_MS, &shown));
    EXPECT_TRUE(run.game.running());
    run.close();
}

TEST(FrontEndOutside, NewGameAndYesReachTheDemoLevelWhereForwardMoves)
{
    front_end_run run("menu_new_game", std::string(STRIP_COLOURS) + "Text_selected_lines_color 255 0 255 255\r\n");
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(&shown)) << run.game.err();
    ASSERT_EQ(strips(shown).chosen(), 0);  // New Game
    run.window.tap("Return");
    // The popup dims the strips beside it: the menu's own pixels do not pass for its star.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return popup_star_column(p) >= 0 && strips(p).rows.empty(); },
                                    e2e::GAME_STATE_MS, &shown))
        << "no question about playing without a profile (kept in " << keep(shown, "zq2_e2e_new_game_ask.ppm") << ")";
    run.window.tap("y");
    // The level select: Enter opens the first chapter, Enter its first level's difficulty popup
    // (MEDIUM focused), Enter loads it.
    auto first_level = [](const picture& p) { return e2e::strip_at_rest(p) && e2e::red_picture(e2e::centre_picture(p)); };
    ASSERT_TRUE(run.steady(first_level, &shown)) << "no level select (kept in " << keep(shown, "zq2_e2e_new_game.ppm")
                                                 << ")";
    const picture chapters = shown;
    run.window.tap("Return");
    ASSERT_TRUE(run.window.wait_for([&](const picture& p) { return p.differs(chapters, 0, 0, p.width, p.height, 24) > 0.2; },
                                    e2e::GAME_STATE_MS, &shown));
    ASSERT_TRUE(run.steady(first_level, &shown));
    run.window.tap("Return");
    ASSERT_TRUE(run.window.wait_for(e2e::popup_over_strip, e2e::GAME_STATE_MS, &shown))
        << "no difficulty popup (kept in " << keep(shown, "zq2_e2e_new_game_difficulty.ppm") << ")";
    run.window.tap("Return");
    // The level select's pictures pass for a level: the level's own clock on the HUD tells it.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return e2e::level_shown(p) && !e2e::strip_at_rest(p); },
                                    MENU_MS, &shown))
        << run.game.err();
    ASSERT_TRUE(e2e::wait_level_time(run.window, 2, MENU_MS)) << "no level clock (kept in "
                                                              << keep(run.window.grab(), "zq2_e2e_new_game_level.ppm")
                                                              << ")";
    run.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    picture moved;
    EXPECT_TRUE(run.window.hold_key_until(
        "w", [&](const picture& p) { return p.differs(shown, 0, 0, p.width, p.height, 24) > 0.1; },
        e2e::GAME_STATE_MS, &moved));
    run.close();
}

TEST(FrontEndOutside, DyingOffersTheGameOverPopupWhoseMainMenuReturnsToTheMenu)
{
    // The player starts with three health kits, each of which saves it from one death; the level's
    // own kits go, so that none is picked up while it stands on them.
    front_end_run run("game_over", std::string(STRIP_COLOURS) + "debug_menu_key 1\r\nlevel demo\r\n",
                      [](const e2e::edited_demo& demo) {
                          const e2e::fs::path path = demo.source / "levels" / "demo.txt";
                          const std::string level = std::regex_replace(
                              e2e::read_file(path), std::regex("\nitem \"inven_HealthKit\"[^\n]*"), "");
                          std::ofstream(path, std::ios::binary) << level;
                      });
    run.start();
    picture shown;
    ASSERT_TRUE(run.window.wait_for(e2e::level_shown, MENU_MS, &shown)) << run.game.err();
    run.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    // The debug menu's "Player..." (the fourth line) leads to "Kill self" (its first).
    auto kill_self = [&] {
        e2e::debug_menu_press(run.window, "F11");
        ASSERT_TRUE(run.window.wait_for(e2e::debug_menu_shown, e2e::GAME_STATE_MS, &shown)) << run.game.err();
        const int first = e2e::debug_menu_selected_row(shown), top_title = e2e::debug_menu_title_pixels(shown);
        e2e::debug_menu_press(run.window, "Down");
        ASSERT_TRUE(run.window.wait_for([&](const picture& p) { return e2e::debug_menu_selected_row(p) > first; },
                                        e2e::GAME_STATE_MS, &shown));
        const int step = e2e::debug_menu_selected_row(shown) - first;
        e2e::debug_menu_press(run.window, "Down");
        e2e::debug_menu_press(run.window, "Down");
        ASSERT_TRUE(run.window.wait_for(
            [&](const picture& p) { return e2e::debug_menu_near(e2e::debug_menu_selected_row(p), first + 3 * step); },
            e2e::GAME_STATE_MS, &shown));
        e2e::debug_menu_press(run.window, "Return");
        ASSERT_TRUE(run.window.wait_for(
            [&](const picture& p) {
                return e2e::debug_menu_title_pixels(p) != top_title &&
                       e2e::debug_menu_near(e2e::debug_menu_selected_row(p), first);
            },
            e2e::GAME_STATE_MS, &shown));
        e2e::debug_menu_press(run.window, "Return");
        ASSERT_TRUE(run.window.wait_for([](const picture& p) { return !e2e::debug_menu_shown(p); },
                                        e2e::GAME_STATE_MS, &shown));
    };
    for (int kit = 3; kit > 0; --kit) {
        ASSERT_NO_FATAL_FAILURE(kill_self());
        ASSERT_TRUE(run.window.wait_for(e2e::level_shown, e2e::GAME_STATE_MS, &shown))
            << "the level did not come back (kept in " << keep(shown, "zq2_e2e_game_over_kit.ppm") << ")";
    }
    ASSERT_NO_FATAL_FAILURE(kill_self());
    // The death fades the view out and the game-over popup shows over it. A popup drawn in full
    // has faded in, so its next frame takes input.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return popup_star_column(p) >= 0; }, MENU_MS, &shown))
        << "no game-over popup (kept in " << keep(shown, "zq2_e2e_game_over.ppm") << "): " << run.game.err();
    const int restart = popup_star_column(shown);
    run.window.tap("Down");
    ASSERT_TRUE(run.window.wait_for([&](const picture& p) { return popup_star_column(p) > restart; },
                                    e2e::GAME_STATE_MS, &shown))
        << "Down did not move to Main Menu (kept in " << keep(shown, "zq2_e2e_game_over_down.ppm") << ")";
    run.window.tap("Return");
    // The question that follows (its focus on No): the popup closes, then the next shows in full.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return popup_star_column(p) < 0; }, e2e::GAME_STATE_MS,
                                    &shown));
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return popup_star_column(p) >= 0; }, e2e::GAME_STATE_MS,
                                    &shown))
        << "Main Menu asked nothing (kept in " << keep(shown, "zq2_e2e_game_over_ask.ppm") << ")";
    run.window.tap("y");
    EXPECT_TRUE(run.window.wait_for(six_strips, MENU_MS, &shown))
        << "Yes did not reach the menu (kept in " << keep(shown, "zq2_e2e_game_over_menu.ppm") << ")";
    run.close();
}

} // namespace
