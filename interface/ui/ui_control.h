// The base of every menu control: a clickable area (a hit rectangle in the 512 x 448 virtual
// screen, a disabled byte, press / drag / release) and the control that adds input and render.
// Screens keep their areas in arrays and feed them through ui_dispatch_mouse and their own
// input calls; the classes below are the ones the popup box and the list screens share.
#pragma once

#include <cstdint>

struct ui_hot_area {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint8_t disabled = 0;

    // Slot 0: the button went down on the area; true when it takes the press.
    virtual bool press(int32_t px, int32_t py);
    // Slot 1: every frame while the button stays down on the held area.
    virtual bool drag(int32_t px, int32_t py);
    // Slot 2: the button came up; true when the area is activated.
    virtual bool release(int32_t px, int32_t py);
    virtual ~ui_hot_area() = default;
};

// The plain control: takes every press, activates on a release inside, no input, draws nothing.
struct ui_control : ui_hot_area {
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    // Slot 3: the menu buttons of a controller, while focused; true when consumed.
    virtual bool input(int32_t controller);
    // Slot 4: drawn once a frame, highlighted when selected.
    virtual void render(bool selected);
};

// The popup's buttons and the list items of the menu screens: press true, release a hit.
struct ui_popup_button_area : ui_hot_area {
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
};
using ui_menu_item_area = ui_popup_button_area;

// Default slot bodies shared by the classes.
bool ui_false(ui_hot_area* area, int32_t px, int32_t py);
bool ui_true(ui_hot_area* area, int32_t px, int32_t py);
bool ui_press_true(ui_hot_area* area, int32_t px, int32_t py);
bool ui_hot_area_hit(ui_hot_area* area, int32_t px, int32_t py);
bool ui_release_hit(ui_hot_area* area, int32_t px, int32_t py);
bool ui_query_false(ui_control* control, int32_t controller);
void ui_render_nothing(ui_control* control, bool selected);

// Left <= x < left + w and top <= y < top + h, the rectangle scaled to the screen first.
bool ui_point_in_rect(const ui_hot_area* area, int32_t px, int32_t py);

// The scroll bar beside a long list: press, drag and release only; its owner screen draws it
// (ui_scroll_bar_render) and calls drag every frame while the button stays down.
struct ui_scroll_bar : ui_hot_area {
    int32_t visible = 1, total = 1;
    int32_t* first = nullptr;   // the list's first visible row
    int32_t first_at_press = 0;
    uint8_t dragging = 0;
    int32_t press_y = 0, thumb_at_press = 0;
    int32_t step_kind = 0;      // the only step a held press repeats (0 none)
    int32_t wait_frames = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
};
void ui_list_init(ui_scroll_bar* bar, int32_t x, int32_t y, int32_t w, int32_t h, int32_t visible, int32_t total,
                  int32_t* first);
// Thumb length and top in virtual units.
int32_t ui_scroll_bar_thumb_length(const ui_scroll_bar* bar);
int32_t ui_scroll_bar_thumb_top(const ui_scroll_bar* bar);
void ui_scroll_bar_render(const ui_scroll_bar* bar);

// A participant row of the team selection: a press or a drag inside picks the team by the third
// of the width under the pointer (left red, middle none, right blue); a release inside activates.
struct ui_team_slot : ui_control {
    int32_t value = 2;
    uint8_t pressed = 0, changed = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
enum : int32_t { TEAM_SLOT_RED = 0, TEAM_SLOT_BLUE = 1, TEAM_SLOT_NONE = 2 };
// TEAM_SLOT_* for the third of the slot's width under screen x px.
int32_t ui_team_slot_value_at(const ui_team_slot* slot, int32_t px);
