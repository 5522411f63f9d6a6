// The movie screen (state 38): the start-up movie, or after the campaign the interlude and the
// ending for the main player's karma, recorded in the profile, then the credits over a freshly
// loaded front end. The controller-disconnected screen (state 37) waits over the dimmed screen
// until the lost controller is back and one of its buttons is pressed. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t MOVIE_LIST_MAX = 2;
constexpr int32_t MOVIE_NAME_SIZE = 64;
constexpr int32_t MOVIE_KARMA_MAX = 8500;

struct movie_screen_state {
    char names[MOVIE_LIST_MAX][MOVIE_NAME_SIZE];
    int32_t count;
    uint8_t credits_after;
};
extern movie_screen_state Movie_screen;

// What the screen calls around the movies; tests put recorders in.
struct movie_screen_calls {
    bool (*play)(const char* name, int flags);
    void (*after_movies)();   // loading screen, front end, music, main menu underneath, state 36
};
extern movie_screen_calls Movie_screen_calls;
void movie_screen_calls_reset();

const char* menu_movie_pick_ending();
void menu_queue_credits_after_movie();

struct controller_lost_state {
    uint8_t first_frame, armed, resolved;
    char title[64];
    char message[256];
};
extern controller_lost_state Controller_lost;
void menu_controller_lost_leave();
void menu_controller_lost_draw();
