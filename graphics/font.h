// Fonts and text: loaded fonts by slot, string measuring and drawing on the 2D screen.
// Main thread only.
#pragma once

#include <cstdint>

// Makes the font current (-1 the default font); the line height.
int32_t gr_set_font(int32_t font);
// len -1 measures the whole string.
void gr_get_string_size(int32_t* w, int32_t* h, const char* str, int32_t len, int32_t font);
void gr_string(int32_t x, int32_t y, const char* str, int32_t font, uint32_t mode, bool scale);
