// Control bindings: a player's control configuration (its game controller, four analogue
// sensitivities, and for each of the 43 actions four keys, a mouse button and an activation
// mode), the default keyboard-and-mouse layout, the controls menu's editing operations and
// the display name of an action's input. Fields loaded from profiles are range-checked where
// they index tables: keys outside 0-255 and mouse buttons outside 0-9 count as none.
#pragma once

#include "platform/dinput/dinput.h"

#include <cstdint>

constexpr int CONTROL_ACTIONS = 43;
constexpr int CONTROL_NAMED_ACTIONS = 42;  // row 42 has no name
constexpr int CONTROL_KEYS = 4;

enum {
    CONTROL_FIRE_PRIMARY = 0, CONTROL_FIRE_SECONDARY = 1, CONTROL_USE = 2, CONTROL_JUMP = 3, CONTROL_CROUCH = 4,
    CONTROL_RELOAD = 6, CONTROL_NEXT_WEAPON = 7, CONTROL_PREV_WEAPON = 8, CONTROL_MOVE_FORWARD = 9,
    CONTROL_OBJECTIVES = 21, CONTROL_UNUSED = 41,
};

// Activation modes.
constexpr int32_t CONTROL_MODE_ON_PRESS = -1;
constexpr int32_t CONTROL_MODE_HELD = 0;

struct control_row {
    int32_t joy_button;
    int32_t keys[CONTROL_KEYS];
    int32_t mouse_button;
    int32_t mode;
};

struct control_config {
    int32_t leading;
    int32_t controller;  // -1 keyboard and mouse only
    di_guid guid;
    int32_t word_a;
    int32_t word_b;
    float sensitivity[4];
    uint8_t byte_c;
    control_row rows[CONTROL_ACTIONS];
};

// The name of a row as files and menus use it ("fire primary" ...); null for row 42 and outside.
const char* binding_action_name(int action);
// The display text of a mouse button 0-9; "" outside.
const char* binding_mouse_button_name(int button);
void binding_set_mouse_button_name(int button, const char* text);

void binding_init(control_config* config);
void binding_reset(control_config* config, int unused, bool keep_keys, int unused2);
void binding_reset_all(control_config* config);
void binding_reset_joystick(control_config* config);
void binding_default_keys(control_config* config);
void binding_default_mouse(control_config* config);
void binding_set_keys(control_config* config, int action, int k1, int k2, int k3, int k4);
void binding_set_mouse(control_config* config, int action, int button);
int binding_remove_key(control_config* config, int key, int only_action);
void binding_clear_keys(control_config* config, int action);
void binding_insert_key(control_config* config, int key, int action);
int binding_bind_key(control_config* config, int key, int action, int unused);
void binding_bind_joy_button(control_config* config, int button, int action, bool swap);
int binding_unbind_joy_button(control_config* config, int button, int only_action);
void binding_clear_joy_button(control_config* config, int action);
const char* binding_key_name(control_config* config, int action, bool* is_key);

void binding_set_joy_button(control_config* config, int button, int action, bool swap);
int binding_take_joy_button(control_config* config, int button, int only_action);
void binding_clear_joy_field(control_config* config, int action);
void binding_unbind_key(control_config* config, int value);
void binding_replace_key(control_config* config, int old_value, int new_value);
void binding_copy(control_config* destination, const control_config* source);

// A row's key or mouse button as a valid index, or 0 / -1 when the stored value is out of range.
int binding_key(const control_config* config, int action, int slot);
int binding_mouse(const control_config* config, int action);
