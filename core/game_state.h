// The game-state stack that drives the front end and the game: at most 16 states deep, ids
// 1..54. Code anywhere requests a change (set, push, pop); gamestate_process applies the one
// held request once per frame (leave of the old top, then enter of the new) and runs the
// frames from the top, an overlay state after the state below it. Requests made while a
// request is being applied, or during the frames, wait for the next frame. Main thread only.
#pragma once

#include <cstdint>

enum gamestate_id : int32_t {
    GS_NONE = 0,
    GS_INIT = 1,
    GS_MAIN_MENU = 2,
    GS_LEVEL_LOAD = 4,
    GS_LEVEL_EXIT = 9,
    GS_LEVEL_SAVE = 10,
    GS_LEVEL_LOADING = 11,
    GS_IN_GAME = 12,
    GS_LEAVE_GAME = 14,
    GS_OPTIONS = 15,
    GS_QUIT = 17,
    GS_MULTI_GAME = 18,
    GS_ENDGAME = 19,
    GS_MULTI_OPTIONS = 22,
    GS_TOURNAMENT = 23,
    GS_GAME_SETTINGS = 24,
    GS_CONTROLS = 25,
    GS_ADV_CONTROLS = 26,
    GS_AV_SETTINGS = 27,
    GS_BOT_MATCH = 28,
    GS_MULTI_SETTINGS = 29,
    GS_WEAPON_PREFS = 30,
    GS_PLAYER_SETUP = 32,
    GS_TEAM_SELECT = 33,
    GS_BOT_MANAGER = 34,
    GS_GAME_STATS = 35,
    GS_CREDITS = 36,
    GS_CONTROLLER_LOST = 37,
    GS_MOVIE = 38,
    GS_GAME_OVER = 42,
    GS_DEMO = 43,
    GS_PROFILES = 45,
    GS_PROFILE_STATS = 46,
    GS_LEVEL_SELECT = 47,
    GS_PAUSE = 48,
    GS_EXTRAS = 49,
    GS_CHEATS = 50,
    GS_GALLERY = 51,
    GS_MODEL_VIEWER = 52,
    GS_MOVIE_BROWSER = 53,
    GS_PROFILE_PROMPT = 54,
};

constexpr int GAMESTATE_COUNT = 55;
constexpr int GAMESTATE_MAX_DEPTH = 16;

void gamestate_reset();
int gamestate_set(int state, bool force);
int gamestate_push(int state, uint8_t overlay, uint8_t underlay_argument);
bool gamestate_pop();
int gamestate_current();
int gamestate_previous();
int gamestate_pending();
bool gamestate_is_playing();
bool gamestate_busy();
void gamestate_cancel_pending();
// Set by every request, cleared when an enter handler is dispatched (the pause menu reads it).
bool gamestate_changed_this_frame();
int gamestate_depth();   // index of the top entry, -1 when empty

// Parameter pairs are saved as overlay flag | underlay argument << 8.
void gamestate_save(int32_t stack[GAMESTATE_MAX_DEPTH], uint16_t params[GAMESTATE_COUNT], int32_t* depth);
void gamestate_restore(const int32_t stack[GAMESTATE_MAX_DEPTH], const uint16_t params[GAMESTATE_COUNT], int32_t depth);

int gamestate_process();
void gamestate_enter(int state, int previous);
void gamestate_leave(int state, int next, bool unwinding);
void gamestate_frame(int state, int argument);
void gamestate_run_frame(int depth, int argument);

// One row of the state table. A frame handler returns true for the rows that keep force
// feedback running; the others have the local players' rumble stopped after them.
struct gamestate_handlers {
    void (*enter)(int previous);
    void (*leave)(int next, bool unwinding);
    bool (*frame)(int argument);
};
// Replaces the row of one state (null restores the row of the table).
void gamestate_set_handlers(int state, const gamestate_handlers* handlers);

// What the dispatch calls around the state frames; tests record the calls.
struct gamestate_services {
    void (*cache_frame)();
    void (*cache_end_frame)();
    void (*stop_rumble)();
};
// What the stack asks of the program above it: the row of every state (GAMESTATE_COUNT rows,
// kept by address) and the calls around the state frames. The spine installs them at start-up;
// until then every row is empty and the calls do nothing.
void gamestate_install_table(const gamestate_handlers table[GAMESTATE_COUNT], const gamestate_services* services);
// A null member keeps the real call; a null record restores all.
void gamestate_set_services(const gamestate_services* services);
// Empties the stack, the request and every parameter pair; restores the table (tests).
void gamestate_clear_all();
