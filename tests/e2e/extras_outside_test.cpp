// The extras and the campaign's end as a player meets them, from outside the real zq2: with a
// kit profile, Extras, Cheats, the code typed with Z W Z X Z Y X and accepted, then Escape and
// Yes save "SuperHealth" unlocked in the profile's file; loading the endgame level plays the
// interlude and an ending, then the credits scroll over the backdrop (a credits line of 300
// characters in the table notwithstanding), hold still while the mouse holds "Stop", and
// Escape leaves for the main menu.
#include "front_end_window.h"
#include "game_cursor.h"

#include "player_weapons/profile.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using e2e::keep;
using e2e::picture;

constexpr int EXTRAS_ROW = 4;  // of the main menu's six buttons

bool main_menu_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 6, false) && e2e::strips_of(p, false).chosen() == row;
}
bool extras_at(const picture& p, int row)
{
    return e2e::strips_shown(p, 4, true) && e2e::strips_of(p, true).chosen() == row &&
           e2e::strips_of(p, false).rows.empty();
}
bool no_strips(const picture& p) { return e2e::strips_of(p, true).rows.empty() && e2e::strips_of(p, false).rows.empty(); }

// A rectangle of the 512 x 448 virtual screen in window pixels.
struct area {
    int x, y, w, h;
};
area virtual_area(const picture& p, int x, int y, int w, int h)
{
    return {x * p.width / 512, y * p.height / 448, w * p.width / 512, h * p.height / 448};
}

// The rows of the middle band that hold near-white text: where the credits' lines stand.
std::vector<int> text_rows(const picture& p)
{
    std::vector<int> rows;
    for (int y = p.height / 6; y < p.height * 5 / 6; ++y) {
        int n = 0;
        for (int x = p.width * 3 / 8; x < p.width * 5 / 8; ++x) {
            const uint32_t c = p.at(x, y);
            n += (c >> 16 & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c & 0xFF) > 200;
        }
        if (n >= 3) rows.push_back(y);
    }
    return rows;
}

// A movie frame: the picture in the middle with black beside it. The interlude is red, the
// endings cyan, yellow, magenta or green.
picture::rgb movie_centre(const picture& p) { return p.mean(p.width * 3 / 8, p.height * 5 / 8, p.width / 4, p.height / 10); }
bool movie_frame(const picture& p) { return p.mean(0, p.height / 3, p.width / 16, p.height / 3).brightest() < 4.0; }
bool red(const picture::rgb& c) { return c.r > 120 && c.r > c.g + 60 && c.r > c.b + 60; }
bool interlude(const picture& p) { return movie_frame(p) && red(movie_centre(p)); }
bool an_ending(const picture& p)
{
    const picture::rgb c = movie_centre(p);
    const double hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    return movie_frame(p) && hi > 120 && hi - lo > 60 && !red(c);
}

TEST(ExtrasOutside, ACheatCodeTypedOnTheCheatScreenIsSavedUnlockedInTheProfile)
{
    e2e::front_end_run run("extras_cheats", e2e::STRIP_COLOURS);
    const e2e::fs::path profiles = run.demo.folder.game / "profiles", config = run.demo.folder.game / "config";
    e2e::fs::create_directories(profiles);
    e2e::fs::create_directories(config);
    kit_plr_options robin;
    robin.name = "robin";
    ASSERT_TRUE(kit_write_file((profiles / "robin.plr").string(), kit_plr_file(robin)));
    ASSERT_TRUE(kit_write_file((config / "last_used_profile.dat").string(), kit_last_used_profile(u"HARD DISK", u"robin")));
    run.start();
    picture shown;
    ASSERT_TRUE(run.menu_ready(6, false, &shown)) << run.game.err();
    for (int row = 1; row <= EXTRAS_ROW; ++row) {
        run.window.tap("Down");
        ASSERT_TRUE(run.window.wait_for([row](const picture& p) { return main_menu_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown));
    }
    run.window.tap("Return");
    ASSERT_TRUE(run.menu_ready(4, true, &shown, e2e::GAME_STATE_MS) && extras_at(shown, 0))
        << "no extras menu (kept in " << keep(shown, "zq2_e2e_extras.ppm") << ")";
    for (int row = 1; row <= 2; ++row) {
        run.window.tap("Down");
        ASSERT_TRUE(run.window.wait_for([row](const picture& p) { return extras_at(p, row); }, e2e::GAME_STATE_MS,
                                        &shown));
    }
    run.window.tap("Return");
    ASSERT_TRUE(run.window.wait_for(no_strips, e2e::GAME_STATE_MS, &shown));
    ASSERT_TRUE(run.window.wait_until_still(e2e::GAME_STATE_MS, &shown));
    keep(shown, "zq2_e2e_cheats.ppm");
    // Each letter shows in the code box before the next is typed.
    for (const char* key : {"z", "w", "z", "x", "z", "y", "x"}) {
        const picture before = run.window.grab();
        const area box = virtual_area(before, 156, 338, 200, 24);
        run.window.tap(key);
        ASSERT_TRUE(run.window.wait_for_change(before, box.x, box.y, box.w, box.h, 0.002, 24, e2e::GAME_STATE_MS,
                                               &shown))
            << key << " did not show (kept in " << keep(shown, "zq2_e2e_cheats_code.ppm") << ")";
    }
    keep(shown, "zq2_e2e_cheats_typed.ppm");
    const picture typed = shown;
    const area first_row = virtual_area(typed, 60, 84, 220, 20);
    run.window.tap("Return");
    // The first switch's question marks give way to its name.
    ASSERT_TRUE(run.window.wait_for_change(typed, first_row.x, first_row.y, first_row.w, first_row.h, 0.02, 40,
                                           e2e::GAME_STATE_MS, &shown))
        << "the code unlocked nothing (kept in " << keep(shown, "zq2_e2e_cheats_accepted.ppm") << ")";
    run.window.tap("Escape");
    ASSERT_TRUE(run.popup_ready(&shown)) << "no question about saving the new cheats";
    const int no = e2e::popup_star_column(shown);
    run.window.tap("Left");
    ASSERT_TRUE(run.window.wait_for(
        [&](const picture& p) {
            const int at = e2e::popup_star_column(p);
            return at >= 0 && at < no;
        },
        e2e::GAME_STATE_MS, &shown));
    run.window.tap("Return");
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return extras_at(p, 2); }, e2e::GAME_STATE_MS, &shown))
        << "kept in " << keep(shown, "zq2_e2e_cheats_left.ppm");
    std::string saved;
    EXPECT_TRUE(e2e::wait_until(
        [&] {
            saved = e2e::read_file(profiles / "robin.plr");
            return saved.size() > PROFILE_AT_CHEATS_UNLOCKED && saved[PROFILE_AT_CHEATS_UNLOCKED] == 1;
        },
        e2e::GAME_STATE_MS));
    ASSERT_GE(saved.size(), static_cast<size_t>(PROFILE_IMAGE_SIZE));
    player_profile p{};
    profile_image_read(&p, reinterpret_cast<const uint8_t*>(saved.data()));
    EXPECT_EQ(p.cheats_unlocked[0], 1);
    for (int i = 1; i < PROFILE_CHEATS; ++i) EXPECT_EQ(p.cheats_unlocked[i], 0) << i;
    run.close();
}

TEST(ExtrasOutside, TheEndgameLevelPlaysTheMoviesThenTheCreditsScrollHoldOnStopAndEscapeLeaves)
{
    e2e::front_end_run run("extras_endgame", std::string(e2e::STRIP_COLOURS) + "level endgame_test\r\n");
    std::string credits = "#English\r\nThe End\r\n\r\n" + std::string(300, 'w') + "\r\n";
    for (int i = 0; i < 40; ++i) credits += "Credits Line " + std::to_string(i) + "\r\n";
    credits += "#End\r\n";
    run.demo.set("tables/credits.tbl", credits);
    ASSERT_TRUE(run.demo.build());
    run.start();
    picture shown;
    ASSERT_TRUE(run.window.wait_for(interlude, e2e::MENU_MS, &shown))
        << "no interlude movie (kept in " << keep(shown, "zq2_e2e_endgame_start.ppm") << ")";
    keep(shown, "zq2_e2e_endgame_interlude.ppm");
    ASSERT_TRUE(run.window.wait_for(an_ending, e2e::GAME_STATE_MS, &shown))
        << "no ending movie (kept in " << keep(shown, "zq2_e2e_endgame_ending.ppm") << ")";
    keep(shown, "zq2_e2e_endgame_ending.ppm");
    // The credits: lines of white text that rise.
    ASSERT_TRUE(run.window.wait_for([](const picture& p) { return text_rows(p).size() > 20; }, e2e::GAME_STATE_MS,
                                    &shown))
        << "no credits (kept in " << keep(shown, "zq2_e2e_endgame_credits.ppm") << ")";
    keep(shown, "zq2_e2e_endgame_credits.ppm");
    const std::vector<int> rising = text_rows(shown);
    ASSERT_TRUE(run.window.wait_for([&](const picture& p) { return text_rows(p) != rising; }, e2e::GAME_STATE_MS,
                                    &shown));
    // Holding the mouse on "Stop" (right-aligned at 506, 417) holds the text where it is.
    const area stop = virtual_area(shown, 480, 421, 1, 1);
    ASSERT_TRUE(e2e::point_at(run.window, stop.x, stop.y, &shown)) << "the game's cursor did not follow the mouse";
    run.window.button(1, true);
    ASSERT_TRUE(run.next_frame(&shown));
    ASSERT_TRUE(run.next_frame(&shown));
    const std::vector<int> held = text_rows(shown);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(run.next_frame(&shown));
        EXPECT_EQ(text_rows(shown), held) << "the credits moved while Stop was held, frame " << i;
    }
    keep(shown, "zq2_e2e_endgame_stopped.ppm");
    run.window.button(1, false);
    EXPECT_TRUE(run.window.wait_for([&](const picture& p) { return text_rows(p) != held; }, e2e::GAME_STATE_MS,
                                    &shown))
        << "the credits did not move on after Stop";
    // Without a profile's name nothing is asked: Escape leaves for the main menu.
    run.window.tap("Escape");
    EXPECT_TRUE(run.window.wait_for([](const picture& p) { return main_menu_at(p, 0); }, e2e::GAME_STATE_MS, &shown))
        << "kept in " << keep(shown, "zq2_e2e_endgame_left.ppm");
    run.close();
}

}  // namespace
