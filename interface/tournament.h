// The tournament screen (state 23) and tournament.tbl: at most 15 events, each a deathmatch on
// a level against up to six bot personas, offered one after the other. Read once from the
// one-time initialisation (state 1); a table error stops the program. Main thread only.
#pragma once

#include <cstdint>

#include "multiplayer/match_settings.h"

struct parse_state;

constexpr int32_t TOURNAMENT_MAX_EVENTS = 15;
constexpr int32_t TOURNAMENT_MAX_OPPONENTS = 6;

struct tournament_event {
    char name[16];
    char level_file[32];
    int32_t opponents[TOURNAMENT_MAX_OPPONENTS];  // bot persona indices
    int32_t opponent_count;
    bool instagib;
    bool unlimited_ammo;
    bool reloads;
    bool no_powerups;
    int32_t score_limit;
    int32_t time_limit;
};

extern tournament_event Tournament_events[TOURNAMENT_MAX_EVENTS];
extern int32_t Tournament_event_count;
extern int32_t Tournament_current_event;
extern int32_t Tournament_selection;  // 0 back, 1 start
extern multi_player_setup Tournament_player;

// Reads tournament.tbl (missing: fatal) and sets up the tournament player.
void menu_tournament_init();
// The reader over an open parser.
void menu_tournament_load_table(parse_state* p);
void menu_tournament_enter(int previous);
void menu_tournament_frame();
// Fills the match settings and bot slots from the current event and starts its match; nothing
// while there is no event.
void menu_tournament_start_event();
