// The A/V settings screen: volume, stereo and gamma, heard and seen while they change.
#include "interface/screens/av_settings.h"

#include "audio_input/game_sound.h"
#include "audio_input/menu_buttons.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "graphics/font.h"
#include "interface/screens/options_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstring>

// Lets the player change three volumes, stereo and gamma in the options working copy and applies
// them while the screen is active. Entering the screen points the sliders and the check box at the
// working copy's fields, so input changes those fields without a copying step. Each frame runs the
// shared settings frame with draw and input, then sends the current values out through the
// Av_settings_apply table. Because that happens whether or not something changed, resetting to the
// defaults only has to write the fields.
av_settings_state Av_settings;
av_settings_calls Av_settings_apply = {snd_set_group_volume, snd_set_mono, gr_set_gamma};

void av_settings_calls_reset() { Av_settings_apply = {snd_set_group_volume, snd_set_mono, gr_set_gamma}; }

namespace {

av_settings_state& M = Av_settings;
player_settings& working() { return Options_menu.working; }

constexpr float GAMMA_MIN = 1.0f, GAMMA_MAX = 2.5f;

// Clamps the value in place before linking it, so the slider starts inside its range. The slider
// keeps the pointer, so the value must stay where it is for as long as the slider is used.
void setup_slider(ui_slider* s, int32_t label, int32_t y, float minimum, float maximum, float step, float* value,
                  float fallback)
{
    *s = ui_slider{};
    s->label = settings_text_slot(label);
    s->label_x = 35;
    s->label_y = y;
    s->right_edge = 35 + 350;
    s->minimum = minimum;
    s->maximum = maximum;
    s->step = step;
    *value = settings_clamp(*value, minimum, maximum, fallback);
    s->value = value;
}

void reset_yes()
{
    Options_menu.changed = true;
    std::memcpy(working().volumes, Player_settings_defaults.volumes, sizeof working().volumes);
    working().stereo = Player_settings_defaults.stereo;
    working().gamma = Player_settings_defaults.gamma;
}

void apply()
{
    for (int32_t g = 0; g < 3; ++g) Av_settings_apply.group_volume(g, working().volumes[g]);
    // The setting stores stereo while the call takes mono, hence the inversion: stereo 0 passes
    // true.
    Av_settings_apply.mono(working().stereo == 0);
    Av_settings_apply.gamma(settings_clamp(working().gamma, GAMMA_MIN, GAMMA_MAX, Player_settings_defaults.gamma));
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide);
    settings_page_render(&M.page, left, settings_frame_right(slide));
    menu_draw_title(18 + left, 32, menu_localised(283, "A/V SETTINGS"), Gr_font_title, -1.0f, false);
    menu_set_faded_color(Text_title_color);
    menu_draw_text(18 + left, 75, menu_localised(284, "AUDIO SETTINGS"), -1, GR_MODE_2D_BITMAP);
    menu_draw_text(18 + left, 300, menu_localised(285, "VIDEO SETTINGS"), -1, GR_MODE_2D_BITMAP);
    settings_modify_bar(left, M.page.focus == 3);
}

void input(int32_t c)
{
    const int32_t clicked = settings_page_mouse(&M.page);
    if (M.page.controls[M.page.focus]->input(c)) Options_menu.changed = true;
    if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        // Focus stops at both ends here instead of wrapping, and a press against an end is silent.
        if (M.page.focus < AV_SETTINGS_FOCUSABLE - 1) {
            ++M.page.focus;
            menu_play_sound(MENU_SND_SCROLL_DOWN);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        if (M.page.focus > 0) {
            --M.page.focus;
            menu_play_sound(MENU_SND_SCROLL_UP);
        }
    } else if (ctrl_button_repeat(c, MENU_BUTTON_TAB, false) || clicked == AV_SETTINGS_FOCUSABLE) {
        settings_ask_defaults(reset_yes, c);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == AV_SETTINGS_FOCUSABLE + 1) {
        menu_play_sound(MENU_SND_BACK);
        settings_frame_leave(&M.frame);
    }
}

} // namespace

void menu_av_settings_enter(int)
{
    menu_reset_input();
    const player_settings_defaults& d = Player_settings_defaults;
    // The position in the controls array is the focus number: 0 to 2 are the volumes, 3 the stereo
    // box and 4 gamma. The test for focus 3 in draw relies on this order.
    const int32_t labels[3] = {277, 278, 279}, ys[3] = {115, 165, 215};
    for (int32_t g = 0; g < 3; ++g) {
        setup_slider(&M.volumes[g], labels[g], ys[g], 0, 1, 0.1f, &working().volumes[g], d.volumes[g]);
        M.page.controls[g] = &M.volumes[g];
    }
    M.stereo = ui_check_box{};
    M.stereo.label = settings_text_slot(281);
    M.stereo.label_x = 78;
    M.stereo.label_y = 255;
    M.stereo.value = &working().stereo;
    M.page.controls[3] = &M.stereo;
    // A step of 1/12 over the range 1.0 to 2.5 makes 18 steps from end to end.
    setup_slider(&M.gamma, 280, 340, GAMMA_MIN, GAMMA_MAX, 1.0f / 12, &working().gamma, d.gamma);
    M.page.controls[4] = &M.gamma;
    M.page.count = AV_SETTINGS_FOCUSABLE;
    settings_page_layout(&M.page, 20, 386);
    settings_frame_enter(&M.frame);
    ui_dispatch_reset();
}

void menu_av_settings_frame()
{
    menu_fade_step();
    settings_frame_run(&M.frame, draw, input);
    // Runs after the frame, so a change made by this frame's input is already applied.
    if (M.frame.phase == 1) apply();
}
