// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"

// The bot-match set-up screens.
void menu_bot_match_enter(int) {}
void menu_bot_match_frame(int) {}
void menu_multi_settings_enter(int) {}
void menu_multi_settings_frame(int) {}
void menu_weapon_prefs_enter(int) {}
void menu_weapon_prefs_frame() {}
void menu_player_setup_enter(int) {}
void menu_player_setup_frame() {}
void menu_team_select_enter(int) {}
void menu_team_select_frame() {}

// The match results and the saved bots.
void menu_bot_manager_enter(int) {}
void menu_bot_manager_frame() {}
