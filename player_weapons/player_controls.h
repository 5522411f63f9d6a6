// The player controls as the input layer sees them: whether a bound action is down, and
// which kind of input answered the first local player last.
#pragma once

#include <cstdint>

struct control_config;

// 1 after a control test of the first local player was answered by keyboard or mouse, 0 after
// one answered by its game controller.
extern uint8_t controls_last_input_was_kbm;

// Tests the configuration's controller, then the row's keys, then its mouse button; source
// 99 controller, 100 key, 101 mouse button, 102 wheel. False for an action with nothing bound.
bool control_is_down(control_config* config, int action, bool* went_down, int* source);

#include "core/vector.h"

// The movement input of one frame, consumed by an entity, the vehicle it rides or a free camera.
struct move_controls {
    vector3 rotation;  // look rates in -1..1: x pitch, y turn, z bank
    vector3 movement;  // x strafe (right positive), y up, z forward
    int32_t flags;
    int32_t absolute_look;  // 1: mouse look adds to the accumulators instead of setting rates
    float look_accumulators[2];
};
