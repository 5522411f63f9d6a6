// The animated backdrop most front-end screens draw: two layers of the level list's backdrop
// pictures (one panning sideways, one up or down) that cross-fade in 9 s cycles, between black
// letterbox bars whose closing amount the caller gives. Pictures are loaded when the main menu
// is entered from outside the front end. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t MENU_BACKDROP_MAX = 10;
constexpr float MENU_BACKDROP_PAN_MS = 15500.0f;
constexpr float MENU_BACKDROP_FADE_MS = 6000.0f;
constexpr float MENU_BACKDROP_REST_MS = 3000.0f;

struct menu_backdrop_layer {
    int32_t bitmaps[MENU_BACKDROP_MAX];
    int32_t count = 0;
    int32_t current = -1;
    float pan_ms = MENU_BACKDROP_PAN_MS;
    bool reversed = false;
};

struct menu_backdrop_state {
    menu_backdrop_layer horizontal, vertical;
    float fade_ms = -MENU_BACKDROP_REST_MS;  // the first frame starts a cycle
    bool horizontal_on_top = false;
    float close = 0;  // the amount -1 stands for
};
extern menu_backdrop_state Menu_backdrop;

// amount: the letterbox's closing amount 0..1, or -1 for the stored one.
void menu_draw_backdrop(float amount);
void menu_set_backdrop_close(float amount);
// Fills both lists from the level list's pictures that local player 0 has unlocked.
void menu_main_load_backdrops();

// Where the layers and bars go for a screen of w x h pixels (tests and drawing share it).
struct menu_backdrop_geometry {
    int32_t h_x, h_y, h_w, h_h;   // horizontal layer, screen pixels
    int32_t v_src_y, v_src_h;     // vertical layer's source rows
    int32_t bar_h;                // each letterbox bar, screen pixels
    int32_t h_alpha, v_alpha;
};
menu_backdrop_geometry menu_backdrop_layout(int32_t screen_w, int32_t screen_h, int32_t h_pic_w, int32_t v_pic_h,
                                            float amount);
