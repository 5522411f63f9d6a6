// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"

// The bot-match set-up screens.
void menu_player_setup_enter(int) {}
void menu_player_setup_frame() {}
void menu_team_select_enter(int) {}
void menu_team_select_frame() {}

// The match results and the saved bots.
void menu_bot_manager_enter(int) {}
void menu_bot_manager_frame() {}
void menu_game_stats_enter(int) {}
void menu_game_stats_frame(int) {}
void menu_set_stats_player(player*) {}
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}
