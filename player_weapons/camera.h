// Player cameras (4 slots).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void camera_init_all();

struct vector3;
// The camera position of the main local player's camera; false without one.
bool camera_main_position(vector3* out);
// Shakes the camera of the local player with the amplitude for the time in seconds.
void camera_shake(float amplitude, float time);

struct camera;
constexpr int32_t CAMERA_MODE_FIRST_PERSON = 0;
// The camera's mode and the handle of the object it follows (-1 none).
int32_t camera_get_mode(const camera* c);
int32_t camera_get_target(const camera* c);
