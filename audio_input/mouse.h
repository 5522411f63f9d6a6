// The mouse: a screen position for menu cursors, per-poll movement deltas, a wheel, and ten
// buttons (0-7 the device's, 8 wheel up, 9 wheel down; -1 none). Read once a frame by
// mouse_poll; every button query of the frame answers from that poll's snapshot. Without a
// device it follows the system cursor (cursor mode, no buttons). Main thread only.
#pragma once

#include <cstdint>

constexpr int MOUSE_BUTTONS = 10;
constexpr int MOUSE_WHEEL_UP = 8, MOUSE_WHEEL_DOWN = 9;

void mouse_init(int width, int height);
int mouse_device_create();
void mouse_device_release();
void mouse_shutdown();
void mouse_acquire(bool flag);
void mouse_poll();
void mouse_set_scale(float fx, float fy);
void mouse_set_screen(int width, int height);
void mouse_reset();
int mouse_get_pos(int* x, int* y, int* wheel);
void mouse_set_pos(int x, int y);
void mouse_set_cursor(int x, int y);
void mouse_get_delta(int* dx, int* dy, int* dwheel);
void mouse_button_event(int button, bool down);

bool mouse_button_down(int button);
bool mouse_button_pressed(int button);
bool mouse_button_released(int button);
int mouse_button_held_ms(int button);
bool mouse_button_went_down(int button);
int32_t mouse_button_press_count(int button);
int32_t mouse_button_release_count(int button);
void mouse_clear_buttons();

bool mouse_is_locked();
void mouse_set_locked(bool flag);
void mouse_set_unlocked(bool flag);
bool mouse_is_captured();
void mouse_capture();
void mouse_uncapture();
void mouse_set_pos_locked(int x, int y, int wheel);

// True while the mouse has no device and follows the system cursor.
bool mouse_in_cursor_mode();
// Back to the state before mouse_init, releasing the device (tests).
void mouse_reset_module();
