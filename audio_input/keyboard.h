// The input root and the keyboard: 256 keys by DirectInput scan code (1-255 name keys, 0 none),
// read once a frame by key_poll into down / went-down flags, times and counts; a list of at
// most 7 held keys handed out in turn to menus and text entry; the French and German remaps,
// characters of the US layout, and the Alt+F4 quit. Keys outside 1-255 always read as up.
// Main thread only.
#pragma once

#include <cstdint>

struct di_root;

constexpr int KEY_ESCAPE = 1, KEY_TAB = 15, KEY_ENTER = 28, KEY_LCTRL = 29, KEY_GRAVE = 41, KEY_LSHIFT = 42,
              KEY_RSHIFT = 54, KEY_LALT = 56, KEY_SPACE = 57, KEY_CAPSLOCK = 58, KEY_F4 = 62,
              KEY_PAD_ENTER = 156, KEY_RCTRL = 157, KEY_PAD_SLASH = 181, KEY_RALT = 184, KEY_PAUSE = 197,
              KEY_UP = 200, KEY_LEFT = 203, KEY_RIGHT = 205, KEY_DOWN = 208;

// Modifier bits that come with key codes from the held-key list.
constexpr int KEY_SHIFTED = 0x1000, KEY_ALTED = 0x2000, KEY_CTRLED = 0x4000;
constexpr int KEY_MASK = 0xFF;

constexpr int KEY_LAYOUT_NONE = 0, KEY_LAYOUT_FRENCH = 3, KEY_LAYOUT_GERMAN = 4;

// The root shared by keyboard, mouse and game controllers (null when it could not be made).
bool joy_directinput_create();
void joy_directinput_release();
di_root* joy_directinput_root();

// While the application is inactive: freeze the game clock, sleep 100 ms pumping messages,
// thaw; the lost-device path of every input poll.
void input_wait_while_inactive();

void key_init(int flag);
int key_device_create();
void key_shutdown();
void key_poll();
// How many polls have refreshed the went-down flags: tells a press of this poll from a later one.
uint32_t key_poll_serial();
void key_event(int code, bool down, int ms_ago);

bool key_is_down(int key, bool* went_down = nullptr);
bool key_went_down(int key);
bool key_pressed_repeat(int key, int delay_ms);
int key_held_ms(int key);
int key_get_pressed(bool no_repeat, bool take);
int key_get_pressed_repeating();
int key_pop_went_down();
int key_queue_next();
int key_queue_remove(int key);
void key_set_disabled(bool flag);
bool key_is_disabled();
int key_to_ascii(int key);
int key_from_ascii(int c);
int key_remap_layout(int code);
void key_clear_went_down();
void key_clear_all();
void key_reset_times();
void key_reset_one(int key);
float key_down_fraction(int key);
bool key_is_down_raw(int key, bool remap);
int key_modifier_mask();
bool key_is_modifier(int code);
uint32_t key_take_press_count(int key);
uint32_t key_take_release_count(int key);

// The layout in use (set by key_init from the language; tests set it directly).
void key_set_layout(int layout);
int key_get_layout();
// Back to the state before key_init, releasing the device (tests).
void key_reset_module();
