// The life pattern of a menu screen: phase 0 fades in, 1 is active, 2 fades out, 3 acts on the
// chosen action (push a state or pop); each fading phase has its own timer running from 1 to 0.
// The slide offset moves the screen's layout left by offset x W/2. Input is read only while
// active with no popup up; the popup is processed every frame by the screen itself.
#pragma once

#include <cstdint>

enum : int32_t {
    SCREEN_FADE_IN = 0,
    SCREEN_ACTIVE = 1,
    SCREEN_FADE_OUT = 2,
    SCREEN_ACT = 3,
};

struct screen_pattern {
    int32_t phase = SCREEN_FADE_IN;
    float timers[3] = {1, 1, 1};
    float duration = 0.25f;   // seconds of each fade
    int32_t action = -1;      // what the screen does once the fade-out ends
};

// Phase 0, every timer 1.0, no action.
void screen_pattern_enter(screen_pattern* s, float duration);
// Counts the fading phase's timer down by the frame time; at 0 the phase advances. True in the
// frame the act phase is reached.
bool screen_pattern_step(screen_pattern* s, float frame_time);
// 0..1: the timer while fading in, 1 - timer while fading out, 0 while active, 1 after.
float screen_pattern_offset(const screen_pattern* s);
// The layout's shift in virtual units (negative: to the left).
int32_t screen_pattern_slide_x(const screen_pattern* s);
// Whether the screen reads its input this frame.
bool screen_pattern_takes_input(const screen_pattern* s);
// Records the action and starts the fade-out (only while active).
void screen_pattern_choose(screen_pattern* s, int32_t action);
