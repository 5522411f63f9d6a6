// Weather: the rain effect that rides on the local player, the rain splashes on the ground that
// play only near the player (256 at most), and sky lightning with its thunder and its 100 ms
// flash, all made of ordinary effect objects. A level's Rain event prepares, starts and stops it.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

constexpr int32_t RAIN_FLOOR_EFFECTS_MAX = 256;
constexpr int32_t RAIN_FLOOR_CHECKS_PER_CALL = 15;

extern bool Perf;

bool rain_is_floor_effect(const char* file_name);
// False when the list is full: the effect stays unplayed.
bool rain_register_effect(int32_t effect_handle);
void rain_reset();
int32_t rain_floor_effect_count();
int32_t rain_floor_index();
void rain_update_floor_effects();
// The same round of 15 checks from a camera position.
void rain_update_floor_effects_from(const vector3* eye);

// The Rain event: made (fatal without "rain_followme.zqe"), turned on, turned off.
void weather_start_follow(const vector3* position);
void weather_is_active();
void weather_stop();
bool weather_active();
// Level load: no weather effects and not active.
void weather_level_reset();

void sky_lightning_reset();
void sky_lightning_frame();
int32_t sky_lightning_state();
void rain_draw_stub();
