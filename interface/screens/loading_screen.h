// The loading screen: drawn by the file layer's progress callback at most every 16 ms while a
// level, the permanent files or a level exit load; a picture of the level list's main-menu
// characters, two turning star meshes, "LOADING...", the chosen character's four lines, a tip
// and the outcome of the autosave. While the start-up legal screen is up the same callback only
// watches for the key that ends it. Main thread only; re-entered from the file layer's polling.
#pragma once

#include "graphics/gr_screen.h"

#include <cstdint>

// Set while the screen is up (also declared with the front end's loaders).
extern uint8_t loading_screen_shown;

struct loading_screen_state {
    bool active = false, drawing = false;
    bool fading_in = false, fading_out = false;
    float alpha = 0;
    int32_t chosen_char = -1, chosen_picture = -1;
    int32_t last_choice = -1;  // char * 3 + picture of the screen before
    char pack[64] = {};
    int32_t bitmap = -1;
    int32_t redraws = 0;  // since start-up
    bool placement = false;
    int32_t tip = -1;
    int32_t autosave_code = -1;
    float ambient[3] = {0, 0, 0};
    char location_name[32] = {};
};
extern loading_screen_state Loading_screen;

// What the loading screen asks of the program around it; the spine installs them.
struct loading_screen_calls {
    // While the legal screen is up: polls the input and ends it at its times; true while it stays up.
    bool (*legal_screen_watch)();
    // The game is quitting during a load: release, shut down and end the program.
    void (*quit_program)();
    int32_t (*tip_pick)();
    void (*tip_draw)(int32_t index, int32_t x, int32_t y, int32_t font, int32_t width);
};
extern loading_screen_calls Loading_screen_calls;

void menu_begin_loading_screen(int placement);
// The progress callback; also called directly by the level-load state.
void menu_draw_loading(int32_t ignored = 0);
void menu_loading_overlay();
// 1-6: the autosave outcome shown until the next screen begins; anything else shows nothing.
void menu_show_autosave_result(int code);
void menu_loading_set_color(const color& c);
void menu_set_rgba(int32_t r, int32_t g, int32_t b, int32_t a);
void menu_loading_message(const char* text);
void loading_record_ambient(float r, float g, float b);

// The autosave outcome's text for a code (empty for none), with the location and profile names.
void loading_autosave_text(int32_t code, char* out, int32_t size);
// The star meshes' turns after a number of redraws: "Load_star.zqm" about x, "Load_stars.zqm" about y.
void loading_star_angles(int32_t redraws, float* star, float* stars);
// Picks the next (character, picture) of the level list other than the last one; false when none has a name.
bool loading_choose_picture(int32_t last_choice, int32_t* chosen_char, int32_t* chosen_picture);
