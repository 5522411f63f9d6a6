// Reading a local player's controls once a frame.
#include "player_weapons/controls.h"

#include "audio_input/bindings.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/console.h"

uint8_t Kbm_used_this_frame;
uint8_t Joy_used_this_frame;
uint8_t Last_input_was_kbm;
bool Old_style_controls = false;
int32_t Pause_owner = -1;
CONSOLE_BOOL(Cmd_old_controls, "old_controls", Old_style_controls);

namespace {

bool action_valid(const control_config* config, int action)
{
    return config != nullptr && action >= 0 && action < CONTROL_ACTIONS;
}

void mark_controller(const control_config* config)
{
    if (config->controller == Ctrl_player_controller) Joy_used_this_frame = 1;
}
void mark_kbm(const control_config*) { Kbm_used_this_frame = 1; }

// The first bound key that is down, 0 when none.
int first_key_down(const control_config* config, int action, bool* went)
{
    for (int slot = 0; slot < CONTROL_KEYS; ++slot) {
        const int key = binding_key(config, action, slot);
        if (key != 0 && key_is_down(key, went)) return key;
    }
    return 0;
}

bool mouse_test(const control_config* config, int action, bool* went_down, int* source)
{
    const int button = binding_mouse(config, action);
    if (button < 0 || !mouse_button_down(button)) return false;
    if (went_down) *went_down = mouse_button_pressed(button);
    if (source) *source = button >= MOUSE_WHEEL_UP ? CONTROL_SOURCE_WHEEL : CONTROL_SOURCE_MOUSE;
    mark_kbm(config);
    return true;
}

}  // namespace

bool control_is_down(control_config* config, int action, bool* went_down, int* source)
{
    if (went_down) *went_down = false;
    if (!action_valid(config, action)) return false;
    if (config->controller >= 0 && joy_action_down(config->controller, action)) {
        if (went_down) *went_down = joy_action_went_down(config->controller, action);
        if (source) *source = CONTROL_SOURCE_CONTROLLER;
        mark_controller(config);
        return true;
    }
    bool went = false;
    if (first_key_down(config, action, &went) != 0) {
        if (went_down) *went_down = went;
        if (source) *source = CONTROL_SOURCE_KEY;
        mark_kbm(config);
        return true;
    }
    return mouse_test(config, action, went_down, source);
}

bool control_test_by_mode(control_config* config, int action, bool* went_down, int* source)
{
    if (went_down) *went_down = false;
    if (!action_valid(config, action)) return false;
    const int32_t mode = config->rows[action].mode;
    const int controller = config->controller;
    if (controller >= 0 && joy_action_down(controller, action)) {
        bool counts = true, went = true;
        if (mode == CONTROL_MODE_ON_PRESS) counts = joy_action_went_down(controller, action);
        else if (mode == CONTROL_MODE_HELD) went = joy_action_went_down(controller, action);
        else counts = joy_action_pressed(controller, action);
        if (counts) {
            if (went_down) *went_down = went;
            if (source) *source = CONTROL_SOURCE_CONTROLLER;
            mark_controller(config);
            return true;
        }
    }
    if (mouse_test(config, action, went_down, source)) return true;
    bool went = false;
    if (first_key_down(config, action, &went) != 0 && (mode != CONTROL_MODE_ON_PRESS || went)) {
        if (went_down) *went_down = mode == CONTROL_MODE_HELD ? went : true;
        if (source) *source = CONTROL_SOURCE_KEY;
        mark_kbm(config);
        return true;
    }
    return false;
}

void move_controls_clear(move_controls* record)
{
    if (record == nullptr) return;
    record->rotation = {};
    record->movement = {};
    record->flags = 0;
    record->look_accumulators[0] = record->look_accumulators[1] = 0.0f;
}
