// Colour cycles (color_cycle.tbl, at most 24 entries of one or two textures each; a third
// "$Texture filename:" is read and dropped).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void color_cycle_load();

constexpr int32_t COLOR_CYCLE_MAX = 24;
constexpr int32_t COLOR_CYCLE_MAX_TEXTURES = 2;

struct color_cycle_entry {
    char character[64];
    int32_t texture_count;
    int32_t textures[COLOR_CYCLE_MAX_TEXTURES];   // bitmap handles
    float rates[2];               // colour shifts and alpha fades per second
    uint8_t range_start;          // 255 - "$Last entry:"
    uint8_t range_end;            // 255 - "$First entry:"
    uint16_t entry_count;         // range_end - range_start + 1
    int32_t reflecting_texture;   // bitmap handles, -1 when absent
    int32_t chrome_map;
};

// The entry whose character name is the given one: -1 none.
int32_t color_cycle_find(const char* character_name);
const color_cycle_entry* color_cycle_get(int32_t index);
