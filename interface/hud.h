// The head-up display.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void hud_init();
void hud_init_weapon_strip();
struct player;
struct color;
// Queues a text on the player's HUD messages; returns the player's message count.
int hud_add_message(const char* text, player* p, int flags, int display_ms, const color* colour);
