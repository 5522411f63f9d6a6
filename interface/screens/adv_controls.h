// The advanced controls screen (state 26): the four look sensitivities and invert look of the
// options working copy, with the mouse scale following the mouse sliders while changed.
#pragma once

#include "interface/screens/settings_frame.h"

constexpr int32_t ADV_CONTROLS_FOCUSABLE = 5;

struct adv_controls_state {
    settings_frame frame;
    settings_page page;
    ui_slider sliders[4];
    ui_check_box invert;
};
extern adv_controls_state Adv_controls;

// The mouse scale for the mouse sensitivities: 1 at their defaults.
void adv_controls_mouse_scale(float horizontal, float vertical, float* x, float* y);
