// Force feedback on the game controllers: square-wave effects on their two actuator axes
// (motors), started, stopped and purged when done. What a game event's rumble on a player means
// is decided above (player_weapons/player_rumble.h). Main thread only.
#pragma once

#include <cstdint>

struct di_device;
struct di_effect_object;

di_effect_object* ffb_create_effect(di_device* device, uint32_t axis_id, uint32_t duration_us, int magnitude);
void ffb_rumble(int controller, int motor1_ms, int motor2_ms, int motor2_magnitude);
void ffb_rumble_endless(int controller, bool motor1_on, int motor2_magnitude);
bool ffb_purge_finished();
void ffb_stop_all(bool flag);
void ffb_stop_all_effects();
void ffb_stop_all_noop();
