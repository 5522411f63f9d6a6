// The menu colour variables, their defaults and their console commands.
#include "interface/ui/menu_colors.h"

#include "core/console.h"

// A colour and its console command, registered by a static initialiser in any order.
#define MENU_COLOR(Name, R, G, B, A)                                                          \
    color Name = {R, G, B, A};                                                                 \
    static console_command Name##_record;                                                     \
    [[maybe_unused]] static console_command* const Name##_reg =                              \
        console_register_color(&Name##_record, #Name, "Sets color", &Name.r)

// Defines the menu colours as plain global variables and ties each to a console command during
// static initialisation. A command is given the address of the colour's r component, so it works
// on the variable that the drawing code reads. The table at the end lists each name with its
// variable and a second copy of its default. A new colour therefore needs a definition here, an
// extern in the header, a table row and a higher MENU_COLOR_COUNT.
MENU_COLOR(Text_menu_sel_fg_color, 115, 105, 70, 240);
// The two pulse colours lie around the base colour of 115, 105, 70: this one is 30 higher in each
// component and the next is 20 lower. Changing the base alone shifts it away from the middle of
// the pulse.
MENU_COLOR(Text_menu_sel_fg_pulse_on_color, 145, 135, 100, 240);
MENU_COLOR(Text_menu_sel_fg_pulse_off_color, 95, 85, 50, 240);
MENU_COLOR(Text_menu_sel_bg_color, 35, 18, 5, 255);
// Has the same value as the selected background but is a separate variable, so retinting one
// leaves the other as it was.
MENU_COLOR(Text_menu_unsel_fg_color, 35, 18, 5, 255);
MENU_COLOR(Text_menu_unsel_bg_color, 6, 0, 0, 255);
MENU_COLOR(Text_menu_unsel_fg_color2, 35, 18, 5, 255);
MENU_COLOR(Text_title_color, 115, 105, 70, 240);
// Text buttons use fixed colours of their own, so a change here reaches the labels, values and
// focus frames of the other controls but not the buttons.
MENU_COLOR(Text_selected_color, 150, 143, 100, 240);
MENU_COLOR(Text_controls_color, 100, 88, 40, 255);
MENU_COLOR(Text_unselected_color, 75, 55, 15, 255);
// The controls choose this before looking at selection, so a disabled label looks the same with or
// without the focus.
MENU_COLOR(Text_disabled_color, 30, 30, 30, 150);
MENU_COLOR(Text_selected_lines_color, 50, 25, 8, 240);
MENU_COLOR(Text_popup_title_color, 115, 105, 70, 240);
MENU_COLOR(Text_message_color_w, 200, 200, 200, 170);
MENU_COLOR(Text_message_color_b, 0, 0, 0, 240);
MENU_COLOR(Text_loading_color, 115, 105, 70, 240);
MENU_COLOR(Text_bold_color, 255, 50, 30, 150);
MENU_COLOR(Field_bg_color, 64, 64, 64, 255);
MENU_COLOR(Ghosting_controls_color, 20, 12, 10, 240);
// Fills the weapon preference panels as well as the bar behind a selected label, so a change
// affects both.
MENU_COLOR(Ghosting_color, 20, 18, 10, 215);
MENU_COLOR(Ghosting_heavy_color, 20, 15, 10, 230);
MENU_COLOR(Star_bitmap_color, 75, 30, 8, 255);
// Twice the plain star colour in red, green and blue: 75, 30, 8 becomes 150, 60, 16. An on/off
// control uses this one while it is on.
MENU_COLOR(Star_check_bitmap_color, 150, 60, 16, 255);
MENU_COLOR(Team_blue_color, 5, 15, 55, 240);
MENU_COLOR(Team_red_color, 47, 11, 5, 240);
MENU_COLOR(Team_blue_color2, 50, 60, 160, 240);
MENU_COLOR(Team_red_color2, 110, 35, 15, 240);
MENU_COLOR(Hud_teamblue_color, 40, 60, 190, 240);
MENU_COLOR(Hud_teamred_color, 190, 60, 40, 240);
// The ghost colours repeat the red, green and blue of Team_blue_color and Team_red_color and
// differ only in alpha, 170 against 240.
MENU_COLOR(Team_blue_ghost_color, 5, 15, 55, 170);
MENU_COLOR(Team_red_ghost_color, 47, 11, 5, 170);

// The last column is a copy of the default and does not follow the variable, so it still gives the
// starting value after a console change. It has to be edited together with the definition above. A
// missing row would still compile and leave a null name and variable at the end, while an extra
// row is a compile error.
const menu_color_entry Menu_colors[MENU_COLOR_COUNT] = {
    {"Text_menu_sel_fg_color", &Text_menu_sel_fg_color, {115, 105, 70, 240}},
    {"Text_menu_sel_fg_pulse_on_color", &Text_menu_sel_fg_pulse_on_color, {145, 135, 100, 240}},
    {"Text_menu_sel_fg_pulse_off_color", &Text_menu_sel_fg_pulse_off_color, {95, 85, 50, 240}},
    {"Text_menu_sel_bg_color", &Text_menu_sel_bg_color, {35, 18, 5, 255}},
    {"Text_menu_unsel_fg_color", &Text_menu_unsel_fg_color, {35, 18, 5, 255}},
    {"Text_menu_unsel_bg_color", &Text_menu_unsel_bg_color, {6, 0, 0, 255}},
    {"Text_menu_unsel_fg_color2", &Text_menu_unsel_fg_color2, {35, 18, 5, 255}},
    {"Text_title_color", &Text_title_color, {115, 105, 70, 240}},
    {"Text_selected_color", &Text_selected_color, {150, 143, 100, 240}},
    {"Text_controls_color", &Text_controls_color, {100, 88, 40, 255}},
    {"Text_unselected_color", &Text_unselected_color, {75, 55, 15, 255}},
    {"Text_disabled_color", &Text_disabled_color, {30, 30, 30, 150}},
    {"Text_selected_lines_color", &Text_selected_lines_color, {50, 25, 8, 240}},
    {"Text_popup_title_color", &Text_popup_title_color, {115, 105, 70, 240}},
    {"Text_message_color_w", &Text_message_color_w, {200, 200, 200, 170}},
    {"Text_message_color_b", &Text_message_color_b, {0, 0, 0, 240}},
    {"Text_loading_color", &Text_loading_color, {115, 105, 70, 240}},
    {"Text_bold_color", &Text_bold_color, {255, 50, 30, 150}},
    {"Field_bg_color", &Field_bg_color, {64, 64, 64, 255}},
    {"Ghosting_controls_color", &Ghosting_controls_color, {20, 12, 10, 240}},
    {"Ghosting_color", &Ghosting_color, {20, 18, 10, 215}},
    {"Ghosting_heavy_color", &Ghosting_heavy_color, {20, 15, 10, 230}},
    {"Star_bitmap_color", &Star_bitmap_color, {75, 30, 8, 255}},
    {"Star_check_bitmap_color", &Star_check_bitmap_color, {150, 60, 16, 255}},
    {"Team_blue_color", &Team_blue_color, {5, 15, 55, 240}},
    {"Team_red_color", &Team_red_color, {47, 11, 5, 240}},
    {"Team_blue_color2", &Team_blue_color2, {50, 60, 160, 240}},
    {"Team_red_color2", &Team_red_color2, {110, 35, 15, 240}},
    {"Hud_teamblue_color", &Hud_teamblue_color, {40, 60, 190, 240}},
    {"Hud_teamred_color", &Hud_teamred_color, {190, 60, 40, 240}},
    {"Team_blue_ghost_color", &Team_blue_ghost_color, {5, 15, 55, 170}},
    {"Team_red_ghost_color", &Team_red_ghost_color, {47, 11, 5, 170}},
};
