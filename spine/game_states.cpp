// The game-state table: what every state's enter, leave and frame run, and the calls the
// dispatch makes around the state frames. Installed into the stack before main runs, so every
// program that links the game (the tests too) runs the same rows.
#include "core/game_state.h"

#include "player_weapons/player_rumble.h"
#include "audio_input/menu_buttons.h"
#include "core/async_read.h"
#include "core/toc.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "interface/debug_menu.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/movie_screen.h"
#include "interface/value_field.h"
#include "multiplayer/multi.h"
#include "multiplayer/netgame.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "spine/game_init.h"
#include "world/dynamic_chunk.h"

#include <cstdio>
#include <cstring>

// Ties each game-state number to the functions that run when the state is entered, left or given a
// frame, and hands that table to the state stack during static initialisation. An enter handler
// receives the previous state and a leave handler the next one. Frame handlers do the work and may
// request a new state themselves, so a level change is a chain: one row exits the level and asks
// for GS_LEVEL_SAVE, another saves the profile and asks for GS_LEVEL_LOADING. The services
// installed beside the table include the one that silences the rumble of local players.
static bool leave_game_frame(int);

static void leave_controller_lost(int, bool) { menu_controller_lost_leave(); }

static void leave_multi_settings(int, bool)
{
    // A field still being edited when the screen is left keeps its text by being committed. The
    // pointer is then cleared so that no edit stays open behind the next screen; without an edit
    // nothing happens.
    if (Valuefield_editing) {
        valuefield_commit(Valuefield_editing);
        Valuefield_editing = nullptr;
    }
}

// The callback is dropped only on the way back to the main menu. A move to another screen keeps
// it, so progress reporting goes on there.
static void leave_extras(int next, bool)
{
    if (next == GS_MAIN_MENU)
        progress_set_callback(nullptr, 16);
}

static bool in_game_frame(int argument)
{
    // Only while a session runs: the network's step after the frame's simulation and drawing,
    // cut-scene frames included, so the connection never waits on one.
    if (cutscene_is_playing()) {
        // A cut scene replaces the whole frame: neither gameplay_play_frame nor the debug hot key
        // runs, and the result is false whatever the argument.
        cutscene_run_frame(argument);
        if (netgame_is_networked()) netgame_frame();
        return false;
    }
    // Played frames return true for argument 0 and false for other values, unlike the menu rows,
    // which return false throughout.
    gameplay_play_frame(argument);
    if (netgame_is_networked()) netgame_frame();
    debug_menu_hot_key();
    return argument == 0;
}

// Menu rows: enter with the previous state, frame with or without the argument.
#define MENU_A(enter_fn, frame_fn) {[](int p) { enter_fn(p); }, nullptr, [](int a) { frame_fn(a); return false; }}
// The lambdas adapt differing signatures to the table's: they discard what the wrapped function
// returns, and this form also drops the frame argument. The leave slot stays null, so a screen
// that must tidy up on leaving needs a row written out in full.
#define MENU(enter_fn, frame_fn) {[](int p) { enter_fn(p); }, nullptr, [](int) { frame_fn(); return false; }}

// A row's position is its state number. The empty rows hold places: deleting one would shift the
// later states onto their neighbours' handlers. Row 4 unloads the front end and exits the old
// level before it loads the next, and rows 7 and 8 do nothing but pass on to GS_IN_GAME.
static const gamestate_handlers Default_table[GAMESTATE_COUNT] = {
    /* 0 */ {},
    /* 1 */ {nullptr, nullptr, [](int) { game_one_time_init(); return false; }},
    /* 2 */ {[](int p) { menu_main_enter(p); }, nullptr, [](int a) { menu_main_frame(a); debug_menu_hot_key(); return false; }},
    /* 3 */ {},
    /* 4 */ {nullptr, nullptr, [](int) { menu_unload_frontend(); gameplay_exit_level(); gameplay_load_level(); menu_loading_overlay(); return true; }},
    /* 5 */ {},
    /* 6 */ {},
    /* 7 */ {nullptr, nullptr, [](int) { gamestate_set(GS_IN_GAME, false); return true; }},
    /* 8 */ {nullptr, nullptr, [](int) { gamestate_set(GS_IN_GAME, false); return true; }},
    /* 9 */ {nullptr, nullptr, [](int) { gameplay_exit_level(); gamestate_set(GS_LEVEL_SAVE, false); return true; }},
    /* 10 */ {nullptr, nullptr, [](int) { gameplay_autosave_profile(); gamestate_set(GS_LEVEL_LOADING, false); return true; }},
    /* 11 */ {nullptr, nullptr, [](int) { gameplay_load_level(); return true; }},
    /* 12 */ {[](int p) { gameplay_enter_in_game(p); }, [](int n, bool) { gameplay_leave_in_game(n); }, in_game_frame},
    /* 13 */ {},
    /* 14 */ {nullptr, nullptr, leave_game_frame},
    /* 15 */ MENU(menu_options_enter, menu_options_frame),
    /* 16 */ {},
    /* 17 */ {},
    /* 18 */ {[](int) { multi_enter(); }, [](int, bool) { multi_leave(); }, [](int a) { multi_frame(a); return a == 0; }},
    /* 19 */ {[](int p) { menu_endgame_enter(p); }, [](int, bool) { menu_endgame_leave(); }, [](int a) { menu_endgame_frame(a); return false; }},
    /* 20 */ {},
    /* 21 */ {},
    /* 22 */ MENU(menu_multi_options_enter, menu_multi_options_frame),
    /* 23 */ MENU(menu_tournament_enter, menu_tournament_frame),
    /* 24 */ MENU(menu_game_settings_enter, menu_game_settings_frame),
    /* 25 */ MENU(menu_controls_enter, menu_controls_frame),
    /* 26 */ MENU(menu_adv_controls_enter, menu_adv_controls_frame),
    /* 27 */ MENU(menu_av_settings_enter, menu_av_settings_frame),
    /* 28 */ MENU_A(menu_bot_match_enter, menu_bot_match_frame),
    /* 29 */ {[](int p) { menu_multi_settings_enter(p); }, leave_multi_settings, [](int a) { menu_multi_settings_frame(a); return false; }},
    /* 30 */ MENU(menu_weapon_prefs_enter, menu_weapon_prefs_frame),
    /* 31 */ {},
    /* 32 */ MENU(menu_player_setup_enter, menu_player_setup_frame),
    /* 33 */ MENU(menu_team_select_enter, menu_team_select_frame),
    /* 34 */ MENU(menu_bot_manager_enter, menu_bot_manager_frame),
    /* 35 */ MENU_A(menu_game_stats_enter, menu_game_stats_frame),
    /* 36 */ MENU_A(menu_credits_enter, menu_credits_frame),
    /* 37 */ {[](int p) { menu_controller_lost_enter(p); }, leave_controller_lost, [](int) { menu_controller_lost_frame(); return false; }},
    /* 38 */ MENU_A(menu_movie_enter, menu_movie_frame),
    /* 39 */ {},
    /* 40 */ {},
    /* 41 */ {},
    /* 42 */ MENU_A(menu_game_over_enter, menu_game_over_frame),
    /* 43 */ MENU_A(menu_demo_enter, menu_demo_frame),
    /* 44 */ {},
    /* 45 */ MENU(menu_profiles_enter, menu_profiles_frame),
    /* 46 */ MENU(menu_profile_stats_enter, menu_profile_stats_frame),
    /* 47 */ MENU(menu_level_select_enter, menu_level_select_frame),
    /* 48 */ MENU_A(menu_pause_enter, menu_pause_frame),
    /* 49 */ {[](int p) { menu_extras_enter(p); }, leave_extras, [](int) { menu_extras_frame(); return false; }},
    /* 50 */ MENU(menu_cheats_enter, menu_cheats_frame),
    /* 51 */ MENU(menu_gallery_enter, menu_gallery_frame),
    /* 52 */ MENU(menu_viewer_enter, menu_viewer_frame),
    /* 53 */ MENU(menu_movies_enter, menu_movies_frame),
    /* 54 */ MENU(profile_startup_enter, profile_startup_frame),
};

#undef MENU
#undef MENU_A

// Leaving the game: back to the statistics, the closing movie or the main menu.
static bool leave_game_frame(int)
{
    // The extension is cut from a copy, so Level_file_name itself stays whole. The copy has the
    // size of the original array, and only the last dot counts: "a.b.map" gives the group "a.b",
    // and a name without a dot is used as it is.
    char group[sizeof Level_file_name];
    std::snprintf(group, sizeof group, "%s", Level_file_name);
    if (char* dot = std::strrchr(group, '.'))
        *dot = '\0';
    loadgroup_unmount(group);

    // Multiplayer is tested first, so a pending ending leads to the movie only in single-player;
    // the credits are queued before that state is requested.
    int next = GS_MAIN_MENU;
    if (Multiplayer_active) {
        next = GS_GAME_STATS;
    } else if (Ending_pending) {
        menu_queue_credits_after_movie();
        next = GS_MOVIE;
    }
    gamestate_set(next, false);
    // The level is closed before the front end is loaded, and the loading screen is begun between
    // the two so that it precedes the load.
    gameplay_close_level(1);
    menu_begin_loading_screen(0);
    menu_load_frontend(nullptr);
    return true;
}

static void stop_local_rumble()
{
    // Multiplayer goes through the local player slots and skips the empty ones; single-player has
    // just Main_player, which may be null.
    if (Multiplayer_active) {
        for (int i = 0; i < MAX_LOCAL_PLAYERS; i++)
            if (Local_players[i])
                ffb_stop_entity(Local_players[i]);
    } else if (Main_player) {
        ffb_stop_entity(Main_player);
    }
}

// The table is passed by address when it is installed, so it has static storage.
static const gamestate_services Real_services = {dynamic_chunk_vb_cache_frame, dynamic_chunk_vb_cache_end_frame,
                                                 stop_local_rumble};

// The comma expression runs the install call and then yields true, which merely gives the constant
// a value. Keep this line below both tables: statics of one file that need run-time initialisation
// are set up in the order they are written.
[[maybe_unused]] static const bool Table_installed = (gamestate_install_table(Default_table, &Real_services), true);
