// The handlers of the menu states of the game-state stack: enter (with the previous top
// state), frame (with the underlay argument where the screen reads it) and the few leave
// handlers.
#pragma once

#include <cstdint>

void menu_main_enter(int previous);
void menu_main_frame(int argument);
void menu_options_enter(int previous);
void menu_options_frame();
void menu_endgame_enter(int previous);
void menu_endgame_leave();
void menu_endgame_frame(int argument);
void menu_multi_options_enter(int previous);
void menu_multi_options_frame();
void menu_tournament_enter(int previous);
void menu_tournament_frame();
void menu_game_settings_enter(int previous);
void menu_game_settings_frame();
void menu_controls_enter(int previous);
void menu_controls_frame();
void menu_adv_controls_enter(int previous);
void menu_adv_controls_frame();
void menu_av_settings_enter(int previous);
void menu_av_settings_frame();
void menu_bot_match_enter(int previous);
void menu_bot_match_frame(int argument);
void menu_multi_settings_enter(int previous);
void menu_multi_settings_frame(int argument);
// The controllers the match settings leave for the player set-up, in player order: their count.
int32_t menu_multi_settings_controllers(int32_t* out, int32_t max);
void menu_weapon_prefs_enter(int previous);
void menu_weapon_prefs_frame();
void menu_player_setup_enter(int previous);
void menu_player_setup_frame();
void menu_team_select_enter(int previous);
void menu_team_select_frame();
void menu_bot_manager_enter(int previous);
void menu_bot_manager_frame();
void menu_game_stats_enter(int previous);
void menu_game_stats_frame(int argument);
void menu_credits_enter(int previous);
void menu_credits_frame(int argument);
void menu_controller_lost_enter(int previous);
void menu_controller_lost_frame();
void menu_movie_enter(int previous);
void menu_movie_frame(int argument);
void menu_game_over_enter(int previous);
void menu_game_over_frame(int argument);
void menu_demo_enter(int previous);
void menu_demo_frame(int argument);
void menu_profiles_enter(int previous);
void menu_profiles_frame();
void menu_profile_stats_enter(int previous);
void menu_profile_stats_frame();
void menu_level_select_enter(int previous);
void menu_level_select_frame();
// The local player who opened the pause menu; the game writes it just before pushing state 48.
extern int32_t Menu_pause_player;
void menu_pause_enter(int previous);
void menu_pause_frame(int argument);
void menu_extras_enter(int previous);
void menu_extras_frame();
void menu_cheats_enter(int previous);
void menu_cheats_frame();
void menu_gallery_enter(int previous);
void menu_gallery_frame();
void menu_viewer_enter(int previous);
void menu_viewer_frame();
void menu_movies_enter(int previous);
void menu_movies_frame();
// Returns to the main menu (state 2) showing the message there.
void menu_go_to_main(const char* message);
// The loading screen shows the autosave's outcome (0 not saved ... 4 write failed).
void menu_show_autosave_result(int code);
// Removes the split-screen players after the first, for a match started again.
void menu_release_split_players();
struct player;
// The player whose statistics the statistics screen shows.
void menu_set_stats_player(player* p);
// The animated menu backdrop (-1: with its stored closing value).
void menu_draw_backdrop(float value);
// Ends the campaign through the game's script hook of that name.
void endgame_run_script(const char* name);

// Front-end load steps of the main menu's characters and the profile screens.
void menu_main_next_character();
void menu_main_unload_characters();
void menu_profiles_load_resources();
void menu_profiles_unload_resources();
