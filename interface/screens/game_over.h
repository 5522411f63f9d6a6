// The two screens that end a single-player game: game over (state 42), a popup over the still
// loaded level offering a restart or the main menu, and the demo's closing picture (state 43),
// one of the pictures of "interface-demo.peg" faded in, held and faded out. Main thread only.
#pragma once

#include <cstdint>

void menu_game_over_enter(int previous);
void menu_game_over_frame(int argument);
void menu_demo_enter(int previous);
void menu_demo_frame(int argument);

constexpr float MENU_DEMO_PHASE_SECONDS[3] = {0.5f, 20.0f, 0.5f};

struct menu_demo_state {
    int32_t picture = -1;
    int32_t shown = 0;
    int32_t phase = 0;  // 0 fade in, 1 hold, 2 fade out
    float timers[3] = {1, 1, 1};
    bool done = false;
};
extern menu_demo_state Menu_demo;
// The picture's alpha for the phase and its timer.
int32_t menu_demo_alpha(int32_t phase, float timer);
