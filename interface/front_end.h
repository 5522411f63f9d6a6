// The front end as a whole: loading and unloading its packages and load groups, the
// loading screen, the closing movie's credits and the menu character.
#pragma once

#include <cstdint>

void menu_load_frontend(void (*continuation)());
void menu_unload_frontend();
void menu_begin_loading_screen(int flag);
// Set while the loading screen is up.
extern uint8_t loading_screen_shown;
// The ambient colour of the loading screen's character view.
void loading_screen_set_ambient(float r, float g, float b);
void menu_queue_credits_after_movie();
void menu_character_release();

void menu_load_bitmaps();
void menu_load_button_pack();

// The save-location operation the menus start before a profile is saved: the locations for
// the save questions, the location's display name, and the operation stepped once a frame
// while busy. A null callback is not called.
struct saveloc_record {
    int32_t id;
    int32_t flags;
};
int32_t saveloc_info(int32_t capacity, saveloc_record* records, int32_t* count);
void saveloc_name(int32_t location, char* text);
void saveloc_start(int32_t location, int32_t controller, void (*on_success)(), void (*on_failure)(),
                   const char* profile_name, bool check);
void saveloc_process();
bool saveloc_busy();
// What the stand-in was last asked (tests read it).
struct saveloc_stand_in_record {
    int32_t starts, location, controller;
    bool with_success, with_failure, check;
    char name[16];
    int32_t locations = 1;   // how many locations saveloc_info lists (ids 255, then 1, 2, ...)
};
extern saveloc_stand_in_record Saveloc_stand_in;
