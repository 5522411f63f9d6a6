// The advanced controls screen: four sensitivity sliders and the invert-look box.
#include "interface/screens/adv_controls.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "graphics/font.h"
#include "interface/screens/options_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

// Edits four sensitivities and one flag directly in the options working copy, through sliders and
// a check box that hold pointers to its fields. Entering the screen fills and links those
// controls; after that each frame goes through settings_frame_run, which is given draw and input
// as callbacks. Input records an edit in Options_menu.changed, and while that flag is set the
// mouse scale is worked out again from the two mouse values, so a moved slider takes effect at
// once.
adv_controls_state Adv_controls;

namespace {

adv_controls_state& M = Adv_controls;

struct slider_def {
    int32_t label, y;
    float minimum, maximum, step, fallback;
};
// In the order of config().sensitivity: 0 and 1 stand under the controller heading, 2 and 3 under
// the mouse heading. The last two fallbacks must equal the divisors in adv_controls_mouse_scale,
// or the defaults no longer give a scale of 1.
constexpr slider_def Sliders[4] = {
    {266, 110, 0.05f, 1.25f, 0.06f, 0.6f},
    {267, 152, 0.05f, 1.25f, 0.06f, 0.3f},
    {266, 235, 0.01f, 0.25f, 0.012f, 0.1f},
    {267, 277, 0.01f, 0.25f, 0.012f, 0.07f},
};

control_config& config() { return Options_menu.working.controls; }

void apply_mouse_scale()
{
    float x = 1, y = 1;
    adv_controls_mouse_scale(config().sensitivity[2], config().sensitivity[3], &x, &y);
    mouse_set_scale(x, y);
}

void reset_yes()
{
    for (int32_t i = 0; i < 4; ++i) config().sensitivity[i] = Sliders[i].fallback;
    config().byte_c = 0;
    // The same result as adv_controls_mouse_scale has for the fallbacks just stored: (0.1 / 0.1 +
    // 1) / 2 = 1.
    mouse_set_scale(1, 1);
    Options_menu.changed = true;
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide);
    menu_draw_title(18 + left, 32, menu_localised(270, "ADV. CONTROLS"), Gr_font_title, -1.0f, false);
    menu_set_faded_color(Text_selected_color);
    menu_draw_text(18 + left, 75, menu_localised(271, "CONTROLLER SENSITIVITY"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(18 + left, 195, menu_localised(272, "MOUSE SENSITIVITY"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(18 + left, 305, menu_localised(273, "LOOK SETTINGS"), -1, GR_MODE_2D_BITMAP);
    settings_modify_bar(left, M.page.focus == 4);
    settings_page_render(&M.page, left, settings_frame_right(slide));
}

void input(int32_t c)
{
    // Results past the focusable controls are the page's two buttons: 5 asks for the defaults, 6
    // goes back.
    const int32_t clicked = settings_page_mouse(&M.page);
    if (M.page.controls[M.page.focus]->input(c)) Options_menu.changed = true;
    if (Options_menu.changed) apply_mouse_scale();
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        // Adding 4 modulo 5 steps back by one with wrap-around: focus 0 goes to 4, focus 3 to 2.
        M.page.focus = (M.page.focus + 4) % ADV_CONTROLS_FOCUSABLE;
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        M.page.focus = (M.page.focus + 1) % ADV_CONTROLS_FOCUSABLE;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_TAB, false) || clicked == ADV_CONTROLS_FOCUSABLE) {
        settings_ask_defaults(reset_yes, c);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == ADV_CONTROLS_FOCUSABLE + 1) {
        menu_play_sound(MENU_SND_BACK);
        settings_frame_leave(&M.frame);
    }
}

} // namespace

void adv_controls_mouse_scale(float horizontal, float vertical, float* x, float* y)
{
    *x = (horizontal / 0.1f + 1) / 2;
    *y = (vertical / 0.07f + 1) / 2;
}

void menu_adv_controls_enter(int)
{
    menu_reset_input();
    for (int32_t i = 0; i < 4; ++i) {
        const slider_def& d = Sliders[i];
        ui_slider& s = M.sliders[i];
        s = ui_slider{};
        s.label = settings_text_slot(d.label);
        s.label_x = 35;
        s.label_y = d.y;
        s.right_edge = 35 + 350;
        s.minimum = d.minimum;
        s.maximum = d.maximum;
        s.step = d.step;
        float& v = config().sensitivity[i];
        // v is a reference, so the clamped value lands in the working copy before the slider takes
        // its address.
        v = settings_clamp(v, d.minimum, d.maximum, d.fallback);
        s.value = &v;
        M.page.controls[i] = &s;
    }
    M.invert = ui_check_box{};
    M.invert.label = settings_text_slot(268);
    M.invert.label_x = 78;
    M.invert.label_y = 345;
    M.invert.value = &config().byte_c;
    M.page.controls[4] = &M.invert;
    M.page.count = ADV_CONTROLS_FOCUSABLE;
    settings_page_layout(&M.page, 70, 417);
    settings_frame_enter(&M.frame);
    ui_dispatch_reset();
}

void menu_adv_controls_frame()
{
    menu_fade_step();
    settings_frame_run(&M.frame, draw, input);
}
