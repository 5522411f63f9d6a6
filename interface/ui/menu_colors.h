// The named colours of the front end, the popups and parts of the HUD: each a `color` with a
// static default and a console command of its own name, so a developer can retint the menus
// at run time. Drawing reads them at each use, so a change shows on the next frame.
#pragma once

#include "graphics/gr_screen.h"

extern color Text_menu_sel_fg_color;
extern color Text_menu_sel_fg_pulse_on_color;
extern color Text_menu_sel_fg_pulse_off_color;
extern color Text_menu_sel_bg_color;
extern color Text_menu_unsel_fg_color;
extern color Text_menu_unsel_bg_color;
extern color Text_menu_unsel_fg_color2;
extern color Text_title_color;
extern color Text_selected_color;
extern color Text_controls_color;
extern color Text_unselected_color;
extern color Text_disabled_color;
extern color Text_selected_lines_color;
extern color Text_popup_title_color;
extern color Text_message_color_w;
extern color Text_message_color_b;
extern color Text_loading_color;
extern color Text_bold_color;
extern color Field_bg_color;
extern color Ghosting_controls_color;
extern color Ghosting_color;
extern color Ghosting_heavy_color;
extern color Star_bitmap_color;
extern color Star_check_bitmap_color;
extern color Team_blue_color;
extern color Team_red_color;
extern color Team_blue_color2;
extern color Team_red_color2;
extern color Hud_teamblue_color;
extern color Hud_teamred_color;
extern color Team_blue_ghost_color;
extern color Team_red_ghost_color;

// The number control's colours, without commands; their alpha is scaled by the menu fade.
constexpr color MENU_NUMBER_TEXT_COLOR = {220, 220, 220, 255};
constexpr color MENU_NUMBER_DISABLED_COLOR = {180, 180, 180, 200};
constexpr color MENU_NUMBER_MARKER_COLOR = {255, 255, 158, 255};

// Name and variable of each of the 32 commands, in table order (for tests and tools).
struct menu_color_entry {
    const char* name;
    color* variable;
    color initial;
};
constexpr int32_t MENU_COLOR_COUNT = 32;
extern const menu_color_entry Menu_colors[MENU_COLOR_COUNT];
