// Force feedback of the players: game events ask for a rumble of type 0-17 on a player; this
// turns the type into a duration and strength and plays it on the motors of the player's game
// controller (audio_input/force_feedback.h). One rumble at a time per local player (four in
// split screen, the first slot otherwise); the "force_feedback" switch turns it all off.
// Main thread only.
#pragma once

#include "audio_input/force_feedback.h"

#include <cstdint>

struct player;

extern bool Force_feedback;

void ffb_play(player* p, int type);
void ffb_play_scaled(player* p, int type, float strength);
void ffb_play_effect(player* p, int type, float strength);
int ffb_player_slot(player* p);
void ffb_frame();
void ffb_stop_entity(player* p);
void ffb_stop_all_players();
void ffb_stop_untimed();
void ffb_stop_untimed_entity(player* p);

// What force feedback reads of a player: its controller, an option byte (1 group A, 2 group B)
// and its entity handle. The player records answer by default; tests give their own (null
// restores the default).
struct ffb_player_services {
    int (*controller)(player* p);
    uint8_t (*option)(player* p, int which);
    int32_t (*entity)(player* p);
};
void ffb_set_player_services(const ffb_player_services* services);

// Whether a player's rumble is running (tests and the HUD's debug view).
bool ffb_slot_running(int slot);
// Slots cleared and every effect released (tests).
void ffb_reset_module();
