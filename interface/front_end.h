// The front end as a whole: loading and unloading its packages and load groups, the
// loading screen, the closing movie's credits and the menu character.
#pragma once

#include <cstdint>

void menu_load_frontend(void (*continuation)());
void menu_unload_frontend();
void menu_begin_loading_screen(int flag);
// Set while the loading screen is up.
extern uint8_t loading_screen_shown;
// The ambient colour the game set last, restored when the loading screen ends.
void loading_record_ambient(float r, float g, float b);
void menu_queue_credits_after_movie();
void menu_character_release();

void menu_load_bitmaps();
void menu_load_button_pack();

