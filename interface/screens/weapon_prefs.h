// The weapon preferences screen (state 30): which weapons and whether grenades are in the coming
// match, and the default weapon the players start with, edited straight in the match settings
// record. The single and dual forms of a hand gun move together, and the default weapon never
// leaves the match. Main thread only.
#pragma once

#include "interface/screens/settings_frame.h"
#include "interface/ui/menu_controls.h"

#include <cstdint>

constexpr int32_t WEAPON_PREFS_FIRST = 3;      // list positions 3..20
constexpr int32_t WEAPON_PREFS_GRENADES = 20;
constexpr int32_t WEAPON_PREFS_ROWS = 11;

struct weapon_prefs_state {
    settings_frame frame;
    int32_t cursor = 19;        // weapon_prefs_cursor
    int32_t window_top = 20;    // the window shows window_top down to window_top - 10
    ui_weapon_pref_row rows[WEAPON_PREFS_ROWS];
    ui_control up_area, down_area;
    ui_text_button back;
    int32_t grenades_bitmap = -1;
};
extern weapon_prefs_state Weapon_prefs;

// The weapon type at a list position; -1 for the grenades position or outside the list.
int32_t weapon_prefs_type(int32_t position);
// Whether the position's weapon (or the grenades) is in the match.
bool weapon_prefs_enabled(int32_t position);
// The weapon whose enabling and disabling goes with type's; -1 none.
int32_t weapon_prefs_pair(int32_t type);
// Puts the position in the match (with its pair), takes it out (pair rule, never the default
// weapon), or makes it the default weapon (back in the match with its pair).
void weapon_prefs_enable(int32_t position);
void weapon_prefs_disable(int32_t position);
void weapon_prefs_make_default(int32_t position);
