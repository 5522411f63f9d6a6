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

void menu_main_enter(int) {}
void menu_main_frame(int) {}
// Until the options and cheat-entry screens exist, back leaves the overlay the pause menu opened.
static void back_pops()
{
    if (ctrl_button_pressed(CTRL_ANY, MENU_BUTTON_BACK, false)) gamestate_pop();
}
void menu_options_enter(int) {}
void menu_options_frame() { back_pops(); }
void menu_endgame_enter(int) {}
void menu_endgame_leave() {}
void menu_endgame_frame(int) {}
void menu_multi_options_enter(int) {}
void menu_multi_options_frame() {}
void menu_game_settings_enter(int) {}
void menu_game_settings_frame() {}
void menu_controls_enter(int) {}
void menu_controls_frame() {}
void menu_adv_controls_enter(int) {}
void menu_adv_controls_frame() {}
void menu_av_settings_enter(int) {}
void menu_av_settings_frame() {}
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
void menu_game_over_enter(int) {}
void menu_game_over_frame(int) {}
void menu_demo_enter(int) {}
void menu_demo_frame(int) {}
void menu_profiles_enter(int) {}
void menu_profiles_frame() {}
void menu_profile_stats_enter(int) {}
void menu_profile_stats_frame() {}
void menu_level_select_enter(int) {}
void menu_level_select_frame() {}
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
void menu_main_next_character() {}
void menu_main_unload_characters() {}
void menu_profiles_load_resources() {}
void menu_profiles_unload_resources() {}
void menu_begin_loading_screen(int) {}
void menu_queue_credits_after_movie() {}
void menu_character_release() {}

// Start-up steps of the one-time initialisation.
#include "interface/credits.h"
#include "interface/hud.h"

void hud_init_weapon_strip() {}
void menu_credits_load_table() {}

#include "audio_input/key_names.h"


#include "interface/menu_screens.h"
void menu_go_to_main(const char*) {}
#include "interface/front_end.h"
uint8_t loading_screen_shown;

#include "interface/front_end.h"
void loading_screen_set_ambient(float, float, float) {}

void menu_show_autosave_result(int) {}
void hud_cycle_weapon_strip(player*, bool) {}
void menu_set_stats_player(player*) {}

// Popups, the unlock notice, the backdrop and the endgame hook.
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}
void menu_draw_backdrop(float) {}
void endgame_run_script(const char*) {}

