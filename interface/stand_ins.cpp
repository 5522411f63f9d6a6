// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "audio_input/menu_buttons.h"

// The bot-match set-up screens.
void menu_bot_match_enter(int) {}
void menu_bot_match_frame(int) {}
void menu_multi_settings_enter(int) {}
void menu_multi_settings_frame(int) {}
void menu_weapon_prefs_enter(int) {}
void menu_weapon_prefs_frame() {}
// Until the match settings screen lists the controllers, the menu's own serves player 1.
int32_t menu_multi_settings_controllers(int32_t* out, int32_t max)
{
    if (out == nullptr || max < 1) return 0;
    out[0] = Ctrl_menu_controller < 0 ? CTRL_KEYBOARD : Ctrl_menu_controller;
    return 1;
}

// The match results and the saved bots.
void menu_bot_manager_enter(int) {}
void menu_bot_manager_frame() {}
void menu_game_stats_enter(int) {}
void menu_game_stats_frame(int) {}
void menu_set_stats_player(player*) {}
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}
