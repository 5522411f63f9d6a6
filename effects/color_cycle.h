// Colour cycles (color_cycle.tbl, at most 24).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void color_cycle_load();

constexpr int32_t COLOR_CYCLE_MAX_TEXTURES = 8;

struct color_cycle_entry {
    char character[64];
    int32_t texture_count;
    int32_t textures[COLOR_CYCLE_MAX_TEXTURES];   // bitmap handles
    float rates[2];
};

// The entry whose character name is the given one: -1 none.
int32_t color_cycle_find(const char* character_name);
const color_cycle_entry* color_cycle_get(int32_t index);
