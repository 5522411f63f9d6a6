// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include <cstdio>

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "core/save_storage.h"
#include "interface/value_field.h"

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
void menu_bot_manager_enter(int) {}
void menu_bot_manager_frame() {}
void menu_game_stats_enter(int) {}
void menu_game_stats_frame(int) {}

// Start-up steps of the one-time initialisation.
#include "interface/credits.h"
#include "interface/hud.h"

void hud_init_weapon_strip() {}

#include "audio_input/key_names.h"


#include "interface/menu_screens.h"
#include "interface/front_end.h"

#include "interface/front_end.h"

void hud_cycle_weapon_strip(player*, bool) {}
void menu_set_stats_player(player*) {}

// Popups, the unlock notice, the backdrop and the endgame hook.
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}


