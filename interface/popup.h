// Popups and the on-screen keyboard; their bitmaps are loaded once in game init and stay
// for the whole run.
#pragma once

#include <cstdint>

void popup_load_bitmaps();

// Modal popups, answered by one controller; their callbacks run when they close.
using popup_callback = void (*)();
void popup_show_ok(const char* title, const char* text, popup_callback done, int32_t controller, int32_t options);
void popup_show_yes_no(const char* title, const char* text, popup_callback yes, popup_callback no,
                       int32_t controller, int32_t options, int32_t default_focus);
// Once a frame from every screen; nothing while no popup is open.
void popup_process();
// 99: whether a popup is open.
bool popup_query(int32_t what);
// Until popups land, what they were asked last (tests read it); nothing stays open.
struct popup_stand_in_record {
    char title[64];
    char text[256];
    int32_t shown;
};
extern popup_stand_in_record Popup_stand_in;
