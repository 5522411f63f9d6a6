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
// Until the settings screens land, each returns to the options menu at once.
void menu_game_settings_enter(int) {}
void menu_game_settings_frame() { gamestate_pop(); }
void menu_controls_enter(int) {}
void menu_controls_frame() { gamestate_pop(); }
void menu_adv_controls_enter(int) {}
void menu_adv_controls_frame() { gamestate_pop(); }
void menu_av_settings_enter(int) {}
void menu_av_settings_frame() { gamestate_pop(); }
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
