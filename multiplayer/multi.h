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
int multi_local_player_count();
bool multi_game_active();          // a multiplayer game or network session runs    // split-screen players of the match set-up, 1-4
