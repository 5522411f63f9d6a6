// The base of every menu control: a hit rectangle in the 512 x 448 virtual screen, a disabled
// byte and five operations in slot order (press, drag, release, input, render). Screens keep
// their controls in arrays and feed them through ui_dispatch_mouse and their own input calls.
#pragma once

#include <cstdint>

struct ui_control {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint8_t disabled = 0;

    // Slot 0: the button went down on the control; true when it takes the press.
    virtual bool press(int32_t px, int32_t py);
    // Slot 1: every frame while the button stays down on the captured control.
    virtual bool drag(int32_t px, int32_t py);
    // Slot 2: the button came up; true when the control is activated.
    virtual bool release(int32_t px, int32_t py);
    // Slot 3: the menu buttons of a controller, while focused; true when consumed.
    virtual bool input(int32_t controller);
    // Slot 4: drawn once a frame, highlighted when selected.
    virtual void render(bool selected);
    virtual ~ui_control() = default;
};

// Default slot bodies shared by the classes.
bool ui_false(ui_control* control, int32_t px, int32_t py);
bool ui_query_false(ui_control* control, int32_t controller);
bool ui_press_true(ui_control* control, int32_t px, int32_t py);
bool ui_release_hit(ui_control* control, int32_t px, int32_t py);

// Left <= x < left + w and top <= y < top + h, the rectangle scaled to the screen first.
bool ui_point_in_rect(const ui_control* control, int32_t px, int32_t py);
