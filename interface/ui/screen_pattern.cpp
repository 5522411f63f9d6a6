// The menu screens' shared phases, timers and slide offset.
#include "interface/ui/screen_pattern.h"

#include "graphics/gr_screen.h"
#include "interface/popup.h"

// Moves a menu screen through its phases with a countdown timer for each fade.
// screen_pattern_enter resets the state, screen_pattern_step advances the two fades, and only
// screen_pattern_choose leaves the active phase.
void screen_pattern_enter(screen_pattern* s, float duration)
{
    *s = screen_pattern{};
    s->duration = duration;
}

bool screen_pattern_step(screen_pattern* s, float frame_time)
{
    if (s->phase != SCREEN_FADE_IN && s->phase != SCREEN_FADE_OUT) return false;
    float& timer = s->timers[s->phase];
    // A zero duration ends the phase in the frame that begins it.
    timer -= s->duration > 0 ? frame_time / s->duration : 1.0f;
    if (timer > 0) return false;
    // Drops the overshoot, so the offset ends at exactly 0 after the fade-in.
    timer = 0;
    ++s->phase;
    return s->phase == SCREEN_ACT;
}

float screen_pattern_offset(const screen_pattern* s)
{
    switch (s->phase) {
    case SCREEN_FADE_IN: return s->timers[SCREEN_FADE_IN];
    case SCREEN_ACTIVE: return 0;
    case SCREEN_FADE_OUT: return 1 - s->timers[SCREEN_FADE_OUT];
    default: return 1;
    }
}

int32_t screen_pattern_slide_x(const screen_pattern* s)
{
    // At offset 0.25 and a virtual width of 640 the layout sits 80 units to the left.
    return -static_cast<int32_t>(screen_pattern_offset(s) * (gr_virtual_width() / 2));
}

bool screen_pattern_takes_input(const screen_pattern* s) { return s->phase == SCREEN_ACTIVE && !popup_query(99); }

void screen_pattern_choose(screen_pattern* s, int32_t action)
{
    if (s->phase != SCREEN_ACTIVE) return;
    s->action = action;
    s->phase = SCREEN_FADE_OUT;
}
