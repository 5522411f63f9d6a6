// The A/V settings screen (state 27): three group volumes, stereo and gamma of the options
// working copy, applied to the sound system and the display every active frame.
#pragma once

#include "interface/screens/settings_frame.h"

constexpr int32_t AV_SETTINGS_FOCUSABLE = 5;

struct av_settings_state {
    settings_frame frame;
    settings_page page;
    ui_slider volumes[3];
    ui_check_box stereo;
    ui_slider gamma;
};
extern av_settings_state Av_settings;

// What each active frame applies; tests put recorders in.
struct av_settings_calls {
    void (*group_volume)(int32_t group, float volume);
    void (*mono)(bool flag);
    void (*gamma)(float gamma);
};
extern av_settings_calls Av_settings_apply;
void av_settings_calls_reset();
