// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "audio_input/menu_buttons.h"
#include "interface/screens/trait_cost.h"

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
void menu_game_stats_enter(int) {}
void menu_game_stats_frame(int) {}
void menu_set_stats_player(player*) {}
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}

// Trait costs, until the statistics screen lands.
int32_t trait_step_cost(int32_t level)
{
    const int32_t n = level < 0 ? 1 : level + 1;
    if (n > 100) return -1;
    return n <= 45 ? 1 : n <= 65 ? 2 : n <= 75 ? 4 : n <= 85 ? 7 : n <= 90 ? 10 : n <= 95 ? 15 : 20;
}
int32_t trait_cost_to_max(int32_t level)
{
    int32_t sum = 0;
    for (int32_t l = level < 0 ? 0 : level; l < 100; ++l) sum += trait_step_cost(l);
    return sum;
}
