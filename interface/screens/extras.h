// The extras menu (state 49) and the vertical list it shares with the gallery (state 51): star
// buttons with texts of the string table, a Back button, the focus that wraps and skips
// disabled items, and the common slide pattern. Module state is file-level and kept for the
// run. Main thread only.
#pragma once

#include "interface/ui/menu_controls.h"
#include "interface/ui/menu_widgets.h"
#include "interface/ui/screen_pattern.h"

#include <cstdint>

constexpr int32_t EXTRAS_LIST_MAX = 6;
constexpr int32_t EXTRAS_LIST_NONE = -1;
constexpr int32_t EXTRAS_LIST_BACK = 6;

struct extras_list {
    menu_star_button items[EXTRAS_LIST_MAX];
    const char* labels[EXTRAS_LIST_MAX];
    int32_t count;
    ui_text_button back;
    int32_t focus;
    screen_pattern pattern;
};

struct extras_label {
    int32_t id;
    const char* text;
};
// Items from the string table, the Back button, phase 0 with every timer at 1.0.
void extras_list_setup(extras_list* list, const extras_label* labels, int32_t count);
// One frame of input while active: the item chosen, EXTRAS_LIST_BACK, or EXTRAS_LIST_NONE.
int32_t extras_list_input(extras_list* list, int32_t controller);
// Title, profile line (when given), the button bar, Back and the items, slid by the pattern.
void extras_list_draw(extras_list* list, const char* title, bool profile_line);
// The fade step, the phase step, drawing in phases 0 to 2, the popup and, while active, input;
// true in the frame the act phase is reached.
bool extras_list_frame(extras_list* list, const char* title, bool profile_line);

enum : int32_t { EXTRAS_GALLERY = 0, EXTRAS_MOVIES = 1, EXTRAS_CHEATS = 2, EXTRAS_CREDITS = 3, EXTRAS_ITEMS = 4 };
extern extras_list Extras_menu;
