// The widget layer and the control classes on the real keyboard, mouse and menu-button layers
// with a hand-driven clock: fades, colour blends, shadows, the star column, mouse dispatch,
// sliders, toggles, the order list, the device selector and the name keyboard.
#include "audio_input/input_test_support.h"
#include "core/console.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"
#include "interface/value_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using input_test::fixture;

// ---- fade and colour

TEST(MenuFade, SequencesOnAFakeFrameTime)
{
    // The fade reads its time from this global, so the test sets it by hand and puts the old value
    // back at the end.
    const float saved = Frametime;
    // Each step now counts as 100 ms: a 900 ms fade needs nine steps, and a 1000 ms fade moves
    // alpha by 0.1 a step.
    Frametime = 0.1f;
    menu_reset_input();
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 1.0f);
    EXPECT_TRUE(menu_fade_step());

    menu_start_fade_in(900);
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 0.0f);
    // Counts only the steps that report an unfinished fade. The limit of 100 in the loop ends the
    // test with a failure instead of a hang if the fade never finishes.
    int steps = 0;
    while (!menu_fade_step() && steps < 100) ++steps;
    EXPECT_EQ(steps, 8);  // not done while it runs; the ninth step ends it exactly at 1
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 1.0f);

    // A fade-out during a fade-in goes on from where the fade-in was.
    menu_start_fade_in(1000);
    menu_fade_step();
    menu_fade_step();
    // Two steps of the fade-in have brought alpha to 0.2, so the fade-out has to start there; a
    // start at 1 would show as a jump on screen.
    menu_start_fade_out(1000);
    EXPECT_NEAR(menu_fade_alpha(), 0.2f, 1e-5);
    EXPECT_FALSE(menu_fade_step());
    EXPECT_NEAR(menu_fade_alpha(), 0.1f, 1e-5);
    // With no fade running a fade-out starts at 1.
    menu_reset_input();
    // An alpha set by hand is not a running fade, so the 0.3 must be ignored as a starting point.
    menu_set_fade_alpha(0.3f);
    menu_start_fade_out(500);
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 1.0f);
    // A zero length ends at once.
    menu_start_fade_in(0);
    EXPECT_TRUE(menu_fade_step());
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 1.0f);
    EXPECT_EQ(menu_fade_alpha_byte(), 255);
    Frametime = saved;
}

TEST(MenuFade, BlendTruncatesEachProductAndFadedColoursScaleAlpha)
{
    color out;
    // Red is 255 x 0.5 = 127.5, cut to 127, plus 0. Blue is 101 x 0.5 = 50.5 on both sides;
    // cutting only the sum would give 101 instead of 100.
    color_blend(&out, {255, 0, 101, 200}, {0, 255, 101, 0}, 0.5f);
    EXPECT_EQ(out.r, 127);
    EXPECT_EQ(out.g, 127);
    EXPECT_EQ(out.b, 100);  // 50 + 50: each half truncated before the sum
    EXPECT_EQ(out.a, 100);
    menu_set_fade_alpha(0.5f);
    menu_set_faded_color(Text_selected_color);
    EXPECT_EQ(gr_screen.current_color.a, 120);
    EXPECT_EQ(gr_screen.current_color.r, Text_selected_color.r);
    // The fade alpha is shared by all menu drawing, so it goes back to full for the tests that
    // follow.
    menu_set_fade_alpha(1.0f);
}

TEST(MenuText, ShadowOffsetsByFont)
{
    const int32_t title = Gr_font_title, big = Gr_font_bigtitle;
    // The title fonts get fixed handles, so that font 2 in the cases means the title, 3 the big
    // title and 0 neither.
    Gr_font_title = 2;
    Gr_font_bigtitle = 3;
    struct shadow_case {
        int32_t set_x, set_y, font, dx, dy;
    };
    // Each case holds the shadow that is set, the font and the expected offset. While 1, 1 is set,
    // the font decides: 1, 2 or 3. A set value of 4, 4 holds for all three fonts.
    const shadow_case cases[] = {
        {1, 1, 0, 1, 1}, {1, 1, 2, 2, 2}, {1, 1, 3, 3, 3}, {4, 4, 2, 4, 4}, {4, 4, 3, 4, 4}, {4, 4, 0, 4, 4},
    };
    for (const shadow_case& c : cases) {
        menu_set_shadow(c.set_x, c.set_y);
        int32_t dx = 0, dy = 0;
        menu_shadow_for_font(c.font, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.font << " after " << c.set_x;
        EXPECT_EQ(dy, c.dy) << c.font << " after " << c.set_x;
    }
    // The last case left 4, 4 behind, so an offset of 1 for font 0 proves that the reset took
    // effect.
    menu_reset_shadow();
    int32_t dx = 0, dy = 0;
    menu_shadow_for_font(0, &dx, &dy);
    EXPECT_EQ(dx, 1);
    Gr_font_title = title;
    Gr_font_bigtitle = big;
}

// ---- star buttons

TEST(StarButtons, LayoutOffsetsFollowRowsAndTheFirstSkippedRow)
{
    static const char* empty = "";
    struct layout_case {
        std::vector<int32_t> rows;
        std::vector<int32_t> offsets;
    };
    // Without a title font every text is 0 wide: e = 20 x row - 80.
    const layout_case cases[] = {
        {{0, 1, 2, 3, 4, 5}, {20, 20, 20, 20, 20, 20}},
        {{0, 1, 3, 4}, {0, -20, 0, 0}},  // b = 0; a = 2: entries 0 and 1 get 0 + 40 - 80 - 20 x position + ...
        {{2}, {-40}},
    };
    for (const layout_case& c : cases) {
        std::vector<menu_star_button> buttons(c.rows.size());
        for (size_t i = 0; i < c.rows.size(); ++i) menu_star_button_init(&buttons[i], &empty, c.rows[i], false, true);
        menu_star_buttons_layout(buttons.data(), static_cast<int32_t>(buttons.size()));
        for (size_t i = 0; i < c.rows.size(); ++i) {
            // The base offset comes from the last row alone: a last row of 5 gives 100 - 80 = 20,
            // and a last row of 2 gives -40.
            const int32_t b = 20 * c.rows.back() - 80;
            int32_t a = static_cast<int32_t>(c.rows.size());
            for (size_t k = 0; k < c.rows.size(); ++k)
                if (c.rows[k] != static_cast<int32_t>(k)) {
                    // The first index whose row differs from its position marks the gap. Rows 0,
                    // 1, 3, 4 give 2, rows without a gap leave the entry count, and a lone row 2
                    // gives 0.
                    a = static_cast<int32_t>(k);
                    break;
                }
            // Only entries before a gap get their own offset, which falls by 20 for each position.
            // With no gap, or with the gap at index 0, each entry takes the base offset.
            const int32_t expected = static_cast<int32_t>(i) < a && a < static_cast<int32_t>(c.rows.size())
                                         ? b + 20 * a - 80 - 20 * static_cast<int32_t>(i)
                                         : b;
            EXPECT_EQ(buttons[i].x_offset, expected) << "entry " << i;
            // This is an index into the array, not a row number: the lone button on row 2 gives 0.
            // All texts tie at width 0, and the last entry wins.
            EXPECT_EQ(buttons[i].widest_row, static_cast<int32_t>(c.rows.size()) - 1);
        }
    }
    menu_star_button one;
    menu_star_button_init(&one, &empty, 3, false, false);
    // The final argument of the init chooses the column's start: for row 3 it gives y 269 when
    // false and 233 when true.
    EXPECT_EQ(one.y, 275 - 6);
    EXPECT_EQ(one.h, 32);
    menu_star_button_init(&one, &empty, 3, false, true);
    EXPECT_EQ(one.y, 239 - 6);
}

TEST(StarButtons, NextWalksPastDisabledRowsAndStaysWhenAllAreDisabled)
{
    static const char* empty = "";
    menu_star_button b[4];
    // Rows 1 and 2 are disabled, so a step from 0 lands on 3 in both directions: forwards past the
    // two, backwards by wrapping round. A forward step from 3 wraps to 0.
    for (int32_t i = 0; i < 4; ++i) menu_star_button_init(&b[i], &empty, i, i == 1 || i == 2, false);
    EXPECT_EQ(menu_star_buttons_next(b, 4, 0, false), 3);
    EXPECT_EQ(menu_star_buttons_next(b, 4, 3, false), 0);
    EXPECT_EQ(menu_star_buttons_next(b, 4, 0, true), 3);
    // Row 0 is now the only enabled one, so the search comes back to where it started. With a
    // count of 0 the given index is returned unchanged.
    b[3].disabled = 1;
    EXPECT_EQ(menu_star_buttons_next(b, 4, 0, false), 0);
    EXPECT_EQ(menu_star_buttons_next(b, 4, 0, true), 0);
    EXPECT_EQ(menu_star_buttons_next(b, 0, 2, false), 2);
}

TEST(StarButtons, PulseRunsOffOnOffOverFourSeconds)
{
    // Alpha is left out of the comparison; only red, green and blue decide.
    auto same = [](const color& a, const color& b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
    EXPECT_TRUE(same(menu_star_pulse_color(1.0f), Text_menu_sel_fg_pulse_on_color));
    EXPECT_TRUE(same(menu_star_pulse_color(0.0f), Text_menu_sel_fg_pulse_off_color));
    EXPECT_TRUE(same(menu_star_pulse_color(2.0f), Text_menu_sel_fg_pulse_off_color));
    // Half way down from 2: 145 x 0.5 and 95 x 0.5, each truncated, give 72 + 47.
    EXPECT_EQ(menu_star_pulse_color(1.5f).r, 119);
    // A render step moves the phase by 0.5 a second; below 0 it restarts at 2.
    static const char* empty = "";
    menu_star_button b;
    menu_star_button_init(&b, &empty, 0, false, false);
    const float saved = Frametime;
    Frametime = 0.5f;
    menu_star_button_render(&b, 0, true, false);  // first selection keeps phase 1
    // Half of the 0.5 s frame time is 0.25, so the phase goes 1, 0.75, 0.5, 0.25, 0 over four
    // renders.
    EXPECT_FLOAT_EQ(b.pulse, 0.75f);
    menu_star_button_render(&b, 0, true, false);
    menu_star_button_render(&b, 0, true, false);
    menu_star_button_render(&b, 0, true, false);
    EXPECT_FLOAT_EQ(b.pulse, 0.0f);
    // A phase of exactly 0 is still valid, so the restart comes only here, where the next step
    // would reach -0.25. From 2 down to 0 at half speed takes four seconds.
    menu_star_button_render(&b, 0, true, false);
    EXPECT_FLOAT_EQ(b.pulse, 2.0f);
    Frametime = saved;
}

// ---- mouse dispatch and controls

struct probe : ui_control {
    // The first flag is what press answers. The second can veto an activation on release, which
    // otherwise depends on the cursor being inside the rectangle.
    bool accept = true, activate = true;
    int presses = 0, drags = 0, releases = 0;
    bool press(int32_t, int32_t) override { ++presses; return accept; }
    bool drag(int32_t, int32_t) override { ++drags; return false; }
    bool release(int32_t px, int32_t py) override { ++releases; return activate && ui_point_in_rect(this, px, py); }
};

// A 640 x 480 screen with the virtual screen centred in it, for the hit tests.
class screen_fixture : public fixture {
protected:
    int32_t saved_w = 0, saved_h = 0;
    void SetUp() override
    {
        fixture::SetUp();
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        // The size is set before the 2D area, so that the area is placed on the 640 x 480 screen
        // and not on the old one. TearDown keeps the same order.
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(512, 448);
    }
    void TearDown() override
    {
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        fixture::TearDown();
    }
};

class MouseDispatch : public screen_fixture {
protected:
    probe a, b;
    // The position in this array is the number that the dispatcher reports: 0 for a, 1 for b, -1
    // for none.
    ui_hot_area* controls[2] = {&a, &b};
    int32_t selection = -1;
    void SetUp() override
    {
        screen_fixture::SetUp();
        a.x = 10, a.y = 10, a.w = 20, a.h = 20;
        b.x = 50, b.y = 10, b.w = 20, b.h = 20;
        // The dispatcher keeps its capture between calls, and the edited value field is a global
        // pointer; both are cleared so that no test inherits them from the one before.
        ui_dispatch_reset();
        Valuefield_editing = nullptr;
    }
    void move(int x, int y)
    {
        // Mouse motion is sent as a difference, so the current position is read first and
        // subtracted from the target, which is in screen pixels.
        int cx = 0, cy = 0, wheel = 0;
        mouse_get_pos(&cx, &cy, &wheel);
        input_test::push_mouse_motion(x - cx, y - cy);
        input_test::drain();
        mouse_poll();
    }
    void button(bool down)
    {
        // The device reports the change at one poll; the next poll's snapshot shows it.
        input_test::push_mouse_button(SDL_BUTTON_LEFT, down);
        input_test::drain();
        mouse_poll();
        mouse_poll();
    }
    int32_t frame() { return ui_dispatch_mouse(controls, 2, &selection); }

};

TEST_F(MouseDispatch, PressCaptureDragAndReleaseInside)
{
    int32_t x = a.x, y = a.y;
    // Controls are placed in virtual coordinates but the mouse works in screen pixels, so the
    // corner has to be converted before it can be aimed at.
    gr_scale_coords(&x, &y, nullptr, nullptr, true);
    move(x + 2, y + 2);
    mouse_poll();
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(selection, 0);  // hover
    button(true);
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(a.presses, 1);
    // Another poll with the button still down makes this a held frame, which drags the captured
    // control. The press and drag frames return -1; only the release frame returns the index.
    mouse_poll();
    EXPECT_EQ(frame(), -1);
    EXPECT_GE(a.drags, 1);
    button(false);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(a.releases, 1);
}

TEST_F(MouseDispatch, RefusedPressDisabledControlsAndReleaseOutside)
{
    int32_t ax = a.x, ay = a.y, bx = b.x, by = b.y;
    gr_scale_coords(&ax, &ay, nullptr, nullptr, true);
    gr_scale_coords(&bx, &by, nullptr, nullptr, true);
    // A refused press captures nothing.
    a.accept = false;
    move(ax + 2, ay + 2);
    button(true);
    EXPECT_EQ(frame(), -1);
    button(false);
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(a.releases, 0);
    // A disabled control is neither pressed nor hovered.
    b.disabled = 1;
    // Starting from 0 makes a wrong hover visible: if the disabled b were taken, the selection
    // would become 1.
    selection = 0;
    move(bx + 2, by + 2);
    mouse_poll();
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(selection, 0);
    button(true);
    EXPECT_EQ(frame(), -1);
    EXPECT_EQ(b.presses, 0);
    button(false);
    // Released outside the captured control: no activation.
    a.accept = true;
    move(ax + 2, ay + 2);
    button(true);
    frame();
    move(300, 300);
    button(false);
    EXPECT_EQ(frame(), -1);
    // The captured control gets its release even though the cursor has left it. The probe then
    // answers false, because the point is outside, and so nothing is activated.
    EXPECT_EQ(a.releases, 1);
    EXPECT_EQ(ui_dispatch_mouse(nullptr, 0, &selection), -1);
}

TEST_F(MouseDispatch, RectangleEdgesAndAnOutsidePressCommitsAValueField)
{
    int32_t x = a.x, y = a.y, w = a.w, h = a.h;
    gr_scale_coords(&x, &y, &w, &h, true);
    // The two hit tests treat the far edge differently: ui_point_in_rect leaves out x + w, while
    // ui_control_under_cursor still finds the control at x + w, y + h and loses it one pixel
    // further.
    EXPECT_TRUE(ui_point_in_rect(&a, x, y));
    EXPECT_FALSE(ui_point_in_rect(&a, x + w, y));
    EXPECT_EQ(ui_control_under_cursor(x + w, y + h, controls, 2), 0);
    EXPECT_EQ(ui_control_under_cursor(x + w + 1, y, controls, 2), -1);

    int32_t value = 3;
    ui_value_field field;
    valuefield_init(&field, 200, 200, 40, 12, 0, 99, &value, 4);
    valuefield_begin_edit(&field);
    ASSERT_EQ(Valuefield_editing, &field);
    // The press lands on control a, far from the field at 200, 200. That ends the edit and keeps
    // the 3, since nothing was typed.
    move(x + 2, y + 2);
    button(true);
    frame();
    EXPECT_EQ(Valuefield_editing, nullptr);
    EXPECT_EQ(field.editing, 0);
    EXPECT_EQ(value, 3);
    button(false);
}

class MenuControls : public screen_fixture {
protected:
    void SetUp() override
    {
        screen_fixture::SetUp();
    }
    void press_key(SDL_Scancode sc)
    {
        keys({{sc, true}});
        ctrl_poll_joysticks();
    }
    void release_key(SDL_Scancode sc) { keys({{sc, false}}); }
};

TEST_F(MenuControls, SliderStepsToItsEndsAndSnapsBackOutsideItsBar)
{
    float v = 0;
    ui_slider s;
    s.minimum = 0, s.maximum = 1, s.step = 0.1f, s.value = &v;
    // Ten float additions of 0.1 do not sum to exactly 1, so the exact comparison below holds only
    // if the last step is held to the maximum.
    for (int i = 0; i < 10; ++i) {
        press_key(SDL_SCANCODE_RIGHT);
        EXPECT_TRUE(s.input(CTRL_KEYBOARD)) << i;
        release_key(SDL_SCANCODE_RIGHT);
    }
    EXPECT_EQ(v, 1.0f);
    press_key(SDL_SCANCODE_RIGHT);
    // At the maximum another step changes nothing, and the control reports that by returning
    // false.
    EXPECT_FALSE(s.input(CTRL_KEYBOARD));
    release_key(SDL_SCANCODE_RIGHT);

    s.x = 100, s.y = 100, s.w = 184, s.h = 16;
    int32_t x = s.x, y = s.y, w = s.w, h = s.h;
    gr_scale_coords(&x, &y, &w, &h, true);
    // This is the value at the press, which the slider has to remember. Dragging to the middle
    // gives about 0.5, and a drag 200 pixels below the bar returns to 0.25, not to the last
    // dragged value.
    v = 0.25f;
    s.press(x, y);
    s.drag(x + w / 2, y + h / 2);
    EXPECT_NEAR(v, 0.5f, 0.02f);
    s.drag(x + w / 2, y + h + 200);
    EXPECT_EQ(v, 0.25f);
    EXPECT_TRUE(s.input(CTRL_KEYBOARD));  // the drag was this frame's input
    ui_slider flat;
    float f = 3;
    flat.minimum = flat.maximum = 3, flat.value = &f;
    flat.render(false);  // an empty range draws at fraction 0
}

TEST_F(MenuControls, ToggleClickInvertsOnce)
{
    uint8_t on = 0;
    ui_toggle t;
    t.label_x = 200, t.label_y = 100, t.right_edge = 300, t.value = &on;
    // Placing works out the control's rectangle from the label position and the right edge, so it
    // has to run before x and y are read.
    ui_toggle_place(&t);
    int32_t x = t.x, y = t.y;
    gr_scale_coords(&x, &y, nullptr, nullptr, true);
    EXPECT_TRUE(t.press(x + 1, y + 1));
    EXPECT_TRUE(t.release(x + 1, y + 1));
    EXPECT_EQ(on, 1);
    // The click has already flipped the value. This call only reports the change, and must not
    // flip it a second time.
    EXPECT_TRUE(t.input(CTRL_KEYBOARD));
    EXPECT_EQ(on, 1);
    // Sound requests are running counts, so the test compares with the count before the key and
    // not with a fixed number.
    const int32_t before = Menu_sound_requests[MENU_SND_SELECT];
    press_key(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(t.input(CTRL_KEYBOARD));
    EXPECT_EQ(on, 0);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_SELECT], before + 1);
}

TEST_F(MenuControls, OrderListMovesAndBackRestores)
{
    static const char *n0 = "A", *n1 = "B", *n2 = "C";
    static const char* const* entries[] = {&n0, &n1, &n2};
    int32_t row = 0;
    ui_order_list l;
    l.entries = entries, l.fixed_count = 3, l.selected_row = &row, l.visible_rows = 3, l.row_height = 16;
    l.label_y = 100;
    for (int i = 0; i < 3; ++i) l.order[i] = i;
    press_key(SDL_SCANCODE_RETURN);  // move mode
    l.input(CTRL_KEYBOARD);
    release_key(SDL_SCANCODE_RETURN);
    EXPECT_EQ(l.moving, 1);
    // Each Down swaps the held entry with the one below: 0 1 2 becomes 1 0 2, then 1 2 0. The
    // selected row follows the entry to row 2.
    press_key(SDL_SCANCODE_DOWN);
    l.input(CTRL_KEYBOARD);
    release_key(SDL_SCANCODE_DOWN);
    press_key(SDL_SCANCODE_DOWN);
    l.input(CTRL_KEYBOARD);
    release_key(SDL_SCANCODE_DOWN);
    EXPECT_EQ((std::vector<int>{l.order[0], l.order[1], l.order[2]}), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(row, 2);
    const int32_t back = Menu_sound_requests[MENU_SND_BACK];
    // In move mode Escape undoes the whole move, both steps at once, and leaves the mode.
    press_key(SDL_SCANCODE_ESCAPE);
    l.input(CTRL_KEYBOARD);
    release_key(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ((std::vector<int>{l.order[0], l.order[1], l.order[2]}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(l.moving, 0);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_BACK], back + 1);

    // A mouse drop on its own row or the next changes nothing and plays "Menu Back".
    int32_t top = l.label_y, rh = l.row_height;
    // Only y and the height are converted, since the rows are told apart by height alone. One
    // pixel below the top is row 0.
    gr_scale_coords(nullptr, &top, nullptr, &rh, true);
    l.press(0, top + 1);
    EXPECT_EQ(row, 0);
    l.drag(0, top + rh + rh / 2 + 1);  // drop row 2: a move from row 0 to row 1
    EXPECT_EQ(Ui_list_dragging, 1);
    l.drag(0, top + 1);                // back over its own row
    l.release(0, top + 1);
    EXPECT_EQ((std::vector<int>{l.order[0], l.order[1], l.order[2]}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Menu_sound_requests[MENU_SND_BACK], back + 2);
    EXPECT_EQ(Ui_list_dragging, 0);
    // A count pointer beyond the order array is held to it.
    int32_t huge = 1000;
    // The count is read through the pointer, so 1000 would run past the order array if it were not
    // limited to UI_ORDER_LIST_MAX.
    l.count = &huge;
    EXPECT_EQ(ui_order_list_count(&l), UI_ORDER_LIST_MAX);
}

TEST_F(MenuControls, DeviceChoiceCyclesThroughTheAttachedControllers)
{
    input_test::virtual_pad pad;
    ASSERT_GE(input_test::attach_pad(pad), 0);
    ASSERT_GE(input_test::attach_pad(pad), 0);
    // The controllers are counted here, so both pads must be attached before this call.
    joy_enumerate();
    ASSERT_EQ(joy_count(), 2);
    int32_t device = -1;
    ui_device_choice d;
    d.x = 100, d.y = 100, d.w = 120, d.h = 16, d.device = &device;
    int32_t x = d.x, y = d.y;
    gr_scale_coords(&x, &y, nullptr, nullptr, true);
    std::vector<int32_t> seen;
    for (int i = 0; i < 3; ++i) {
        // From -1, no controller, each click takes the next index: 0, then 1, then back to -1
        // after the second and last controller.
        d.press(x + 1, y + 1);
        EXPECT_TRUE(d.release(x + 1, y + 1));
        seen.push_back(device);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_FALSE(d.input(CTRL_KEYBOARD));
    device = 7;  // past the last controller
    d.release(x + 1, y + 1);
    EXPECT_EQ(device, -1);
}

class NameKeyboard : public fixture {
protected:
    char text[16] = {};
    char* end = text;
    // The cursor position matters for Return, which acts on the selected cell. Letter, digit and
    // Backspace keys edit the text directly.
    int32_t row = 3, column = 6;  // an accept cell
    // Sends one full key press and gives the keyboard's answer: 0 while typing goes on, 1 after
    // Escape, 2 when the name is accepted. The release lets the next call count as a new press.
    int32_t type(SDL_Scancode sc, int32_t max_length = 8)
    {
        keys({{sc, true}});
        const int32_t r = menu_keyboard_input(CTRL_KEYBOARD, &row, &column, text, &end, max_length);
        keys({{sc, false}});
        return r;
    }
};

TEST_F(NameKeyboard, KeysAsATable)
{
    struct key_case {
        std::vector<SDL_Scancode> keys;
        int32_t max_length;
        const char* text;
        int32_t last_result;
    };
    // Return on an empty name fills in RECRUIT, cut to the maximum length. A leading space, a
    // slash and letters past the maximum are dropped without an error, so A B C Backspace with a
    // maximum of 2 leaves A.
    const key_case cases[] = {
        {{SDL_SCANCODE_RETURN}, 8, "RECRUIT", 2},
        {{SDL_SCANCODE_RETURN}, 3, "REC", 2},
        {{SDL_SCANCODE_SPACE, SDL_SCANCODE_A}, 8, "A", 0},
        {{SDL_SCANCODE_A, SDL_SCANCODE_1, SDL_SCANCODE_MINUS, SDL_SCANCODE_SLASH, SDL_SCANCODE_B}, 8, "A1-B", 0},
        {{SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C}, 2, "AB", 0},
        {{SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_BACKSPACE}, 2, "A", 0},
        {{SDL_SCANCODE_A, SDL_SCANCODE_ESCAPE}, 8, "A", 1},
        {{SDL_SCANCODE_Z, SDL_SCANCODE_RETURN}, 8, "Z", 2},
    };
    for (const key_case& c : cases) {
        // Only the text and its end pointer start afresh; the row and column carry over from case
        // to case.
        std::memset(text, 0, sizeof text);
        end = text;
        int32_t r = -1;
        for (SDL_Scancode k : c.keys) r = type(k, c.max_length);
        EXPECT_STREQ(text, c.text) << c.text;
        // The end pointer has to stay on the terminator, because the next key is written or
        // removed there.
        EXPECT_EQ(end - text, static_cast<long>(std::strlen(c.text))) << c.text;
        EXPECT_EQ(r, c.last_result) << c.text;
    }
}

TEST_F(NameKeyboard, SpacesOnlyAreRefusedAndCellsEdit)
{
    std::strcpy(text, "  ");
    end = text + 2;
    EXPECT_EQ(type(SDL_SCANCODE_RETURN), 0);
    // The backspace cell and a letter cell, through the accept button.
    std::strcpy(text, "AB");
    end = text + 2;
    // The cells form one string of 13 a row, so row 2, column 12 is index 38, which holds the
    // backspace mark. Row 0, column 2 below is the letter C.
    row = 2, column = 12;
    EXPECT_EQ(type(SDL_SCANCODE_RETURN), 0);
    EXPECT_STREQ(text, "A");
    row = 0, column = 2;
    type(SDL_SCANCODE_RETURN);
    EXPECT_STREQ(text, "AC");
    // The cast is needed because plain char may be signed, and 0xAC would then compare as a
    // negative number. The 52 cells are four rows of 13.
    EXPECT_EQ(static_cast<uint8_t>(Menu_keyboard_cells[2 * 13 + 12]), 0xAC);
    EXPECT_EQ(std::strlen(Menu_keyboard_cells), 52u);
}

} // namespace

namespace {

// One recorded draw call. The colour is copied at that moment, since the draw call does not
// receive it and the current colour changes between draws.
struct drawn_bitmap {
    int32_t bm, x, y, w, h;
    color colour;
};
std::vector<drawn_bitmap> Drawn;

// Replaces the screen's drawing functions: the first records bitmaps, the other two draw nothing.
// The lambdas capture nothing, which is why the record is a global.
const gr_screen_bodies RECORD_BITMAPS = {
    [](int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t, int32_t, int32_t, int32_t, bool, bool,
       gr_mode) { Drawn.push_back({bm, x, y, w, h, gr_screen.current_color}); },
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

class TextButton : public screen_fixture {
protected:
    int32_t saved_slices[UI_BUTTON_SLICES];
    void SetUp() override
    {
        screen_fixture::SetUp();
        std::memcpy(saved_slices, Ui_button_slices, sizeof saved_slices);
        // Stand-in handles, one per slice, so the draws tell which slice was taken.
        for (int32_t i = 0; i < UI_BUTTON_SLICES; ++i) Ui_button_slices[i] = 5000 + i;
        Gr_screen_bodies = RECORD_BITMAPS;
        Drawn.clear();
    }
    void TearDown() override
    {
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        std::memcpy(Ui_button_slices, saved_slices, sizeof saved_slices);
        screen_fixture::TearDown();
    }
    // The slice states of the nine pieces the last render drew.
    std::vector<int32_t> states() const
    {
        // Slices are stored three states to a piece, so the remainder by 3 is the state: handle
        // 5017 is slice 17, piece 5 in state 2. Other bitmaps are skipped.
        std::vector<int32_t> out;
        for (const drawn_bitmap& d : Drawn)
            if (d.bm >= 5000 && d.bm < 5000 + UI_BUTTON_SLICES) out.push_back((d.bm - 5000) % 3);
        return out;
    }
};

TEST_F(TextButton, SliceSetFollowsPressAndCursorAndADisabledButtonDrawsNothing)
{
    ui_text_button b;
    ui_text_button_setup(&b, 300, 300, 0, "", -1);
    // The size is set by hand after the setup, so the test does not depend on the width of a text.
    b.w = 60, b.h = 24;
    EXPECT_EQ(ui_text_button_state(&b), 0);
    b.render(false);
    EXPECT_EQ(states(), std::vector<int32_t>(9, 0));
    EXPECT_EQ(Drawn.front().colour.r, 192);
    EXPECT_EQ(Drawn.front().colour.b, 128);

    Drawn.clear();
    // The press takes no notice of the point: 0, 0 lies outside the button and still puts it in
    // state 2.
    b.press(0, 0);
    EXPECT_EQ(ui_text_button_state(&b), 2);
    b.render(false);
    EXPECT_EQ(states(), std::vector<int32_t>(9, 2));
    // The pressed right edge is the one slice spelled "Press_R.tga".
    EXPECT_STREQ(Ui_button_slice_names[5 * 3 + 2], "Press_R.tga");

    int32_t x = b.x, y = b.y, w = b.w, h = b.h;
    gr_scale_coords(&x, &y, &w, &h, true);
    // A release outside does not activate the button, but it has to clear the pressed state or the
    // button would stay drawn as pressed.
    EXPECT_FALSE(b.release(x + w + 5, y));
    EXPECT_EQ(b.pressed, 0);
    b.press(0, 0);
    EXPECT_TRUE(b.release(x + 1, y + 1));

    Drawn.clear();
    b.disabled = 1;
    b.render(false);
    EXPECT_TRUE(Drawn.empty());
    ui_text_button_place(&b, 300, 300);
    // With alignment 1 the given x is the right edge, so the button starts its own width to the
    // left of 300.
    b.alignment = 1;
    ui_text_button_place(&b, 300, 300);
    EXPECT_EQ(b.x, 300 - b.w);
}

} // namespace

namespace {

class StarStrip : public screen_fixture {
protected:
    color saved_sel, saved_unsel;
    int32_t saved_strip = -1;
    void SetUp() override
    {
        screen_fixture::SetUp();
        saved_sel = Text_menu_sel_bg_color;
        saved_unsel = Text_menu_unsel_bg_color;
        saved_strip = Menu_bitmaps[MENU_BM_MAIN_TEXT_BG];
        // A handle of its own lets strip_colour pick the strip out of the other bitmaps drawn for
        // the button.
        Menu_bitmaps[MENU_BM_MAIN_TEXT_BG] = 6000;
        Gr_screen_bodies = RECORD_BITMAPS;
        Drawn.clear();
        // The fade scales alpha, so it must be full for the strip's alpha to equal the variable's.
        menu_set_fade_alpha(1.0f);
    }
    void TearDown() override
    {
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Menu_bitmaps[MENU_BM_MAIN_TEXT_BG] = saved_strip;
        Text_menu_sel_bg_color = saved_sel;
        Text_menu_unsel_bg_color = saved_unsel;
        screen_fixture::TearDown();
    }
    color strip_colour() const
    {
        for (const drawn_bitmap& d : Drawn)
            if (d.bm == 6000) return d.colour;
        // This marks the test as failed but does not stop it, so a zero colour is returned for the
        // comparisons that follow.
        ADD_FAILURE() << "no strip drawn";
        return {};
    }
};

TEST_F(StarStrip, ColoursSetFromTheConsoleShowInTheNextFrame)
{
    static const char* text = "PLAY";
    menu_star_button b;
    menu_star_button_init(&b, &text, 0, false, false);
    menu_star_button_render(&b, 0, true, false);
    EXPECT_EQ(strip_colour().r, Text_menu_sel_bg_color.r);
    EXPECT_EQ(strip_colour().g, Text_menu_sel_bg_color.g);
    ASSERT_EQ(console_execute("Text_menu_sel_bg_color 255 0 0 255"), 0);
    // strip_colour returns the first match, so without clearing it would find the strip of the
    // earlier render.
    Drawn.clear();
    // The button is not set up again, so the new red can only come from reading the variable
    // during the render.
    menu_star_button_render(&b, 0, true, false);
    EXPECT_EQ(strip_colour().r, 255);
    EXPECT_EQ(strip_colour().g, 0);
    Drawn.clear();
    menu_star_button_render(&b, 0, false, false);
    EXPECT_EQ(strip_colour().r, Text_menu_unsel_bg_color.r);
    EXPECT_EQ(strip_colour().a, Text_menu_unsel_bg_color.a);
}

} // namespace
