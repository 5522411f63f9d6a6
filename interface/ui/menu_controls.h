// The control classes of the option and set-up screens (a nine-slice text button, an on/off
// control, a slider, a reorderable numbered list, a controller-device selector, an arrow
// button) and the name-entry keyboard. Each fills the five slots of ui_control; the owning
// screen calls input for its selected control and render for every control once a frame.
#pragma once

#include "interface/ui/ui_control.h"

#include <cstdint>

// Layout flags of the labelled controls.
enum : uint32_t {
    UI_LABEL_RIGHT = 0x1,
    UI_LABEL_CENTRED = 0x2,
    UI_VALUE_RIGHT = 0x4,
    UI_NO_MARKER = 0x10,
    UI_COMPACT = 0x20,
};

// The labelled controls' shared fields.
struct ui_labelled : ui_control {
    int32_t label_x = 0, label_y = 0;
    int32_t value_offset = 0;
    uint32_t flags = 0;
    void (*render_callback)(bool selected) = nullptr;
    const char* const* label = nullptr;
    int32_t scroll_x = 0;
    int32_t right_edge = 0;
};

struct ui_text_button : ui_labelled {
    const char* text = nullptr;
    int32_t font = -1;
    int32_t alignment = 0;   // 0 left edge at x, 1 right edge at x, 2 centred on x
    uint8_t pressed = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
void ui_text_button_setup(ui_text_button* button, int32_t x, int32_t y, int32_t alignment, const char* text,
                          int32_t font);
void ui_text_button_place(ui_text_button* button, int32_t x, int32_t y);
void ui_text_button_set_text(ui_text_button* button, const char* text);
// The slice state a button draws in: 0 normal, 1 mouse over, 2 pressed.
int32_t ui_text_button_state(const ui_text_button* button);

struct ui_toggle : ui_labelled {
    uint8_t* value = nullptr;
    const char* const* on_text = nullptr;
    const char* const* off_text = nullptr;
    uint8_t toggled_by_mouse = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
void ui_toggle_place(ui_toggle* toggle);
using ui_check_box = ui_toggle;

struct ui_slider : ui_labelled {
    float minimum = 0, maximum = 1, step = 0.1f;
    float* value = nullptr;
    float value_at_press = 0;
    uint8_t dragged = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};

constexpr int32_t UI_ORDER_LIST_MAX = 32;
struct ui_order_list : ui_labelled {
    const char* const* const* entries = nullptr;
    int32_t fixed_count = 0;
    int32_t* selected_row = nullptr;
    const int32_t* count = nullptr;   // overrides the fixed count when set
    int32_t order[UI_ORDER_LIST_MAX] = {};
    int32_t visible_rows = 1, row_height = 1, first_visible = 0, number_x = 0;
    uint8_t moving = 0;
    int32_t start_row = 0;
    int32_t scroll_timer = 0;
    uint8_t dragged_by_mouse = 0;
    int32_t drop_row = 0;
    uint8_t moved_by_mouse = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
void ui_order_list_show_selection(ui_order_list* list);
int32_t ui_order_list_count(const ui_order_list* list);
extern uint8_t Ui_list_dragging;   // the screen-wide list-drag flag

struct ui_device_choice : ui_labelled {
    int32_t* device = nullptr;   // -1 keyboard and mouse, 0 and up a controller
    uint8_t pressed = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};
using ui_device_selector = ui_device_choice;

struct ui_arrow_button : ui_labelled {
    int32_t kind = 2;   // 2 pointing left, 3 pointing right; others draw nothing
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};

// The text button's 27 slices, indexed slice x 3 + state.
constexpr int32_t UI_BUTTON_SLICES = 27;
extern const char* const Ui_button_slice_names[UI_BUTTON_SLICES];
extern int32_t Ui_button_slices[UI_BUTTON_SLICES];
void menu_load_button_pack();

// The name keyboard: 0 nothing to report, 1 cancelled, 2 accepted.
extern const char Menu_keyboard_cells[53];
int32_t menu_keyboard_input(int32_t controller, int32_t* row, int32_t* column, char* text, char** end,
                            int32_t max_length);
void menu_keyboard_layout(int32_t x, int32_t y, int32_t row_height, int32_t cell_width, const char* text,
                          int32_t row, int32_t column);

// A row of the weapon preferences: which half the pointer is over (0 the left, enabled column,
// 1 the right, disabled one) and whether the pointer crossed between halves during the press.
struct ui_weapon_pref_row : ui_control {
    uint8_t pressed = 0;
    int32_t half = 0;
    uint8_t crossed = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
};
