// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include <cstdio>

#include "interface/debug_menu.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/save_storage.h"
#include "interface/value_field.h"

void menu_main_enter(int) {}
void menu_main_frame(int) {}
void menu_options_enter(int) {}
void menu_options_frame() {}
void menu_endgame_enter(int) {}
void menu_endgame_leave() {}
void menu_endgame_frame(int) {}
void menu_multi_options_enter(int) {}
void menu_multi_options_frame() {}
void menu_tournament_enter(int) {}
void menu_tournament_frame() {}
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
void menu_pause_enter(int) {}
void menu_pause_frame(int) {}
void menu_extras_enter(int) {}
void menu_extras_frame() {}
void menu_cheats_enter(int) {}
void menu_cheats_frame() {}
void menu_gallery_enter(int) {}
void menu_gallery_frame() {}
void menu_viewer_enter(int) {}
void menu_viewer_frame() {}
void menu_movies_enter(int) {}
void menu_movies_frame() {}
void profile_prompt_enter(int) {}
void profile_choose_at_startup(int) {}
void menu_load_frontend(void (*continuation)())
{
    if (continuation)
        continuation();
}
void menu_unload_frontend() {}
void menu_begin_loading_screen(int) {}
void menu_queue_credits_after_movie() {}
void menu_character_release() {}
valuefield* Valuefield_editing;
void valuefield_commit(valuefield*) {}
void savefile_init() {}
void popup_load_bitmaps() {}
void debug_menu_load() {}

// Start-up steps of the one-time initialisation.
#include "interface/credits.h"
#include "interface/hud.h"
#include "interface/levels_table.h"
#include "interface/tournament.h"

void levels_load_table() {}
void hud_init() {}
void hud_init_weapon_strip() {}
hud_stand_in_record Hud_stand_in;
int hud_add_message(const char* text, player* p, int, int, const color*)
{
    std::snprintf(Hud_stand_in.last_message, sizeof Hud_stand_in.last_message, "%s", text != nullptr ? text : "");
    Hud_stand_in.last_player = p;
    return ++Hud_stand_in.messages;
}
void hud_update(player*) { ++Hud_stand_in.updates; }
void hud_stop_persona_message() {}
void menu_credits_load_table() {}
void menu_load_bitmaps() {}
void menu_load_button_pack() {}
void menu_tournament_init() {}

#include "core/file_system.h"
#include "interface/controls_menu.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

const char* controls_key_names[256];
bool savefile_enter_config_dir()
{
    if (Program_folder[0] && chdir(Program_folder) != 0) return false;
    if (mkdir("config", 0777) != 0 && errno != EEXIST) return false;
    return chdir("config") == 0;
}

#include "interface/menu_screens.h"
void menu_go_to_main(const char*) {}
#include "interface/front_end.h"
uint8_t loading_screen_shown;

#include "interface/front_end.h"
void loading_screen_set_ambient(float, float, float) {}

void hud_draw_reticle(player*) {}
void hud_render(player* p) { hud_update(p); }
void menu_show_autosave_result(int) {}
bool hud_help_dismiss(player*) { return false; }

// No operation adds target markers yet, so there is none to restart or remove.
void hud_restart_marker(int32_t, int32_t) {}
void hud_remove_marker(int32_t) {}
