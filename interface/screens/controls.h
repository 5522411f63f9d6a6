// The controls screen (state 25): the 40 rows of bindable actions under their headings, each
// bound to keys, a mouse button and, with a controller chosen, a controller button, hat
// direction or axis; capture of a new input, the leave check on required actions, and the
// controller's default configuration. Edits the options working copy's control configuration.
#pragma once

#include "interface/screens/settings_frame.h"

#include "audio_input/bindings.h"

#include <cstdint>

constexpr int32_t CONTROLS_ROWS = 40;
constexpr int32_t CONTROLS_VISIBLE = 11;
constexpr int32_t CONTROLS_AREAS = 47;
constexpr int32_t CONTROLS_MAPPING_SIZE = 124;
constexpr int32_t CONTROLS_MAPPING_WIDTH = 247;

struct controls_row_def {
    int32_t action;      // -1 a heading
    int32_t label;       // string id
    bool required;
};
extern const controls_row_def Controls_rows[CONTROLS_ROWS];

// One row of the list: a function cell and, for an action, a mapping cell.
struct ui_binding_row : ui_control {
    int32_t label_x = 25, label_y = 0;
    int32_t cell_w = 206;
    int32_t slide = 0;
    const char* const* label = nullptr;
    int32_t action = -1;
    int32_t mapping_w = 250;
    uint8_t activated = 0;
    bool press(int32_t px, int32_t py) override;
    bool drag(int32_t px, int32_t py) override;
    bool release(int32_t px, int32_t py) override;
    bool input(int32_t controller) override;
    void render(bool selected) override;
};

// Indexes of the mouse-dispatch array after the 40 rows.
enum : int32_t {
    CONTROLS_AT_BAR = 40,
    CONTROLS_AT_DEVICE = 41,
    CONTROLS_AT_RESET = 42,
    CONTROLS_AT_CLEAR = 43,
    CONTROLS_AT_MODIFY = 44,
    CONTROLS_AT_DONE = 45,
    CONTROLS_AT_MAKE_DEFAULT = 46,
};

struct controls_screen_state {
    settings_frame frame;
    int32_t selected_row;
    int32_t scroll_top;
    int32_t controller;   // -1 keyboard and mouse
    bool capturing;
    ui_binding_row rows[CONTROLS_ROWS];
    ui_scroll_bar bar;
    ui_device_choice device;
    ui_text_button reset, clear, done, make_default;
    ui_control modify;
};
extern controls_screen_state Controls_screen;

// The mapping text of an action: controller inputs (when one is chosen), keys, mouse button,
// joined by ", " within the 124-character buffer.
void controls_mapping_text(const control_config* config, int32_t action, int32_t controller, char* out);
// Whether a row's action has any input the leave check accepts.
bool controls_action_bound(const control_config* config, int32_t action, int32_t controller);
// The first required row without a binding, -1 when all are bound.
int32_t controls_first_unbound(const control_config* config, int32_t controller);
