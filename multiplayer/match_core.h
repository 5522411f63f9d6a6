// The split-screen match: its start, the level hooks the game flow calls, game state 18 (enter,
// frame, leave), the game-type hook switch, kill credit, the countdown, the end screen and the
// separators between views. The passes a frame runs and the game-type rules are reached through
// call tables, so a test can record them. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "multiplayer/match_settings.h"

struct player;
struct entity;
struct k3d_mesh;

// One set of rules per game type (a null entry is a hook the type does not have).
struct multi_game_hooks {
    void (*init)();
    void (*level_start)();
    void (*frame)(bool frozen);
    bool (*game_over)();
    void (*on_kill)(entity* victim, entity* killer);
    void (*on_pickup)(entity* e, int32_t team);
};
extern multi_game_hooks Multi_game_hooks[MP_GAME_TYPES];
// The hooks of the running game type, null outside 0..7.
const multi_game_hooks* multi_running_hooks();

// The passes of the game flow that one frame of state 18 runs, in the order it runs them.
struct multi_frame_calls {
    void (*update_views)();
    void (*do_controls)(player* p);
    void (*clear_controls)(player* p);
    void (*render_prepass)();
    void (*next_view)();
    void (*render_overlays)(player* p);
    void (*simulate)();
    void (*render_objects)(player* p);
    void (*render_frame)(player* p);
    void (*draw_scoreboard)(float alpha);  // inside the current clip
    void (*arena_draw_hud)();
    void (*pause_overlay)();
    void (*end_screen)();
    void (*separators)(int32_t views);
};
extern multi_frame_calls Multi_frame_calls;
extern const multi_frame_calls Multi_frame_calls_default;

// The running match beside the flags of match_settings.h.
struct multi_match_state {
    uint8_t slowmo_on;
    uint8_t continue_pressed[MULTI_LOCAL_PLAYERS];
    uint8_t winner_line_started;
    timestamp_unscaled end_timer;  // real time: slow motion does not stretch the end screen
    float end_fade;
    float prompt_fade;
    int32_t winner_line;  // -1 none
    uint8_t minute_announced;
    uint8_t thirty_announced;
    uint8_t second_announced[10];  // [s - 1] for the last ten seconds
    k3d_mesh* props[MULTI_MAX_PARTICIPANTS];  // local players first, then bots
    int32_t respawn_effect;                   // effects.tbl row, -1 none
    uint8_t exit_requested;                   // the end screen asks for state 14 once
};
// Player flag bit: an arena observer (hidden, free look) until the round ends.
constexpr uint32_t MULTI_PLAYER_ARENA_OBSERVER = 0x400;
extern multi_match_state Multi_match;

// Text ids of the core and the spawn texts.
enum : int32_t {
    MULTI_TEXT_GAME_OVER = 17,
    MULTI_TEXT_PRESS_TO_CONTINUE = 395,
    MULTI_TEXT_PRESS_TO_RESPAWN = 397,
    MULTI_TEXT_ENTER = 465,
    MULTI_TEXT_RED_WINS = 657,
    MULTI_TEXT_BLUE_WINS = 658,
    MULTI_TEXT_PLAYER_WINS = 659,
    MULTI_TEXT_PRESS_TO_OBSERVE = 660,
    MULTI_TEXT_TIE = 674,
};

void multi_level_init();
void multi_level_start();
// The multiplayer entity set-up after the level start: the bots come in.
void multi_entity_level_setup();

// The countdown of view 0 (time left as it stands).
void multi_countdown_announcements();
// 0 red, 1 blue, -1 tie.
int32_t multi_winning_team();
void multi_slowmo_on();
void multi_slowmo_off();
void multi_update_views();
// The end screen's winner as this frame decides it: text, team bitmap and announcer line.
struct multi_winner {
    char text[64];
    int32_t bitmap;  // team bitmap, "mp_winner.tga" for a free-for-all winner, -1 none
    int32_t line;    // announcer line, -1 none
    bool tie;
};
void multi_decide_winner(multi_winner* out);
// The end screen's team and winner bitmaps (level start).
void multi_end_screen_load_bitmaps();
// One frame of the end screen and the separators (Multi_frame_calls reach them).
void multi_draw_end_screen();
void multi_draw_separators(int32_t views);
// The separators' row of colours: grey, or the adjacent views' team colours in a team game.
struct multi_band_line {
    int32_t x, y, w, h;
    uint8_t r, g, b, a;
};
// m scales every line's alpha and t fades the outer lines out (the end screen's fades); the
// count of lines written.
int32_t multi_separator_lines(int32_t views, bool team_colours, float m, float t, multi_band_line* out, int32_t max);

// The bots `multilevel` asks for: six combatants at most, never below 0, none without personas.
int32_t multilevel_bot_count(int32_t players, int32_t bots, int32_t personas);

// `multilevel`'s bots: the count the settings ask for, as the personas allow, and each slot's
// team and persona drawn at random; run once the persona table is read.
void multilevel_fill_bot_slots();

// A start asked for before the game is set up (the start-up script): the settings as they stand
// are kept and the start runs once multi_init has set the module up.
void multi_defer_start(int32_t game_type, const char* level_name, int32_t local_players);

// The console variable `debug_kill_matrix` switches; nothing reads it.
extern bool Debug_kill_matrix;
