// Force feedback: game events ask for a rumble of type 0-17 on a player; this turns the type
// into a duration and strength and plays it as square-wave effects on the two actuator axes
// (motors) of the player's game controller. One rumble at a time per local player (four in
// split screen, the first slot otherwise); the "force_feedback" switch turns it all off.
// Main thread only.
#pragma once

#include <cstdint>

struct player;
struct di_device;
struct di_effect_object;

extern bool Force_feedback;

// Controller level.
di_effect_object* ffb_create_effect(di_device* device, uint32_t axis_id, uint32_t duration_us, int magnitude);
void ffb_rumble(int controller, int motor1_ms, int motor2_ms, int motor2_magnitude);
void ffb_rumble_endless(int controller, bool motor1_on, int motor2_magnitude);
bool ffb_purge_finished();
void ffb_stop_all(bool flag);
void ffb_stop_all_effects();
void ffb_stop_all_noop();

// Player level.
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
