// Multiplayer as the spine sees it: the match flag and the handlers of state 18.
#pragma once

#include <cstdint>

extern uint8_t Multiplayer_active;   // a split-screen or bot match runs

void multi_enter();
void multi_leave();
void multi_frame(int argument);

void multi_init();
void multi_load_announcer();

bool multi_is_arena();             // game type 6 or 7
// A match runs or is starting (the level is read before Multiplayer_active is set).
bool multi_game_active();
// The running match's game type 0..7 (deathmatch, team deathmatch, capture the flag, bagman,
// team bagman, regime, arena, team arena).
int32_t multi_game_type();
int multi_local_player_count();    // split-screen players of the match set-up, 1-4
