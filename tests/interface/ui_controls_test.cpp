// The clickable-area classes, the scroll bar's steps, repeats and drag on a screen the size of
// the virtual one (so pixels and units agree), and the menu screens' phase pattern.
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/ui/screen_pattern.h"
#include "interface/ui/ui_control.h"

#include <gtest/gtest.h>

namespace {

// Drives clickable areas, a scroll bar and the screen phase pattern by direct calls with made-up
// pointer positions and frame times, with no real input. The fixture sets the global screen to 512
// x 448 and puts the old size back afterwards, since the controls' results depend on it. Scroll
// bar tests go through press, then one drag call per frame, then release, and watch the first-row
// variable that the bar writes. The pattern test steps a screen from fade-in through active and
// fade-out to its act phase.
class UiControls : public ::testing::Test {
protected:
    int32_t saved_w = 0, saved_h = 0;
    void SetUp() override
    {
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        gr_screen.width = 512, gr_screen.height = 448;
        gr_set_2d_area(512, 448);
    }
    void TearDown() override
    {
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
    }
};

TEST_F(UiControls, SlotsOfTheAreaClassesAsATable)
{
    ui_hot_area abstract;
    ui_control plain;
    ui_popup_button_area button;
    ui_menu_item_area item;
    struct area_case {
        const char* name;
        ui_hot_area* area;
        bool press, release_inside, release_outside;
    };
    const area_case cases[] = {
        {"abstract area", &abstract, false, false, false},
        {"plain control", &plain, true, true, false},
        {"popup button area", &button, true, true, false},
        {"menu item area", &item, true, true, false},
    };
    for (const area_case& c : cases) {
        // The area covers x 100 to 139 and y 50 to 69, so (139, 69) is the last point inside,
        // while x 140 and y 49 each miss by one.
        c.area->x = 100, c.area->y = 50, c.area->w = 40, c.area->h = 20;
        EXPECT_EQ(c.area->press(110, 60), c.press) << c.name;
        EXPECT_FALSE(c.area->drag(110, 60)) << c.name;
        EXPECT_EQ(c.area->release(139, 69), c.release_inside) << c.name;
        EXPECT_EQ(c.area->release(140, 60), c.release_outside) << c.name << ": the right edge is outside";
        EXPECT_EQ(c.area->release(110, 49), c.release_outside) << c.name;
    }
    EXPECT_FALSE(plain.input(-1));
}

class ScrollBar : public UiControls {
protected:
    ui_scroll_bar bar;
    // The bar works on this variable through its address: a press changes it, and a test that sets
    // it moves the thumb.
    int32_t first = 0;
    // 40 rows, 10 visible: a 58-unit thumb on a 200-unit track from y 66.
    void SetUp() override
    {
        UiControls::SetUp();
        // The end zones take 16 units each, which leaves 232 - 32 = 200 for the track; the thumb's
        // 58 equals 232 x 10 / 40.
        ui_list_init(&bar, 100, 50, 16, 232, 10, 40, &first);
    }
    int32_t thumb_top() const { return ui_scroll_bar_thumb_top(&bar); }
};

TEST_F(ScrollBar, PressStepsByEndZoneOrPageAndClamps)
{
    EXPECT_EQ(ui_scroll_bar_thumb_length(&bar), 58);
    EXPECT_EQ(thumb_top(), 66);
    struct step_case {
        int32_t from, y, to;
        const char* what;
    };
    // The thumb moves 142 units over 30 rows, so its place depends on the starting row: from row
    // 25 its top is near 184 and its foot near 242, which puts y 250 below it. The page down would
    // reach 35 and stops at 40 - 10 = 30.
    const step_case cases[] = {
        {5, 55, 4, "top end zone: one row up"},     {0, 55, 0, "not above 0"},
        {5, 270, 6, "bottom end zone: one row down"}, {30, 270, 30, "not past total - visible"},
        {0, 200, 10, "below the thumb: a page down"}, {25, 250, 30, "a page clamped at the end"},
        {20, 70, 10, "above the thumb: a page up"},   {4, 70, 0, "a page clamped at 0"},
    };
    for (const step_case& c : cases) {
        first = c.from;
        // The press is taken even where the clamp leaves the row unchanged.
        EXPECT_TRUE(bar.press(108, c.y)) << c.what;
        EXPECT_EQ(first, c.to) << c.what;
        // Ends the hold, so that the next case starts with a fresh press.
        bar.release(108, c.y);
    }
    ui_scroll_bar all_shown;
    int32_t top = 0;
    ui_list_init(&all_shown, 100, 50, 16, 232, 10, 10, &top);
    EXPECT_FALSE(all_shown.press(108, 200)) << "a list that shows every row takes no press";
}

TEST_F(ScrollBar, AHeldPressRepeatsItsOwnStepAfter30FramesThenEvery5)
{
    first = 0;
    ASSERT_TRUE(bar.press(108, 200));
    ASSERT_EQ(first, 10);
    // These are 29 drags; the thirtieth, below, makes the first repeat.
    for (int frame = 1; frame < 30; ++frame) bar.drag(108, 200);
    EXPECT_EQ(first, 10) << "repeated before the 30th frame";
    bar.drag(108, 200);
    EXPECT_EQ(first, 20);
    for (int frame = 1; frame < 5; ++frame) bar.drag(108, 200);
    EXPECT_EQ(first, 20);
    bar.drag(108, 200);
    // At row 20 the thumb spans about 161 to 219 and already covers y 200, yet the held page down
    // is made once more.
    EXPECT_EQ(first, 30);
    // The thumb now lies under the pointer's row: a page up would be the other kind, never made.
    for (int frame = 0; frame < 20; ++frame) bar.drag(108, 100);
    EXPECT_EQ(first, 30);
    bar.release(108, 100);

    // Off the bar's column nothing repeats.
    first = 0;
    bar.press(108, 200);
    // x 90 is left of the column that starts at 100; 40 frames would be long enough for several
    // repeats on the bar.
    for (int frame = 0; frame < 40; ++frame) bar.drag(90, 200);
    EXPECT_EQ(first, 10);
    EXPECT_FALSE(bar.release(90, 200));
}

TEST_F(ScrollBar, TheThumbFollowsTheDragRoundedAndSnapsBackFarSideways)
{
    first = 0;
    ASSERT_TRUE(bar.press(108, 90));   // on the thumb (66..124)
    EXPECT_EQ(first, 0) << "a press on the thumb steps nothing";
    bar.drag(108, 90 + 71);            // half the 142 units of travel
    EXPECT_EQ(first, 15);
    // The distance counts from where the press was made, not from the last drag, so the row falls
    // from 15 to 1: 3 / 142 x 30 = 0.63.
    bar.drag(108, 90 + 3);             // 0.63 of a row rounds to 1
    EXPECT_EQ(first, 1);
    bar.drag(108, 90 + 500);
    EXPECT_EQ(first, 30) << "the thumb stays on the track";
    bar.drag(100 + 16 + 32, 90 + 71);
    EXPECT_EQ(first, 15) << "32 units sideways still drags";
    // The column ends at 116, so this is 33 units past it; the row returns to the 0 it had at the
    // press.
    bar.drag(100 + 16 + 33, 90 + 71);
    EXPECT_EQ(first, 0) << "further sideways the start comes back";
    bar.drag(100 - 33, 90 + 71);
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(bar.release(108, 90));
    bar.drag(108, 90 + 71);
    EXPECT_EQ(first, 0) << "the release ended the drag";
}

class ScreenPattern : public ::testing::Test {
protected:
    // Takes down any popup a test leaves up, since an open popup blocks input to the screens of
    // later tests.
    void TearDown() override { popup_reset(); }
};

TEST_F(ScreenPattern, PhasesTimersAndTheSlideOffset)
{
    screen_pattern s;
    screen_pattern_enter(&s, 0.25f);
    EXPECT_EQ(s.phase, SCREEN_FADE_IN);
    EXPECT_FLOAT_EQ(screen_pattern_offset(&s), 1.0f);
    EXPECT_FALSE(screen_pattern_takes_input(&s));
    screen_pattern_choose(&s, 4);
    EXPECT_EQ(s.phase, SCREEN_FADE_IN) << "nothing is chosen while fading in";
    // 0.1 of the 0.25 duration is 40 percent, so 0.6 of the slide remains; the third such step
    // passes 0.25 and makes the screen active.
    EXPECT_FALSE(screen_pattern_step(&s, 0.1f));
    EXPECT_NEAR(screen_pattern_offset(&s), 0.6f, 1e-5);
    // 153.6 loses its fraction toward zero.
    EXPECT_EQ(screen_pattern_slide_x(&s), -153);   // 0.6 x 256, to the left
    screen_pattern_step(&s, 0.1f);
    EXPECT_FALSE(screen_pattern_step(&s, 0.1f));
    EXPECT_EQ(s.phase, SCREEN_ACTIVE);
    EXPECT_FLOAT_EQ(screen_pattern_offset(&s), 0.0f);
    EXPECT_TRUE(screen_pattern_takes_input(&s));
    for (int i = 0; i < 10; ++i) screen_pattern_step(&s, 0.1f);
    EXPECT_EQ(s.phase, SCREEN_ACTIVE) << "the active phase has no timer";

    popup_show_ok("T", "x", nullptr, -2, 0);
    EXPECT_FALSE(screen_pattern_takes_input(&s)) << "input while a popup is up";
    popup_reset();

    screen_pattern_choose(&s, 4);
    EXPECT_EQ(s.phase, SCREEN_FADE_OUT);
    EXPECT_EQ(s.action, 4);
    EXPECT_FALSE(screen_pattern_step(&s, 0.05f));
    EXPECT_NEAR(screen_pattern_offset(&s), 0.2f, 1e-5);
    int acts = 0;
    // Half a second of steps runs well past the 0.2 left of the fade-out, so the later steps show
    // that the act phase does not report itself again.
    for (int i = 0; i < 10; ++i) acts += screen_pattern_step(&s, 0.05f) ? 1 : 0;
    EXPECT_EQ(acts, 1) << "the act phase is reported once";
    EXPECT_EQ(s.phase, SCREEN_ACT);

    // Entering again also clears the action chosen in the earlier run.
    screen_pattern_enter(&s, 0.0f);
    EXPECT_EQ(s.action, -1);
    screen_pattern_step(&s, 0.01f);
    EXPECT_EQ(s.phase, SCREEN_ACTIVE) << "a zero duration ends the phase in its first frame";
}

}  // namespace
