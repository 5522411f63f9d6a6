// Game-state stack, request rules, the three dispatchers and the state table.
#include "core/game_state.h"

#include "audio_input/force_feedback.h"
#include "audio_input/menu_buttons.h"
#include "core/async_read.h"
#include "core/game_init.h"
#include "core/toc.h"
#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "interface/value_field.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "world/dynamic_chunk.h"

#include <cstdio>
#include <cstring>

struct state_params {
    uint8_t overlay;
    uint8_t underlay;
};

static int32_t Stack[GAMESTATE_MAX_DEPTH];
static int Depth = -1;
static state_params Params[GAMESTATE_COUNT];
static int Pending;
static bool Push_pending;
static bool Pop_pending;
static bool Leave_done;
static bool Changed_this_frame;

static bool valid_id(int state) { return state > 0 && state < GAMESTATE_COUNT; }
static int top() { return Depth >= 0 ? Stack[Depth] : 0; }

void gamestate_reset()
{
    Depth = -1;
    Push_pending = false;
    Pop_pending = false;
}

int gamestate_set(int state, bool force)
{
    if (!valid_id(state) || state == Pending || top() == GS_CONTROLLER_LOST)
        return state;
    if ((Pending != 0 || Push_pending || Pop_pending) && !force)
        return state;
    Pending = state;
    Push_pending = false;
    Pop_pending = false;
    Params[state] = {0, 0};
    Changed_this_frame = true;
    return state;
}

int gamestate_push(int state, uint8_t overlay, uint8_t underlay_argument)
{
    if (!valid_id(state))
        return state;
    int depth_after_drop = top() == GS_CONTROLLER_LOST ? Depth - 1 : Depth;
    // Callers never push this deep; a full stack takes nothing rather than overflowing.
    if (depth_after_drop >= GAMESTATE_MAX_DEPTH - 1)
        return state;
    if (top() == GS_CONTROLLER_LOST)
        Depth--;   // dropped without its leave handler
    Pop_pending = false;
    Push_pending = true;
    Pending = state;
    Params[state] = {overlay, underlay_argument};
    Changed_this_frame = true;
    return state;
}

bool gamestate_pop()
{
    Push_pending = false;
    Pop_pending = true;
    Pending = 0;
    Changed_this_frame = true;
    return true;
}

int gamestate_current() { return top(); }
int gamestate_previous() { return Depth >= 1 ? Stack[Depth - 1] : 0; }
int gamestate_pending() { return Pending; }
bool gamestate_is_playing() { return top() == GS_IN_GAME || top() == GS_MULTI_GAME; }
bool gamestate_busy() { return Pending != 0 || Push_pending || Pop_pending; }
bool gamestate_changed_this_frame() { return Changed_this_frame; }
int gamestate_depth() { return Depth; }

void gamestate_cancel_pending()
{
    Pending = 0;
    Push_pending = false;
    Pop_pending = false;
}

void gamestate_save(int32_t stack[GAMESTATE_MAX_DEPTH], uint16_t params[GAMESTATE_COUNT], int32_t* depth)
{
    for (int i = 0; i < GAMESTATE_MAX_DEPTH; i++)
        stack[i] = Stack[i];
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        params[i] = static_cast<uint16_t>(Params[i].overlay | Params[i].underlay << 8);
    *depth = Depth;
}

void gamestate_restore(const int32_t stack[GAMESTATE_MAX_DEPTH], const uint16_t params[GAMESTATE_COUNT], int32_t depth)
{
    for (int i = 0; i < GAMESTATE_MAX_DEPTH; i++)
        Stack[i] = valid_id(stack[i]) ? stack[i] : 0;
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        Params[i] = {static_cast<uint8_t>(params[i] & 0xFF), static_cast<uint8_t>(params[i] >> 8)};
    Depth = depth < -1 ? -1 : depth >= GAMESTATE_MAX_DEPTH ? GAMESTATE_MAX_DEPTH - 1 : depth;
}

static bool leave_game_frame(int);

static void leave_controller_lost(int, bool) { Ctrl_lost_controller = -1; }

static void leave_multi_settings(int, bool)
{
    if (Valuefield_editing) {
        valuefield_commit(Valuefield_editing);
        Valuefield_editing = nullptr;
    }
}

static void leave_extras(int next, bool)
{
    if (next == GS_MAIN_MENU)
        progress_set_callback(nullptr, 16);
}

static bool in_game_frame(int argument)
{
    if (cutscene_is_playing()) {
        cutscene_run_frame(argument);
        return false;
    }
    gameplay_play_frame(argument);
    return argument == 0;
}

// Menu rows: enter with the previous state, frame with or without the argument.
#define MENU_A(enter_fn, frame_fn) {[](int p) { enter_fn(p); }, nullptr, [](int a) { frame_fn(a); return false; }}
#define MENU(enter_fn, frame_fn) {[](int p) { enter_fn(p); }, nullptr, [](int) { frame_fn(); return false; }}

static const gamestate_handlers Default_table[GAMESTATE_COUNT] = {
    /* 0 */ {},
    /* 1 */ {nullptr, nullptr, [](int) { game_one_time_init(); return false; }},
    /* 2 */ MENU_A(menu_main_enter, menu_main_frame),
    /* 3 */ {},
    /* 4 */ {nullptr, nullptr, [](int) { menu_unload_frontend(); gameplay_exit_level(); gameplay_load_level(); return true; }},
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

static gamestate_handlers Table[GAMESTATE_COUNT];
static bool Table_ready;

static gamestate_handlers& row(int state)
{
    if (!Table_ready) {
        for (int i = 0; i < GAMESTATE_COUNT; i++)
            Table[i] = Default_table[i];
        Table_ready = true;
    }
    return Table[state];
}

void gamestate_set_handlers(int state, const gamestate_handlers* handlers)
{
    if (state < 0 || state >= GAMESTATE_COUNT)
        return;
    row(state) = handlers ? *handlers : Default_table[state];
}

// Leaving the game: back to the statistics, the closing movie or the main menu.
static bool leave_game_frame(int)
{
    char group[sizeof Level_file_name];
    std::snprintf(group, sizeof group, "%s", Level_file_name);
    if (char* dot = std::strrchr(group, '.'))
        *dot = '\0';
    loadgroup_unmount(group);

    int next = GS_MAIN_MENU;
    if (Multiplayer_active) {
        next = GS_GAME_STATS;
    } else if (Ending_pending) {
        menu_queue_credits_after_movie();
        next = GS_MOVIE;
    }
    gamestate_set(next, false);
    gameplay_close_level(1);
    menu_begin_loading_screen(0);
    menu_load_frontend(nullptr);
    return true;
}

static void stop_local_rumble()
{
    if (Multiplayer_active) {
        for (int i = 0; i < MAX_LOCAL_PLAYERS; i++)
            if (Local_players[i])
                ffb_stop_entity(Local_players[i]);
    } else if (Main_player) {
        ffb_stop_entity(Main_player);
    }
}

static const gamestate_services Real_services = {dynamic_chunk_vb_cache_frame, dynamic_chunk_vb_cache_end_frame,
                                                 stop_local_rumble};
static gamestate_services Services = Real_services;

void gamestate_set_services(const gamestate_services* services)
{
    Services = Real_services;
    if (!services)
        return;
    if (services->cache_frame)
        Services.cache_frame = services->cache_frame;
    if (services->cache_end_frame)
        Services.cache_end_frame = services->cache_end_frame;
    if (services->stop_rumble)
        Services.stop_rumble = services->stop_rumble;
}

void gamestate_enter(int state, int previous)
{
    Changed_this_frame = false;
    // Leaving the controller-lost overlay uncovers the state below without entering it.
    if (previous == GS_CONTROLLER_LOST)
        return;
    if (state >= 0 && state < GAMESTATE_COUNT && row(state).enter)
        row(state).enter(previous);
}

void gamestate_leave(int state, int next, bool unwinding)
{
    if (state >= 0 && state < GAMESTATE_COUNT && row(state).leave)
        row(state).leave(next, unwinding);
}

void gamestate_frame(int state, int argument)
{
    if (state < 0 || state >= GAMESTATE_COUNT)
        return;
    bool keeps_rumble = false;
    if (row(state).frame)
        keeps_rumble = row(state).frame(argument);
    if (!keeps_rumble)
        Services.stop_rumble();
}

void gamestate_run_frame(int depth, int argument)
{
    if (depth < 0 || depth > Depth)
        return;
    int state = Stack[depth];
    if (Params[state].overlay == 1 && depth > 0)
        gamestate_run_frame(depth - 1, Params[state].underlay);
    Services.cache_frame();
    gamestate_frame(state, argument);
    Services.cache_end_frame();
}

struct held_request {
    int state;
    bool push;
    bool pop;
};

static int apply(const held_request& request)
{
    if (request.push) {
        if (Depth < GAMESTATE_MAX_DEPTH - 1)
            Stack[++Depth] = request.state;
    } else if (request.pop) {
        if (Depth >= 0)
            Depth--;
    } else {
        for (int i = Depth - 1; i >= 0; i--) {
            int entry = Stack[i];
            Depth = i - 1;
            gamestate_leave(entry, request.state, true);
        }
        Stack[0] = request.state;
        Depth = 0;
    }
    if (Depth == 0)
        Params[Stack[0]].overlay = 0;
    return top();
}

int gamestate_process()
{
    int current = top();
    if (Pending != 0 || Pop_pending) {
        // The request is taken out before any handler runs, so a request made by a leave or
        // enter handler is held for the next frame instead of being wiped here.
        held_request request = {Pending, Push_pending, Pop_pending};
        gamestate_cancel_pending();
        if (!Leave_done) {
            int next = request.pop ? gamestate_previous() : request.state;
            gamestate_leave(current, next, false);
            Leave_done = true;
        }
        Leave_done = false;
        int entered = apply(request);
        gamestate_enter(entered, current);
        current = entered;
    }
    gamestate_run_frame(Depth, 0);
    return current;
}

void gamestate_clear_all()
{
    Depth = -1;
    for (auto& p : Params)
        p = {0, 0};
    for (auto& s : Stack)
        s = 0;
    gamestate_cancel_pending();
    Leave_done = false;
    Changed_this_frame = false;
    for (int i = 0; i < GAMESTATE_COUNT; i++)
        row(i) = Default_table[i];
    gamestate_set_services(nullptr);
}
