// The menu-button layer: abstract menu buttons (0/17 accept, 18 back, 8-11 up, down, left,
// right, 2 Tab, 3 Space) asked of an abstract controller (-2 any, -1 the keyboard with the
// mouse, 0-15 a game controller) and answered from keyboard, mouse and pads; the menu, player
// and lost controllers the interface reads; the per-frame controller poll. The stick queries
// answer as if no stick moved. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t CTRL_ANY = -2;
constexpr int32_t CTRL_KEYBOARD = -1;

enum : int32_t {
    MENU_BUTTON_ACCEPT = 0, MENU_BUTTON_TAB = 2, MENU_BUTTON_SPACE = 3, MENU_BUTTON_UP = 8, MENU_BUTTON_DOWN = 9,
    MENU_BUTTON_LEFT = 10, MENU_BUTTON_RIGHT = 11, MENU_BUTTON_PAUSE = 12, MENU_BUTTON_MENU = 13,
    MENU_BUTTON_SELECT = 17, MENU_BUTTON_BACK = 18,
};

extern int32_t Ctrl_menu_controller;    // -1 before start, then -2
extern int32_t Ctrl_player_controller;  // -1 (keyboard), or the pad a new control configuration took
// The lost controller shown by the controller-disconnected screen; -1 none.
extern int32_t Ctrl_lost_controller;
extern uint8_t Ctrl_word[2];            // first byte 255 once started; read by the save screens
extern bool Good_vibrations;

void ctrl_init();
bool ctrl_is_present(int32_t controller);
bool ctrl_is_usable(int32_t controller);
bool ctrl_stub_true(int32_t controller);
// Whether the menu button went down in the latest poll; controller -2 is any.
bool ctrl_button_pressed(int32_t controller, int32_t button, bool skip_keyboard);
bool ctrl_button_repeat(int32_t controller, int32_t button, bool skip_keyboard);
bool ctrl_button_held(int32_t controller, int32_t button, int32_t* ms);
void ctrl_reset_buttons(int32_t controller);
void ctrl_get_stick(int32_t controller, int32_t stick, float* x, float* y);
bool ctrl_stick_pushed(int32_t controller, int32_t stick, int32_t direction);
bool ctrl_sticks_centred(int32_t controller, bool flag);
void ctrl_set_button_repeat(int32_t controller, int32_t button, int32_t ms);
void ctrl_set_axis_repeat(int32_t controller, int32_t ms);
void ctrl_poll_joysticks();
void ctrl_stop_vibration();
int32_t ctrl_list(int32_t max, int32_t* out, int32_t* count);

// Back to the state before ctrl_init (tests).
void ctrl_reset_module();
