// Game controllers: up to 16 devices in enumeration order (controller 0-15; negative ids are
// the keyboard), each with its axes, hats and buttons, the control action bound to every
// button and hat direction, four axis functions (look and move, horizontal and vertical),
// and six pad inputs for menus. Read once a frame by joy_device_poll into values and press
// pulses. Queries with an id outside 0..count-1 answer false, 0 or -1. Main thread only.
#pragma once

#include "platform/dinput/dinput.h"

#include <cstdint>
#include <vector>

constexpr int JOY_MAX_DEVICES = 16;
constexpr int JOY_NAME_LENGTH = 64;
constexpr int JOY_DEFAULT_DEADZONE = 1500;  // 1/10000 of the range: 0.15
constexpr int JOY_AXIS_REPEAT_MS = 175;

enum { JOY_PAD_ACCEPT = 0, JOY_PAD_BACK = 1, JOY_PAD_UP = 2, JOY_PAD_RIGHT = 3, JOY_PAD_DOWN = 4, JOY_PAD_LEFT = 5, JOY_PAD_COUNT = 6 };
enum { JOY_FN_LOOK_H = 0, JOY_FN_LOOK_V = 1, JOY_FN_MOVE_H = 2, JOY_FN_MOVE_V = 3, JOY_FN_COUNT = 4 };
enum { JOY_HAT_UP = 0, JOY_HAT_RIGHT = 1, JOY_HAT_DOWN = 2, JOY_HAT_LEFT = 3 };

struct joy_press {
    int32_t down_time = -1;
    uint8_t pressed = 0;
    int32_t last_pulse = -1;
    uint8_t went_down = 0;
    int32_t repeat_delay = 0;
};

struct joy_axis {
    char name[JOY_NAME_LENGTH] = {};
    uint32_t type = 0;
    uint32_t offset_in_state = 0;
    bool slider = false;
    bool trackball = false;
    float offset = -32768.0f;
    float scale = 1.0f / 32768.0f;
    float curve = 0.25f;
    bool actuator = false;
    bool pushed = false;
    bool pushed_went = false;
    int32_t push_time = -1;
    float value = 0.0f;
    int32_t pulse_time[2] = {-1, -1};  // positive side, negative side
    bool pulse[2] = {false, false};
};

struct joy_hat {
    char name[JOY_NAME_LENGTH] = {};
    uint32_t type = 0;
    uint32_t offset_in_state = 0;
    bool unique_name = true;
    joy_press dir[4];
    int32_t action[4] = {-1, -1, -1, -1};
    char dir_name[4][JOY_NAME_LENGTH + 16] = {};
};

struct joy_button {
    char name[JOY_NAME_LENGTH] = {};
    uint32_t type = 0;
    uint32_t offset_in_state = 0;
    joy_press press;
    int32_t action = -1;
};

struct joy_device {
    di_device* device = nullptr;
    di_guid guid{};
    char instance_name[260] = {};
    char product_name[260] = {};
    di_dev_caps caps{};
    di_data_format format{};
    std::vector<di_object_format> object_formats;
    std::vector<uint8_t> state, previous;
    bool ready = false;
    int32_t lost_counter = 0;
    bool attached = false;
    bool has_effects = false;
    std::vector<joy_axis> axes;
    std::vector<joy_hat> hats;
    std::vector<joy_button> buttons;
    int32_t ffb_axis[2] = {-1, -1};  // X and Y actuator axes: motors 1 and 2
    di_effect_object* effect[2] = {nullptr, nullptr};
    int32_t stick_axis[2] = {-1, -1};  // X and Y stick axes of the pad directions
    int32_t pad_input[JOY_PAD_COUNT] = {-1, -1, -1, -1, -1, -1};
    int32_t axis_function[JOY_FN_COUNT] = {-1, -1, -1, -1};
    int32_t axis_repeat = JOY_AXIS_REPEAT_MS;
    float sensitivity[JOY_FN_COUNT] = {0.6f, 0.3f, 0.0f, 0.0f};
    int32_t deadzone[JOY_FN_COUNT] = {JOY_DEFAULT_DEADZONE, JOY_DEFAULT_DEADZONE, JOY_DEFAULT_DEADZONE, JOY_DEFAULT_DEADZONE};
    uint8_t inverted[JOY_FN_COUNT] = {};
    char cfg_name[300] = {};
};

// Enumeration and life cycle.
void joy_enumerate();
int joy_enum_device(const di_device_instance* instance, void* context);
bool joy_device_init(joy_device* dev, const di_device_instance* instance);
void joy_device_release(joy_device* dev);
void joy_reenumerate();
void joy_release_all();
void joy_name_hats(joy_device* dev);
void joy_set_names(joy_device* dev, const di_device_instance* instance);
bool joy_device_poll(joy_device* dev);
joy_device* joy_get_device(int controller);

int joy_count();
bool joy_is_connected(int controller);
const char* joy_name(int controller);
void joy_get_guid(di_guid* out, int controller);
int joy_find_by_guid(const di_guid& guid);
void joy_set_default_repeat(int controller);
void joy_set_axis_repeat(int controller, int ms);
// Pressed, went-down and repeat state of every input cleared and every axis centred.
void joy_reset_inputs(int controller);

// Inputs: buttons 0..n-1, then hat h direction d at n + 4h + d.
int joy_input_count(const joy_device* dev);
joy_press* joy_input_press(joy_device* dev, int input);
int32_t* joy_input_action(joy_device* dev, int input);

// By action.
bool joy_action_down(int controller, int action);
bool joy_action_pressed(int controller, int action);
bool joy_action_went_down(int controller, int action);
void joy_set_input_action(int controller, int action, int ms);
int joy_action_repeat(int controller, int action);
int joy_action_held_ms(int controller, int action);

// By pad input 0-5 (menus).
bool joy_button_down(int controller, int pad);
bool joy_button_went_down(int controller, int pad);
int joy_button_held_ms(int controller, int pad);
void joy_set_pad_repeat(int controller, int pad, int ms);

// Axis functions.
float joy_axis_value_of(int controller, int function);
bool joy_axis_is_trackball(int controller, int function);
float joy_get_sensitivity(int controller, int function);
void joy_set_sensitivity(int controller, int function, float value);
float joy_axis_value(int controller, int axis);
float joy_get_deadzone(int controller, int function);
void joy_set_deadzone(int controller, int function, float value);
void joy_set_trackball(int controller, int function, bool flag);
bool joy_get_inverted(int controller, int function);
void joy_set_inverted(int controller, int function, bool flag);

// Binding for the controls menu.
int joy_first_pressed_button(int controller);
int joy_first_pressed_hat(int controller, int* direction);
int joy_first_moved_axis(int controller);
const char* joy_button_name(int controller, int button);
const char* joy_hat_name(int controller, int hat);
const char* joy_hat_direction_name(int controller, int hat, int direction);
const char* joy_axis_name(int controller, int axis);
int joy_button_of_action(int controller, int action);
int joy_hat_of_action(int controller, int action, int* direction);
void joy_bind_button(int controller, int button, int action);
void joy_bind_hat(int controller, int hat, int direction, int action);
int joy_axis_function_of_action(int action);
int joy_axis_of_action(int controller, int action);
void joy_bind_axis(int controller, int axis, int action);
void joy_unbind_axis(int controller, int action);
bool joy_config_load(int controller, const char* name);
void joy_config_save(int controller, const char* name);
