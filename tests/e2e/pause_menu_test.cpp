// The pause menu as a player meets it in the demo level, from outside the real zq2: Escape
// dims the view and slides the black bars in over the rows, the arrow keys move the selection,
// the restart row asks first with NO focused and YES reloads the level, and Escape or a click
// on "Resume Game" slides the bars out again.
#include "edited_demo.h"
#include "game_cursor.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using e2e::pause_ms;
using e2e::picture;
using e2e::cursor_tip;
using e2e::point_at;

void keep(const picture& p, const char* name) { p.save_ppm(e2e::fs::temp_directory_path() / name); }

// The demo with the message log on, the HUD off and nothing in the hall moving on its own.
void quiet_demo(const e2e::edited_demo& demo)
{
    demo.set("gamestart.txt", "message_log\r\nhud_off\r\nlevel demo\r\n");
    demo.set("levels/demo.txt", e2e::still_hall(e2e::read_file(demo.source / "levels" / "demo.txt")));
}

int headers(const e2e::game_folder& folder)
{
    const std::string log = e2e::read_file(folder.game / "message_log.txt");
    int n = 0;
    for (size_t at = log.find("Log started for"); at != std::string::npos; at = log.find("Log started for", at + 1))
        ++n;
    return n;
}

// Pixels of a rectangle brighter than the menus' dark colours: text in the title colour and
// the selection's pulse, not the unselected rows nor the dimmed level.
int bright(const picture& p, int x0, int y0, int w, int h)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(p.height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(p.width, x0 + w); ++x) {
            const uint32_t c = p.at(x, y);
            n += int(c >> 16 & 0xFF) + int(c >> 8 & 0xFF) + int(c & 0xFF) > 230;
        }
    return n;
}

// The letterbox bars: the top and bottom bands black edge to edge.
bool bars_in(const picture& p)
{
    const int band = p.height / 8;
    return p.mean(0, 0, p.width, band).brightest() < 2.0 && p.mean(0, p.height - band, p.width, band).brightest() < 2.0;
}

struct virtual_screen {
    double sx, sy;
    explicit virtual_screen(const picture& p) : sx(p.width / 512.0), sy(p.height / 448.0) {}
    int x(double v) const { return int(v * sx); }
    int y(double v) const { return int(v * sy); }
};

// The Yes/No buttons of the popup: YES left of the centre, NO right of it, at H/2 + 70.
int yes_light(const picture& p)
{
    const virtual_screen v(p);
    return bright(p, v.x(176), v.y(288), v.x(60), v.y(28));
}
int no_light(const picture& p)
{
    const virtual_screen v(p);
    return bright(p, v.x(302), v.y(288), v.x(60), v.y(28));
}

}  // namespace

TEST(PauseMenuE2E, EscapeDimsAndBarsInDownAsksRestartYesReloadsTheLevel)
{
    e2e::level_in_window level("pause_restart", quiet_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    ASSERT_TRUE(e2e::wait_until([&] { return headers(level.folder) == 1; }, e2e::GAME_STATE_MS))
        << e2e::read_file(level.folder.game / "message_log.txt");
    const picture before = window.grab();
    keep(before, "zq2_e2e_pause_before.ppm");

    window.tap("Escape");
    picture menu;
    ASSERT_TRUE(window.wait_for(bars_in, 10000, &menu)) << "no bars slid in";
    ASSERT_TRUE(window.wait_until_still(10000, &menu));
    keep(menu, "zq2_e2e_pause_menu.ppm");
    const virtual_screen v(menu);
    // Between the bars the level shows dimmed.
    const picture::rgb lit = before.mean(0, v.y(120), v.x(200), v.y(200));
    const picture::rgb dim = menu.mean(0, v.y(120), v.x(200), v.y(200));
    EXPECT_LT(dim.brightest(), lit.brightest() * 0.6) << "the view was not dimmed";
    EXPECT_GT(dim.brightest(), 0.5) << "the level vanished under the menu";
    // The rows stand on the right half; the selection moves down with the arrow key.
    const int rows_x = v.x(256), rows_w = menu.width - rows_x;
    EXPECT_GT(bright(menu, rows_x, v.y(80), rows_w, v.y(300)), 50) << "no rows drawn";
    window.tap("Down");
    picture moved;
    EXPECT_TRUE(window.wait_for_change(menu, rows_x, v.y(80), rows_w, v.y(300), 0.002, 30, 5000, &moved))
        << "the selection did not move";
    keep(moved, "zq2_e2e_pause_moved.ppm");

    // That was RESTART LEVEL: the save row is skipped without a named profile.
    window.tap("Return");
    picture asked;
    ASSERT_TRUE(window.wait_for([](const picture& p) { return no_light(p) > 20; }, 10000, &asked))
        << "no popup with NO focused: YES " << yes_light(asked) << ", NO " << no_light(asked);
    ASSERT_TRUE(window.wait_until_still(5000, &asked));
    keep(asked, "zq2_e2e_pause_asked.ppm");
    EXPECT_GT(no_light(asked), yes_light(asked) * 2) << "NO is not the focused answer";
    window.tap("Left");
    picture yes;
    EXPECT_TRUE(window.wait_for([](const picture& p) { return yes_light(p) > no_light(p) * 2; }, 5000, &yes))
        << "Left did not move the focus to YES: YES " << yes_light(yes) << ", NO " << no_light(yes);
    keep(yes, "zq2_e2e_pause_yes.ppm");
    window.tap("Return");

    // The bars close over the screen and the level loads again: a second log header.
    EXPECT_TRUE(e2e::wait_until([&] { return headers(level.folder) == 2; }, e2e::LEVEL_START_MS))
        << e2e::read_file(level.folder.game / "message_log.txt") << level.game.err();
    picture again;
    EXPECT_TRUE(window.wait_for(e2e::level_shown, e2e::LEVEL_START_MS, &again)) << level.game.err();
    window.wait_until_still(e2e::LEVEL_SETTLE_MS, &again);
    keep(again, "zq2_e2e_pause_reloaded.ppm");
    level.close();
}

TEST(PauseMenuE2E, EscapeAndAClickOnResumeGameSlideTheBarsOut)
{
    e2e::level_in_window level("pause_resume", quiet_demo);
    ASSERT_NO_FATAL_FAILURE(level.open());
    e2e::game_window& window = level.window;
    const picture before = window.grab();
    const auto level_back = [&](const picture& p) { return p.differs(before, 0, 0, p.width, p.height, 24) < 0.02; };

    window.tap("Escape");
    picture menu;
    ASSERT_TRUE(window.wait_for(bars_in, 10000, &menu)) << "no bars slid in";
    ASSERT_TRUE(window.wait_until_still(10000, &menu));
    window.tap("Escape");
    picture back;
    EXPECT_TRUE(window.wait_for(level_back, 10000, &back)) << "Escape did not resume";

    window.tap("Escape");
    ASSERT_TRUE(window.wait_for(bars_in, 10000, &menu)) << "the menu did not open a second time";
    ASSERT_TRUE(window.wait_until_still(10000, &menu));
    keep(menu, "zq2_e2e_pause_resume_button.ppm");
    // "Resume Game" at (6, 417): its label lies just right of that.
    const virtual_screen v(menu);
    // Towards the button until it shows its "over" look, as a player moves onto a button.
    const int bx = v.x(10), by = v.y(420), bw = v.x(60), bh = v.y(10);
    const double normal = menu.mean(bx, by, bw, bh).brightest();
    picture at;
    ASSERT_TRUE(point_at(window, v.x(30), v.y(410), &at)) << "the game's cursor did not follow the mouse";
    bool over = false;
    for (int step = 0, y = cursor_tip(at).y; step < 30 && !over; ++step) {
        window.pointer_by(0, 2);
        ASSERT_TRUE(window.wait_for([&](const picture& p) { return cursor_tip(p).y > y; }, e2e::GAME_STATE_MS, &at));
        y = cursor_tip(at).y;
        over = at.mean(bx, by, bw, bh).brightest() > normal + 20;
    }
    EXPECT_TRUE(over) << "the pointer never came over Resume Game";
    window.button(1, true);
    pause_ms(100);
    window.button(1, false);
    EXPECT_TRUE(window.wait_for(level_back, 10000, &back)) << "the click on Resume Game did not resume";
    keep(back, "zq2_e2e_pause_clicked_back.ppm");
    level.close();
}
