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

// Until the cheat-entry screen exists, back leaves the overlay the pause menu opened.
static void back_pops()
{
    if (ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_BACK, false)) gamestate_pop();
}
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
void menu_credits_enter(int) {}
void menu_credits_frame(int) {}
void menu_controller_lost_enter(int) {}
void menu_controller_lost_frame() {}
void menu_movie_enter(int) {}
void menu_movie_frame(int) {}
void menu_extras_enter(int) {}
void menu_extras_frame() {}
void menu_cheats_enter(int) {}
void menu_cheats_frame() { back_pops(); }
void menu_gallery_enter(int) {}
void menu_gallery_frame() {}
void menu_viewer_enter(int) {}
void menu_viewer_frame() {}
void menu_movies_enter(int) {}
void menu_movies_frame() {}
void menu_queue_credits_after_movie() {}

// Start-up steps of the one-time initialisation.
#include "interface/credits.h"
#include "interface/hud.h"

void menu_credits_load_table() {}

#include "audio_input/key_names.h"


#include "interface/menu_screens.h"
#include "interface/front_end.h"

#include "interface/front_end.h"

void menu_set_stats_player(player*) {}

// Popups, the unlock notice, the backdrop and the endgame hook.
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}


