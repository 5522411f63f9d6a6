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
void menu_profiles_enter(int) {}
void menu_profiles_frame() {}
void menu_profile_stats_enter(int) {}
void menu_profile_stats_frame() {}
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
void menu_profiles_load_resources() {}
void menu_profiles_unload_resources() {}
void menu_queue_credits_after_movie() {}
void menu_character_release() {}

// Start-up steps of the one-time initialisation.
#include "interface/credits.h"
#include "interface/hud.h"

void hud_init_weapon_strip() {}
void menu_credits_load_table() {}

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


// Until the level select screen lands, New Game starts the level list's first section at
// medium (an empty name: the game table's first level).
#include "core/console.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "interface/levels_table.h"
void menu_level_select_enter(int) {}
void menu_level_select_frame()
{
    if (Levels_list.section_count > 0) level_set_next(Levels_list.sections[0].file_name);
    console_execute("difficulty medium");
    gameplay_begin_level_load();
}

// The menu character renderer: nothing is loaded or drawn until it lands.
#include "interface/screens/main_menu.h"
int32_t menu_character_load(const front_end_char*, int32_t* base)
{
    *base = -1;
    return -1;
}
int32_t menu_character_instance(int32_t, const front_end_char*) { return -1; }
void menu_character_render(const menu_character_scene*) {}
void menu_character_animate(int32_t, float) {}
void menu_character_free(int32_t, int32_t) {}

// The level list's backdrop pictures and main-menu characters, as the demo's levels.tbl lists them.
#include <cstring>
#include "interface/screens/front_end_levels.h"
front_end_levels_stand_in_record Front_end_levels_stand_in = [] {
    front_end_levels_stand_in_record r{};
    std::snprintf(r.images[0].file_name, sizeof r.images[0].file_name, "%s", "menu_back_h.tga");
    r.images[0].kind = 1;
    std::snprintf(r.images[1].file_name, sizeof r.images[1].file_name, "%s", "menu_back_v.tga");
    r.images[1].kind = 0;
    r.image_count = 2;
    front_end_char& c = r.chars[0];
    std::snprintf(c.name, sizeof c.name, "%s", "hero");
    std::snprintf(c.type, sizeof c.type, "%s", "humanoid");
    std::snprintf(c.animation, sizeof c.animation, "%s", "stand");
    c.mm_position = {FRONT_END_ABSENT, 0, 0};
    c.mm_fov = FRONT_END_ABSENT;
    std::snprintf(c.loading_bg[0], sizeof c.loading_bg[0], "%s", "loading_bg.tga");
    const char* const lines[4] = {"Agent", "Field operative", "Trained for", "the test grounds"};
    for (int i = 0; i < 4; ++i) std::snprintf(c.text[i], sizeof c.text[i], "%s", lines[i]);
    r.char_count = 1;
    return r;
}();
int32_t front_end_image_count() { return Front_end_levels_stand_in.image_count; }
const front_end_image* front_end_image_get(int32_t i)
{
    return i >= 0 && i < Front_end_levels_stand_in.image_count && i < 10 ? &Front_end_levels_stand_in.images[i] : nullptr;
}
bool front_end_image_unlocked(int32_t i, int32_t) { return front_end_image_get(i) && !Front_end_levels_stand_in.image_locked[i]; }
int32_t front_end_char_count() { return Front_end_levels_stand_in.char_count; }
const front_end_char* front_end_char_get(int32_t i)
{
    return i >= 0 && i < Front_end_levels_stand_in.char_count && i < 10 ? &Front_end_levels_stand_in.chars[i] : nullptr;
}
bool front_end_char_unlocked(int32_t i, int32_t) { return front_end_char_get(i) && !Front_end_levels_stand_in.char_locked[i]; }
