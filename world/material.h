// Level materials (materials.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void material_read_table();
// The material index of a bitmap's texture name (0 the default).
int32_t material_from_bitmap(int32_t bitmap);
